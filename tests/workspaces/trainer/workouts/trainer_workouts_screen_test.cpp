/*
 * Tests the trainer workouts page on canned replies, from its two layouts down to the cards,
 * sheets and drags. Most tests build a WorkoutsDesk, which registers the replies, shows the page
 * at a given width and returns once the content is in. They then send mouse, key or drag events
 * and read the result from the page's models, builder and overlay host. To imitate a change on the
 * server, a test registers a new reply for the same path and makes the page fetch again. The
 * loading and error test sets up its own window, because it has to watch the page before any
 * content arrives.
 */
#include "core/config/api_config.h"
#include "features/workouts/active/exercise_video_view.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/window_shots.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/workouts/exercise_sheets.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"
#include "workspaces/trainer/workouts/workout_builder_panel.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include <memory>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The entries differ in the ways that matter to the filters. Rematore gives its muscle under
// muscle_group, " Warm Up " has padding and capitals, Crunch spells "petto" in lower case, and
// Flessioni has no muscle at all. Rows, chips and payloads in the tests below depend on this
// order.
QJsonArray wsExercises()
{
    return {QJsonObject{{"id", 1}, {"name", "Panca Piana"}, {"muscle", "Petto"}},
            QJsonObject{{"id", 2}, {"name", "Croci"}, {"muscle", "Petto"}},
            QJsonObject{{"id", 3}, {"name", "Rematore"}, {"muscle_group", "Schiena"}},
            QJsonObject{{"id", 4}, {"name", "Saluto al sole"}, {"muscle", " Warm Up "}},
            QJsonObject{{"id", 5}, {"name", "Crunch"}, {"muscle", "petto"}},
            QJsonObject{{"id", 6}, {"name", "Flessioni"}}};
}

// Holds uneven data on purpose for the cards: w2 has an empty string for its duration and a
// difficulty outside the usual words, the third workout has no id, and split s1 has no name. Tests
// address these by row, so w1, w2 and the one without an id must stay at 0, 1 and 2.
QJsonObject wsTrainerData()
{
    return {{"name", "Marco"},
            {"clients", QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Anna Bianchi"}, {"status", "active"}}}},
            {"workouts", QJsonArray{QJsonObject{{"id", "w1"}, {"title", "Forza A"}, {"duration", 45},
                                                {"difficulty", "advanced"},
                                                {"exercises", QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{}}}},
                                    QJsonObject{{"id", "w2"}, {"title", "cardio leggero"}, {"duration", ""},
                                                {"difficulty", "estremo"}},
                                    QJsonObject{{"title", "Senza id"}}}},
            {"splits", QJsonArray{QJsonObject{{"id", "s1"}, {"days_per_week", 3}},
                                  QJsonObject{{"id", "s2"}, {"name", "Push Pull Legs"}, {"description", "Classico"}}}}};
}

// The page alone in a window with its overlay host, on the stand-in.
struct WorkoutsDesk {
    // Declared before the window, so it is destroyed after it. The page is a child of the window
    // and uses this app's container, which therefore outlives it.
    TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    TrainerWorkoutsScreen* screen = nullptr;

    // Both replies are registered before the page exists, so its first fetch finds them. The wait
    // needs at least one library row, so an empty exercise list would fail here. EXPECT is used
    // because the ASSERT macros return from the function, which a constructor does not allow.
    explicit WorkoutsDesk(int width, QJsonArray exercises = wsExercises(), QJsonObject data = wsTrainerData())
    {
        app.backend().on("GET", "/api/trainer/data", Reply::json(data));
        app.backend().on("GET", "/api/trainer/exercises", Reply::json(exercises));
        window.resize(width, 900);
        screen = new TrainerWorkoutsScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        host = new OverlayHost(&window);
        window.show();
        EXPECT_TRUE(waitUntil([this] {
            return screen->pages()->currentIndex() == TrainerWorkoutsScreen::contentPage &&
                   screen->mobileLibrary()->rowCount() > 0;
        }));
    }
    // The page sits in no layout, so it has to be given the new size by hand. Pending events are
    // then processed, so the checks that follow see the layout for that width.
    void resize(int width)
    {
        window.resize(width, 900);
        screen->setGeometry(window.rect());
        QCoreApplication::processEvents();
    }
    AppSheet* lastSheet() const { return host->sheets().isEmpty() ? nullptr : host->sheets().last(); }
    QStringList workoutTitles(PlanCardModel* m) const
    {
        QStringList out;
        for (int i = 0; i < m->rowCount(); ++i)
            out << m->titleAt(i);
        return out;
    }
};

// visualRect answers in viewport coordinates, which is why the callers send their mouse events to
// view->viewport() and not to the view itself.
QPoint wsRowCentre(QListView* view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}

} // namespace

TEST(TrainerWorkoutsScreen, WidthRuleKeepsSearchesAndBuilderAcrossLayouts)
{
    // The widths sit on both sides of the limit: 1025 still gives the columns, 1024 already gives
    // the tabs.
    WorkoutsDesk d(1025);
    EXPECT_TRUE(d.screen->isDesktop());
    // Typed in capitals to show that case is ignored: "PANCA" has to find "Panca Piana".
    QTest::keyClicks(d.screen->desktopExerciseSearchField(), "PANCA");
    QTest::keyClicks(d.screen->desktopWorkoutSearchField(), "cardio");
    EXPECT_EQ(d.screen->desktopLibrary()->visibleNames(), QStringList{"Panca Piana"});
    d.screen->enterBuilderMode();
    // Typed on the desktop and read again at the end, after the trip through the narrow layout, to
    // show that the builder keeps its unsaved title.
    QTest::keyClicks(d.screen->builder()->titleField(), "Gambe");

    d.resize(1024);
    EXPECT_FALSE(d.screen->isDesktop());
    EXPECT_EQ(d.screen->mobileExerciseSearchField()->text(), "PANCA");
    EXPECT_EQ(d.screen->mobileLibrary()->visibleNames(), QStringList{"Panca Piana"});
    EXPECT_EQ(d.workoutTitles(d.screen->mobileWorkouts()), QStringList{"cardio leggero"});
    // A search typed on the tabs reaches the columns.
    d.screen->mobileWorkoutSearchField()->clear();
    // The leading space is part of the search and must reach the other field unchanged. Ignoring
    // case, " l" occurs in "cardio leggero" but not in "Forza A" or "Senza id", so one card
    // remains.
    QTest::keyClicks(d.screen->mobileWorkoutSearchField(), " L");
    EXPECT_EQ(d.workoutTitles(d.screen->mobileWorkouts()), QStringList{"cardio leggero"});

    d.resize(1440);
    EXPECT_TRUE(d.screen->isDesktop());
    EXPECT_EQ(d.screen->desktopWorkoutSearchField()->text(), " L");
    EXPECT_EQ(d.workoutTitles(d.screen->desktopWorkouts()), QStringList{"cardio leggero"});
    EXPECT_TRUE(d.screen->isBuilderMode());
    EXPECT_EQ(d.screen->builderTitle(), "Gambe");
    EXPECT_EQ(d.screen->centreStack()->currentWidget(), d.screen->builder());
}

TEST(TrainerWorkoutsScreen, CentrePlusFollowsTheSelectedTab)
{
    WorkoutsDesk d(1440);
    EXPECT_EQ(d.screen->centreTransition()->duration(), 300);
    d.screen->enterBuilderMode();
    // The list leaves as a fading picture over the incoming builder, gone when the 300 ms end.
    auto outgoing = [&] {
        // Restricted to direct children, because the builder and the list have labels of their own
        // deeper down that would spoil the count.
        return d.screen->centreStack()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    };
    ASSERT_EQ(outgoing().size(), 1);
    EXPECT_EQ(d.screen->centreTransition()->state(), QAbstractAnimation::Running);
    ASSERT_TRUE(waitUntil([&] { return d.screen->centreTransition()->state() == QAbstractAnimation::Stopped; }));
    EXPECT_TRUE(outgoing().isEmpty());
    EXPECT_EQ(d.screen->builder()->pos(), QPoint(0, 0));
    EXPECT_FALSE(d.screen->builder()->graphicsEffect());
    // Leaves a title behind before closing, so that the empty field checked at the end proves the
    // next new workout starts afresh.
    QTest::keyClicks(d.screen->builder()->titleField(), "Vecchio");
    QTest::mouseClick(d.screen->builder()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(d.screen->isBuilderMode());
    // On tab 1 the plus button opens the split form, and the builder has to stay closed. On tab 0
    // the same button opens the builder for a new workout, with no id being edited.
    d.screen->setCentreTab(1);
    QTest::mouseClick(d.screen->centrePlusButton(), Qt::LeftButton);
    ASSERT_TRUE(d.lastSheet());
    EXPECT_EQ(d.lastSheet()->content()->objectName(), "createSplitForm");
    EXPECT_FALSE(d.screen->isBuilderMode());
    d.lastSheet()->close();
    d.screen->setCentreTab(0);
    QTest::mouseClick(d.screen->centrePlusButton(), Qt::LeftButton);
    EXPECT_TRUE(d.screen->isBuilderMode());
    EXPECT_FALSE(d.screen->editingWorkoutId());
    EXPECT_EQ(d.screen->builder()->titleField()->text(), "");
    // A slow machine may have finished the animation by now, so both states pass: still running,
    // or stopped at its full 300 ms. One that was skipped or cut short would fail.
    EXPECT_TRUE(d.screen->centreTransition()->state() == QAbstractAnimation::Running ||
                d.screen->centreTransition()->currentTime() == 300);
}

TEST(TrainerWorkoutsScreen, DesktopLibraryHidesCategoriesAndChipsFollowRefetch)
{
    WorkoutsDesk d(1440);
    // "Saluto al sole" is missing because of its muscle " Warm Up ", while Flessioni, with no
    // muscle, stays. The tabs leave nothing out, hence 6 rows there against 5 here.
    EXPECT_EQ(d.screen->desktopLibrary()->visibleNames(),
              QStringList({"Panca Piana", "Croci", "Rematore", "Crunch", "Flessioni"}));
    EXPECT_EQ(d.screen->mobileLibrary()->rowCount(), 6);
    QStringList chips;
    for (QPushButton* b : d.screen->muscleChipButtons())
        chips << b->text();
    // After "Tutti" come the distinct muscles in the order they first appear. "Petto" and "petto"
    // count as two because case is kept, Schiena is found through muscle_group, and the hidden
    // warm-up entry gets no chip.
    EXPECT_EQ(chips, QStringList({"Tutti", "Petto", "Schiena", "petto"}));
    // A muscle search finds nothing: only names are searched.
    QTest::keyClicks(d.screen->desktopExerciseSearchField(), "petto");
    EXPECT_EQ(d.screen->desktopLibrary()->rowCount(), 0);
    EXPECT_EQ(d.screen->desktopLibraryEmpty()->text(), "Nessun esercizio");
    d.screen->desktopExerciseSearchField()->clear();

    // Chip 1 is "Petto" and compares exactly, so Crunch with its lower-case "petto" drops out.
    QTest::mouseClick(d.screen->muscleChipButtons().at(1), Qt::LeftButton);
    EXPECT_EQ(d.screen->desktopLibrary()->visibleNames(), QStringList({"Panca Piana", "Croci"}));
    EXPECT_TRUE(d.screen->muscleChipButtons().at(1)->property("lit").toBool());

    // The new list knows only Schiena, so two chips remain, "Tutti" and "Schiena". The choice of
    // "Petto" is not reset by this: it goes on filtering, Rematore does not match, and the list is
    // empty with no chip lit, not even "Tutti".
    d.app.backend().on("GET", "/api/trainer/exercises",
                       Reply::json(QJsonArray{QJsonObject{{"id", 3}, {"name", "Rematore"}, {"muscle", "Schiena"}}}));
    // The count is taken before the invalidation, so a larger one afterwards proves that the chips
    // changed through a new request.
    const int before = d.app.backend().requestsTo("GET", "/api/trainer/exercises").size();
    d.app.container().invalidate(trainerExercisesProvider);
    ASSERT_TRUE(waitUntil([&] { return d.screen->muscleChipButtons().size() == 2; }));
    EXPECT_GT(d.app.backend().requestsTo("GET", "/api/trainer/exercises").size(), before);
    EXPECT_EQ(d.screen->desktopLibrary()->rowCount(), 0);
    EXPECT_TRUE(d.screen->desktopLibraryEmpty()->isVisible());
    for (QPushButton* b : d.screen->muscleChipButtons())
        EXPECT_FALSE(b->property("lit").toBool()) << b->text().toStdString();
}

TEST(TrainerWorkoutsScreen, BuilderRowsDragTheExerciseMapOtherwiseATapOpensTheSheet)
{
    WorkoutsDesk d(1440);
    std::shared_ptr<QMimeData> dragged;
    // Stands in for the real drag, which would run its own event loop and block the test. The hook
    // takes over the mime data, so dragged now owns it. The hook is static and refers to a local
    // variable, which is why it is cleared again at the end of the test.
    PayloadListView::setDragStarter([&](QWidget*, QMimeData* data, const QString&) { dragged.reset(data); });
    QListView* view = d.screen->desktopLibraryView();
    // Builder closed: a press and a move drag nothing; the release on the row opens its sheet.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, wsRowCentre(view, 0));
    QTest::mouseMove(view->viewport(), wsRowCentre(view, 0) + QPoint(12, 3));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, wsRowCentre(view, 0) + QPoint(12, 3));
    EXPECT_FALSE(dragged);
    ASSERT_EQ(d.host->sheets().size(), 1);
    auto* sheet = qobject_cast<ExerciseDetailSheet*>(d.lastSheet()->content());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameText(), "Panca Piana");
    d.lastSheet()->close();
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));

    d.screen->enterBuilderMode();
    // With the builder open, a move of a single pixel already starts the drag, and the release
    // must then not open the sheet as well.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, wsRowCentre(view, 2));
    QTest::mouseMove(view->viewport(), wsRowCentre(view, 2) + QPoint(1, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, wsRowCentre(view, 2) + QPoint(1, 0));
    ASSERT_TRUE(dragged);
    // The payload is the exercise object as the server sent it, muscle_group included. Row 2 of
    // the list is also entry 2 of the fixture, because the hidden warm-up entry comes after it at
    // index 3.
    EXPECT_EQ(PayloadListView::payloadOf(dragged.get()), wsExercises().at(2).toObject());
    EXPECT_TRUE(d.host->sheets().isEmpty());
    // The builder's drop zone takes it.
    QWidget* zone = d.screen->builder()->dropZone();
    // Enter and drop are sent straight to the zone, as no real drag is under way. The events hold
    // just a pointer to the mime data, so dragged has to stay alive until both are handled.
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(zone->rect().center()), Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(zone, &drop);
    EXPECT_EQ(d.screen->builder()->exerciseNames(), QStringList{"Rematore"});
    ASSERT_EQ(d.screen->builderExercises().size(), 1);
    // The numeric id 3 arrives in the builder as the text "3", and the muscle is taken from
    // muscle_group because this entry has no muscle field.
    EXPECT_EQ(d.screen->builderExercises().first().exerciseId, "3");
    EXPECT_EQ(d.screen->builderExercises().first().muscle, "Schiena");
    // A workout card's payload is refused there.
    std::unique_ptr<QMimeData> card(PayloadListView::mimeFor({{"type", "workout"}, {"id", "w1"}, {"title", "Forza A"}}));
    QDragEnterEvent cardEnter(zone->rect().center(), Qt::CopyAction, card.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(zone, &cardEnter);
    EXPECT_FALSE(cardEnter.isAccepted());
    PayloadListView::setDragStarter({});
}

TEST(TrainerWorkoutsScreen, CardsSheetsAndPayloadsOfWorkoutsAndSplits)
{
    WorkoutsDesk d(1440);
    std::shared_ptr<QMimeData> dragged;
    PayloadListView::setDragStarter([&](QWidget*, QMimeData* data, const QString&) { dragged.reset(data); });
    d.screen->setCentreTab(1);
    QListView* splits = d.screen->desktopSplitView();
    // s1 has no name, so the card falls back to "Split". The same fallback shows up below in the
    // payload and in the title of the action sheet.
    EXPECT_EQ(d.screen->desktopSplits()->titleAt(0), "Split");
    QTest::mousePress(splits->viewport(), Qt::LeftButton, {}, wsRowCentre(splits, 0));
    QTest::mouseMove(splits->viewport(), wsRowCentre(splits, 0) + QPoint(4, 0));
    QTest::mouseRelease(splits->viewport(), Qt::LeftButton, {}, wsRowCentre(splits, 0) + QPoint(4, 0));
    ASSERT_TRUE(dragged);
    EXPECT_EQ(PayloadListView::payloadOf(dragged.get()), (QJsonObject{{"type", "split"}, {"id", "s1"}, {"name", "Split"}}));
    PayloadListView::setDragStarter({});
    QTest::mouseClick(splits->viewport(), Qt::LeftButton, {}, wsRowCentre(splits, 0));
    ASSERT_TRUE(d.lastSheet());
    EXPECT_EQ(d.lastSheet()->content()->findChild<QLabel*>("actionSheetTitle")->text(), "Split");
    d.lastSheet()->close();
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));

    // A workout without an id offers neither edit nor delete.
    d.screen->setCentreTab(0);
    // Row 2 is "Senza id". Edit and delete are absent rather than disabled, so looking up their
    // buttons finds nothing, while assign is still offered.
    AppSheet* noId = d.screen->showWorkoutActions(d.screen->desktopWorkouts()->itemAt(2), false);
    ASSERT_TRUE(noId);
    EXPECT_FALSE(noId->content()->findChild<QPushButton*>("action_edit"));
    EXPECT_FALSE(noId->content()->findChild<QPushButton*>("action_delete"));
    EXPECT_TRUE(noId->content()->findChild<QPushButton*>("action_assign"));
    noId->close();
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));

    // Delete: the request, then the trainer data again.
    d.app.backend().on("DELETE", "/api/trainer/workouts/w2", Reply::json(QJsonObject{}));
    // The reply without w2 is in place before delete is clicked, because the page fetches the
    // trainer data again after the request. The row count can fall from 3 to 2 only once that
    // second reply has been shown.
    QJsonObject after = wsTrainerData();
    QJsonArray workouts = after.value("workouts").toArray();
    workouts.removeAt(1);
    after.insert("workouts", workouts);
    d.app.backend().on("GET", "/api/trainer/data", Reply::json(after));
    AppSheet* sheet = d.screen->showWorkoutActions(d.screen->desktopWorkouts()->itemAt(1), false);
    QTest::mouseClick(sheet->content()->findChild<QPushButton*>("action_delete"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.screen->desktopWorkouts()->rowCount() == 2; }));
    EXPECT_EQ(d.app.backend().requestsTo("DELETE", "/api/trainer/workouts/w2").size(), 1);
    EXPECT_EQ(d.workoutTitles(d.screen->desktopWorkouts()), QStringList({"Forza A", "Senza id"}));

    // Edit on the desktop opens the builder on the workout.
    sheet = d.screen->showWorkoutActions(d.screen->desktopWorkouts()->itemAt(0), false);
    QTest::mouseClick(sheet->content()->findChild<QPushButton*>("action_edit"), Qt::LeftButton);
    EXPECT_TRUE(d.screen->isBuilderMode());
    // The id ties the builder to the stored workout. In a new one it is unset, as the test of the
    // plus button checks.
    EXPECT_EQ(d.screen->editingWorkoutId(), std::optional<QString>("w1"));
    EXPECT_EQ(d.screen->builder()->titleField()->text(), "Forza A");
}

TEST(TrainerWorkoutsScreen, LoadingShimmerThenErrorText)
{
    // WorkoutsDesk is no use here: its constructor waits for the content page, which this test
    // must not reach.
    TestApp app;
    // The delay of 300 ms keeps the request open long enough for the shimmer page to be seen. The
    // exercises load normally, so the error page must come from the trainer data alone.
    app.backend().on("GET", "/api/trainer/data", Reply::json(QJsonObject{{"detail", "giù"}}, 500).withDelay(300));
    app.backend().on("GET", "/api/trainer/exercises", Reply::json(QJsonArray{}));
    QWidget window;
    window.resize(800, 900);
    auto* screen = new TrainerWorkoutsScreen(app.container(), &window);
    screen->setGeometry(window.rect());
    window.show();
    EXPECT_EQ(screen->pages()->currentIndex(), TrainerWorkoutsScreen::shimmerPage);
    ASSERT_TRUE(waitUntil([&] { return screen->pages()->currentIndex() == TrainerWorkoutsScreen::errorPage; }, 15000));
    EXPECT_TRUE(screen->errorLabel()->text().startsWith("Errore: "));
    // The user gets a readable message: neither the detail from the server's reply nor the path of
    // the request may show up in it.
    EXPECT_FALSE(screen->errorLabel()->text().contains("giù"));
    EXPECT_FALSE(screen->errorLabel()->text().contains("/api/")) << screen->errorLabel()->text().toStdString();
}

TEST(TrainerWorkoutsScreen, TheExerciseSheetPlaysItsVideoThroughTheVideoModule)
{
    QJsonArray exercises = wsExercises();
    // toObject() returns a copy, so the changed exercise has to be put back into the array with
    // replace(), or the fixture would still lack the video.
    QJsonObject panca = exercises.at(0).toObject();
    panca.insert("video_url", "/media/panca.mp4");
    exercises.replace(0, panca);
    WorkoutsDesk d(1440, exercises);
    QListView* view = d.screen->desktopLibraryView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, wsRowCentre(view, 0));
    ASSERT_EQ(d.host->sheets().size(), 1);
    auto* sheet = qobject_cast<ExerciseDetailSheet*>(d.lastSheet()->content());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    // The player of the active workout, started on the exercise's video, in the sheet's box.
    auto* video = sheet->findChild<ExerciseVideoView*>();
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->isVisible());
    // The stored address is only a path. The sheet puts the base URL of the API in front of it
    // before handing it to the player.
    EXPECT_EQ(video->url(), ApiConfig::baseUrl() + "/media/panca.mp4");
    EXPECT_TRUE(video->autoplay());
    EXPECT_TRUE(video->playerStarted());
    EXPECT_TRUE(sheet->hasVideo());
    // It fills the sheet's 16:9 box.
    QWidget* box = sheet->findChild<QWidget*>("exerciseVideoBox");
    ASSERT_TRUE(box);
    // Waits instead of comparing at once, because the view gets its final size when the layout of
    // the sheet has settled.
    EXPECT_TRUE(waitUntil([&] { return video->geometry() == box->rect(); }));
    // Whole pixels cannot always hit 16:9, so one pixel of difference is allowed: a width of 500
    // would give 281.25, which integer division makes 281.
    EXPECT_NEAR(box->height(), box->width() * 9 / 16, 1);
    EXPECT_FALSE(sheet->findChild<QLabel*>("exerciseNoVideoText"));
    testutil::shotWhenAsked(d.window, "TRAINER_WORKOUTS_SHOTS", "workouts_sheet_video.png");
    d.lastSheet()->close();
    ASSERT_TRUE(waitUntil([&] { return d.host->sheets().isEmpty(); }));

    // An exercise without a video keeps the placeholder.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, wsRowCentre(view, 1));
    sheet = qobject_cast<ExerciseDetailSheet*>(d.lastSheet()->content());
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->findChild<ExerciseVideoView*>());
    EXPECT_FALSE(sheet->hasVideo());
    EXPECT_TRUE(sheet->findChild<QLabel*>("exerciseNoVideoText"));
}
