/*
 * Signs one demo account in by typing into the login form, signs it out through the auth notifier,
 * and then looks for what may have outlived the session. SignOutShell holds the whole application,
 * the demo backend that answers it and the one manual clock behind the workspaces' polls, so
 * checkSignOut can let minutes pass without waiting. The evidence comes from the requests the
 * backend recorded, the sockets still open, the timers still armed and the keys left in the cache
 * file. Recorded requests are cleared before the sign-out and again before the next sign-in, so
 * each check sees its own phase only.
 */
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/net/api_client.h"
#include "core/platform/router.h"
#include "core/state/cache_providers.h"
#include "core/store/persistent_cache.h"
#include "features/payments/professional/professional_cards.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/demo_backend.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "workspaces/front_desk/staff_live_alerts.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/shell/owner_home_screen.h"
#include "workspaces/trainer/dashboard/trainer_dashboard_screen.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The cache file's "rc:" and "sync:" keys.
QStringList storedCacheKeys(const QString& file)
{
    // QSqlDatabase keeps its connections in one process-wide table by name, so each call takes a
    // new name: sign_out_test_1, then sign_out_test_2.
    static int serial = 0;
    const QString name = QStringLiteral("sign_out_test_%1").arg(++serial);
    QStringList out;
    {
        // db and the query live in this inner block because removeDatabase() below needs them
        // destroyed first; Qt warns that the connection is still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT key FROM kv")))
                while (q.next()) {
                    const QString key = q.value(0).toString();
                    if (key.startsWith(QLatin1String("rc:")) || key.startsWith(QLatin1String("sync:")))
                        out << key;
                }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// The application against the shipped demo data, the workspaces' polls on one manual clock.
struct SignOutShell {
    // Members are built in this order and destroyed in reverse, so the app exists before the
    // window and outlives it.
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    standin::DemoBackend demo{testpaths::sourceDir() + QStringLiteral("/demo")};
    // The five timer providers share this one source, so a single advance() moves the polls of
    // each workspace and one armedCount() covers them together.
    std::shared_ptr<testutil::ManualTimerSource> timers =
        std::make_shared<testutil::ManualTimerSource>();

    SignOutShell()
    {
        // The demo answers and the timer overrides go in before GymApp is built from the
        // container, so what it starts already finds both.
        demo.load();
        demo.install(app.backend());
        ProviderContainer& c = app.container();
        for (const Provider<TimerSource>* p :
             {&staffShellTimersProvider, &ownerShellTimersProvider, &ownerDashboardTimersProvider,
              &trainerDashboardTimersProvider, &professionalTimersProvider})
            c.overrideWith<TimerSource>(*p, timers);
        gym = new GymApp(c, nullptr, 0);
        window.resize(1280, 800);
        window.mount(gym);
        window.show();
    }
    // Empty until a router exists, so a wait on the location just keeps polling.
    QString location() const { return gym->router() ? gym->router()->location() : QString(); }
    // Nothing loading, nothing in flight, and no new request for several turns of the loop.
    bool settle(int timeoutMs = 20000) { return app.settle(timeoutMs); }
    // Gives false at the first step that fails. Success means that the home was reached within ten
    // seconds and that the application then settled.
    bool signIn(const QString& username, const QString& home)
    {
        const standin::DemoAccount* account = demo.accountNamed(username);
        if (!account || !waitUntil([&] { return location() == QLatin1String("/login"); }))
            return false;
        auto* user = window.findChild<QLineEdit*>(QStringLiteral("usernameField"));
        auto* password = window.findChild<QLineEdit*>(QStringLiteral("passwordField"));
        auto* button = window.findChild<QAbstractButton*>(QStringLiteral("loginButton"));
        if (!user || !password || !button)
            return false;
        // keyClicks adds to the text already in a field, and checkSignOut signs in twice in the
        // same window.
        user->clear();
        password->clear();
        QTest::keyClicks(user, username);
        QTest::keyClicks(password, account->password);
        QTest::mouseClick(button, Qt::LeftButton);
        return waitUntil([&] { return location() == home; }, 10000) && settle();
    }
    QString cacheFile() const
    {
        return QDir(app.dir()).filePath(QStringLiteral("cache/response_cache.db"));
    }
};

// Paths that may be asked without a session: "/api/auth/login" and "/updates/x" pass,
// "/api/client/data" does not.
bool isSignedOutPath(const QString& path)
{
    return path.startsWith(QLatin1String("/api/auth/")) || !path.startsWith(QLatin1String("/api/"));
}

struct SignOutCase {
    const char* username;
    const char* home;
    // A path prefix, matched from the start of the path.
    const char* rolePaths;   // what only this role reads
    const char* next;        // who signs in afterwards
    const char* nextHome;
};

// The tests pick their row by position, so moving a row changes what a test checks. In each row
// the next account has another role, otherwise its own reads would match rolePaths.
const SignOutCase kSignOutCases[] = {
    {"giulia.cliente", "/home", "/api/client/", "marco.trainer", "/trainer"},
    {"marco.trainer", "/trainer", "/api/trainer/", "giulia.cliente", "/home"},
    {"laura.titolare", "/owner", "/api/owner/", "sara.nutrizionista", "/nutritionist"},
    {"paolo.reception", "/staff/members", "/api/staff/", "giulia.cliente", "/home"},
    {"sara.nutrizionista", "/nutritionist", "/api/nutritionist/", "laura.titolare", "/owner"},
};

// Signing out ends the workspace: nothing leaves with the old token or without one, nothing
// stays in the response cache, no poll or live channel runs on, and the next account reads
// nothing of the previous one.
void checkSignOut(const SignOutCase& tc)
{
    SCOPED_TRACE(tc.username);
    SignOutShell s;
    ASSERT_TRUE(s.signIn(QString::fromLatin1(tc.username), QString::fromLatin1(tc.home)))
        << s.location().toStdString();
    const QString oldToken = QStringLiteral("Bearer ") +
                             s.demo.accountNamed(QString::fromLatin1(tc.username))->accessToken();
    // Proves that the backend records requests at all, since an empty record would satisfy the
    // checks below.
    ASSERT_GT(s.app.backend().count(), 0);
    s.app.backend().clearRequests();

    auto auth = s.app.container().read(authProvider);
    testutil::run(auth->logout());
    EXPECT_EQ(s.location(), QStringLiteral("/login"));
    ASSERT_TRUE(s.settle());
    // The longest poll of a workspace is a few minutes: ten of them pass.
    for (int minute = 0; minute < 10; ++minute) {
        // One minute at a time, with the event loop run in between, lets a poll that fires send
        // its request before the clock moves on.
        s.timers->advance(60000);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.timers->armedCount(true), 0) << "polls still armed";

    EXPECT_EQ(s.app.backend().openWebSocketCount(), 0);

    QStringList withOldToken;
    QStringList withoutSession;
    for (const standin::RecordedRequest& r : s.app.backend().requests()) {
        const QString line = r.method + QLatin1Char(' ') + r.decodedPath();
        // The old token counts on any path from the moment logout() begins, because the record was
        // cleared just before.
        if (r.header(QStringLiteral("Authorization")) == oldToken)
            withOldToken << line;
        if (r.header(QStringLiteral("Authorization")).isEmpty() && !isSignedOutPath(r.decodedPath()))
            withoutSession << line;
    }
    EXPECT_EQ(withOldToken, QStringList());
    EXPECT_EQ(withoutSession, QStringList());
    // The file is read through a connection of its own, so the cache is flushed first.
    testutil::run(s.app.container().read(persistentCacheProvider)->flush());
    EXPECT_EQ(storedCacheKeys(s.cacheFile()), QStringList());

    // The next account, in another role, reads its own workspace only.
    s.app.backend().clearRequests();
    ASSERT_TRUE(s.signIn(QString::fromLatin1(tc.next), QString::fromLatin1(tc.nextHome)))
        << s.location().toStdString();
    // The new session has its own token, so a leftover of the previous role is recognised by its
    // path instead.
    QStringList previousRole;
    for (const standin::RecordedRequest& r : s.app.backend().requests())
        if (r.decodedPath().startsWith(QLatin1String(tc.rolePaths)))
            previousRole << r.method + QLatin1Char(' ') + r.decodedPath();
    EXPECT_EQ(previousRole, QStringList());
}

} // namespace

// A case per row, so that ctest runs the five side by side, each in a process of its own.
TEST(DemoSignOut, TheClientsSignOutEndsItsWorkspace)
{
    checkSignOut(kSignOutCases[0]);
}

TEST(DemoSignOut, TheTrainersSignOutEndsItsWorkspace)
{
    checkSignOut(kSignOutCases[1]);
}

TEST(DemoSignOut, TheOwnersSignOutEndsItsWorkspace)
{
    checkSignOut(kSignOutCases[2]);
}

TEST(DemoSignOut, TheStaffsSignOutEndsItsWorkspace)
{
    checkSignOut(kSignOutCases[3]);
}

TEST(DemoSignOut, TheNutritionistsSignOutEndsItsWorkspace)
{
    checkSignOut(kSignOutCases[4]);
}
