/*
 * Drives the trainer workouts page as a user would, against the bundled demo data and inside a
 * window that also holds an overlay host. It first waits for the content page and checks both
 * layouts, wide and then narrow. It then opens the sheet of a stored exercise, closes it, and
 * fills in the create form with a name, a muscle and a video. The result is read back from three
 * places: the detail sheet that opens, the snack text and the growing library.
 */
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "support/window_shots.h"
#include "workspaces/trainer/workouts/exercise_sheets.h"
#include "workspaces/trainer/workouts/exercise_video_file.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"
#include "workspaces/trainer/workouts/workouts_list_models.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using testutil::TestApp;
using testutil::waitUntil;

// marco.trainer on the shipped demo: the library, his workouts and splits, and an exercise made
// with a video whose upload runs against the demo's own storage.
TEST(TrainerWorkoutsDemoTest, TheDemoFillsThePageAndTakesANewExerciseWithItsVideo)
{
    // The order matters here: accounts can be looked up once the demo is loaded, and its replies
    // are installed before the session is restored, so the page starts out signed in.
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    const standin::DemoAccount* account = demo.accountNamed("marco.trainer");
    ASSERT_NE(account, nullptr);
    TestApp app;
    demo.install(app.backend());
    ASSERT_TRUE(app.restoreSessionOf(*account));
    QTemporaryDir dir;
    const QString video = dir.filePath("rematore.mp4");
    {
        QFile f(video);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("demo-video");
    }
    // Replaces the file dialog, which nobody could answer in a test, with a picker that yields the
    // temporary file at once. It is set before the page is built, so no lookup can see the real
    // picker first.
    app.container().overrideWith(exerciseVideoFilePickerProvider,
                                 std::make_shared<ExerciseVideoFilePicker>([video](QWidget*) -> QCoro::Task<std::optional<QString>> {
                                     std::optional<QString> chosen = video;
                                     co_return chosen;
                                 }));
    QWidget window;
    window.resize(1440, 900);
    auto* screen = new TrainerWorkoutsScreen(app.container(), &window);
    screen->setGeometry(window.rect());
    auto* host = new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(waitUntil([&] {
        return screen->pages()->currentIndex() == TrainerWorkoutsScreen::contentPage &&
               screen->mobileLibrary()->rowCount() > 0;
    }));
    EXPECT_GE(screen->mobileLibrary()->rowCount(), 18);
    // The yoga entry is listed on the tabs only.
    EXPECT_EQ(screen->desktopLibrary()->rowCount(), screen->mobileLibrary()->rowCount() - 1);
    EXPECT_GE(screen->desktopWorkouts()->rowCount(), 4);
    EXPECT_EQ(screen->desktopSplits()->rowCount(), 3);
    EXPECT_FALSE(screen->clientNames().isEmpty());
    testutil::shotWhenAsked(window, "TRAINER_WORKOUTS_SHOTS", "workouts_desktop_1440.png");

    window.resize(800, 900);
    screen->setGeometry(window.rect());
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isDesktop());
    testutil::shotWhenAsked(window, "TRAINER_WORKOUTS_SHOTS", "workouts_mobile_800.png");
    ExerciseDetailSheet* sheet = showExerciseDetail(screen, app.container(), screen->mobileLibrary()->exerciseAt(0));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->findChild<QLabel*>("exerciseNoVideoText"));
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    testutil::shotWhenAsked(window, "TRAINER_WORKOUTS_SHOTS", "workouts_sheet_no_video.png");
    // The wait matters as much as the close: the next step takes the last open sheet for the
    // create form, so this one has to be gone by then.
    host->sheets().last()->close();
    ASSERT_TRUE(waitUntil([&] { return host->sheets().isEmpty(); }));

    // Counted just before the creation, so the last check holds whatever number of exercises the
    // demo ships.
    const int before = screen->mobileLibrary()->rowCount();
    QTest::mouseClick(screen->mobileExerciseAddButton(), Qt::LeftButton);
    ASSERT_FALSE(host->sheets().isEmpty());
    auto* form = qobject_cast<ExerciseCreateForm*>(host->sheets().last()->content());
    ASSERT_TRUE(form);
    QTest::keyClicks(form->nameField(), "Rematore al cavo");
    QTest::keyClicks(form->muscleField(), "Schiena");
    QTest::mouseClick(form->videoButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return form->pickedFile().has_value(); }));
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    ExerciseDetailSheet* made = nullptr;
    // The create form may still be open beside the new sheet, so all sheets are scanned. The
    // assignment inside the condition leaves the match in made when the wait succeeds.
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : host->sheets())
            if ((made = qobject_cast<ExerciseDetailSheet*>(s->content())))
                return true;
        return false;
    }));
    // This is the message for an exercise that was saved while its video upload failed.
    EXPECT_NE(host->currentSnackText(), "Esercizio creato, ma errore upload video");
    EXPECT_FALSE(made->exercise().value("video_id").toString().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return screen->mobileLibrary()->rowCount() == before + 1; }));
}
