// The wizard's hand-over to the pages and dialogs it opens, driven through the real signing
// page and the real phone-session dialogs against the stand-in.

#include "workspaces/front_desk/registration/onboarding_wizard.h"

#include "registration_fixture.h"
#include "support/log_capture.h"
#include "workspaces/front_desk/member/remote_session_dialogs.h"
#include "workspaces/front_desk/registration/reactivate_search_sheet.h"
#include "workspaces/front_desk/registration/signature_pad.h"
#include "workspaces/front_desk/registration/success_credentials_dialog.h"
#include "workspaces/front_desk/registration/waiver_signing_screen.h"
#include "workspaces/front_desk/staff_provider.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>

using standin::RecordedRequest;
using standin::Reply;
using testutil::waitUntil;

namespace {

const QString kHandoverLink = QStringLiteral("http://127.0.0.1:9/s/sig-1");
// The token in both status paths must equal the one in the session reply set up by the fixture, or
// the dialogs would poll a route without an answer here.
const QString kHandoverSignStatus = QStringLiteral("/api/staff/signing-session/tok-h/status");
const QString kHandoverPhotoStatus = QStringLiteral("/api/staff/photo-snap-session/tok-h/status");

} // namespace

// Answers the requests the wizard makes on opening and the two session starts with good replies; a
// test that needs a failure registers the same route again, and the later reply counts. The
// helpers wait for the wizard, the signing page or the phone dialog, and start() runs one of the
// wizard's awaited openers while the test plays the user.
class WizardHandoverTest : public RegistrationFixture {
protected:
    WizardHandoverTest()
    {
        backend().on("GET", "/api/staff/subscription-plans", Reply::json(QJsonArray{}));
        backend().on("GET", "/api/staff/waiver-template", Reply::json(QJsonObject{{"waiver_text", "Testo liberatoria"}}));
        const QJsonObject session{{"token", "tok-h"}, {"url", kHandoverLink}};
        backend().on("POST", "/api/staff/signing-session", Reply::json(session));
        backend().on("POST", "/api/staff/photo-snap-session", Reply::json(session));
    }
    // Waits until both loads have ended, well or badly, since a test that starts signing too early
    // would find no waiver text yet. The name is filled in afterwards, and signing uses it surname
    // first, as "Rossi Anna".
    OnboardingWizard* open()
    {
        fireAndForget(showClientRegistrationWizard(&window, c()), "[Test]");
        OnboardingWizard* w = nullptr;
        waitUntil([&] {
            w = sheetContent<OnboardingWizard>();
            return w && !w->isLoadingPlans() && !w->isLoadingWaiver();
        });
        if (w) {
            w->state().lastName.setText(QStringLiteral("Rossi"));
            w->state().firstName.setText(QStringLiteral("Anna"));
        }
        return w;
    }
    // Searches the window's children for a visible page, so one that was cancelled a moment ago is
    // not returned when a test opens signing twice.
    WaiverSigningScreen* signingPage()
    {
        WaiverSigningScreen* page = nullptr;
        waitUntil([&] {
            for (WaiverSigningScreen* p : window.findChildren<WaiverSigningScreen*>())
                if (p->isVisible())
                    page = p;
            return page != nullptr;
        });
        return page;
    }
    // Looks for the common base class, so the same helper finds both the signature and the photo
    // dialog.
    RemoteSessionDialog* phoneDialog()
    {
        RemoteSessionDialog* d = nullptr;
        waitUntil([&] {
            d = sheetContent<RemoteSessionDialog>();
            return d && d->isVisible();
        });
        return d;
    }
    // Runs an opener of the wizard; done turns true when it ended.
    void start(QCoro::Task<> task)
    {
        // Each task gets its own flag. A task of an earlier start() that ends late sets the old
        // flag and cannot end the wait for the new one.
        done = std::make_shared<bool>(false);
        auto flag = done;
        // Task and flag are passed as parameters and not captured: parameters move into the
        // coroutine's frame, while captures would live in the lambda, which is gone when start()
        // returns and the coroutine may still be suspended.
        auto wrap = [](QCoro::Task<> t, std::shared_ptr<bool> f) -> QCoro::Task<> {
            // If the task throws, the flag is never set, so the test fails on its wait for done.
            co_await std::move(t);
            *f = true;
        };
        fireAndForget(wrap(std::move(task), flag), "[Test]");
    }
    std::shared_ptr<bool> done;
};

TEST_F(WizardHandoverTest, TheWindowSizeChoosesWhereTheClientSigns)
{
    // The phone is chosen when the width is above 900 and the height above 600. 901x601 just
    // passes, 900x800 fails on width and 1200x600 on height; 601x901 shows that the sides are not
    // interchangeable.
    const QList<std::pair<QSize, bool>> table{
        {QSize(901, 601), true},  {QSize(1280, 800), true}, {QSize(900, 800), false},
        {QSize(1200, 600), false}, {QSize(800, 1000), false}, {QSize(1000, 560), false},
        {QSize(601, 901), false}};
    for (const auto& [size, phone] : table)
        EXPECT_EQ(registrationSignsOnPhone(size), phone) << size.width() << "x" << size.height();

    // The same rule from the wizard: 901x601 sends the signing to a phone.
    window.resize(901, 601);
    OnboardingWizard* w = open();
    ASSERT_NE(w, nullptr);
    start(w->openSigningScreen());
    ASSERT_NE(phoneDialog(), nullptr);
    EXPECT_EQ(window.findChildren<WaiverSigningScreen*>().size(), 0);
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff/signing-session").first().json().toObject(),
              (QJsonObject{{"client_name", "Rossi Anna"}, {"waiver_text", "Testo liberatoria"}}));
}

TEST_F(WizardHandoverTest, ASignatureFromThePageSetsDataAndFlagTogetherACancelLeavesBoth)
{
    window.resize(900, 800);
    OnboardingWizard* w = open();
    ASSERT_NE(w, nullptr);
    int rebuilt = 0;
    // Counts the changes the wizard announces: 0 after a cancel, and 1 after a confirm, which
    // shows that signature and flag arrive in a single change.
    QObject::connect(w, &OnboardingWizard::stateChanged, w, [&] { ++rebuilt; });

    start(w->openSigningScreen());
    WaiverSigningScreen* page = signingPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shows(page, QStringLiteral("Ciao Rossi Anna!")));
    EXPECT_TRUE(shows(page, QStringLiteral("Testo liberatoria")));
    page->cancel();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_FALSE(w->state().waiverSigned());
    EXPECT_FALSE(w->state().signatureData().has_value());
    EXPECT_EQ(rebuilt, 0);

    start(w->openSigningScreen());
    page = signingPage();
    ASSERT_NE(page, nullptr);
    page->setAccepted(true);
    // The pad is fed directly, without mouse events: start, two updates and end make up one
    // stroke.
    page->pad()->panStart(QPointF(10, 40));
    page->pad()->panUpdate(QPointF(80, 20));
    page->pad()->panUpdate(QPointF(150, 45));
    page->pad()->panEnd();
    page->confirm();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(w->state().waiverSigned());
    ASSERT_TRUE(w->state().signatureData().has_value());
    EXPECT_TRUE(w->state().signatureData()->startsWith(QStringLiteral("data:image/png;base64,")));
    EXPECT_EQ(rebuilt, 1);
    // 900 is not above the width limit, so no phone session may have been started along the way.
    EXPECT_EQ(count("POST", "/api/staff/signing-session"), 0);

    // Signed again and cancelled: the earlier signature stays.
    const std::optional<QString> first = w->state().signatureData();
    start(w->openSigningScreen());
    page = signingPage();
    ASSERT_NE(page, nullptr);
    page->cancel();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(w->state().signatureData(), first);
    EXPECT_TRUE(w->state().waiverSigned());
}

TEST_F(WizardHandoverTest, PhoneSignatureAndPhotoComeBackThroughTheirDialogs)
{
    window.resize(1280, 800);
    OnboardingWizard* w = open();
    ASSERT_NE(w, nullptr);
    const QString signature = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
    backend().on("GET", kHandoverSignStatus,
                 Reply::json(QJsonObject{{"status", "signed"}, {"signature_data", signature}}));
    start(w->openSigningScreen());
    // The dialog goes away by itself once it has finished, so it is held by a QPointer and the
    // waits test it before each use.
    QPointer<RemoteSessionDialog> d = phoneDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->link(), kHandoverLink);
    // The poll fires on the manual clock, but its reply still arrives through the event loop,
    // hence the wait after the step. A "signed" reply first moves the dialog to its finishing
    // state; the wizard gets the signature after kFinishDelay has passed as well.
    sessionTimers->advance(RemoteSessionDialog::kPollInterval.count());
    ASSERT_TRUE(waitUntil([&] { return d && d->isFinishing(); }));
    EXPECT_FALSE(w->state().waiverSigned()); // not before the dialog closes
    sessionTimers->advance(RemoteSessionDialog::kFinishDelay.count());
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(w->state().waiverSigned());
    EXPECT_EQ(w->state().signatureData(), signature);

    const QString photo = QStringLiteral("data:image/jpeg;base64,/9j/4AAQ");
    backend().on("GET", kHandoverPhotoStatus, Reply::json(QJsonObject{{"status", "uploaded"}, {"photo_data", photo}}));
    start(w->startRemotePhotoSnap());
    d = phoneDialog();
    ASSERT_TRUE(d);
    // phoneDialog() accepts either kind of session dialog, so the cast checks that the photo one
    // was opened.
    EXPECT_TRUE(qobject_cast<RemotePhotoSnapDialog*>(d.data()));
    sessionTimers->advance(RemoteSessionDialog::kPollInterval.count());
    ASSERT_TRUE(waitUntil([&] { return d && d->isFinishing(); }));
    sessionTimers->advance(RemoteSessionDialog::kFinishDelay.count());
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(w->state().profilePhoto, photo);

    // "Annulla" on the phone dialog leaves everything as it was.
    start(w->startRemotePhotoSnap());
    d = phoneDialog();
    ASSERT_TRUE(d);
    // A cancelled dialog still completes the opener's task; it just brings no value, so the photo
    // and signature from before must remain.
    d->cancel();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(w->state().profilePhoto, photo);
    EXPECT_EQ(w->state().signatureData(), signature);
}

TEST_F(WizardHandoverTest, NoWaiverTextMeansNoSigningAndTheTemplateLoadsAgain)
{
    // Replaces the fixture's good reply before the wizard opens, so its first load already fails.
    backend().on("GET", "/api/staff/waiver-template", Reply::json(QJsonObject{{"detail", "giù"}}, 503));
    // One size for each route: 800x900 would sign on this screen and 1280x800 on a phone. Both
    // must refuse without a text.
    for (const QSize size : {QSize(800, 900), QSize(1280, 800)}) {
        window.resize(size);
        OnboardingWizard* w = open();
        ASSERT_NE(w, nullptr);
        ASSERT_FALSE(w->state().waiverText.has_value());
        // Taken after the wizard's own load, so the reload caused by the refused signing shows as
        // exactly one more request.
        const int loads = count("GET", "/api/staff/waiver-template");
        start(w->openSigningScreen());
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_TRUE(snack().startsWith(QStringLiteral("Errore: "))) << snack().toStdString();
        EXPECT_EQ(window.findChildren<WaiverSigningScreen*>().size(), 0);
        EXPECT_EQ(sheetContent<RemoteSessionDialog>(), nullptr);
        EXPECT_EQ(count("POST", "/api/staff/signing-session"), 0);
        ASSERT_TRUE(waitUntil([&] { return count("GET", "/api/staff/waiver-template") == loads + 1; }));
        w->closeSheet();
        // The old wizard has to be gone before the next round, or open() could return it in place
        // of the new one.
        ASSERT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    }
    // The template answers now: the reload fills the text and signing opens.
    backend().on("GET", "/api/staff/waiver-template", Reply::json(QJsonObject{{"text", "Ora c'è"}}));
    window.resize(800, 900);
    OnboardingWizard* w = open();
    ASSERT_NE(w, nullptr);
    // This wizard has already loaded the new text, so it is removed again to get back to the state
    // without one. The first openSigningScreen() then just triggers the reload, and the second one
    // opens the page. The reply uses the key "text" where the fixture uses "waiver_text"; both are
    // read as the waiver.
    w->state().waiverText.reset();
    start(w->openSigningScreen());
    ASSERT_TRUE(waitUntil([&] { return w->state().waiverText == std::optional<QString>(QStringLiteral("Ora c'è")); }));
    start(w->openSigningScreen());
    WaiverSigningScreen* page = signingPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shows(page, QStringLiteral("Ora c'è")));
    page->cancel();
}

TEST_F(WizardHandoverTest, ASessionThatCannotStartShowsItsErrorAndNoDialog)
{
    window.resize(1280, 800);
    OnboardingWizard* w = open();
    ASSERT_NE(w, nullptr);
    // The reply has a token but no url, which is not enough for a session. The opener has to
    // report that itself and still complete, since done is awaited next.
    backend().on("POST", "/api/staff/signing-session", Reply::json(QJsonObject{{"token", "t"}}));
    start(w->openSigningScreen());
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Errore: ")));
    EXPECT_EQ(sheetContent<RemoteSessionDialog>(), nullptr);
    EXPECT_FALSE(w->state().waiverSigned());
}

TEST_F(WizardHandoverTest, CredentialsFollowTheSheetOnTheOpenersScreenAndReactivationClosesTheWizard)
{
    OnboardingWizard* w = open();
    ASSERT_NE(w, nullptr);
    // The number has blanks around it and the e-mail is a single blank, so the buttons checked
    // below depend on trimmed values: WhatsApp stays usable and e-mail does not.
    w->state().phone.setText(QStringLiteral("  +39 333 1234567 "));
    w->state().email.setText(QStringLiteral(" "));
    QPointer<OnboardingWizard> guard = w;
    const QJsonObject answer{{"temporary_password", "Tmp-4821"}, {"name", "Anna Rossi"}, {"username", "anna.rossi"},
                             {"client_id", 81}};
    // The task is started while the wizard is alive, and the wizard is then closed and destroyed
    // under it. The dialog must appear all the same, so after that point the task cannot rely on
    // the wizard.
    start(w->showSuccessDialog(answer));
    w->closeSheet();
    ASSERT_TRUE(waitGone(guard));
    SuccessCredentialsDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = sheetContent<SuccessCredentialsDialog>()) != nullptr; }));
    EXPECT_TRUE(shows(dialog, QStringLiteral("Tmp-4821")));
    EXPECT_TRUE(dialog->whatsappButton()->isEnabled());
    EXPECT_FALSE(dialog->emailButton()->isEnabled()); // a blank e-mail is none
    backend().on("POST", "/api/staff/send-credentials", Reply::json(QJsonObject{{"link", ""}}));
    dialog->smsButton()->click();
    ASSERT_TRUE(waitUntil([&] { return count("POST", "/api/staff/send-credentials") == 1; }));
    // client_id came in as the number 81 and has to go out as the string "81".
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff/send-credentials").first().json().toObject(),
              (QJsonObject{{"client_id", "81"}, {"method", "sms"}, {"username", "anna.rossi"},
                           {"temporary_password", "Tmp-4821"}, {"name", "Anna Rossi"}}));
    dialog->findChild<QPushButton*>(QStringLiteral("credentialsOk"))->click();
    ASSERT_TRUE(waitUntil([&] { return *done; }));

    // The strip opens the search; a reactivation closes it, then the wizard, and refetches.
    backend().on("GET", "/api/staff/members", Reply::json(QJsonArray{}));
    // Holds the length of the member list at each value received: 0 from the first fetch, then 1
    // once the list has been fetched again.
    std::vector<int> members;
    QObject probe;
    c().watch(staffMembersProvider, &probe, std::function<void(const AsyncValue<QJsonArray>&)>([&](const AsyncValue<QJsonArray>& v) {
                  // Loading and error states carry no value and are not recorded.
                  if (v.hasValue())
                      members.push_back(int(v.value->size()));
              }));
    // The empty list must have arrived before the reply is changed below; otherwise the first
    // fetch could already return one member and prove no refetch.
    ASSERT_TRUE(waitUntil([&] { return members.size() == 1; }));
    w = open();
    guard = w;
    button(w, QStringLiteral("Ex-membro? Cerca e riattiva"))->click();
    ReactivateSearchSheet* search = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (search = sheetContent<ReactivateSearchSheet>()) != nullptr; }));
    backend().on("GET", "/api/staff/members", Reply::json(QJsonArray{QJsonObject{{"id", "m-5"}, {"username", "luca"}}}));
    backend().on("POST", "/api/staff/reactivate-member", Reply::json(QJsonObject{}));
    // reactivate() waits for an answer to its question, so it runs in the background while the
    // test finds and presses the button.
    start(search->reactivate(QJsonObject{{"id", "m-5"}, {"username", "luca"}}));
    QWidget* ask = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Wizard and search sheet are still open at this point, so the question is picked out by
        // being a dialog with a "Riattiva" button.
        for (AppSheet* s : overlay->sheets())
            if (s->isDialog() && button(s, QStringLiteral("Riattiva")))
                ask = s;
        return ask != nullptr;
    }));
    button(ask, QStringLiteral("Riattiva"))->click();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(waitGone(guard));
    EXPECT_TRUE(waitUntil([&] { return overlay->sheets().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Membro riattivato"));
    // The refetch may report more than one value, so the last one is compared and not the exact
    // number of them.
    ASSERT_TRUE(waitUntil([&] { return members.size() >= 2 && members.back() == 1; }));
}

TEST_F(WizardHandoverTest, NeitherThePasswordNorTheSignatureReachesTheLog)
{
    // Created before the wizard opens, so the lines of the whole flow are captured.
    testutil::LogCapture log;
    window.resize(800, 900);
    OnboardingWizard* w = open();
    ASSERT_NE(w, nullptr);
    start(w->openSigningScreen());
    WaiverSigningScreen* page = signingPage();
    ASSERT_NE(page, nullptr);
    page->setAccepted(true);
    page->pad()->panStart(QPointF(10, 40));
    page->pad()->panUpdate(QPointF(150, 45));
    page->pad()->panEnd();
    page->confirm();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    const QString signature = w->state().signatureData().value_or(QString());
    ASSERT_FALSE(signature.isEmpty());

    // The failing server repeats the password in its error text, so an error logged word for word
    // would be caught by the check below.
    backend().on("POST", "/api/staff/send-credentials", Reply::json(QJsonObject{{"detail", "Tmp-Secret-77"}}, 500));
    start(w->showSuccessDialog(QJsonObject{{"temporary_password", "Tmp-Secret-77"}, {"client_id", "c1"}}));
    w->state().email.setText(QStringLiteral("a@b.it"));
    SuccessCredentialsDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = sheetContent<SuccessCredentialsDialog>()) != nullptr; }));
    testutil::run(dialog->sendVia(QStringLiteral("whatsapp")));
    dialog->copyPassword();
    // Keeps what follows the comma of the data URL. Searching for its first 40 characters also
    // catches a log line that cuts the signature short.
    const QString b64 = signature.mid(signature.lastIndexOf(QLatin1Char(',')) + 1);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("Tmp-Secret-77"))) << line.toStdString();
        EXPECT_FALSE(line.contains(b64.left(40))) << line.toStdString();
    }
    EXPECT_EQ(clipboard->copied, QStringList{"Tmp-Secret-77"});
}
