/*
 * Drives a SessionWindow through its real widgets against a scripted backend: one successful
 * sign-in, one refused sign-in, and one stored session that the backend rejects as taken over.
 * Each test scripts its replies and any stored session before building the window, then waits for
 * the auth notifier's restoreFinished() before reading labels or typing. Widgets are looked up by
 * object name, and the shown texts are compared with the notifier's state and the requests the
 * backend recorded.
 */
#include "app/session_window.h"
#include "providers/auth_notifier.h"
#include "providers/session_providers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;

namespace {
// The check is an EXPECT because gtest's fatal ASSERT macros only compile in functions returning
// void; the streamed name tells which lookup failed.
template <typename W> W* child(QWidget& w, const char* name)
{
    auto* c = w.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
} // namespace

TEST(SessionWindowTest, SignsInFromTheFormAndShowsTheSession)
{
    TestApp app;
    app.backend().on("POST", "/api/auth/login",
                     Reply::json(TestApp::loginAnswer("u7", "marco.trainer", "tok-7", "trainer")));
    SessionWindow window(app.container());
    window.show();
    auto auth = app.container().read(authProvider);
    ASSERT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
    auto* status = child<QLabel>(window, "statusLabel");
    EXPECT_EQ(status->text(), QStringLiteral("Non hai effettuato l'accesso"));

    // An empty form sends nothing.
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>(window, "errorLabel")->text(), QStringLiteral("Inserisci username e password"));
    // The count runs from the start of the test, so it also shows that restoring with no stored
    // session sent no request.
    EXPECT_EQ(app.backend().count(), 0);

    QTest::keyClicks(child<QLineEdit>(window, "usernameField"), "marco.trainer");
    QTest::keyClicks(child<QLineEdit>(window, "passwordField"), "demo 1234");
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return auth->state().isAuthenticated(); }));
    const auto reqs = app.backend().requestsTo("POST", "/api/auth/login");
    ASSERT_EQ(reqs.size(), 1);
    // The password was typed with a space to pin the form encoding: "demo 1234" must arrive as
    // demo%201234, not with a plus sign.
    EXPECT_EQ(QString::fromUtf8(reqs[0].body), QStringLiteral("username=marco.trainer&password=demo%201234"));
    EXPECT_EQ(status->text(), QStringLiteral("Accesso effettuato come marco.trainer (personal trainer)"));
    EXPECT_TRUE(child<QPushButton>(window, "logoutButton")->isVisible());
}

TEST(SessionWindowTest, ShowsTheSignInError)
{
    TestApp app;
    // The detail "x" appears nowhere in the text expected below, so the window must show its own
    // wording for a 401 rather than the server's.
    app.backend().on("POST", "/api/auth/login", Reply::json(QJsonObject{{"detail", "x"}}, 401));
    SessionWindow window(app.container());
    window.show();
    auto auth = app.container().read(authProvider);
    ASSERT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
    QTest::keyClicks(child<QLineEdit>(window, "usernameField"), "giulia");
    QTest::keyClicks(child<QLineEdit>(window, "passwordField"), "sbagliata");
    // Submits with Return in the password field, where the other tests click the button.
    QTest::keyClick(child<QLineEdit>(window, "passwordField"), Qt::Key_Return);
    auto* error = child<QLabel>(window, "errorLabel");
    ASSERT_TRUE(testutil::waitUntil([&] { return !error->text().isEmpty(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Username o password non validi"));
}

TEST(SessionWindowTest, ExplainsASessionTakenOverOnce)
{
    TestApp app;
    app.storeSession("tok", TestApp::storedUser("u1", "giulia.cliente", "tok"));
    // With a session stored, this 401 answers a read made during the restore, so the message must
    // already be on screen once restoreFinished() is true.
    app.backend().on("GET", "/api/notifications/unread-count",
                     Reply::json(QJsonObject{{"detail", "session_taken_over"}}, 401));
    SessionWindow window(app.container());
    window.show();
    auto auth = app.container().read(authProvider);
    ASSERT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
    auto* error = child<QLabel>(window, "errorLabel");
    EXPECT_EQ(error->text(), QStringLiteral("Sei stato disconnesso perché il tuo account è stato "
                                            "usato su un altro dispositivo."));
    EXPECT_EQ(auth->state().status, AuthStatus::unauthenticated);
    // Taken once: it outlives later state changes but not the next attempt.
    EXPECT_FALSE(app.api()->pendingLogoutMessage().has_value());
    auth->cancelSocialSignup();
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Sei stato disconnesso")));
    app.backend().on("POST", "/api/auth/login", Reply::json(QJsonObject{}, 500));
    QTest::keyClicks(child<QLineEdit>(window, "usernameField"), "giulia.cliente");
    QTest::keyClicks(child<QLineEdit>(window, "passwordField"), "demo1234");
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);
    // The label still holds the takeover text when the button is clicked, so waiting only for
    // non-empty text could pass at once on the old message; both conditions together wait for the
    // new one.
    ASSERT_TRUE(testutil::waitUntil([&] { return !error->text().startsWith(QStringLiteral("Sei stato")) && !error->text().isEmpty(); }));
    EXPECT_EQ(error->text(), QStringLiteral("Errore del server. Riprova più tardi."));
}
