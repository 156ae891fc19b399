// The screenshot comparison: every landing page of the demo accounts and their main sheets drawn
// offscreen at 1280 x 800 into PNG files, and two such folders compared pixel by pixel.
// Run on demand through scripts/screen-shots, never by ctest.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/router.h"
#include "support/demo_backend.h"
#include "support/page_walk.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testutil::chooseTab;
using testutil::pagesAt;
using testutil::PageWalkStep;
using testutil::tapRow;
using testutil::tapWidget;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

QString shotsFolder()
{
    return qEnvironmentVariable("SCREEN_SHOTS_DIR");
}

// The picture of the window, with what moves by itself held still: the animations that run on
// (a pulsing glow) at their start, the streak's flickering flame (its own clock) covered by a
// flat box; their frames depend on the moment the picture is taken.
QImage windowPicture(QWidget& window)
{
    QList<QAbstractAnimation*> held;
    for (QAbstractAnimation* a : window.findChildren<QAbstractAnimation*>())
        if (a->state() == QAbstractAnimation::Running) {
            a->pause();
            a->setCurrentTime(0);
            held << a;
        }
    QImage picture = window.grab().toImage();
    for (QAbstractAnimation* a : held)
        a->resume();
    QPainter painter(&picture);
    for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("streakFlame")))
        if (w->isVisible())
            painter.fillRect(QRect(w->mapTo(&window, QPoint(0, 0)), w->size()), Qt::darkGray);
    painter.end();
    return picture;
}

// The window's picture once it has stayed the same for a quarter of a second of turns of the
// event loop: a layout that a queued call or a short timer finishes (a list's scroll bar) is
// drawn as it ends.
QImage steadyPicture(QWidget& window)
{
    QImage last = windowPicture(window);
    QElapsedTimer still;
    still.start();
    waitUntil(
        [&] {
            const QImage next = windowPicture(window);
            if (next != last)
                still.restart();
            last = next;
            return still.elapsed() >= 250;
        },
        5000);
    return last;
}

// The account signed in (its stored session), then each step in turn, a picture of the window
// after each: a page of its workspace, or what the page's controls open over it.
void shootPagesOf(const char* username, const QList<PageWalkStep>& steps)
{
    SCOPED_TRACE(username);
    const QString folder = shotsFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "SCREEN_SHOTS_DIR names no folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    // No caret blinking between two runs.
    QApplication::setCursorFlashTime(0);
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed(QString::fromLatin1(username));
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));
    MainWindow window;
    auto* gym = new GymApp(app.container(), nullptr, 3600 * 1000);
    window.resize(1280, 800);
    window.mount(gym);
    window.show();
    ASSERT_TRUE(
        waitUntil([&] { return gym->router() && !gym->router()->location().isEmpty(); }, 10000));
    for (const PageWalkStep& step : steps) {
        if (!step.path.isEmpty()) {
            gym->router()->go(step.path);
            ASSERT_TRUE(waitUntil([&] { return gym->router()->location() == step.path; }, 10000))
                << step.path.toStdString() << " shows " << gym->router()->location().toStdString();
        }
        EXPECT_TRUE(app.settle(20000, false)) << step.what.toStdString();
        if (step.action) {
            ASSERT_TRUE(step.action(window)) << step.what.toStdString();
            EXPECT_TRUE(app.settle(20000, false)) << step.what.toStdString();
        }
        testutil::finishAnimations(&window);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QString place = step.what;
        place.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        const QString name = QStringLiteral("%1_%2.png").arg(QString::fromLatin1(username), place);
        EXPECT_TRUE(steadyPicture(window).save(QDir(folder).filePath(name)))
            << name.toStdString();
    }
}

// The client's welcome, shown over the first page once, closed with its button.
PageWalkStep closeWelcome(const char* what)
{
    return {{},
            [](QWidget& window) {
                if (!testutil::waitShown(window, QStringLiteral("welcomeStart")))
                    return false;
                QWidget* start = testutil::shownNamed(window, QStringLiteral("welcomeStart"));
                QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
                return waitUntil([&] {
                    testutil::finishAnimations(&window);
                    return !testutil::shownNamed(window, QStringLiteral("welcomeModal"));
                });
            },
            QString::fromLatin1(what)};
}

QList<PageWalkStep> clientPagesAt(std::initializer_list<const char*> paths)
{
    return QList<PageWalkStep>{{QStringLiteral("/home"), {}, QStringLiteral("welcome")},
                               closeWelcome("home")}
           << pagesAt(paths);
}

} // namespace

TEST(ScreenShots, Client)
{
    shootPagesOf(
        "giulia.cliente",
        clientPagesAt({"/diet", "/community", "/profile", "/leaderboard", "/workouts",
                 "/progress", "/streak", "/week", "/calendar", "/settings", "/settings/account"}));
}

TEST(ScreenShots, ClientSheets)
{
    shootPagesOf("giulia.cliente",
                 clientPagesAt({"/workouts"})
                     << tapRow("workoutsList", 0, "WorkoutPreviewPage", "workout preview"));
    shootPagesOf("giulia.cliente",
                 clientPagesAt({"/settings"})
                     << tapWidget("settingsTile", "gymCard", "memberships")
                     << tapWidget("gymCard", "membershipCard", "membership")
                     << tapWidget("historyButton", "historyList", "payments history"));
}

TEST(ScreenShots, Trainer)
{
    shootPagesOf("marco.trainer",
                 pagesAt({"/trainer", "/trainer/schedule", "/trainer/workouts", "/trainer/courses",
                          "/trainer/community", "/trainer/profile"}));
    shootPagesOf("marco.trainer",
                 QList<PageWalkStep>{{QStringLiteral("/trainer"), {}, QStringLiteral("t")}}
                     << tapRow("wideClientList", 0, "clientPanelTabs", "client panel")
                     << chooseTab("clientPanelTabs", 1, "client strength")
                     << chooseTab("clientPanelTabs", 2, "client notes"));
}

TEST(ScreenShots, Owner)
{
    shootPagesOf("laura.titolare",
                 pagesAt({"/owner", "/owner/crm", "/owner/facilities", "/owner/community",
                          "/owner/profile", "/owner/settings"}));
}

TEST(ScreenShots, Desk)
{
    shootPagesOf("paolo.reception",
                 pagesAt({"/staff/members", "/staff/documents", "/staff/settings"}));
    shootPagesOf("paolo.reception",
                 QList<PageWalkStep>{{QStringLiteral("/staff/members"), {}, QStringLiteral("m")}}
                     << tapRow("clientTable", 0, "managePlan", "member sheet"));
}

TEST(ScreenShots, Nutritionist)
{
    shootPagesOf("sara.nutrizionista",
                 pagesAt({"/nutritionist", "/nutritionist/schedule", "/nutritionist/community",
                          "/nutritionist/settings"}));
    shootPagesOf(
        "sara.nutrizionista",
        QList<PageWalkStep>{{QStringLiteral("/nutritionist"), {}, QStringLiteral("n")}}
            << tapRow("wideClientList", 0, "healthProfileRow", "client panel")
            << tapWidget("healthProfileRow", "healthProfileSheet", "health profile"));
}

// Two folders of pictures compared: per picture the pixels that differ, and beside each that
// differs a picture of where (the differing pixels red over the first, dimmed).
TEST(ScreenShots, Compare)
{
    const QString base = qEnvironmentVariable("SCREEN_SHOTS_BASE");
    const QString next = qEnvironmentVariable("SCREEN_SHOTS_NEXT");
    if (base.isEmpty() || next.isEmpty())
        GTEST_SKIP() << "SCREEN_SHOTS_BASE and SCREEN_SHOTS_NEXT name no folders";
    const QString diffs = qEnvironmentVariable("SCREEN_SHOTS_DIFF", next + QStringLiteral("/diff"));
    const QStringList names = QDir(base).entryList({QStringLiteral("*.png")}, QDir::Files,
                                                   QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "no picture in " << base.toStdString();
    int differing = 0;
    for (const QString& name : names) {
        const QImage a = QImage(QDir(base).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(QDir(next).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (b.isNull() || a.size() != b.size()) {
            ++differing;
            std::printf("%-60s missing or of another size\n", qPrintable(name));
            continue;
        }
        QImage diff(a.size(), QImage::Format_ARGB32);
        qint64 pixels = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(diff.scanLine(y));
            for (int x = 0; x < a.width(); ++x) {
                const bool same = la[x] == lb[x];
                pixels += same ? 0 : 1;
                out[x] = same ? qRgb(qGray(la[x]) / 4, qGray(la[x]) / 4, qGray(la[x]) / 4)
                              : qRgb(255, 0, 0);
            }
        }
        std::printf("%-60s %lld\n", qPrintable(name), static_cast<long long>(pixels));
        if (pixels > 0) {
            ++differing;
            QDir().mkpath(diffs);
            diff.save(QDir(diffs).filePath(name));
        }
    }
    for (const QString& name : QDir(next).entryList({QStringLiteral("*.png")}, QDir::Files))
        if (!names.contains(name))
            std::printf("%-60s not in %s\n", qPrintable(name), qPrintable(base));
    std::fflush(stdout);
    EXPECT_EQ(differing, 0) << differing << " of " << names.size() << " pictures differ";
}
