/*
 * Drives the credentials dialog through its buttons against a scripted backend and checks what it
 * sends, shows, opens and copies. Each test opens the dialog with chosen contacts, clicks, and
 * then reads the recorded requests along with the snack, the link opener and the clipboard that
 * the fixture supplies. WhatsApp, SMS and e-mail share one endpoint, so request counts cover all
 * three together. Where the state during a request matters, the reply gets a long delay and the
 * test releases it with answerDelayedNow(). A backend handler has to be registered before the
 * click that needs it.
 */
#include "core/theme/theme.h"
#include "workspaces/front_desk/registration/success_credentials_dialog.h"

#include "registration_fixture.h"

#include <QPushButton>
#include <QTest>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kCredentialsSend = QStringLiteral("/api/staff/send-credentials");

// Only the contacts vary, because they decide which buttons are enabled. The other fields are
// fixed, and the e-mail test compares the request body with these same values.
SuccessCredentials credentialsFor(QString phone, QString email)
{
    SuccessCredentials c;
    c.temporaryPassword = QStringLiteral("Kx7-pQ2m");
    c.name = QStringLiteral("Anna Rossi");
    c.username = QStringLiteral("anna.rossi");
    c.clientId = QStringLiteral("81");
    c.phone = std::move(phone);
    c.email = std::move(email);
    return c;
}

} // namespace

class SuccessCredentialsDialogTest : public RegistrationFixture {
protected:
    SuccessCredentialsDialog* open(SuccessCredentials credentials)
    {
        // The open call is started without waiting for its result, so the test can go on to work
        // with the dialog while it is up.
        fireAndForget(SuccessCredentialsDialog::open(&window, c(), std::move(credentials)), "[Test]");
        SuccessCredentialsDialog* d = nullptr;
        waitUntil([&] {
            d = sheetContent<SuccessCredentialsDialog>();
            return d && d->isVisible();
        });
        // The result of the wait is not checked here: if no dialog turned up, this is null, which
        // is why callers assert on it before use.
        return d;
    }
    // Clicks a send button and waits for its request to have been answered and handled.
    void sendAndWait(SuccessCredentialsDialog* d, CredentialSendButton* b)
    {
        // Taken before the click so that earlier requests don't satisfy the wait: with two already
        // recorded, it waits for the third. The button must be enabled, since click() does nothing
        // on a disabled one.
        const int before = count("POST", kCredentialsSend);
        b->click();
        ASSERT_TRUE(waitUntil([&] { return count("POST", kCredentialsSend) == before + 1; }));
        // A recorded request only shows that the backend was reached; the button being enabled
        // again shows that the reply was handled. A failed ASSERT leaves this helper but not the
        // calling test, which carries on with its next line.
        ASSERT_TRUE(waitUntil([&] { return b->isEnabled() && !d->isSendingEmail(); }));
    }
};

TEST_F(SuccessCredentialsDialogTest, ButtonsFollowTheContactsAndOnlyOkCloses)
{
    struct Case {
        QString phone;
        QString email;
        // Expected for the SMS button too, as both depend on the phone number alone.
        bool whatsapp;
        bool email_;
        bool note;
    };
    // All four combinations of phone and e-mail; the note is expected only when both are empty.
    const QList<Case> cases{{"", "", false, false, true},
                            {"3331234567", "", true, false, false},
                            {"", "a@b.it", false, true, false},
                            {"3331234567", "a@b.it", true, true, false}};
    for (const Case& k : cases) {
        SuccessCredentialsDialog* d = open(credentialsFor(k.phone, k.email));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->whatsappButton()->isEnabled(), k.whatsapp);
        EXPECT_EQ(d->smsButton()->isEnabled(), k.whatsapp);
        EXPECT_EQ(d->emailButton()->isEnabled(), k.email_);
        EXPECT_EQ(shows(d, QStringLiteral("Nessun contatto disponibile. Aggiungi telefono o email.")), k.note);
        EXPECT_TRUE(shows(d, QStringLiteral("Cliente Registrato!")) || shows(d, QStringLiteral("\u2714  Cliente Registrato!")));
        EXPECT_TRUE(shows(d, QStringLiteral("Kx7-pQ2m")));
        EXPECT_TRUE(shows(d, QStringLiteral("Il cliente deve cambiare questa password al primo accesso.")));
        if (k.note)
            shoot(AppSheet::of(d), QStringLiteral("credentials_no_contact.png"));
        // A disabled button takes no tap.
        if (!k.whatsapp)
            QTest::mouseClick(d->whatsappButton(), Qt::LeftButton);
        // Outside the dialog and Esc do not close it; "OK" does.
        AppSheet* sheet = AppSheet::of(d);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_EQ(overlay->sheets().size(), 1);
        // A QPointer becomes null when its object is destroyed, so the wait after "OK" has no
        // dangling pointer to follow. The dialog must be gone before the next pass, which expects
        // exactly one sheet.
        QPointer<SuccessCredentialsDialog> guard = d;
        d->findChild<QPushButton*>(QStringLiteral("credentialsOk"))->click();
        ASSERT_TRUE(waitGone(guard));
    }
    // Checked after all four cases, so it also covers the clicks on the disabled WhatsApp button.
    EXPECT_EQ(count("POST", kCredentialsSend), 0);
}

TEST_F(SuccessCredentialsDialogTest, CopyCopiesExactlyThePasswordShown)
{
    SuccessCredentialsDialog* d = open(credentialsFor("333", "a@b.it"));
    ASSERT_NE(d, nullptr);
    window.resize(1280, 800);
    shoot(&window, QStringLiteral("credentials_dialog_1280x800.png"));
    d->findChild<QPushButton*>(QStringLiteral("credentialsCopy"))->click();
    // Comparing the whole list also proves that one click copies once.
    EXPECT_EQ(clipboard->copied, QStringList{"Kx7-pQ2m"});
    EXPECT_EQ(snack(), QStringLiteral("Copiato!"));
}

TEST_F(SuccessCredentialsDialogTest, EmailSendsThenTurnsGreenAndAFailureShowsTwice)
{
    backend().on("POST", kCredentialsSend, [](const RecordedRequest&) {
        return Reply::json(QJsonObject{{"detail", "SMTP non configurato"}}, 502).withDelay(60000);
    });
    SuccessCredentialsDialog* d = open(credentialsFor("", "anna@x.it"));
    ASSERT_NE(d, nullptr);
    d->emailButton()->click();
    // Checked straight after click(), before any waiting, so the busy state has to be set within
    // the click itself.
    EXPECT_TRUE(d->isSendingEmail());
    EXPECT_TRUE(d->emailButton()->isLoading());
    EXPECT_FALSE(d->emailButton()->isEnabled());
    d->emailButton()->click(); // disabled while it runs: one request
    // Held until the second tap has been tried.
    ASSERT_TRUE(waitUntil([&] { return count("POST", kCredentialsSend) == 1; }));
    EXPECT_TRUE(d->isSendingEmail());
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return !d->isSendingEmail(); }));
    EXPECT_EQ(count("POST", kCredentialsSend), 1);
    // Comparing whole objects ignores key order but fails on an extra key, such as the address
    // itself. The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(backend().requestsTo("POST", kCredentialsSend).first().json().toObject(),
              (QJsonObject{{"client_id", "81"}, {"method", "email"}, {"username", "anna.rossi"},
                           {"temporary_password", "Kx7-pQ2m"}, {"name", "Anna Rossi"}}));
    ASSERT_TRUE(d->emailError().has_value());
    const QString error = *d->emailError();
    EXPECT_EQ(snack(), QStringLiteral("Errore: ") + error);
    EXPECT_TRUE(shows(d, error)); // and in red under the buttons
    EXPECT_FALSE(d->emailSent());
    EXPECT_EQ(d->emailButton()->text(), QStringLiteral("Email"));

    // Next try: the error goes at once, the answer without "message" says "Email inviata!".
    backend().on("POST", kCredentialsSend, Reply::json(QJsonObject{}).withDelay(60000));
    d->emailButton()->click();
    EXPECT_FALSE(d->emailError().has_value());
    EXPECT_FALSE(shows(d, error));
    ASSERT_TRUE(waitUntil([&] { return count("POST", kCredentialsSend) == 2; }));
    // The request has arrived but its reply is still held, so sending alone must not count as
    // sent.
    EXPECT_FALSE(d->emailSent());
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return d->emailSent(); }));
    EXPECT_EQ(snack(), QStringLiteral("Email inviata!"));
    EXPECT_EQ(d->emailButton()->text(), QStringLiteral("Inviata!"));
    EXPECT_EQ(d->emailButton()->color(), AppColors::success);
    // Sent stays pressable; the answer's message is shown when there is one.
    backend().on("POST", kCredentialsSend, Reply::json(QJsonObject{{"message", "Inviata a anna@x.it"}}));
    // This reply has no delay, so the helper can wait for it without a release; the click works
    // because the button stays enabled after a success.
    sendAndWait(d, d->emailButton());
    EXPECT_EQ(snack(), QStringLiteral("Inviata a anna@x.it"));
}

TEST_F(SuccessCredentialsDialogTest, WhatsAppAndSmsLinksByWindowWidth)
{
    const QString wa = QStringLiteral("https://wa.me/393331234567?text=Ciao");
    // The first answer is held until the second tap has been tried.
    auto answered = std::make_shared<int>(0);
    // The counter sits behind a shared pointer because a lambda's captures are const in its body,
    // and copies of the handler must go on sharing one count.
    backend().on("POST", kCredentialsSend, [wa, answered](const RecordedRequest& r) {
        const QString method = r.json().toObject().value("method").toString();
        Reply reply = Reply::json(QJsonObject{{"link", method == "sms" ? QStringLiteral("sms:+393331234567") : wa}});
        // The count rises before the comparison: the first request gives 1 and is held, while the
        // second gives 2 and is answered at once.
        return ++*answered == 1 ? reply.withDelay(60000) : reply;
    });
    window.resize(800, 900);
    SuccessCredentialsDialog* d = open(credentialsFor("3331234567", ""));
    ASSERT_NE(d, nullptr);

    // One tap, one request: the button waits for its answer.
    d->whatsappButton()->click();
    EXPECT_FALSE(d->whatsappButton()->isEnabled());
    // Waiting is per button: a pending WhatsApp request leaves SMS usable.
    EXPECT_TRUE(d->smsButton()->isEnabled());
    d->whatsappButton()->click();
    ASSERT_TRUE(waitUntil([&] { return count("POST", kCredentialsSend) == 1; }));
    EXPECT_FALSE(d->whatsappButton()->isEnabled());
    // Nothing can be opened yet, since the link comes with the reply that is still held.
    EXPECT_TRUE(opener->opened.isEmpty());
    backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return d->whatsappButton()->isEnabled(); }));
    EXPECT_EQ(count("POST", kCredentialsSend), 1);
    EXPECT_EQ(opener->opened, QList<QUrl>{QUrl(wa)});
    sendAndWait(d, d->smsButton());
    EXPECT_EQ(opener->opened.size(), 2);
    EXPECT_EQ(opener->opened.last(), QUrl(QStringLiteral("sms:+393331234567")));
    // Copying is the fallback, so links that opened leave the clipboard untouched.
    EXPECT_TRUE(clipboard->copied.isEmpty());

    // An opener that cannot open: the link is copied instead.
    opener->launchSucceeds = false;
    sendAndWait(d, d->whatsappButton());
    EXPECT_EQ(clipboard->copied, QStringList{wa});
    EXPECT_EQ(snack(), QStringLiteral("Link copiato negli appunti"));

    // Wider than 900: never opened on the desk.
    opener->launchSucceeds = true;
    // Emptied so that the check below covers the wide window alone. The clipboard is not emptied,
    // so its expected size of 1 is the copy made when the opener failed.
    opener->opened.clear();
    // The same dialog stays open across the resize, so the width that counts is the one at
    // sending, not the one at opening.
    window.resize(1280, 800);
    sendAndWait(d, d->whatsappButton());
    EXPECT_EQ(snack(), QStringLiteral("Notifica inviata al tuo telefono — apri WhatsApp da lì"));
    sendAndWait(d, d->smsButton());
    EXPECT_EQ(snack(), QStringLiteral("Notifica inviata al tuo telefono — apri SMS da lì"));
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_EQ(clipboard->copied.size(), 1);
}

TEST_F(SuccessCredentialsDialogTest, NoLinkDoesNothingAndAFailedLinkOnlyShowsTheSnack)
{
    window.resize(800, 900);
    SuccessCredentialsDialog* d = open(credentialsFor("3331234567", "a@b.it"));
    ASSERT_NE(d, nullptr);
    // Three forms of having no link: the key missing, an empty string and a JSON null.
    for (const QJsonObject& answer : {QJsonObject{}, QJsonObject{{"link", ""}}, QJsonObject{{"link", QJsonValue::Null}}}) {
        backend().on("POST", kCredentialsSend, Reply::json(answer));
        // A marker snack with a long duration: if it is still showing after the reply was handled,
        // the dialog showed none of its own.
        overlay->showSnack(QStringLiteral("prima"), false, 60000);
        sendAndWait(d, d->whatsappButton());
        EXPECT_EQ(snack(), QStringLiteral("prima"));
    }
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_TRUE(clipboard->copied.isEmpty());
    backend().on("POST", kCredentialsSend, Reply::json(QJsonObject{{"detail", "Numero non valido"}}, 400));
    sendAndWait(d, d->smsButton());
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Errore: ")));
    EXPECT_FALSE(d->emailError().has_value()); // only the e-mail keeps its error shown
    // isVisibleTo(d) asks whether the label would show if the dialog did, so the result reflects
    // the label's own hidden state and not that of the window.
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("credentialsEmailError"))->isVisibleTo(d));
}
