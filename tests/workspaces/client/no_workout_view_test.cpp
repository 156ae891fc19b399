/*
 * Checks what a workout screen shows when its workout has no exercises, and where that page's two
 * buttons lead. A shell signs a client in against canned replies, drives the main window to
 * "/workouts" and lays a second workout screen in a side widget built on the same container.
 * Clicks in the side widget therefore move the window's router, and the tests read the outcome
 * from its location and stack.
 */
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "features/workouts/active/active_workout_screen.h"
#include "features/workouts/active/no_workout_view.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The client signed in on "/workouts", and beside it a workout screen given a workout.
struct NoWorkoutShell {
    // Members are destroyed in reverse order, so side, with the screen parented to it, and window
    // go before app, whose container they were built on. Keep app first.
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    QWidget side;
    ActiveWorkoutScreen* screen = nullptr;

    explicit NoWorkoutShell(const QJsonObject& workout)
    {
        // The stored session and the replies go in before GymApp is built, so they are already
        // there for whatever it reads while starting.
        app.storeSession("tok-nw", TestApp::storedUser("C1", "giulia", "tok-nw", "client"));
        app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"name", "Giulia"}}));
        app.backend().on("GET", "/api/client/workouts", Reply::json(QJsonObject{{"workouts", QJsonArray{}}}));
        app.backend().on("GET", "/api/exercises", Reply::json(QJsonArray{}));
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(1280, 720);
        window.show();
        // The start ends on "/home" by itself. Waiting for that, with a longer limit, keeps the
        // start's own navigation from landing after the go() below.
        EXPECT_TRUE(waitUntil([&] { return location() == QLatin1String("/home"); }, 10000));
        nav()->go(QStringLiteral("/workouts"));
        EXPECT_TRUE(waitUntil([&] { return location() == QLatin1String("/workouts"); }));
        ActiveWorkoutScreen::Args args;
        args.run.workout = workout;
        auto* layout = new QVBoxLayout(&side);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new ActiveWorkoutScreen(app.container(), std::move(args), &side);
        layout->addWidget(screen);
        side.resize(1280, 720);
        side.show();
    }
    std::shared_ptr<AppNavigator> nav() { return app.container().read(appNavigatorProvider); }
    // An empty string stands for no router, so a poll may call this before one exists.
    QString location() const { return gym->router() ? gym->router()->location() : QString(); }
    NoWorkoutView* view() const { return side.findChild<NoWorkoutView*>(); }
};

} // namespace

TEST(NoWorkoutView, AWorkoutWithNothingToRunShowsTheEmptyPage)
{
    // No exercises at all, and an empty list: nothing to run in either.
    const QJsonObject cases[] = {
        QJsonObject{{"title", "Vuoto"}},
        QJsonObject{{"title", "Vuoto"}, {"exercises", QJsonArray{}}},
    };
    for (const QJsonObject& workout : cases) {
        NoWorkoutShell s(workout);
        NoWorkoutView* view = s.view();
        // findChild gives null when the screen built some other page, and the checks below
        // dereference the view.
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->findChild<QLabel*>("noWorkoutTitle")->text(), QStringLiteral("Nessun Allenamento"));
        EXPECT_EQ(view->findChild<QLabel*>("noWorkoutText")->text(),
                  QStringLiteral("Il tuo trainer non ha ancora assegnato\nun allenamento per oggi."));
        EXPECT_EQ(view->createButton()->label(), QStringLiteral("Crea Allenamento"));
        EXPECT_EQ(view->createButton()->iconName(), QStringLiteral("add-item"));
        // The action button has to exist even here: it is looked up and dereferenced, and just its
        // visibility is expected to be off.
        EXPECT_FALSE(s.side.findChild<QPushButton*>("workoutAction")->isVisible());
    }
}

TEST(NoWorkoutView, CreateOpensTheBuilderOverThePageAndBackReplacesItWithTheHome)
{
    NoWorkoutShell s(QJsonObject{{"exercises", QJsonArray{}}});
    NoWorkoutView* view = s.view();
    ASSERT_TRUE(view);
    s.side.grab().save(QDir::tempPath() + "/t22_no_workout.png");

    QTest::mouseClick(view->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/workouts/builder"); }));
    // The builder is pushed over "/workouts", which stays beneath it.
    EXPECT_EQ(s.gym->router()->stack(), (QStringList{"/workouts", "/workouts/builder"}));

    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.location() == QLatin1String("/home"); }));
    // Going back from the empty page does not pop one entry: both are dropped and "/home" is left
    // as the sole one.
    EXPECT_EQ(s.gym->router()->stack(), QStringList{"/home"});
}
