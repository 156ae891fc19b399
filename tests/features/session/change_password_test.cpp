#include "features/session/screens/change_password_screen.h"

#include "core/net/storage_service.h"
#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/credential_recovery_fields.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kPath = QStringLiteral("/api/auth/change-password");
const QString kPasswordToken = QStringLiteral("tok-cp");

// A signed-in user whose account asks for a new password, on the change-password page.
struct ChangePage {
    // Members are destroyed in reverse order, so the window goes, with its screen and overlay
    // host, before the app whose container the screen was given.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    ChangePasswordScreen* screen = nullptr;
    std::shared_ptr<AuthNotifier> auth;

    ChangePage()
    {
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        QJsonObject user = TestApp::storedUser("4", "paolo", kPasswordToken, "staff");
        // The flag goes into the stored user, so the session has to be saved before open() reads
        // authProvider and waits for the restore.
        user.insert(QStringLiteral("must_change_password"), true);
        app.storeSession(kPasswordToken, user);
        window.resize(900, 720);
    }
    // Separate from the constructor because a failing ASSERT returns from its function, which must
    // therefore return void and cannot be a constructor. The split also lets a test register
    // replies before the screen exists.
    void open()
    {
        auth = app.container().read(authProvider);
        ASSERT_TRUE(waitUntil([this] { return auth->restoreFinished(); }));
        ASSERT_TRUE(auth->state().isAuthenticated());
        ASSERT_TRUE(auth->state().user->mustChangePassword);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new ChangePasswordScreen(app.container());
        layout->addWidget(screen);
        host = new OverlayHost(&window);
        window.show();
    }
    QLineEdit* field(const char* name) { return window.findChild<QLineEdit*>(name); }
    QLabel* error() { return window.findChild<QLabel*>("changePasswordError"); }
    PrimaryButton* button() { return window.findChild<PrimaryButton*>("changePasswordButton"); }
    // Key clicks add to the text a field already holds, so this is meant for a fresh page.
    void type(const QString& password, const QString& confirmation)
    {
        QTest::keyClicks(field("newPasswordField"), password);
        QTest::keyClicks(field("confirmPasswordField"), confirmation);
    }
    void click() { QTest::mouseClick(button(), Qt::LeftButton, {}, button()->rect().center()); }
    QList<standin::RecordedRequest> puts() { return app.backend().requestsTo("PUT", kPath); }
    QString location() { return app.container().read(appNavigatorProvider)->lastLocation(); }
};

} // namespace

TEST(ChangePasswordTest, TheRulesAreCheckedWithoutARequest)
{
    struct Case {
        const char* label;
        QString password;
        QString confirmation;
        QString error;
        bool viaEnter;
    };
    // The cases also fix the order of the rules. An empty password has length 0, below 8, and
    // differs from "12345678", yet the missing-field text is expected, so that check comes first.
    // "abcdefgh " has 9 characters against 8, so the texts are compared without trimming.
    const std::vector<Case> cases{
        {"seven characters", "1234567", "1234567", "La password deve avere almeno 8 caratteri",
         false},
        {"empty confirmation", "12345678", "", "Compila tutti i campi", false},
        {"empty password", "", "12345678", "Compila tutti i campi", true},
        {"different texts", "abcdefgh", "abcdefgi", "Le password non corrispondono", true},
        {"a trailing blank counts", "abcdefgh ", "abcdefgh", "Le password non corrispondono",
         false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        ChangePage page;
        page.app.backend().on("PUT", kPath, Reply::json(QJsonObject{}));
        page.open();
        EXPECT_FALSE(page.error()->isVisible());
        page.type(tc.password, tc.confirmation);
        if (tc.viaEnter)
            QTest::keyClick(page.field("confirmPasswordField"), Qt::Key_Return);
        else
            page.click();
        // No waiting here: the error has to be visible by the time the click or key press returns.
        EXPECT_TRUE(page.error()->isVisible());
        EXPECT_EQ(page.error()->text(), tc.error);
        EXPECT_FALSE(page.screen->isBusy());
        EXPECT_TRUE(page.puts().isEmpty());
    }
}

TEST(ChangePasswordTest, ASuccessClearsTheFlagInTheSessionAndOnDiskThenGoesToLoading)
{
    // The first password has exactly 8 characters, the shortest accepted length. The second has
    // 11, counting the blanks at both ends, which must reach the backend unchanged.
    for (const QString& password : {QStringLiteral("12345678"), QStringLiteral(" con spazi ")}) {
        SCOPED_TRACE(password.toStdString());
        ChangePage page;
        page.app.backend().on("PUT", kPath, Reply::json(QJsonObject{{"ok", true}}));
        page.open();
        page.type(password, password);
        page.click();
        ASSERT_TRUE(waitUntil([&] { return page.location() == QLatin1String("/loading"); }));
        ASSERT_EQ(page.puts().size(), 1);
        // Comparing the whole object also rules out extra keys, such as the confirmation.
        EXPECT_EQ(page.puts().first().json().toObject(), (QJsonObject{{"new_password", password}}));
        EXPECT_EQ(page.puts().first().header("authorization"), QStringLiteral("Bearer ") + kPasswordToken);
        EXPECT_FALSE(page.auth->state().user->mustChangePassword);
        EXPECT_EQ(page.auth->state().status, AuthStatus::authenticated);
        auto storage = page.app.container().read(storageServiceProvider);
        std::optional<User> stored;
        // The notifier's state and the stored user are separate copies, so the storage is polled
        // until the cleared flag has been written there too.
        ASSERT_TRUE(waitUntil([&] {
            stored = testutil::run(storage->getUser());
            return stored && !stored->mustChangePassword;
        }));
        EXPECT_EQ(page.host->currentSnackText(), QStringLiteral("Password cambiata con successo"));
        const QImage snack = page.host->currentSnack()->grab().toImage();
        // Samples the painted snackbar near its left edge, at half its height, to tell the success
        // colour from another one.
        EXPECT_EQ(snack.pixelColor(6, snack.height() / 2), AppColors::success);
        EXPECT_FALSE(page.screen->isBusy());
    }
}

TEST(ChangePasswordTest, ARejectionShowsItsTextAndKeepsTheFields)
{
    struct Case {
        const char* label;
        std::optional<Reply> reply;   // none: the connection is refused
        QString error;
    };
    const std::vector<Case> cases{
        {"detail",
         Reply::json(QJsonObject{{"detail", "Password troppo simile alla precedente"}}, 400),
         QStringLiteral("Password troppo simile alla precedente")},
        {"500 without detail", Reply::json(QJsonObject{}, 500),
         QStringLiteral("Errore durante il cambio password")},
        {"refused", std::nullopt, QStringLiteral("Errore durante il cambio password")},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        ChangePage page;
        if (tc.reply)
            page.app.backend().on("PUT", kPath, *tc.reply);
        page.open();
        // Refused only after open(), so that the session restore still has a reachable backend.
        if (!tc.reply)
            page.app.backend().refuseConnections();
        page.type(QStringLiteral("nuovaPass1"), QStringLiteral("nuovaPass1"));
        page.click();
        // Both conditions are needed: before sending the screen is not busy either, and the
        // visible error is what marks the end of the attempt.
        ASSERT_TRUE(waitUntil([&] { return !page.screen->isBusy() && page.error()->isVisible(); }));
        EXPECT_EQ(page.error()->text(), tc.error);
        // The typed text stays, so the user can correct it or send it again.
        EXPECT_EQ(page.field("newPasswordField")->text(), QStringLiteral("nuovaPass1"));
        EXPECT_EQ(page.field("confirmPasswordField")->text(), QStringLiteral("nuovaPass1"));
        EXPECT_TRUE(page.button()->isEnabled());
        EXPECT_TRUE(page.auth->state().user->mustChangePassword);
        EXPECT_NE(page.location(), QStringLiteral("/loading"));
    }
}

TEST(ChangePasswordTest, A401EndsTheSession)
{
    ChangePage page;
    page.app.backend().on("PUT", kPath, Reply::json(QJsonObject{}, 401));
    page.open();
    page.type(QStringLiteral("nuovaPass1"), QStringLiteral("nuovaPass1"));
    page.click();
    ASSERT_TRUE(waitUntil([&] { return !page.screen->isBusy() && page.error()->isVisible(); }));
    // A 401 drops the session from memory and the token from storage, unlike the 400 and 500 cases
    // above, and the page still shows its general error.
    EXPECT_EQ(page.auth->state().status, AuthStatus::unauthenticated);
    auto storage = page.app.container().read(storageServiceProvider);
    EXPECT_FALSE(testutil::run(storage->getToken()).has_value());
    EXPECT_EQ(page.error()->text(), QStringLiteral("Errore durante il cambio password"));
}

TEST(ChangePasswordTest, RepeatedTapsWhileSendingSendOneRequest)
{
    ChangePage page;
    // The delay keeps the first request open while a double click, another click and the Enter key
    // each try to send again.
    page.app.backend().on("PUT", kPath, Reply::json(QJsonObject{}).withDelay(150));
    page.open();
    page.type(QStringLiteral("nuovaPass1"), QStringLiteral("nuovaPass1"));
    page.click();
    EXPECT_TRUE(page.screen->isBusy());
    QTest::mouseDClick(page.button(), Qt::LeftButton);
    page.click();
    QTest::keyClick(page.field("confirmPasswordField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page.location() == QLatin1String("/loading"); }));
    EXPECT_EQ(page.puts().size(), 1);
}

TEST(ChangePasswordTest, ClosingTheScreenWhileSendingStillClearsTheFlag)
{
    ChangePage page;
    page.app.backend().on("PUT", kPath, Reply::json(QJsonObject{}).withDelay(100));
    page.open();
    page.type(QStringLiteral("nuovaPass1"), QStringLiteral("nuovaPass1"));
    page.click();
    // Deleting a child takes it out of the window's child list, so the window will not delete it
    // again. The pointer must not be used from here on.
    delete page.screen;
    // Completion is read from the notifier, since the screen is gone; the update must not depend
    // on the widget that started it.
    ASSERT_TRUE(waitUntil([&] { return !page.auth->state().user->mustChangePassword; }));
    EXPECT_EQ(page.puts().size(), 1);
    // Nobody is left to show the snackbar or to move on.
    EXPECT_EQ(page.host->currentSnack(), nullptr);
    EXPECT_NE(page.location(), QStringLiteral("/loading"));
}
