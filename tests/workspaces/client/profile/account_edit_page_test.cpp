// The account page: starting values, the change check, validation, the save and leaving.
#include "workspaces/client/profile/account_edit_page.h"

#include "client_settings_fixture.h"
#include "kit/primary_button.h"
#include "support/widget_lookup.h"
#include "support/window_shots.h"
#include "workspaces/client/client_provider.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using clientsettingstest::ClientRig;
using clientsettingstest::clientData;
using standin::Reply;
using testutil::waitUntil;

namespace {

// Shows a page once loading has ended. It waits for the end of loading rather than for a value,
// because the page takes its starting texts when it is built.
AccountEditPage* openAccount(ClientRig& rig)
{
    // The page starts from the data set as loaded.
    EXPECT_TRUE(waitUntil([&] {
        const auto& v = rig.app.container().state(clientDataProvider)->value();
        return !v.isLoading();
    }));
    return rig.show(new AccountEditPage(rig.app.container()));
}

// Finds a button by its exact text in the open sheets and gives null when there is none, so it
// serves as a wait condition too. Callers wait for it before they click.
QAbstractButton* dialogButton(ClientRig& rig, const QString& text)
{
    for (AppSheet* s : rig.overlay->sheets())
        for (QAbstractButton* b : s->findChildren<QAbstractButton*>())
            if (b->text() == text)
                return b;
    return nullptr;
}

// Gives the raw bytes of the latest save, or an empty array when none was sent. Comparing bytes
// rather than parsed JSON also pins the order of the keys and the absence of extra ones.
QByteArray lastProfilePut(ClientRig& rig)
{
    const auto puts = rig.app.backend().requestsTo("PUT", "/api/client/profile");
    return puts.isEmpty() ? QByteArray() : puts.last().body;
}

} // namespace

TEST(ClientAccountEdit, StartsFromTheDataElseTheSignedInUser)
{
    {
        // The inner block ends this rig's life before the second one, with other data, is built.
        ClientRig rig;
        AccountEditPage* page = openAccount(rig);
        EXPECT_EQ(page->usernameField()->text(), "giulia");
        EXPECT_TRUE(page->usernameField()->isReadOnly());
        EXPECT_EQ(page->nameField()->text(), "Giulia Rossi");
        EXPECT_EQ(page->emailField()->text(), "giulia@example.it");
        EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
        page->passwordEye()->click();
        EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Normal);
        EXPECT_FALSE(page->hasChanges());
    }
    // This data set holds neither name nor email, so both fields fall back to the stored session's
    // user: the username stands in for the name.
    ClientRig rig(QJsonObject{{"streak", 1}});
    AccountEditPage* page = openAccount(rig);
    EXPECT_EQ(page->nameField()->text(), "giulia");
    EXPECT_EQ(page->emailField()->text(), "giulia.user@example.it");
}

TEST(ClientAccountEdit, TheChangeCheckFlipsOnlyOnRealChanges)
{
    ClientRig rig;
    AccountEditPage* page = openAccount(rig);
    // Counts signals, not edits, so it shows whether an edit that leaves the answer unchanged
    // stays silent.
    QSignalSpy flips(page, &AccountEditPage::hasChangesChanged);
    // A blank added and taken away again, and the confirmation alone, are no change.
    page->nameField()->setText("Giulia Rossi ");
    page->nameField()->setText("Giulia Rossi");
    page->confirmField()->setText("qualcosa");
    EXPECT_FALSE(page->hasChanges());
    EXPECT_EQ(flips.count(), 0);
    // So the page closes without asking.
    page->requestLeave();
    EXPECT_EQ(rig.pops, 1);
    EXPECT_TRUE(rig.overlay->sheets().isEmpty());

    // A blank new password is a change; each flip is told once.
    page->passwordField()->setText(" ");
    page->passwordField()->setText("  ");
    EXPECT_TRUE(page->hasChanges());
    page->passwordField()->clear();
    page->emailField()->setText("nuova@example.it");
    // Traced: one blank turns the check on (1), a second blank leaves it on, clearing the password
    // turns it off (2), and the new email turns it on again (3).
    EXPECT_EQ(flips.count(), 3);
}

TEST(ClientAccountEdit, LeavingWithChangesAsksAndOnlyEsciCloses)
{
    ClientRig rig;
    AccountEditPage* page = openAccount(rig);
    page->nameField()->setText("Giulia R.");
    ASSERT_TRUE(page->hasChanges());
    // The window's back asks as well while there are changes.
    QTest::keyClick(page->nameField(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return dialogButton(rig, "Resta"); }));
    // "Resta" closes the dialog alone, so the page stays and no pop is counted.
    dialogButton(rig, "Resta")->click();
    ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
    EXPECT_EQ(rig.pops, 0);
    // "Resta" has to come first: it leaves the page open for the next round, while "Esci" pops it.
    for (const char* answer : {"Resta", "Esci"}) {
        page->requestLeave();
        ASSERT_TRUE(waitUntil([&] { return dialogButton(rig, answer); }));
        EXPECT_TRUE(testutil::visibleLabels(rig.overlay->sheets().first())
                        .contains("Hai delle modifiche non salvate. Vuoi uscire senza salvare?"));
        dialogButton(rig, answer)->click();
        ASSERT_TRUE(waitUntil([&] { return rig.overlay->sheets().isEmpty(); }));
        // Lets work queued by the closing dialog run before the count is read, so a late pop after
        // "Resta" would be noticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.pops, QLatin1String(answer) == QLatin1String("Esci") ? 1 : 0) << answer;
        EXPECT_EQ(page->nameField()->text(), "Giulia R.");
    }
}

TEST(ClientAccountEdit, ValidationRefusesInOrderAndSendsNothing)
{
    struct Case {
        const char* name;
        const char* email;
        const char* password;
        const char* confirmation;
        QString error;
    };
    // Rows with several faults prove the order. The first has a blank name, a bad email and a
    // short password, yet the name is reported; the second has a valid name, and the email is
    // reported before the short "abc". "12345" matches its confirmation but has five characters,
    // one below the minimum. In the last row a trailing blank makes the passwords differ, so they
    // are compared untrimmed.
    const std::vector<Case> cases{
        {"   ", "x", "abc", "", QString::fromUtf8("Il nome non può essere vuoto")},
        {"Giulia", "giulia.example.it", "abc", "", QStringLiteral("Inserisci un'email valida")},
        {"Giulia", "   ", "", "", QStringLiteral("Inserisci un'email valida")},
        {"Giulia", "g@x.it", "12345", "12345", QStringLiteral("La password deve avere almeno 6 caratteri")},
        {"Giulia", "g@x.it", "segreta", "segreto", QStringLiteral("Le password non coincidono")},
        {"Giulia", "g@x.it", "segreta ", "segreta", QStringLiteral("Le password non coincidono")},
    };
    ClientRig rig;
    AccountEditPage* page = openAccount(rig);
    for (const Case& c : cases) {
        page->nameField()->setText(QString::fromUtf8(c.name));
        page->emailField()->setText(QString::fromLatin1(c.email));
        page->passwordField()->setText(QString::fromLatin1(c.password));
        page->confirmField()->setText(QString::fromLatin1(c.confirmation));
        page->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.snack() == c.error; })) << c.name << " " << c.email;
        EXPECT_EQ(page->nameField()->text(), QString::fromUtf8(c.name)) << "kept as typed";
    }
    // Checked once after all rows, so a request sent by any one of them would show here.
    EXPECT_EQ(rig.count("PUT", "/api/client/profile"), 0);
    EXPECT_EQ(rig.pops, 0);
    testutil::shotWhenAsked(rig.window, "CLIENT_SETTINGS_SHOTS", "account_page_error.png");
}

TEST(ClientAccountEdit, ASaveSendsTheFormReloadsAndCloses)
{
    struct Case {
        const char* password;
        const char* body;
        const char* snack;
    };
    // With an empty password the body has no password key at all, and the message is the short
    // one. With "segreta " the trailing blank is sent as typed, although the name and the email
    // are trimmed.
    for (const Case& c :
         {Case{"", R"({"name":"Giulia Bianchi","email":"nuova@example.it"})", "Account aggiornato"},
          Case{"segreta ", R"({"name":"Giulia Bianchi","email":"nuova@example.it","password":"segreta "})",
               "Account aggiornato. La nuova password sarà attiva al prossimo accesso."}}) {
        ClientRig rig;
        // The delay keeps the save running long enough for the second click to fall inside it.
        rig.app.backend().on("PUT", "/api/client/profile", Reply::json(QJsonObject{{"ok", true}}).withDelay(150));
        AccountEditPage* page = openAccount(rig);
        // Taken after the page has loaded, so the first read is not mistaken for the reload that
        // follows the save.
        const int reads = rig.count("GET", "/api/client/data");
        page->nameField()->setText("  Giulia Bianchi ");
        page->emailField()->setText(" nuova@example.it ");
        page->passwordField()->setText(QString::fromLatin1(c.password));
        page->confirmField()->setText(QString::fromLatin1(c.password));
        // Takes the signal's own result, so a save that ends in failure leaves it false and the
        // wait below fails.
        bool ended = false;
        QObject::connect(page, &AccountEditPage::saveEnded, page, [&](bool ok) { ended = ok; });
        page->saveButton()->click();
        // Read straight after the click, with no turn of the event loop between: the button must
        // be busy before the reply arrives.
        EXPECT_TRUE(page->saveButton()->isLoading());
        page->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return ended; })) << c.password;
        EXPECT_EQ(rig.count("PUT", "/api/client/profile"), 1) << "a second tap while saving sends nothing";
        EXPECT_EQ(lastProfilePut(rig), QByteArray(c.body));
        EXPECT_EQ(rig.snack(), QString::fromUtf8(c.snack));
        EXPECT_GT(rig.count("GET", "/api/client/data"), reads) << "the data set is read again";
        EXPECT_EQ(rig.pops, 1);
        // Once saved, the new values no longer count as edits, which is why the page could close
        // without asking.
        EXPECT_FALSE(page->hasChanges());
    }
}

TEST(ClientAccountEdit, AFailedSaveKeepsThePageAndItsEdits)
{
    ClientRig rig;
    rig.app.backend().on("PUT", "/api/client/profile", Reply::json(QJsonObject{{"detail", "E-mail già in uso"}}, 409));
    AccountEditPage* page = openAccount(rig);
    page->emailField()->setText("altra@example.it");
    bool ended = false;
    // The slot drops the signal's argument on purpose: saveEnded comes after a failure as well,
    // and here the end alone matters.
    QObject::connect(page, &AccountEditPage::saveEnded, page, [&] { ended = true; });
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    // The server's detail text is shown after the "Errore: " prefix.
    EXPECT_EQ(rig.snack(), QString::fromUtf8("Errore: E-mail già in uso"));
    EXPECT_FALSE(page->saveButton()->isLoading());
    EXPECT_EQ(page->emailField()->text(), "altra@example.it");
    // The edit still counts as unsaved after the refusal, so the button is free for another try
    // and leaving would ask first.
    EXPECT_TRUE(page->hasChanges());
    EXPECT_EQ(rig.pops, 0);
}
