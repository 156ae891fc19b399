#include "app/custom_title_bar.h"
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/net/api_client.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The application in its window against the stand-in serving the shipped demo/ folder.
struct DemoShell {
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    standin::DemoBackend demo{testpaths::sourceDir() + QStringLiteral("/demo")};
    QStringList snacks;   // every snackbar text shown, in order
    QTimer snackWatch;

    DemoShell()
    {
        demo.load();
        demo.install(app.backend());
        // The update check follows the first frame at once instead of seconds later.
        gym = new GymApp(app.container(), nullptr, 0);
        window.resize(1280, 800);
        window.mount(gym);
        window.show();
        // A snackbar stays up for a second and more: looked at every few milliseconds, none
        // goes by unseen.
        snackWatch.setInterval(5);
        QObject::connect(&snackWatch, &QTimer::timeout, [this] {
            OverlayHost* host = gym->overlay();
            if (host && host->currentSnack() && host->currentSnack()->isVisible()) {
                const QString text = host->currentSnackText();
                if (snacks.isEmpty() || snacks.last() != text)
                    snacks << text;
            }
        });
        snackWatch.start();
    }
    QString location() const { return gym->router() ? gym->router()->location() : QString(); }
    template <typename W> W* find(const char* name)
    {
        return window.findChild<W*>(QString::fromLatin1(name));
    }
    // Nothing loading, nothing in flight, every request answered.
    bool idle()
    {
        const auto api = app.api();
        if (app.container().loadsRunning() != 0 || api->requestsInFlight() != 0)
            return false;
        for (const standin::RecordedRequest& r : app.backend().requests())
            if (r.answeredStatus == 0)
                return false;
        return true;
    }
    // Idle through several turns of the event loop with no new request: the reads a page starts
    // when it shows, or once the page before it has loaded, have had their chance to start.
    bool settle(int timeoutMs)
    {
        int calm = 0;
        int seen = -1;
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents();
            const int now = app.backend().count();
            calm = idle() && now == seen ? calm + 1 : 0;
            seen = now;
            return calm >= 20;
        }, timeoutMs);
    }
    // The requests answered with anything but 2xx, as "METHOD path status".
    QStringList failures()
    {
        QStringList out;
        for (const standin::RecordedRequest& r : app.backend().requests())
            if (r.answeredStatus < 200 || r.answeredStatus > 299)
                out << QStringLiteral("%1 %2 %3").arg(r.method, r.decodedPath()).arg(r.answeredStatus);
        return out;
    }
};

} // namespace

namespace {

struct DemoStartupCase {
    const char* username;
    const char* home; // where the workspace lands
    const char* page; // the page the home shows
    const char* data; // the read the splash waits for
    const char* person; // who the title bar names: the role data's name, else the username
};

// Each demo account lands on its workspace with every start-up read answered 2xx, no error
// logged and no snackbar shown.
void checkDemoAccountStartUp(const DemoStartupCase& tc)
{
    {
        SCOPED_TRACE(tc.username);
        testutil::LogCapture log;
        DemoShell s;
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
        const standin::DemoAccount* account = s.demo.accountNamed(QString::fromLatin1(tc.username));
        ASSERT_NE(account, nullptr);

        QTest::keyClicks(s.find<QLineEdit>("usernameField"), QString::fromLatin1(tc.username));
        QTest::keyClicks(s.find<QLineEdit>("passwordField"), account->password);
        QTest::mouseClick(s.find<QAbstractButton>("loginButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String(tc.home); }, 10000))
            << s.location().toStdString();
        ASSERT_TRUE(waitUntil([&] {
            return s.window.findChild<QWidget*>(QString::fromLatin1(tc.page)) != nullptr;
        }));
        // The update check runs after the first frame: its feed is one of the start-up reads.
        ASSERT_TRUE(waitUntil([&] {
            return !s.app.backend().requestsTo("GET", "/updates/win/releases.win.json").isEmpty();
        }, 10000));
        ASSERT_TRUE(s.settle(20000));

        EXPECT_EQ(s.failures(), QStringList()) << "requests that did not answer 2xx";
        EXPECT_EQ(s.app.backend().requestsTo("POST", "/api/auth/login").size(), 1);
        EXPECT_EQ(s.app.backend().requestsTo("GET", QString::fromLatin1(tc.data)).size(), 1);
        for (const QString& line : log.lines()) {
            EXPECT_FALSE(line.contains(QLatin1String("[API] ERROR"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("check failed"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("prefetch of"))) << line.toStdString();
        }
        // Who is signed in, by his name, and at which gym, shows above the workspace.
        auto* accountLine = s.find<QLabel>("titleBarAccount");
        ASSERT_NE(accountLine, nullptr);
        EXPECT_TRUE(accountLine->isVisible());
        EXPECT_EQ(accountLine->text(),
                  QString::fromUtf8(tc.person) + QStringLiteral(" · Palestra Demo Corvanta"));
        // No snackbar, an error's least of all, from signing in to the settled workspace.
        EXPECT_EQ(s.snacks, QStringList());

        const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            const QString base = dir + QStringLiteral("/demo_") + QString::fromLatin1(tc.username);
            s.window.grab().save(base + QStringLiteral(".png"));
            QFile file(base + QStringLiteral(".log"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(log.lines().join(QLatin1Char('\n')).toUtf8() + '\n');
        }
    }
}

} // namespace

// A case each, so that ctest runs the five sign-ins side by side.
TEST(DemoStartup, TheClientLandsWithEveryStartUpReadAnswered)
{
    checkDemoAccountStartUp({"giulia.cliente", "/home", "DashboardScreen", "/api/client/data", "Giulia Demo"});
}

TEST(DemoStartup, TheTrainerLandsWithEveryStartUpReadAnswered)
{
    checkDemoAccountStartUp(
        {"marco.trainer", "/trainer", "TrainerHomeScreen", "/api/trainer/data", "Marco Bianchi"});
}

TEST(DemoStartup, TheOwnerLandsWithEveryStartUpReadAnswered)
{
    checkDemoAccountStartUp(
        {"laura.titolare", "/owner", "OwnerHomeScreen", "/api/owner/dashboard-bundle", "Laura Ferrari"});
}

TEST(DemoStartup, TheStaffLandsWithEveryStartUpReadAnswered)
{
    checkDemoAccountStartUp(
        {"paolo.reception", "/staff/members", "StaffHomeScreen", "/api/staff/checkins/today",
         "paolo.reception"});
}

TEST(DemoStartup, TheNutritionistLandsWithEveryStartUpReadAnswered)
{
    checkDemoAccountStartUp({"sara.nutrizionista", "/nutritionist", "NutritionistHomeScreen",
                             "/api/nutritionist/data", "Sara Romano"});
}

TEST(DemoStartup, SigningOutEmptiesTheAccountLine)
{
    DemoShell s;
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    auto* line = s.find<QLabel>("titleBarAccount");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    QTest::keyClicks(s.find<QLineEdit>("usernameField"), QStringLiteral("sara.nutrizionista"));
    QTest::keyClicks(s.find<QLineEdit>("passwordField"), QStringLiteral("demo1234"));
    QTest::mouseClick(s.find<QAbstractButton>("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/nutritionist"); }, 10000));
    EXPECT_TRUE(line->isVisible());
    QTest::mouseClick(s.find<QAbstractButton>("logoutButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/login"); }));
    EXPECT_FALSE(line->isVisible());
    EXPECT_TRUE(line->text().isEmpty());
}
