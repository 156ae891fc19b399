/*
 * Edits stored demo plans through the page and checks that the changes survive saving and
 * reloading. A workout is opened in the builder, gains an exercise by a drop and is saved; then
 * one split is saved from its edit sheet and another is only read. Last, the window is narrowed
 * and the same workout is opened in the edit sheet of the tabs. The steps build on each other: the
 * four exercises expected at the end include the one dropped at the start.
 */
#include "kit/app_overlay.h"
#include "kit/busy_button.h"
#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"
#include "workspaces/trainer/workouts/workout_builder_panel.h"
#include "workspaces/trainer/workouts/workout_sheets.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QJsonArray>
#include <QMimeData>
#include <QStackedWidget>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <memory>

using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Saves a picture of the window into the folder named by the environment variable, and does
// nothing when that is unset or empty. Pending events are processed first, so the picture shows
// the current state.
void builderDemoShot(QWidget& window, const char* name)
{
    const QString dir = qEnvironmentVariable("TRAINER_WORKOUTS_SHOTS");
    if (dir.isEmpty())
        return;
    QCoreApplication::processEvents();
    window.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

// Looks a card up by id, so the tests do not depend on the order of the demo data. Without a match
// it returns an empty object, whose fields read as empty, so a wait on it simply goes on.
QJsonObject builderDemoFind(PlanCardModel* model, const QString& id)
{
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->itemAt(i).value("id").toString() == id)
            return model->itemAt(i);
    return {};
}

} // namespace

// marco.trainer edits a stored workout in the builder and a split named by Italian days.
TEST(WorkoutBuilderDemoTest, TheDemoWorkoutAndSplitsAreEditedAndSaved)
{
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("marco.trainer");
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));
    QWidget window;
    window.resize(1440, 900);
    auto* screen = new TrainerWorkoutsScreen(app.container(), &window);
    screen->setGeometry(window.rect());
    auto* host = new OverlayHost(&window);
    window.show();
    // The splits and the library are waited for as well, because the steps below take a row from
    // each of them.
    ASSERT_TRUE(waitUntil([&] {
        return screen->pages()->currentIndex() == TrainerWorkoutsScreen::contentPage && screen->desktopSplits()->rowCount() > 0 &&
               screen->desktopLibrary()->rowCount() > 0;
    }));

    screen->enterEditMode(builderDemoFind(screen->desktopWorkouts(), "w2"));
    WorkoutBuilderPanel* b = screen->builder();
    ASSERT_EQ(b->cards().size(), 3);
    // The reps differ from set to set. These five values are followed through the whole test,
    // since an editor that kept one number per exercise would flatten them.
    EXPECT_EQ(b->exercises().at(0).setReps, (QList<int>{5, 5, 3, 3, 3}));
    b->cards().at(0)->setExpanded(true);
    // The shot: an expanded card while a library row hovers over the drop zone.
    std::unique_ptr<QMimeData> data(PayloadListView::mimeFor(screen->desktopLibrary()->exerciseAt(0)));
    QDragEnterEvent enter(b->dropZone()->rect().center(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(b->dropZone(), &enter);
    EXPECT_TRUE(b->isDragOver());
    // While the transition runs, the outgoing list still lies over the builder and would show up
    // in the picture.
    ASSERT_TRUE(waitUntil([&] { return screen->centreTransition()->state() != QAbstractAnimation::Running; }));
    builderDemoShot(window, "workout_builder_drag.png");
    QDropEvent drop(QPointF(b->dropZone()->rect().center()), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(b->dropZone(), &drop);
    QTest::mouseClick(b->saveButton(), Qt::LeftButton);
    // Two separate waits: the builder closes first, and the list shows the change once the trainer
    // data is back. The workout had 3 exercises and the drop added one, so 4 are expected.
    ASSERT_TRUE(waitUntil([&] { return !screen->isBuilderMode(); }));
    ASSERT_TRUE(waitUntil([&] {
        return builderDemoFind(screen->desktopWorkouts(), "w2").value("exercises").toArray().size() == 4;
    }));
    EXPECT_EQ(builderDemoFind(screen->desktopWorkouts(), "w2").value("exercises")[0]["set_reps"].toArray(),
              (QJsonArray{5, 5, 3, 3, 3}));

    // The callback makes the trainer data load again after saving. Without it the model would keep
    // the old schedule and the wait below would run out.
    SplitEditSheet* sheet = showEditSplitSheet(screen, app.container(), builderDemoFind(screen->desktopSplits(), "sp-3"),
                                               [&] { app.container().invalidate(trainerDataProvider); });
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
    // The schedule is stored under day names, yet the sheet addresses its rows by day number. A
    // day without a workout reads "— Riposo —", as day 6 does here.
    EXPECT_EQ(sheet->dayRows()->dayText(1), "Forza Parte Alta");
    EXPECT_EQ(sheet->dayRows()->dayText(5), "Cardio HIIT 20'");
    EXPECT_EQ(sheet->dayRows()->dayText(6), "— Riposo —");
    builderDemoShot(window, "split_editor.png");
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));
    // A key "1" in the schedule is the sign that the saved version has arrived: saving replaces
    // the day names by numbers, even though nothing was changed in the sheet.
    ASSERT_TRUE(waitUntil([&] {
        return builderDemoFind(screen->desktopSplits(), "sp-3").value("schedule").toObject().contains("1");
    }));
    EXPECT_EQ(builderDemoFind(screen->desktopSplits(), "sp-3").value("schedule")["2"], "w2");

    // The list form reads the same way.
    SplitEditSheet* listed = showEditSplitSheet(screen, app.container(), builderDemoFind(screen->desktopSplits(), "sp-2"), {});
    ASSERT_TRUE(waitUntil([&] { return !listed->isLoading(); }));
    EXPECT_EQ(listed->dayRows()->dayText(1), "Full Body Principianti");
    EXPECT_EQ(listed->dayRows()->dayText(4), "Full Body Principianti");
    host->sheets().last()->close();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));

    // On the tabs the same workout opens in the edit sheet, its stored per-set reps kept.
    window.resize(800, 900);
    screen->setGeometry(window.rect());
    QCoreApplication::processEvents();
    WorkoutEditSheet* edit = showEditWorkoutSheet(screen, app.container(), builderDemoFind(screen->mobileWorkouts(), "w2"), {});
    ASSERT_TRUE(edit);
    // Four rows, because the exercise dropped in the builder above is now part of the stored
    // workout.
    ASSERT_EQ(edit->rows().size(), 4);
    EXPECT_EQ(edit->rows().at(0).sets, 5);
    EXPECT_EQ(edit->rows().at(0).setReps, (QList<int>{5, 5, 3, 3, 3}));
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible(); }));
    builderDemoShot(window, "workout_edit_sheet.png");
}
