/*
 * Walks one trainer's session through the courses screen on the demo data, from a shared course's
 * detail to a completed lesson, the live class and a newly scheduled lesson. The steps build on
 * each other in one window: every sheet opens over the same host, and the next step waits until
 * the previous one has closed. Server answers come from the demo backend and the live class's
 * clock from timers moved by hand, so no step depends on real seconds passing in class.
 */
#include "core/theme/theme.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "support/demo_backend.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "support/widget_lookup.h"
#include "workspaces/trainer/courses/course_detail_modal.h"
#include "workspaces/trainer/courses/courses_list_models.h"
#include "workspaces/trainer/courses/live_class_modal.h"
#include "workspaces/trainer/courses/schedule_lesson_modal.h"
#include "workspaces/trainer/courses/trainer_courses_screen.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// A picture of the window when CORVANTA_SCREENSHOT_DIR names a folder.
void courseDemoShot(QWidget& window, const char* name)
{
    const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Pending layout and paint events are handled first, so the picture shows the state the test
    // has just reached.
    QCoreApplication::processEvents();
    window.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

int courseRow(CourseListModel* m, const QString& name)
{
    // Headers share the row numbers with courses, so they are skipped but still counted; the
    // result can be passed straight to tap().
    for (int i = 0; i < m->rowCount(); ++i)
        if (!m->isHeader(i) && m->textsAt(i).value(0) == name)
            return i;
    return -1;
}

} // namespace

// marco.trainer on the shipped demo: a colleague's shared course with one done and two planned
// lessons, its completion, the live class wide and narrow, and a lesson scheduled on his own.
TEST(CourseDetailDemo, TheDemoShowsLessonsAndTheLiveClass)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("marco.trainer");
    ASSERT_NE(account, nullptr);
    testutil::TestApp app;
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));
    auto timers = std::make_shared<testutil::ManualTimerSource>();
    // Replaced before the screen exists, so the live class opened later gets these timers and
    // advance() can drive it.
    app.container().overrideWith<TimerSource>(liveClassTimersProvider, timers);
    // Declared after the app, so it is destroyed first: the screen inside it holds the app's
    // container.
    QWidget window;
    window.resize(1280, 860);
    QPalette page = window.palette();
    page.setColor(QPalette::Window, AppColors::background);
    window.setPalette(page);
    window.setAutoFillBackground(true);
    auto* screen = new TrainerCoursesScreen(app.container(), &window);
    screen->setGeometry(window.rect());
    // Created after the screen, its sibling, and therefore stacked above it.
    auto* host = new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(waitUntil(
        [&] { return screen->pages()->currentIndex() == TrainerCoursesScreen::contentPage; }));

    screen->setListTab(1);
    const int row = courseRow(screen->courseModel(), "Spinning Energy");
    ASSERT_GE(row, 0);
    screen->courseView()->tap(row, "details");
    auto* detail = testutil::sheetContentOf<CourseDetailModal>(host);
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(waitUntil([&] { return detail->loadsFinished() == 1; }));
    EXPECT_EQ(detail->scheduleLabel()->text(), "Lun, Gio - 18:30 (45 min)");
    const QList<LessonCard*> cards = detail->lessonCards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_TRUE(cards.at(0)->lesson().completed);
    EXPECT_EQ(cards.at(0)->subLine()->text(), "18:30 - **** - 12 partecipanti");
    EXPECT_EQ(cards.at(0)->completeButton(), nullptr);
    EXPECT_NE(cards.at(1)->completeButton(), nullptr);
    EXPECT_NE(cards.at(2)->completeButton(), nullptr);
    EXPECT_EQ(detail->exerciseNames().size(), 4);
    EXPECT_EQ(detail->playlistRows().size(), 3);
    courseDemoShot(window, "course_detail.png");

    cards.at(1)->completeButton()->click();
    auto* sheet = testutil::sheetContentOf<CompleteLessonSheet>(host);
    ASSERT_NE(sheet, nullptr);
    // Stars are indexed from 0, so this is the fourth.
    sheet->stars().at(3)->click();
    QTest::keyClicks(sheet->attendeesField(), "11");
    QTest::keyClicks(sheet->notesField(), "Gruppo carico");
    courseDemoShot(window, "completion_sheet.png");
    sheet->completeButton()->click();
    ASSERT_TRUE(
        waitUntil([&] { return testutil::sheetContentOf<CompleteLessonSheet>(host) == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return detail->loadsFinished() == 2; }));
    EXPECT_EQ(host->currentSnack(), nullptr);

    detail->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    // The live class is not one of the host's sheets: they are all gone by now, and it is looked
    // up in the window instead.
    auto* live = window.findChild<LiveClassModal*>();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isWide());
    live->sequenceRows().at(1)->click();
    live->playButton()->click();
    // Four seconds at once: the second exercise, picked above, then shows 01:56, four short of two
    // minutes.
    timers->advance(4000);
    EXPECT_TRUE(live->spotifyCard()->isVisible());
    EXPECT_EQ(live->timeLabel()->text(), "01:56");
    EXPECT_EQ(live->otherPlaylistRows().size(), 2);
    courseDemoShot(window, "live_class_wide.png");
    window.resize(720, 1000);
    screen->setGeometry(window.rect());
    // Lets the new size reach the live class before its layout is asked for.
    QCoreApplication::processEvents();
    EXPECT_FALSE(live->isWide());
    courseDemoShot(window, "live_class_narrow.png");
    live->endButton()->click();
    // Ending the class must leave no timer armed, or it would go on ticking for a closed view.
    EXPECT_EQ(timers->armedCount(), 0);

    // His own course: a lesson scheduled through the demo's answer.
    window.resize(1280, 860);
    // No layout ties the screen to the window, so its geometry is set again after a resize.
    screen->setGeometry(window.rect());
    screen->setListTab(0);
    const int own = courseRow(screen->courseModel(), "Yoga Mattutino");
    ASSERT_GE(own, 0);
    screen->courseView()->tap(own, "schedule");
    auto* schedule = testutil::sheetContentOf<ScheduleLessonModal>(host);
    ASSERT_NE(schedule, nullptr);
    EXPECT_EQ(schedule->timeField()->text(), "07:30");
    // Sent with the values the form opened with; the sheet closing without a snack is the sign of
    // success.
    schedule->scheduleButton()->click();
    EXPECT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    EXPECT_EQ(host->currentSnack(), nullptr);
}
