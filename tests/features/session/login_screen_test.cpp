/*
 * Drives the sign-in page with key and mouse events against a scripted backend, and checks both
 * what the page shows and what reaches the wire. Most tests build a LoginPage, script the replies,
 * call open(), type and click, then poll with waitUntil because answers come back through the
 * event loop. The recovery tests pass from the chooser to its dialog through openRecovery(). Later
 * tests mount the application in its main window to check the layout and the return to sign-in
 * after a 401, or compare images pixel by pixel. Style sheet and palette belong to the shared
 * QApplication, so tests that apply the theme put the old ones back.
 */
#include "features/session/screens/login_screen.h"

#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/net/storage_service.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/store/disk_caches.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/credential_recovery.h"
#include "features/session/screens/credential_recovery_fields.h"
#include "kit/app_overlay.h"
#include "kit/loading_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/window_shots.h"
#include "workspaces/client/app_bottom_nav.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGraphicsEffect>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>
#include <gtest/gtest.h>

// The application's resources (the logo and its stored rasters) live in its own library.
static void initLoginLogoResources()
{
    // The macro declares a function at the place where it is used, so Qt requires it outside any
    // namespace; that is why this helper stands above the anonymous one. Resources in a static
    // library need this explicit registration, as the linker may otherwise drop them and the
    // ":/app/..." paths would not exist.
    Q_INIT_RESOURCE(app_resources);
}

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kLogin = QStringLiteral("/api/auth/login");

// The colour a snackbar is painted on, read back from its pixels.
QColor snackColour(QWidget* snack)
{
    // Rendering the widget into an image needs no screen capture, so windows lying over it do not
    // matter. The sample is taken six image pixels from the left edge at half height, a point that
    // has to stay plain background: text or an icon there would change the colour that is read.
    const QImage image = snack->grab().toImage();
    return image.pixelColor(6, image.height() / 2);
}

// The login page in a window with its overlay host, as the application view holds it.
struct LoginPage {
    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the screen inside the window was built on this object's container.
    TestApp app;
    QWidget window;
    // Both pointers are null until open() and only observe: the widgets are children of the
    // window, which deletes them.
    OverlayHost* host = nullptr;
    LoginScreen* screen = nullptr;
    // Null until open(); idle() reads through it, so it cannot be called earlier.
    std::shared_ptr<AuthNotifier> auth;

    // The time limits have to be known here because TestApp takes them when it is built; a test
    // that wants a time-out passes the short ones.
    explicit LoginPage(ApiTimeouts timeouts = TestApp::steadyTimeouts()) : app(timeouts)
    {
        window.resize(1000, 720);
    }

    // Reads the notifier first and builds the page once the restore of a stored session has ended,
    // so the page starts from a settled state. Scripted replies, provider overrides and a stored
    // session therefore belong between construction and this call. It returns void because the
    // fatal ASSERT macros need that.
    void open()
    {
        auth = app.container().read(authProvider);
        ASSERT_TRUE(waitUntil([this] { return auth->restoreFinished(); }));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new LoginScreen(app.container());
        layout->addWidget(screen);
        // Created after the screen has joined the window: a later child is stacked above its
        // earlier siblings, so sheets and snackbars lie over the page. It is left out of the
        // layout, which would otherwise give it a place beside the screen.
        host = new OverlayHost(&window);
        window.show();
    }
    // Searches the whole tree below the window, so rows and dialogs shown through the overlay host
    // are found as well as the fields of the page. Gives null when no widget has both the name and
    // the type, which callers use to poll for something not yet built.
    template <typename W> W* find(const char* name)
    {
        return window.findChild<W*>(QString::fromLatin1(name));
    }
    QLineEdit* username() { return find<QLineEdit>("usernameField"); }
    PasswordField* password() { return find<PasswordField>("passwordField"); }
    PrimaryButton* loginButton() { return find<PrimaryButton>("loginButton"); }
    QLabel* errorLabel() { return find<QLabel>("errorLabel"); }
    // Hands the event straight to the widget without asking what covers it, so a tap arrives even
    // under a veil. Tests that need the real hit test use clickThroughLoginWindow().
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    QList<standin::RecordedRequest> logins() { return app.backend().requestsTo("POST", kLogin); }
    // Asks both the state and the button, since the state may leave loading before the button has
    // followed it; checks made in between would see a half-updated page.
    bool idle()
    {
        return auth->state().status != AuthStatus::loading && !loginButton()->isLoading();
    }

    // Opens the chooser and taps one of its rows; the dialog it opens, or nullptr.
    CredentialRecoveryDialog* openRecovery(const char* row)
    {
        // First step of two: the rows exist only once the chooser is up, so the row is polled for
        // before it is tapped.
        click(find<QPushButton>("forgotCredentialsLink"));
        if (!waitUntil([this, row] { return find<QPushButton>(row) != nullptr; }))
            return nullptr;
        click(find<QPushButton>(row));
        CredentialRecoveryDialog* dialog = nullptr;
        // Taps land where the dialog stands once its entrance has ended: it is run to its end.
        waitUntil([&] {
            // Looked up afresh on each poll, because the dialog is built some time after the tap.
            // A graphics effect on its parent marks an entrance still running, so the wait goes on
            // until the effect is gone.
            dialog = find<CredentialRecoveryDialog>("credentialRecoveryDialog");
            if (dialog && dialog->isVisible())
                testutil::finishAnimations(dialog->parentWidget());
            return dialog && dialog->isVisible() && !dialog->parentWidget()->graphicsEffect();
        });
        // Null when the last poll found no dialog; callers assert on the result before they use
        // it.
        return dialog;
    }
};

// Searches below the given widget instead of the whole window, so a label of the same name
// elsewhere cannot be picked up. Null when there is none.
QLabel* labelIn(QWidget* w, const char* name)
{
    return w->findChild<QLabel*>(QString::fromLatin1(name));
}

PrimaryButton* sendButton(QWidget* dialog)
{
    return dialog->findChild<PrimaryButton*>(QStringLiteral("recoverySendButton"));
}

} // namespace

// Compares the raw body, so both the trimming and the percent encoding are pinned. In the first
// row the blanks around the username go, while the password is kept whole: "&" becomes %26, the
// blank %20, "=" %3D, "+" %2B and the euro sign its three UTF-8 bytes %E2%82%AC. Left bare, "&"
// and "=" would split the form and "+" would be read as a blank.
TEST(LoginScreenTest, SignInSendsTheUrlEncodedFormWithTheUsernameTrimmed)
{
    struct Case {
        const char* label;
        QString username;
        QString password;
        // Chooses the clipboard instead of key presses. QTest types Latin-1 characters, and the
        // euro sign is not one of them, so that password can come in by pasting.
        bool pasted;
        QByteArray body;
    };
    const std::vector<Case> cases{
        {"pasted over a selection", QStringLiteral("  mario.rossi  "),
         QStringLiteral("p&ss w=rd+\u20AC"), true,
         "username=mario.rossi&password=p%26ss%20w%3Drd%2B%E2%82%AC"},
        {"a password of blanks is sent as it is", QStringLiteral("anna"), QStringLiteral("   "),
         false, "username=anna&password=%20%20%20"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        // A new page for each row, so recorded requests and the signed-in state of one row do not
        // reach the next.
        LoginPage page;
        page.app.backend().on("POST", kLogin,
                              Reply::json(TestApp::loginAnswer("5", "mario", "tok-5")));
        page.open();
        QTest::keyClicks(page.username(), tc.username);
        if (tc.pasted) {
            // Typed first so that the paste has something to replace; if the selection were not
            // overwritten, this text would turn up in the field and in the body.
            QTest::keyClicks(page.password(), QStringLiteral("sbagliata"));
            QApplication::clipboard()->setText(tc.password);
            QTest::keySequence(page.password(), QKeySequence::SelectAll);
            QTest::keySequence(page.password(), QKeySequence::Paste);
        } else {
            QTest::keyClicks(page.password(), tc.password);
        }
        // Checked before the tap to tell a fault of the input from one of the encoding.
        EXPECT_EQ(page.password()->text(), tc.password);
        page.click(page.loginButton());
        ASSERT_TRUE(waitUntil([&] { return page.auth->state().isAuthenticated(); }));
        // Fatal, because first() on an empty list is undefined.
        ASSERT_EQ(page.logins().size(), 1);
        EXPECT_EQ(page.logins().first().body, tc.body);
        EXPECT_EQ(page.logins().first().header("content-type"),
                  QStringLiteral("application/x-www-form-urlencoded"));
    }
}

// Each row fails the sign-in in another way and expects the same aftermath: the message both in a
// snackbar on the error colour and under the button, an empty password, the username kept and the
// button ready for another try.
TEST(LoginScreenTest, AFailedSignInShowsItsTextEmptiesThePasswordAndKeepsTheUsername)
{
    struct Case {
        const char* label;
        std::optional<Reply> reply;   // none: the connection is refused
        QString message;
    };
    // The text follows the status code. Among these rows the server's own detail is shown for the
    // 400 that carries one; a 400 without it falls back to a fixed text, and the "bad" sent with
    // the 401 is not shown.
    const std::vector<Case> cases{
        {"401", Reply::json(QJsonObject{{"detail", "bad"}}, 401),
         QStringLiteral("Username o password non validi")},
        {"refused", std::nullopt,
         QStringLiteral("Impossibile connettersi al server. Verifica la connessione.")},
        {"time-out", Reply::json(QJsonObject{}).withDelay(800),
         QStringLiteral("Il server non risponde. Riprova.")},
        {"400 without detail", Reply::json(QJsonObject{}, 400),
         QStringLiteral("Credenziali non valide")},
        {"400 with detail", Reply::json(QJsonObject{{"detail", "Account disattivato"}}, 400),
         QStringLiteral("Account disattivato")},
        {"403", Reply::json(QJsonObject{}, 403),
         QStringLiteral("Account in attesa di approvazione")},
        {"500", Reply::json(QJsonObject{}, 500),
         QStringLiteral("Errore del server. Riprova più tardi.")},
    };
    for (const Case& tc : cases) {
        // Names the row in a failure message, as the checks below are shared by the whole table.
        SCOPED_TRACE(tc.label);
        // Only the row that must run out of time gets the short limits.
        const bool slow = tc.reply && tc.reply->delayMs > 0;
        // The reply delayed by 800 ms has to outlast the short sign-in limit. The other rows keep
        // the steady limits, so a slow machine does not turn their answer into a time-out.
        LoginPage page(slow ? TestApp::fastTimeouts() : TestApp::steadyTimeouts());
        if (tc.reply)
            page.app.backend().on("POST", kLogin, *tc.reply);
        page.open();
        if (!tc.reply)
            page.app.backend().refuseConnections();
        // Taken before the tap, so that the label seen later is known to come from this failure.
        EXPECT_FALSE(page.errorLabel()->isVisible());
        QTest::keyClicks(page.username(), QStringLiteral("mario"));
        QTest::keyClicks(page.password(), QStringLiteral("segreta1"));
        page.click(page.loginButton());
        // The error alone is not enough: the button must also have left its loading state before
        // the fields and the button are checked.
        ASSERT_TRUE(waitUntil([&] { return page.auth->state().error.has_value() && page.idle(); }));
        EXPECT_EQ(page.host->currentSnackText(), tc.message);
        EXPECT_EQ(snackColour(page.host->currentSnack()), AppColors::error);
        EXPECT_TRUE(page.errorLabel()->isVisible());
        EXPECT_EQ(page.errorLabel()->text(), tc.message);
        EXPECT_TRUE(page.password()->text().isEmpty());
        EXPECT_EQ(page.username()->text(), QStringLiteral("mario"));
        EXPECT_TRUE(page.loginButton()->isEnabled());
    }
}

// Covers an empty username, one of blanks, which counts as empty once trimmed, and an empty
// password. A password of blanks is not missing: another test sends one as it is. Return in the
// password field submits like the button, and the notice is expected at once, with no wait, since
// no answer from the server is involved.
TEST(LoginScreenTest, MissingCredentialsAskForBothAndSendNothing)
{
    struct Case {
        QString username;
        QString password;
    };
    for (const Case& tc : {Case{"", "segreta1"}, Case{"    ", "segreta1"}, Case{"mario", ""}}) {
        SCOPED_TRACE(tc.username.toStdString() + "/" + tc.password.toStdString());
        LoginPage page;
        page.open();
        QTest::keyClicks(page.username(), tc.username);
        QTest::keyClicks(page.password(), tc.password);
        QTest::keyClick(page.password(), Qt::Key_Return);
        EXPECT_EQ(page.host->currentSnackText(), QStringLiteral("Inserisci username e password"));
        // The plain surface colour sets this notice apart from a failed sign-in, which is painted
        // on the error colour.
        EXPECT_EQ(snackColour(page.host->currentSnack()), AppColors::surface);
        EXPECT_EQ(page.auth->state().status, AuthStatus::unauthenticated);
        // Counts requests to any path, not just sign-ins, so a call sent elsewhere would show too.
        EXPECT_EQ(page.app.backend().count(), 0);
    }
}

TEST(LoginScreenTest, RepeatedTapsWhileSigningInSendOneRequest)
{
    LoginPage page;
    // The delay keeps the first sign-in running while the further taps below are delivered.
    page.app.backend().on("POST", kLogin, Reply::json(QJsonObject{}, 401).withDelay(150));
    page.open();
    QTest::keyClicks(page.username(), QStringLiteral("mario"));
    QTest::keyClicks(page.password(), QStringLiteral("segreta1"));
    page.click(page.loginButton());
    // While it runs the page lies under the veil and the social block takes no taps.
    EXPECT_TRUE(page.window.findChild<LoadingOverlay*>()->veil()->isVisible());
    EXPECT_FALSE(page.find<QWidget>("socialSignInButtons")->isEnabled());
    // Double click, single click and Return are three ways to submit again. They go to the widgets
    // directly, past the veil, so it is the page itself that has to refuse them, not the layer
    // above it.
    QTest::mouseDClick(page.loginButton(), Qt::LeftButton);
    page.click(page.loginButton());
    QTest::keyClick(page.password(), Qt::Key_Return);
    // Counting waits for the end of the sign-in, so that a second request, had one been started,
    // has had time to reach the backend.
    ASSERT_TRUE(waitUntil([&] { return page.auth->state().error.has_value() && page.idle(); }));
    EXPECT_EQ(page.logins().size(), 1);
}

TEST(LoginScreenTest, AnErrorThatDoesNotEndASignInOnlyStandsUnderTheButton)
{
    LoginPage page;
    page.open();
    // Gives the page a password that could be lost: a failed sign-in empties the field, while this
    // error must leave it alone.
    QTest::keyClicks(page.password(), QStringLiteral("segreta1"));
    // Completing a social sign-up that is not pending sets an error without a loading step.
    testutil::run(page.auth->completeSocialSignup(std::nullopt, QStringLiteral("client"),
                                                  QStringLiteral("mario")));
    const QString expected = QStringLiteral("Sessione di registrazione scaduta. Riprova.");
    // Fatal, because the label checks below mean nothing unless this very error was set. Comparing
    // an optional with a string also fails when it is empty.
    ASSERT_EQ(page.auth->state().error, expected);
    EXPECT_EQ(page.errorLabel()->text(), expected);
    EXPECT_TRUE(page.errorLabel()->isVisible());
    EXPECT_EQ(page.host->currentSnack(), nullptr);
    EXPECT_EQ(page.password()->text(), QStringLiteral("segreta1"));
}

// The pending message is a one-time value kept by the API object. Whichever page shows it also
// clears it, so pages built at the same time or later have nothing left to show.
TEST(LoginScreenTest, TheTakeOverMessageShowsOnceOnAmber)
{
    const QString message = QStringLiteral(
        "Sei stato disconnesso perché il tuo account è stato usato su un altro dispositivo.");
    LoginPage page;
    auto api = page.app.api();
    // Set before open(), so that it is already waiting when the page is built.
    api->setPendingLogoutMessage(message);
    page.open();
    // Built again before the first frame: still one message.
    auto* again = new LoginScreen(page.app.container(), &page.window);
    ASSERT_TRUE(waitUntil([&] { return page.host->currentSnack() != nullptr; }));
    QWidget* shown = page.host->currentSnack();
    EXPECT_EQ(page.host->currentSnackText(), message);
    EXPECT_EQ(snackColour(shown), AppColors::warning);
    // Shows that the message was taken and not just read; otherwise the page built below would
    // show it again.
    EXPECT_FALSE(api->pendingLogoutMessage().has_value());
    delete again;
    auto* later = new LoginScreen(page.app.container(), &page.window);
    // Nothing happens that could be waited for, so the event loop is run by hand. The second pass
    // lets work run that the first one queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Comparing the pointer instead of the text also catches a second snackbar with the same
    // words.
    EXPECT_EQ(page.host->currentSnack(), shown);
    delete later;
}

// The echo mode decides what is drawn, not what is stored: "abc123" shows as six mask characters,
// then in clear, and after an edit as five again.
TEST(LoginScreenTest, TheEyeShowsAndHidesThePassword)
{
    LoginPage page;
    page.open();
    PasswordField* field = page.password();
    QTest::keyClicks(field, QStringLiteral("abc123"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->displayText(), QString(6, QChar(0x2022)));
    field->revealAction()->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field->displayText(), QStringLiteral("abc123"));
    // Edits while the text is in clear. The cursor stands at the end after typing, so the "3" goes
    // and "abc12" has to survive the switch back to the mask.
    QTest::keyClick(field, Qt::Key_Backspace);
    field->revealAction()->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->text(), QStringLiteral("abc12"));
    EXPECT_EQ(field->displayText(), QString(5, QChar(0x2022)));
}

// This window holds no router that would change the page, so the test reads the place asked for
// from the navigator.
TEST(LoginScreenTest, TheRegistrationLinkGoesToRegister)
{
    LoginPage page;
    page.open();
    auto* link = page.find<QPushButton>("registerLink");
    ASSERT_NE(link, nullptr);
    page.click(link);
    EXPECT_EQ(page.app.container().read(appNavigatorProvider)->lastLocation(),
              QStringLiteral("/register"));
}

TEST(LoginScreenTest, TheFingerprintShortcutNeedsAReaderTheFlagAndAStoredSession)
{
    // Answers the probe with the row's fixed value, so a reader can be present on a machine that
    // has none.
    struct Reader : BiometricService {
        bool can;
        explicit Reader(bool c) : can(c) {}
        bool canUseBiometrics() const override { return can; }
    };
    struct Case {
        const char* label;
        bool reader;
        bool enabled;
        bool session;
        bool shown;
    };
    // Each row that hides the shortcut lacks exactly one of the three conditions, so a check
    // dropped from the screen makes one particular row fail.
    const std::vector<Case> cases{
        {"the desktop has no reader", false, true, true, false},
        {"reader, flag and session", true, true, true, true},
        {"flag off", true, false, true, false},
        {"no stored session", true, true, false, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        LoginPage page;
        // Override, flag and stored session are put in place before open() because the screen's
        // probe depends on them.
        page.app.container().overrideWith<BiometricService>(biometricServiceProvider,
                                                            std::make_shared<Reader>(tc.reader));
        page.app.container().read(storageServiceProvider)->setBiometricEnabled(tc.enabled);
        if (tc.session)
            page.app.storeSession("tok-9", TestApp::storedUser("9", "mario", "tok-9"));
        page.open();
        // Until the probe has ended, a missing shortcut could just mean that the answer is not
        // known yet, and the rows that expect none would pass for the wrong reason.
        ASSERT_TRUE(waitUntil([&] { return page.screen->isBiometricProbeDone(); }));
        auto* shortcut = page.find<QPushButton>("biometricShortcut");
        EXPECT_EQ(page.screen->isBiometricShortcutShown(), tc.shown);
        // Built only when shown.
        EXPECT_EQ(shortcut != nullptr, tc.shown);
        // The null check comes first because the button does not exist in the rows that hide it.
        EXPECT_EQ(shortcut && shortcut->isVisible(), tc.shown);
        if (tc.shown) {
            // The screen only announces the tap through a signal; the spy is connected before the
            // click because it records from then on.
            QSignalSpy taps(page.screen, &LoginScreen::biometricUnlockRequested);
            page.click(shortcut);
            EXPECT_EQ(taps.count(), 1);
        }
    }
}

// The chooser and the dialog are both sheets of the overlay host. The test follows their number
// and content to see that the one takes the place of the other.
TEST(LoginScreenTest, EachChooserRowOpensItsDialog)
{
    struct Case {
        const char* row;
        QString title;
        QString action;
        QString hint;
    };
    const std::vector<Case> cases{
        {"recoveryRowPassword", QStringLiteral("Password dimenticata?"),
         QStringLiteral("Invia link di reset"), QStringLiteral("mario.rossi@email.it")},
        {"recoveryRowUsername", QStringLiteral("Username dimenticato?"),
         QStringLiteral("Invia username"), QStringLiteral("mario.rossi@email.it")},
        {"recoveryRowStaff", QStringLiteral("Reset password staff"),
         QStringLiteral("Invia richiesta"), QStringLiteral("username")},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.row);
        LoginPage page;
        page.open();
        page.click(page.find<QPushButton>("forgotCredentialsLink"));
        ASSERT_TRUE(waitUntil([&] { return page.host->sheets().size() == 1; }));
        QWidget* chooser = page.find<QWidget>("forgotCredentialsChooser");
        ASSERT_NE(chooser, nullptr);
        QStringList texts;
        // The heading is looked for by its words among the labels of the chooser, so it does not
        // depend on a widget name or on the order.
        for (QLabel* l : chooser->findChildren<QLabel*>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Cosa hai dimenticato?")));
        page.click(page.find<QPushButton>(tc.row));
        CredentialRecoveryDialog* dialog = nullptr;
        // Finding the dialog is not enough: the wait ends when it is the content of the one sheet
        // left, which means that the chooser has gone.
        ASSERT_TRUE(waitUntil([&] {
            dialog = page.find<CredentialRecoveryDialog>("credentialRecoveryDialog");
            return dialog && page.host->sheets().size() == 1 &&
                   page.host->sheets().first()->content() == dialog;
        }));
        EXPECT_EQ(labelIn(dialog, "recoveryTitle")->text(), tc.title);
        EXPECT_EQ(sendButton(dialog)->label(), tc.action);
        EXPECT_EQ(dialog->findChild<QLineEdit*>("recoveryInput")->placeholderText(), tc.hint);
        EXPECT_TRUE(page.host->sheets().first()->isDialog());
        page.click(dialog->findChild<QPushButton*>("recoveryCancel"));
        // Checked with no wait: cancelling takes the sheet off the list at once, even though the
        // widget itself may be deleted later.
        EXPECT_TRUE(page.host->sheets().isEmpty());
        EXPECT_EQ(page.app.backend().count(), 0);
    }
}

// E-mail inputs need an "@": "mario" is refused and the short "a@b" passes. The staff row asks for
// a username, so it goes without one but must not be blank. What is sent is trimmed, so " mario "
// arrives as "mario".
TEST(LoginScreenTest, RecoveryInputsAreCheckedBeforeAnythingIsSent)
{
    struct Case {
        const char* label;
        const char* row;
        QString input;
        QString status;
        const char* path;        // nullptr: nothing is sent
        const char* key;
        QString sent;
    };
    const QString invalidEmail = QStringLiteral("Inserisci un'email valida");
    const QString mailed = QStringLiteral("Email inviata! Controlla la tua casella.");
    const std::vector<Case> cases{
        {"empty e-mail", "recoveryRowPassword", "", invalidEmail, nullptr, nullptr, ""},
        {"no @ for the reset", "recoveryRowPassword", "mario", invalidEmail, nullptr, nullptr, ""},
        {"no @ for the reminder", "recoveryRowUsername", "mario.rossi", invalidEmail, nullptr,
         nullptr, ""},
        {"reminder trimmed", "recoveryRowUsername", "  anna@palestra.it ", mailed,
         "/api/auth/forgot-username", "email", "anna@palestra.it"},
        {"reset", "recoveryRowPassword", "a@b", mailed, "/api/auth/forgot-password", "email",
         "a@b"},
        {"blank staff name", "recoveryRowStaff", "   ", "Inserisci il tuo username", nullptr,
         nullptr, ""},
        {"staff name without @", "recoveryRowStaff", " mario ",
         "Richiesta inviata al titolare. Attendi che ti contatti con la nuova password.",
         "/api/auth/staff-request-password-reset", "username", "mario"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        LoginPage page;
        // Answers the recovery paths alike, so a request sent to the wrong one would succeed here
        // and be caught by the count on the expected path.
        page.app.backend().on("POST", "/api/auth/*", Reply::json(QJsonObject{{"ok", true}}));
        page.open();
        CredentialRecoveryDialog* dialog = page.openRecovery(tc.row);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("recoveryInput"), tc.input);
        page.click(sendButton(dialog));
        QLabel* status = labelIn(dialog, "recoveryStatus");
        // Both conditions are needed: before a request has started isSending() is already false,
        // so on its own it could end the wait before any status is shown.
        ASSERT_TRUE(waitUntil([&] { return !dialog->isSending() && status->isVisible(); }));
        EXPECT_EQ(status->text(), tc.status);
        // The dialog marks its status label with a dynamic property; an unset property reads as
        // false.
        EXPECT_EQ(status->property("success").toBool(), tc.path != nullptr);
        // Refused inputs end here, as these rows have neither a path nor a key to look up.
        if (!tc.path) {
            EXPECT_EQ(page.app.backend().count(), 0);
            continue;
        }
        const auto sent = page.app.backend().requestsTo("POST", QString::fromLatin1(tc.path));
        ASSERT_EQ(sent.size(), 1);
        // Comparing the whole object also fails on extra keys, not just on a wrong value.
        EXPECT_EQ(sent.first().json().toObject(),
                  (QJsonObject{{QString::fromLatin1(tc.key), tc.sent}}));
    }
}

// After a failure the user must be able to try again at once: no countdown, the usual label, an
// enabled button, the input as typed and the dialog still open.
TEST(LoginScreenTest, ARecoveryFailureStaysInTheDialogWithoutACooldown)
{
    struct Case {
        const char* label;
        std::optional<Reply> reply;   // none: the connection is refused
        QString message;
    };
    // A detail is shown for the 400 that has one, while the 429 has its own text and ignores it.
    // An empty detail, a missing one and no answer at all share the general message.
    const std::vector<Case> cases{
        {"429", Reply::json(QJsonObject{{"detail", "slow down"}}, 429),
         QStringLiteral("Troppi tentativi. Riprova tra qualche minuto.")},
        {"400 with a detail", Reply::json(QJsonObject{{"detail", "Email non registrata"}}, 400),
         QStringLiteral("Email non registrata")},
        {"empty detail", Reply::json(QJsonObject{{"detail", ""}}, 400),
         QStringLiteral("Errore nell'invio")},
        {"500 without a detail", Reply::json(QJsonObject{}, 500),
         QStringLiteral("Errore nell'invio")},
        {"no response", std::nullopt, QStringLiteral("Errore nell'invio")},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        LoginPage page;
        if (tc.reply)
            page.app.backend().on("POST", "/api/auth/forgot-password", *tc.reply);
        page.open();
        CredentialRecoveryDialog* dialog = page.openRecovery("recoveryRowPassword");
        ASSERT_NE(dialog, nullptr);
        // Refused only after the dialog stands open, so the connection fails for the recovery
        // request and not while the page is being set up.
        if (!tc.reply)
            page.app.backend().refuseConnections();
        auto* input = dialog->findChild<QLineEdit*>("recoveryInput");
        // The leading blank is there on purpose: it has to be found again below, which shows that
        // the field is not rewritten on sending.
        QTest::keyClicks(input, QStringLiteral(" anna@palestra.it"));
        page.click(sendButton(dialog));
        QLabel* status = labelIn(dialog, "recoveryStatus");
        ASSERT_TRUE(waitUntil([&] { return !dialog->isSending() && status->isVisible(); }));
        EXPECT_EQ(status->text(), tc.message);
        EXPECT_FALSE(status->property("success").toBool());
        EXPECT_EQ(dialog->cooldown(), 0);
        EXPECT_EQ(sendButton(dialog)->label(), QStringLiteral("Invia link di reset"));
        EXPECT_TRUE(sendButton(dialog)->isEnabled());
        EXPECT_EQ(input->text(), QStringLiteral(" anna@palestra.it"));
        EXPECT_EQ(page.host->sheets().size(), 1);
    }
}

TEST(LoginScreenTest, ASuccessCountsDownThirtySecondsBeforeTheNextRequest)
{
    LoginPage page;
    auto clock = std::make_shared<ManualClock>();
    // Has to come before open(), so that the dialog counts with the clock this test moves by hand.
    page.app.container().overrideWith<Clock>(clockProvider, clock);
    page.app.backend().on("POST", "/api/auth/forgot-password", Reply::json(QJsonObject{}));
    page.open();
    CredentialRecoveryDialog* dialog = page.openRecovery("recoveryRowPassword");
    ASSERT_NE(dialog, nullptr);
    // A short tick makes the label follow the clock quickly. The remaining seconds come from the
    // clock and not from the number of ticks, so half a minute passes here without waiting for it.
    dialog->setTickInterval(5);
    PrimaryButton* button = sendButton(dialog);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("recoveryInput"), QStringLiteral("a@b.it"));
    page.click(button);
    ASSERT_TRUE(waitUntil([&] { return dialog->cooldown() == 30; }));
    EXPECT_EQ(button->label(), QStringLiteral("Riprova tra 30s"));
    EXPECT_FALSE(button->isEnabled());

    // From 30, one second leaves 29; a further 28 leave 1, the last label before the button is
    // free again.
    clock->advanceMs(1000);
    EXPECT_TRUE(waitUntil([&] { return button->label() == QLatin1String("Riprova tra 29s"); }));
    clock->advanceMs(28000);
    EXPECT_TRUE(waitUntil([&] { return button->label() == QLatin1String("Riprova tra 1s"); }));
    // Tries both ways of sending in the last second of the countdown; the count must stay at the
    // one request already made.
    QTest::keyClick(dialog->findChild<QLineEdit*>("recoveryInput"), Qt::Key_Return);
    page.click(button);
    EXPECT_EQ(page.app.backend().count(), 1);

    clock->advanceMs(1000);
    ASSERT_TRUE(waitUntil([&] { return button->label() == QLatin1String("Invia link di reset"); }));
    EXPECT_TRUE(button->isEnabled());
    // The timer has to stop at zero, or it would go on ticking for as long as the dialog stays
    // open.
    EXPECT_FALSE(dialog->findChild<QTimer*>("recoveryCooldownTimer")->isActive());
    page.click(button);
    // The number is the total since the start: the first request plus the one sent after the
    // countdown.
    EXPECT_TRUE(page.app.backend().waitForRequests(2));
}

TEST(LoginScreenTest, ADialogOpenedAgainAfterACooldownStartsAfresh)
{
    LoginPage page;
    page.app.backend().on("POST", "/api/auth/forgot-username", Reply::json(QJsonObject{}));
    page.open();
    CredentialRecoveryDialog* dialog = page.openRecovery("recoveryRowUsername");
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("recoveryInput"), QStringLiteral("a@b.it"));
    page.click(sendButton(dialog));
    // This test sets no clock of its own, so it asks for a running countdown and not for an exact
    // number.
    ASSERT_TRUE(waitUntil([&] { return dialog->cooldown() > 0; }));
    page.click(dialog->findChild<QPushButton*>("recoveryCancel"));
    ASSERT_TRUE(page.host->sheets().isEmpty());
    // Carries out pending deletions now. Otherwise the closed dialog could still be in the tree
    // under the same name, and the search in openRecovery() might return it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dialog = page.openRecovery("recoveryRowUsername");
    ASSERT_NE(dialog, nullptr);
    // The countdown belongs to one dialog and not to the page, so a new dialog starts at zero,
    // with no status and an empty field.
    EXPECT_EQ(dialog->cooldown(), 0);
    EXPECT_EQ(sendButton(dialog)->label(), QStringLiteral("Invia username"));
    EXPECT_TRUE(sendButton(dialog)->isEnabled());
    EXPECT_FALSE(labelIn(dialog, "recoveryStatus")->isVisible());
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("recoveryInput")->text().isEmpty());
}

TEST(LoginScreenTest, RepeatedTapsOnARecoverySendOneRequestAndClosingMidwayIsHarmless)
{
    for (bool closeMidway : {false, true}) {
        SCOPED_TRACE(closeMidway ? "closed while sending" : "kept open");
        LoginPage page;
        // In effect the reply is held back: the minute is far longer than the test, and
        // answerDelayedNow() lets it go at the chosen moment.
        page.app.backend().on("POST", "/api/auth/staff-request-password-reset",
                              Reply::json(QJsonObject{}).withDelay(60000));
        page.open();
        // Turns null by itself when the dialog is destroyed, which lets the test ask about it
        // after closing without touching a dead object.
        QPointer<CredentialRecoveryDialog> dialog = page.openRecovery("recoveryRowStaff");
        ASSERT_NE(dialog, nullptr);
        auto* input = dialog->findChild<QLineEdit*>("recoveryInput");
        QTest::keyClicks(input, QStringLiteral("mario"));
        page.click(sendButton(dialog));
        QTest::mouseDClick(sendButton(dialog), Qt::LeftButton);
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_TRUE(sendButton(dialog)->isLoading());
        if (closeMidway)
            page.click(dialog->findChild<QPushButton*>("recoveryCancel"));
        // The API object outlives the dialog, so the end of the request can be followed there even
        // when the dialog was closed midway.
        auto api = page.app.api();
        // The answer is held until the taps are done and the request has arrived.
        ASSERT_TRUE(page.app.backend().waitForRequests(1));
        page.app.backend().answerDelayedNow();
        // The answer has to be fully handled in both runs. With the dialog closed, this is the
        // moment when a reply handler would run with its dialog gone.
        ASSERT_TRUE(waitUntil([&] { return api->requestsInFlight() == 0; }));
        // Deletes the closed dialog before the check below, which expects the pointer to be null
        // in exactly the run that cancelled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(page.app.backend().count(), 1);
        EXPECT_EQ(dialog.isNull(), closeMidway);
        if (!closeMidway) {
            EXPECT_TRUE(waitUntil([&] { return dialog->cooldown() == 30; }));
        }
    }
}

// The whole window at its start size, with the application's theme.
TEST(LoginScreenTest, TheFormIsOneCentredColumnInTheWindow)
{
    // The theme is applied to the shared application and would outlast this test, so the old style
    // sheet and palette are kept to be put back at the end.
    const QString sheet = qApp->styleSheet();
    const QPalette palette = qApp->palette();
    AppTheme::apply(*qApp);
    {
        // Lives in an inner block, so window and application are gone before the old style returns
        // and are not restyled.
        TestApp app;
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        MainWindow window;
        auto* gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(1280, 720);
        window.show();
        // The router may not exist yet in the first polls, so it is tested before its location is
        // read.
        ASSERT_TRUE(waitUntil([&] {
            return gym->router() && gym->router()->location() == QLatin1String("/login");
        }));
        auto* form = window.findChild<QWidget*>(QStringLiteral("loginForm"));
        ASSERT_NE(form, nullptr);
        // Geometry means something only after the first layout, so the form must be visible and
        // have a width before it is measured.
        ASSERT_TRUE(waitUntil([&] { return form->isVisible() && form->width() > 0; }));
        // A widget's own position is relative to its parent; mapping it to the window allows the
        // comparison with the window's centre.
        const QRect inWindow(form->mapTo(&window, QPoint(0, 0)), form->size());
        EXPECT_EQ(form->width(), 400);
        // At a width of 1280 the centre is 640, so anything from 632 to 648 passes. The slack
        // absorbs rounding and small shifts of the viewport.
        EXPECT_NEAR(inWindow.center().x(), window.width() / 2, 8);
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("loginLogo"))->height(), 80);
        auto* button = window.findChild<PrimaryButton*>(QStringLiteral("loginButton"));
        EXPECT_EQ(button->width(), 400);
        EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("errorLabel"))->isVisible());
        // Each link button is as large as its row: every piece of it lies inside the button.
        for (const char* name : {"forgotCredentialsLink", "registerLink"}) {
            auto* link = window.findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(link, nullptr) << name;
            // A QPushButton takes its own size hint from its text and icon and ignores a layout
            // placed inside it. The link therefore has to take the layout's size, or its contents
            // would be cut off.
            EXPECT_EQ(link->size(), link->layout()->sizeHint()) << name;
            const QList<QWidget*> pieces = link->findChildren<QWidget*>();
            // Without pieces the loop below would check nothing and pass.
            EXPECT_FALSE(pieces.isEmpty()) << name;
            for (QWidget* piece : pieces)
                EXPECT_TRUE(link->rect().contains(piece->geometry())) << name;
        }
        // At the start size the whole form fits: no scroll bar once the layout settles.
        auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("loginScroll"));
        EXPECT_TRUE(waitUntil([scroll] { return !scroll->verticalScrollBar()->isVisible(); }));
        // Saves a picture only when the variable names a directory; the result of the test does
        // not depend on it.
        if (const QByteArray dir = qgetenv("CORVANTA_SHOTS_DIR"); !dir.isEmpty())
            window.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/login_screen.png"));
    }
    qApp->setStyleSheet(sheet);
    qApp->setPalette(palette);
}

// The rasters are stored copies of what the SVG gives at ratios 1 and 2. A change to the drawing
// without new rasters makes the pixel comparison fail.
TEST(LoginScreenTest, TheStoredLogoRastersAreTheSvgDrawnAtTheirRatio)
{
    // This test starts no application of its own, so it registers the resources itself before it
    // asks for the files.
    initLoginLogoResources();
    for (const int dpr : {1, 2}) {
        SCOPED_TRACE(dpr);
        ASSERT_TRUE(QFile::exists(QStringLiteral(":/app/corvanta-logo-%1x.argb32").arg(dpr)));
        // The raster itself is read, not the drawing it falls back to.
        const QImage raster = storedLoginLogo(dpr);
        ASSERT_FALSE(raster.isNull());
        // The logo measures 80 by 80 units, which gives 80 pixels a side at ratio 1 and 160 at
        // ratio 2.
        EXPECT_EQ(raster.size(), QSize(80, 80) * dpr);
        const QPixmap stored = loginLogoPixmap(dpr);
        // Shows that the pixmap handed to the page comes from the stored raster. Both sides are
        // brought to one format first, since images of different formats do not compare equal.
        EXPECT_EQ(stored.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  raster.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        const QPixmap drawn = renderLoginLogo(dpr);
        EXPECT_EQ(stored.devicePixelRatio(), dpr);
        EXPECT_EQ(stored.size(), QSize(80, 80) * dpr);
        // The same pixels on screen: compared as the painter blends them.
        const QImage a = stored.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage b = drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(a.size(), b.size());
        int differing = 0;
        int opaque = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                // Each comparison adds 0 or 1, so the two sums count the pixels that differ and
                // those that are fully opaque in the SVG drawing.
                differing += a.pixel(x, y) != b.pixel(x, y);
                opaque += qAlpha(b.pixel(x, y)) == 255;
            }
        EXPECT_EQ(differing, 0);
        // Two empty images would match as well. At ratio 1 more than 640 of the 6400 pixels must
        // be opaque, at ratio 2 more than 2560 of 25600.
        EXPECT_GT(opaque, a.width() * a.height() / 10); // the drawing itself, not an empty image
    }
    // Other ratios are drawn from the SVG at that ratio.
    const QPixmap oneAndHalf = loginLogoPixmap(1.5);
    EXPECT_EQ(oneAndHalf.devicePixelRatio(), 1.5);
    // 80 units at ratio 1.5 make 120 pixels.
    EXPECT_EQ(oneAndHalf.size(), QSize(120, 120));
}

TEST(LoginScreenTest, ALogoRasterIsReadOnlyWhenItsBytesAreWhole)
{
    // Builds a raster by hand: eight bytes of magic, width and height as 32-bit little-endian
    // numbers, then four bytes a pixel. The number of pixels is given apart from the sides so that
    // the two can be made to disagree.
    const auto raster = [](const QByteArray& magic, quint32 w, quint32 h, qsizetype pixels) {
        QByteArray b = magic;
        const quint32 le[2] = {qToLittleEndian(w), qToLittleEndian(h)};
        b.append(reinterpret_cast<const char*>(le), sizeof le);
        for (qsizetype i = 0; i < pixels; ++i) {
            // Each pixel is one higher than the one before, so swapped or shifted pixels would be
            // noticed.
            const quint32 p = qToLittleEndian<quint32>(0x80402010u + quint32(i));
            b.append(reinterpret_cast<const char*>(&p), 4);
        }
        return b;
    };
    // The well-formed case comes first: it shows that the builder makes bytes the reader accepts,
    // so the refusals below are due to the damage alone.
    const QImage two = readLogoRaster(raster("CVARGB32", 2, 1, 2));
    ASSERT_EQ(two.size(), QSize(2, 1));
    EXPECT_EQ(two.pixel(0, 0), 0x80402010u);
    EXPECT_EQ(two.pixel(1, 0), 0x80402011u);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Twelve bytes end after the width, before the height. A raster of 2 by 2 needs four pixels
    // and gets three; one of 2 by 1 needs two and gets three. In the last two rows the pixels
    // agree with the sides, so it is the zero width or the length of 5000 itself that must be
    // refused.
    const std::vector<Case> refused = {
        {"empty", QByteArray()},
        {"header cut short", raster("CVARGB32", 2, 1, 2).left(12)},
        {"another magic", raster("CVRGB888", 2, 1, 2)},
        {"pixels missing", raster("CVARGB32", 2, 2, 3)},
        {"pixels beyond", raster("CVARGB32", 2, 1, 3)},
        {"no width", raster("CVARGB32", 0, 1, 0)},
        {"side too large", raster("CVARGB32", 5000, 1, 5000)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(readLogoRaster(c.bytes).isNull());
    }
}

// The eyes are painted by code but must look exactly like the SVG, over two sizes, three ratios
// and both a theme colour and a translucent one.
TEST(LoginScreenTest, ThePaintedEyesMatchTheirSvgDrawing)
{
    struct Case {
        RecoveryGlyph glyph;
        int size;
        QColor color;
        qreal dpr;
    };
    // Partly transparent, so strokes painted twice where they overlap would come out darker than
    // in the SVG.
    const QColor translucent(10, 120, 200, 140);
    const std::vector<Case> cases = {
        {RecoveryGlyph::eye, 20, AppColors::textSecondary, 2.0},
        {RecoveryGlyph::eyeOff, 20, AppColors::textSecondary, 2.0},
        {RecoveryGlyph::eye, 20, AppColors::textSecondary, 1.0},
        {RecoveryGlyph::eyeOff, 24, translucent, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("glyph %1 size %2 dpr %3").arg(int(c.glyph)).arg(c.size).arg(c.dpr).toStdString());
        const QPixmap painted = recoveryGlyph(c.glyph, c.size, c.color, c.dpr);
        const QPixmap svg = recoveryGlyphFromSvg(c.glyph, c.size, c.color, c.dpr);
        EXPECT_EQ(painted.devicePixelRatio(), c.dpr);
        const QImage a = painted.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage b = svg.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        int inked = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                // The shifts pick blue, green, red and alpha in turn. Keeping the largest
                // difference makes a failure tell how far apart the drawings are, not just that
                // they differ.
                for (int shift : {0, 8, 16, 24})
                    worst = std::max(worst, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
                // Counts anything not fully transparent, since a translucent colour gives no
                // opaque pixels to count.
                inked += qAlpha(q) > 0;
            }
        EXPECT_EQ(worst, 0);
        EXPECT_GT(inked, a.width() * a.height() / 10); // the drawing itself, not an empty image
    }
    // The crossed eye differs from the open one.
    EXPECT_NE(recoveryGlyph(RecoveryGlyph::eye, 20, AppColors::textSecondary, 2.0).toImage(),
              recoveryGlyph(RecoveryGlyph::eyeOff, 20, AppColors::textSecondary, 2.0).toImage());
}

namespace {

// A click as the window system delivers it: to whatever the window shows at that point.
void clickThroughLoginWindow(QWidget& window, QWidget* target, QPoint at = {})
{
    // A null point, which is also the default, stands for the centre. The point (0, 0) counts as
    // null too, so the exact corner cannot be asked for.
    const QPoint local = at.isNull() ? target->rect().center() : at;
    // windowHandle() is null until the window has a native counterpart, so the window has to be
    // shown before this is called.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target->mapTo(&window, local));
}

// The client's application in a phone-sized window, signed in through the sign-in page or
// from a stored session.
struct EndedSessionApp {
    // Declared before the window so that the container outlives the widgets built on it.
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;

    explicit EndedSessionApp(bool restored)
    {
        // Replies and stored session come before GymApp is built, so they are ready for whatever
        // it reads on starting.
        auto& b = app.backend();
        b.on("GET", "/api/notifications/unread-count",
             Reply::json(QJsonObject{{"unread_count", 0}}));
        b.on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
        b.on("POST", kLogin, Reply::json(TestApp::loginAnswer("C7", "giulia", "tok-giulia")));
        if (restored)
            app.storeSession("tok-giulia", TestApp::storedUser("C7", "giulia", "tok-giulia"));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(800, 720);
        window.show();
    }
    // Empty while there is no router yet, which lets the callers poll without a null check of
    // their own.
    QString location() const { return gym->router() ? gym->router()->location() : QString(); }
    template <typename W> W* find(const char* name)
    {
        return window.findChild<W*>(QString::fromLatin1(name));
    }
    // Serves the first sign-in and the one after an ended session. False means that the page, one
    // of its widgets or the move to the home page did not come in time.
    bool signInThroughTheForm(const QString& password)
    {
        auto* user = find<QLineEdit>("usernameField");
        auto* field = find<QLineEdit>("passwordField");
        auto* button = find<QWidget>("loginButton");
        if (!waitUntil([&] { return location() == QLatin1String("/login"); }) || !user || !field ||
            !button || !waitUntil([&] { return button->isVisible(); }))
            return false;
        // After an ended session the page still holds the name; typing it again would double it.
        if (user->text().isEmpty())
            QTest::keyClicks(user, QStringLiteral("giulia"));
        QTest::keyClicks(field, password);
        // Goes through the window, so the tap reaches the button only if nothing lies over it.
        clickThroughLoginWindow(window, button);
        return waitUntil([&] { return location() == QLatin1String("/home"); });
    }
    // Every read answers 401 from now on; a tap on the diet's tab makes one.
    void answer401ToEveryReadAndOpenTheDiet(const QJsonObject& body)
    {
        // Set after the replies of the constructor, and has to take their place: the test relies
        // on the next read being refused.
        app.backend().on("GET", "/api/*", Reply::json(body, 401));
        auto* nav = window.findChild<AppBottomNav*>(QStringLiteral("AppBottomNav"));
        ASSERT_TRUE(waitUntil([&] { return nav && nav->isVisible(); }));
        clickThroughLoginWindow(window, nav, nav->tabRect(1).center());
    }
};

} // namespace

// Runs once for a session opened in the form and once for a restored one, because the name to keep
// comes from another source in each: the typed field or the stored user.
TEST(LoginScreenEndedSession, After401OnEveryReadTheSignInPageSaysWhyAndKeepsTheName)
{
    const QString sheet = qApp->styleSheet();
    const QPalette palette = qApp->palette();
    // The theme matters for the saved picture alone, so it is applied, and later undone, only when
    // pictures are asked for.
    const bool shots = !qEnvironmentVariableIsEmpty("CORVANTA_SHOTS_DIR");
    if (shots)
        AppTheme::apply(*qApp);
    for (const bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "restored session" : "signed in through the form");
        EndedSessionApp s(restored);
        if (restored)
            ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }));
        else
            ASSERT_TRUE(s.signInThroughTheForm(QStringLiteral("segreta1")));
        // This detail is not the one for a session taken over, so the page shows the general text
        // for an ended session under the button.
        s.answer401ToEveryReadAndOpenTheDiet(QJsonObject{{"detail", "Not authenticated"}});
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }))
            << s.location().toStdString();
        auto* error = s.find<QLabel>("errorLabel");
        ASSERT_TRUE(error);
        ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
        EXPECT_EQ(error->text(), QStringLiteral("Sessione terminata: accedi di nuovo."));
        EXPECT_EQ(s.find<QLineEdit>("usernameField")->text(), QStringLiteral("giulia"));
        EXPECT_TRUE(s.find<QLineEdit>("passwordField")->text().isEmpty());
        // Neither a failed sign-in nor a take-over: no snackbar.
        EXPECT_EQ(s.gym->overlay()->currentSnack(), nullptr);
        if (restored)
            testutil::shotWhenAsked(s.window, "CORVANTA_SHOTS_DIR", "login_after_401.png");

        // The kept name signs in again with the password alone.
        s.app.backend().on("GET", "/api/*", Reply::json(QJsonObject{}));
        // In the first run the form has already sent one sign-in; clearing the records leaves the
        // second one to be counted alone.
        s.app.backend().clearRequests();
        ASSERT_TRUE(s.signInThroughTheForm(QStringLiteral("segreta2")));
        const auto logins = s.app.backend().requestsTo("POST", kLogin);
        ASSERT_EQ(logins.size(), 1);
        // The "&" right after the name shows that it was sent once and in full, neither doubled
        // nor lost.
        EXPECT_TRUE(logins.first().body.startsWith("username=giulia&"))
            << logins.first().body.toStdString();
        // A successful sign-in drops the remembered name, so it does not linger into a later
        // session.
        EXPECT_FALSE(s.app.container().read(authProvider)->endedSessionUsername().has_value());
    }
    if (shots) {
        qApp->setStyleSheet(sheet);
        qApp->setPalette(palette);
    }
}

// The same 401 with another detail takes another path: a snackbar with its own message instead of
// the text under the button.
TEST(LoginScreenEndedSession, ASessionTakenOverKeepsItsOwnMessage)
{
    EndedSessionApp s(true);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }));
    s.answer401ToEveryReadAndOpenTheDiet(QJsonObject{{"detail", "session_taken_over"}});
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    // The snackbar may appear after the page has changed, so it is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return s.gym->overlay()->currentSnack() != nullptr; }));
    EXPECT_EQ(s.gym->overlay()->currentSnackText(),
              QStringLiteral("Sei stato disconnesso perché il tuo account è stato usato su un "
                             "altro dispositivo."));
    EXPECT_FALSE(s.find<QLabel>("errorLabel")->isVisible());
    // The text is checked besides the visibility, so a general message that was set but merely
    // hidden would also fail.
    EXPECT_NE(s.find<QLabel>("errorLabel")->text(),
              QStringLiteral("Sessione terminata: accedi di nuovo."));
}
