#include "core/config/app_settings.h"
#include "core/platform/app_navigator.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"
#include "kit/net_image_loader.h"
#include "kit/pull_refresh_area.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/dashboard_rules.h"
#include "workspaces/client/dashboard_screen.h"

#include <QBuffer>
#include <QDate>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using standin::Reply;
using testutil::waitUntil;

namespace {

// Names run from 1 to n, so a list of six gives Esercizio 1 to Esercizio 6. Sets is a number and
// reps a text, which exercises both JSON types at once.
QJsonArray dashExercises(int n)
{
    QJsonArray out;
    for (int i = 1; i <= n; ++i)
        out.append(QJsonObject{{"name", QStringLiteral("Esercizio %1").arg(i)}, {"sets", 3}, {"reps", "10"}});
    return out;
}

// Hidden labels are included too. No label gives an empty list, while a label without text gives a
// list holding one empty string; some checks below depend on that difference.
QStringList dashTexts(QWidget* root, const char* name)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>(QLatin1String(name)))
        out << l->text();
    return out;
}

// Clicks a button once it shows and is laid out (a sheet's content lays out on the next pass).
void dashClick(QWidget* root, const char* name)
{
    // Looked up again on each poll, since the button may not exist yet or may be replaced by a
    // reload. A failed assert here leaves only this helper, not the test that called it.
    QAbstractButton* button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        button = root->findChild<QAbstractButton*>(QLatin1String(name));
        return button && button->isVisible() && !button->rect().isEmpty();
    }));
    // Clicks the centre of the button, hence the wait for a rect that is not empty.
    QTest::mouseClick(button, Qt::LeftButton);
}

// Whether a sheet's content still shows (a closed sheet hides at once, goes later).
bool dashShows(QWidget* root, const char* name)
{
    // A missing widget and a hidden one both give false, so a caller can check that a sheet is
    // closed without first waiting for its deletion.
    auto* w = root->findChild<QWidget*>(QLatin1String(name));
    return w && w->isVisible();
}

// A missing button reads as an empty string, so comparing with the expected text fails cleanly
// instead of dereferencing null.
QString dashButtonText(QWidget* root, const char* name)
{
    auto* b = root->findChild<QPushButton*>(QLatin1String(name));
    return b ? b->text() : QString();
}

// A signed-in client, a window with an overlay, the dashboard in it, the navigator's
// destinations recorded.
class DashboardScreenTest : public ::testing::Test {
protected:
    // Registers neutral answers for the side requests before anything is mounted, so a test
    // overrides only the endpoints it is about. The client data has no default here: each screen
    // test supplies its own.
    void SetUp() override
    {
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/client/gym-invites", Reply::json(QJsonObject{{"invites", QJsonArray{}}}));
        app.backend().on("GET", "/api/physique/photos", Reply::json(QJsonObject{{"photos", QJsonArray{}}}));
        app.backend().on("GET", "/api/client/weekly-meal-plan", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/client/workouts", Reply::json(QJsonObject{}));
        const QString token = QStringLiteral("tok-dash");
        // The same token goes into the session and the stored user, so that the two agree when the
        // session is restored.
        app.storeSession(token, testutil::TestApp::storedUser("u-2", "giulia", token));
        auto auth = app.container().read(authProvider);
        // Restoring runs on the event loop. A screen mounted before it finished could ask for data
        // without a signed-in user.
        ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        AppNavigator::Handlers handlers;
        // The handlers only write down where the app wanted to go, replaced pages and pushed ones
        // in separate lists, so no route has to exist.
        handlers.go = [this](const QString& location, const QVariant&) { went << location; };
        handlers.push = [this](const QString& location, const QVariant&, PageTransition) { pushed << location; };
        app.container().read(appNavigatorProvider)->install(handlers);
        window.resize(800, 900);
        new OverlayHost(&window);
    }

    // The window is the screen's parent and owns it. Tests fetch the screen with a search that
    // returns the first match, so the window should hold one at a time.
    DashboardScreen* mount()
    {
        auto* screen = new DashboardScreen(app.container(), &window);
        screen->setGeometry(0, 0, 800, 900);
        // A child added to a shown window stays hidden until shown itself.
        screen->show();
        window.show();
        return screen;
    }

    // Serves the data, mounts a screen and returns its finished column. The wait is an EXPECT,
    // because an ASSERT cannot be used in a function that returns a value; after a timeout the
    // result may be null, which callers check. The pointer is good only until the next reload,
    // which builds another column.
    QWidget* cardsFor(const QJsonObject& data)
    {
        app.backend().on("GET", "/api/client/data", Reply::json(data));
        // A fresh read each time: the container keeps the last answer.
        const qsizetype before = app.backend().requestsTo("GET", "/api/client/data").size();
        // Without this a second call in one test would show the answer of the first, and the
        // changed reply would not be requested.
        app.container().invalidate(clientDataProvider);
        DashboardScreen* screen = mount();
        // The whole column: the cards below the fold follow the first frame of the others.
        EXPECT_TRUE(waitUntil([&] {
            // Data status alone is not enough, since a value left from the previous case has it
            // too. A request beyond the earlier count and a finished refresh show that the value
            // is the new one.
            const auto& v = app.container().state(clientDataProvider)->value();
            return app.backend().requestsTo("GET", "/api/client/data").size() > before &&
                   v.status == AsyncValue<ClientProfile>::Status::Data && !v.isRefreshing &&
                   screen->cards() != nullptr &&
                   screen->cards()->findChild<QWidget*>(QStringLiteral("leaderboardLinkCard")) != nullptr;
        }));
        // The leaderboard card is the last in the column, so once it exists the cards above it do
        // as well.
        return screen->cards();
    }

    // Declared before the window and so destroyed after it: screens still in the window hold this
    // container and must go first.
    testutil::TestApp app;
    QWidget window;
    QStringList went;
    QStringList pushed;
};

} // namespace

// The limit is 28 characters as a reader sees them, not 28 QChars. The flex emoji takes two
// QChars, so 28 of them are 56 QChars and still stay whole, while 29 plain letters become 28 and
// an ellipsis.
TEST(DashboardRules, TitleCutKeepsWholeCharacters)
{
    const QString flex = QStringLiteral("💪"); // a surrogate pair
    const QString eAcute = QStringLiteral("e\u0301"); // a letter and its combining mark
    struct Case {
        QString title;
        QString shown;
    };
    // The mixed cases put the cut exactly at a character made of two QChars: 27 letters and one
    // emoji or accented letter fill the 28, and the next character is dropped without splitting
    // the pair.
    const QList<Case> cases = {
        {QString(28, QLatin1Char('a')), QString(28, QLatin1Char('a'))},
        {QString(29, QLatin1Char('a')), QString(28, QLatin1Char('a')) + QStringLiteral("…")},
        {QString(27, QLatin1Char('a')) + flex + flex, QString(27, QLatin1Char('a')) + flex + QStringLiteral("…")},
        {QString(27, QLatin1Char('b')) + eAcute + QStringLiteral("x"),
         QString(27, QLatin1Char('b')) + eAcute + QStringLiteral("…")},
        {flex.repeated(28), flex.repeated(28)},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.title.toStdString());
        EXPECT_EQ(dashboard::cutTitle(tc.title), tc.shown);
    }
}

// Checks how loosely typed exercise values become a label, and how a streak in days becomes weeks
// and a text for the next goal.
TEST(DashboardRules, VolumeStreakAndGoalTexts)
{
    struct Volume {
        QJsonObject exercise;
        QString label;
    };
    // Sets and reps may each be a number or a text. Zero sets, also as the text "0", drop out of
    // the label, so 0 and 12 give just 12; sets without reps give "3 serie"; nothing usable gives
    // an empty label.
    for (const Volume& tc : {Volume{{{"sets", 4}, {"reps", 10}}, "4 × 10"},
                             Volume{{{"sets", 0}, {"reps", 12}}, "12"},
                             Volume{{{"sets", 3}}, "3 serie"},
                             Volume{{{"sets", "3"}, {"reps", "AMRAP"}}, "3 × AMRAP"},
                             Volume{{{"sets", "0"}, {"reps", ""}}, ""}}) {
        SCOPED_TRACE(QJsonDocument(tc.exercise).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(dashboard::repsLabel(tc.exercise), tc.label);
    }
    struct Streak {
        int days;
        int weeks;
        QString goal;
    };
    // Only whole weeks count: 6 days are 0 weeks, 7 are 1, 100 are 14 (98 days and 2 over) and 400
    // are 57. A goal one week away takes the singular SETTIMANA.
    for (const Streak& tc : {Streak{0, 0, "2 SETTIMANE"}, Streak{6, 0, "2 SETTIMANE"},
                             Streak{7, 1, "1 SETTIMANA"}, Streak{100, 14, "2 SETTIMANE"},
                             Streak{364, 52, "4 SETTIMANE"}, Streak{400, 57, "4 SETTIMANE"}}) {
        SCOPED_TRACE(tc.days);
        EXPECT_EQ(dashboard::streakWeeks(tc.days), tc.weeks);
        // The goal is computed from the weeks, not the days, so it is checked on the expected
        // weeks and a wrong division above does not hide a wrong text here.
        EXPECT_EQ(dashboard::nextGoalText(tc.weeks), tc.goal);
    }
}

// Weekdays count from 1 for Monday while positions in a split count from 0, so today's weekday
// number is already tomorrow's position. It wraps round the length of the split: 3 on three days
// gives position 0.
TEST(DashboardRules, NextWorkoutLooksFromTomorrowRoundTheActiveSplit)
{
    // The third workout has an empty title, for the case where a day is found but has nothing to
    // show.
    const QJsonArray workouts{QJsonObject{{"id", "w1"}, {"title", "Gambe"}},
                              QJsonObject{{"id", "w2"}, {"title", "Petto"}},
                              QJsonObject{{"id", "w3"}, {"title", ""}}};
    auto split = [](bool active, QJsonArray days) {
        return QJsonObject{{"is_active", active}, {"days", days}};
    };
    // The empty object in the middle is a rest day: it has no workout_id and the search must step
    // over it.
    const QJsonArray threeDays{QJsonObject{{"workout_id", "w1"}}, QJsonObject{},
                               QJsonObject{{"workout_id", "w2"}}};
    struct Case {
        const char* label;
        QJsonObject data;
        int weekday;
        QString name;
    };
    // The rows also fix the choice of split: an active one wins even when listed second, and
    // without an active one the first is used. With a one-day split each weekday lands on position
    // 0, so Tuesday gives Gambe.
    const QList<Case> cases = {
        // Wednesday (3) on three days: positions 0, 1, 2, ... — position 0 first.
        {"three days on a Wednesday", {{"workouts", workouts}, {"splits", QJsonArray{split(true, threeDays)}}}, 3, "Gambe"},
        // Monday: position 1 (rest), then 2.
        {"three days on a Monday", {{"workouts", workouts}, {"splits", QJsonArray{split(true, threeDays)}}}, 1, "Petto"},
        {"the active split wins",
         {{"workouts", workouts},
          {"splits", QJsonArray{split(false, QJsonArray{QJsonObject{{"workout_id", "w2"}}}),
                                split(true, QJsonArray{QJsonObject{{"workout_id", "w1"}}})}}},
         2, "Gambe"},
        {"no active split: the first",
         {{"workouts", workouts}, {"splits", QJsonArray{split(false, QJsonArray{QJsonObject{{"workout_id", "w2"}}})}}},
         5, "Petto"},
        {"an untitled workout is no answer",
         {{"workouts", workouts}, {"splits", QJsonArray{split(true, QJsonArray{QJsonObject{{"workout_id", "w3"}}})}}},
         4, ""},
        {"no splits", {{"workouts", workouts}, {"splits", QJsonArray{}}}, 4, ""},
        {"no workouts", {{"splits", QJsonArray{split(true, threeDays)}}}, 4, ""},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        EXPECT_EQ(dashboard::nextWorkoutName(tc.data, tc.weekday), tc.name);
    }
}

// Each row is one shape of the client data and the set of cards and buttons it must give. The rows
// cover the alternative fields the server may use, such as trainer_name instead of a trainer
// object, or gym_id instead of a gym object.
TEST_F(DashboardScreenTest, TheCardsFollowTheClientData)
{
    struct Case {
        const char* label;
        QJsonObject data;
        bool trainerCard;
        bool noTrainerCard;
        QString mainButton;
        // At most five rows are drawn; the rest are only counted. Six exercises give five rows and
        // "+ altri 1", five give five rows and no such line.
        int exerciseRows;
        QString more;
        bool coop;
    };
    const QJsonObject sixExercises{{"title", "Forza totale"}, {"exercises", dashExercises(6)}};
    // What counts as a trainer is a name, not an id. Likewise only a JSON true completes a
    // workout; the text "true" leaves it to do. On a rest day the main button depends on the gym:
    // with one it leads to the workouts, without one it offers to create a workout.
    const QList<Case> cases = {
        {"trainer, workout of six exercises",
         {{"trainer", QJsonObject{{"id", 5}, {"name", "Marco"}}}, {"todays_workout", sixExercises}},
         true, false, "Inizia  \u2192", 5, "+ altri 1", true},
        {"trainer without gym, completed workout of five",
         {{"trainer_name", "Marco"},
          {"todays_workout", QJsonObject{{"completed", true}, {"exercises", dashExercises(5)}}}},
         true, false, "\u2714 Completato", 5, "", true},
        {"completed given as text stays to do",
         {{"gym_id", "g1"}, {"todays_workout", QJsonObject{{"completed", "true"}, {"exercises", dashExercises(1)}}}},
         false, true, "Inizia  \u2192", 1, "", true},
        {"rest day with a trainer id but no name", {{"trainer", QJsonObject{{"id", 9}}}, {"gym", QJsonObject{{"id", 3}}}},
         false, true, "I Miei Allenamenti", 0, "", false},
        {"rest day, own planning, no gym", {}, false, false, "+ Crea il tuo allenamento", 0, "", false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        QWidget* cards = cardsFor(tc.data);
        ASSERT_TRUE(cards);
        EXPECT_EQ(cards->findChild<QWidget*>(QStringLiteral("trainerCard")) != nullptr, tc.trainerCard);
        EXPECT_EQ(cards->findChild<QWidget*>(QStringLiteral("noTrainerCard")) != nullptr, tc.noTrainerCard);
        EXPECT_TRUE(cards->findChild<QWidget*>(QStringLiteral("leaderboardLinkCard")));
        EXPECT_TRUE(cards->findChild<QWidget*>(QStringLiteral("streakCard")));
        EXPECT_EQ(dashButtonText(cards, "workoutMainButton"), tc.mainButton);
        EXPECT_EQ(cards->findChildren<QWidget*>(QStringLiteral("exerciseRow")).size(), tc.exerciseRows);
        // Joining turns both no label and an empty label into an empty string, so the row does not
        // care which of them stands for nothing more to show.
        EXPECT_EQ(dashTexts(cards, "workoutMoreExercises").join(QString()), tc.more);
        // The link to the schedule belongs to a day with exercises, so the row count tells whether
        // to expect it.
        EXPECT_EQ(cards->findChild<QWidget*>(QStringLiteral("workoutScheduleLink")) != nullptr, tc.exerciseRows > 0);
        // The two second buttons exclude each other: a day with a workout offers the shared one, a
        // rest day the plan.
        EXPECT_EQ(cards->findChild<QPushButton*>(QStringLiteral("workoutCoopButton")) != nullptr, tc.coop);
        EXPECT_EQ(cards->findChild<QPushButton*>(QStringLiteral("workoutPlanButton")) != nullptr, !tc.coop);
        if (tc.trainerCard) {
            EXPECT_EQ(dashTexts(cards, "trainerName"), QStringList{QStringLiteral("Marco")});
        }
        // The screen must be gone before the next row mounts its own, or the search by type would
        // return the old one. Deferred deletions are sent explicitly, because ordinary event
        // processing at this level may leave them waiting. The cards pointer is dead afterwards.
        window.findChild<DashboardScreen*>()->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Covers the cards fed by requests of their own, invitations and meal plan, next to the streak
// from the client data.
TEST_F(DashboardScreenTest, StreakInvitationsAndTodaysMeals)
{
    // The plan's keys count days from 0 for Monday, while Qt counts from 1. On a Wednesday this
    // gives "2".
    const QString today = QString::number(QDate::currentDate().dayOfWeek() - 1);
    // Tomorrow's key, wrapping at the week's end: Wednesday gives 3 % 7 = 3 and Sunday 7 % 7 = 0,
    // so it always differs from today's.
    const QString other = QString::number(QDate::currentDate().dayOfWeek() % 7);
    // The values sit on the edges of the formatting: 349.9 calories are cut to 349 rather than
    // rounded, 0 calories show no kcal at all, and the second meal has no name. Tomorrow's dinner
    // must not appear.
    app.backend().on("GET", "/api/client/weekly-meal-plan",
                     Reply::json(QJsonObject{{"plan", QJsonObject{
                         {today, QJsonArray{QJsonObject{{"meal_type", "spuntino_mattina"}, {"meal_name", "Mela"}, {"calories", 349.9}},
                                            QJsonObject{{"meal_type", "pre_pranzo"}, {"calories", 0}}}},
                         {other, QJsonArray{QJsonObject{{"meal_type", "cena"}, {"meal_name", "Altro giorno"}}}}}}}));
    // The second invitation has no gym and must fall back to "Una palestra" without being dropped
    // or shifting its neighbours.
    app.backend().on("GET", "/api/client/gym-invites",
                     Reply::json(QJsonObject{{"invites", QJsonArray{
                         QJsonObject{{"id", 1}, {"gym", QJsonObject{{"name", "Palestra Nord"}}}},
                         QJsonObject{{"id", 2}},
                         QJsonObject{{"id", 3}, {"gym", QJsonObject{{"name", "FitLab"}}}}}}}));
    QWidget* cards = cardsFor(QJsonObject{{"profile", QJsonObject{{"streak", 100}}}});
    ASSERT_TRUE(cards);
    // 100 days are 14 whole weeks, for which the next goal reads 2 SETTIMANE.
    EXPECT_EQ(dashTexts(cards, "streakNextGoal"), QStringList{QStringLiteral("2 SETTIMANE")});
    EXPECT_EQ(dashTexts(cards, "streakLabel"), QStringList{QStringLiteral("SETTIMANE DI\nSERIE")});
    // Invitations and meals arrive by separate requests, so the column can be complete while these
    // are still empty; each needs its own wait.
    ASSERT_TRUE(waitUntil([&] { return dashTexts(cards, "gymInviteTitle").size() == 3; }));
    EXPECT_EQ(dashTexts(cards, "gymInviteTitle"),
              (QStringList{"Invito da Palestra Nord", "Invito da Una palestra", "Invito da FitLab"}));
    ASSERT_TRUE(waitUntil([&] { return !dashTexts(cards, "mealHead").isEmpty(); }));
    // Underscores in the meal type become spaces and the words upper case, also for the type
    // without an icon of its own.
    EXPECT_EQ(dashTexts(cards, "mealHead"),
              (QStringList{QStringLiteral("SPUNTINO MATTINA  349 kcal"), QStringLiteral("PRE PRANZO")}));
    QStringList icons;
    for (IconsaxIcon* icon : cards->findChildren<IconsaxIcon*>(QStringLiteral("mealIcon")))
        icons << icon->name();
    EXPECT_EQ(icons, (QStringList{"drumstick", "meal"})); // a snack; cutlery for an unknown type
    // The meal without a name keeps an empty label, so the list still has two entries.
    EXPECT_EQ(dashTexts(cards, "mealName"), (QStringList{"Mela", ""}));
    // No photo yet: the camera icon once the list is known.
    auto* camera = cards->findChild<QWidget*>(QStringLiteral("progressCamera"));
    ASSERT_TRUE(camera);
    EXPECT_TRUE(waitUntil([&] { return camera->isVisible(); }));
    dashClick(cards, "mealsDietLink");
    // The link replaces the page rather than pushing one on top, so it lands in went.
    EXPECT_EQ(went, QStringList{QStringLiteral("/diet")});
}

namespace {

// Every widget that changes parent, with whether its new parent already sat under the screen:
// a card made apart and moved in afterwards is styled twice.
class DashParentWatch : public QObject {
public:
    // A filter on the application sees the events of its objects without knowing the widgets
    // beforehand, which is needed as the cards do not exist yet.
    DashParentWatch() { qApp->installEventFilter(this); }
    ~DashParentWatch() override { qApp->removeEventFilter(this); }
    // Guarded pointers, because a widget noted here may be deleted before the test looks at the
    // list; it then reads as null and is skipped.
    QList<QPointer<QWidget>> movedApart;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event arrives after the change, so parentWidget() already gives the new parent.
        if (event->type() == QEvent::ParentChange && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            bool underScreen = false;
            // Climbs from the new parent towards the window and stops at the first dashboard. A
            // widget whose chain has none was put into something not yet on the screen.
            for (QWidget* p = w->parentWidget(); p && !underScreen; p = p->parentWidget())
                underScreen = qobject_cast<DashboardScreen*>(p) != nullptr;
            if (!underScreen)
                movedApart << w;
        }
        // Only watches: the event goes on to its widget.
        return false;
    }
};

} // namespace

// Checks that each card is created with its column as parent, in the right order, and that the
// style rules reach it.
TEST_F(DashboardScreenTest, TheCardsAreMadeInTheirColumnInOrderAndStyled)
{
    struct Case {
        const char* label;
        QJsonObject data;
        QStringList order;
    };
    // The invitations banner is listed in each row although the default answer holds no
    // invitations: it keeps its place in the layout so that later arrivals do not disturb the
    // order. The trainer's place may be taken by the card for having none, or be absent without a
    // gym.
    const QList<Case> cases = {
        {"trainer and workout",
         {{"trainer", QJsonObject{{"id", 5}, {"name", "Marco"}}},
          {"todays_workout", QJsonObject{{"title", "Forza"}, {"exercises", dashExercises(2)}}}},
         {"streakCard", "gymInvitesBanner", "workoutCard", "photoMealsGrid", "trainerCard", "leaderboardLinkCard"}},
        {"gym without trainer, rest day",
         {{"gym_id", "g1"}},
         {"streakCard", "gymInvitesBanner", "workoutCard", "photoMealsGrid", "noTrainerCard", "leaderboardLinkCard"}},
        {"no gym", {}, {"streakCard", "gymInvitesBanner", "workoutCard", "photoMealsGrid", "leaderboardLinkCard"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        // Made before the mount, so that it sees the column being built, and anew for each row, so
        // that its list starts empty.
        DashParentWatch watch;
        QWidget* cards = cardsFor(tc.data);
        ASSERT_TRUE(cards);
        QStringList order;
        // Layout items that are spacers or nested layouts have no widget and are passed over.
        for (int i = 0; i < cards->layout()->count(); ++i)
            if (QWidget* w = cards->layout()->itemAt(i)->widget()) {
                EXPECT_EQ(w->parentWidget(), cards);
                order << w->objectName();
            }
        EXPECT_EQ(order, tc.order);
        // Nothing of the column was made apart and moved in (a deleted shimmer does not count).
        QStringList apart;
        // Other widgets may move freely. Only the column itself and what is now inside it count.
        for (const QPointer<QWidget>& w : watch.movedApart)
            if (w && (w == cards || cards->isAncestorOf(w)))
                apart << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
        // Compared as a list rather than by its size, so a failure names the class and object of
        // each offender.
        EXPECT_EQ(apart, QStringList());
        // The cards' own sheets apply: the streak label in the primary colour, the workout
        // card's title in the text colour.
        ASSERT_TRUE(waitUntil([&] { return cards->isVisible(); }));
        auto* goal = cards->findChild<QLabel*>(QStringLiteral("streakNextGoal"));
        ASSERT_TRUE(goal);
        // Style sheet colours enter the palette when a widget is polished. Forcing that here keeps
        // the check from depending on whether the label was already shown.
        goal->ensurePolished();
        EXPECT_EQ(goal->palette().color(QPalette::WindowText), AppColors::primary);
        auto* title = cards->findChild<QLabel*>(QStringLiteral("workoutTitle"));
        ASSERT_TRUE(title);
        title->ensurePolished();
        EXPECT_EQ(title->palette().color(QPalette::WindowText), AppColors::text);
        window.findChild<DashboardScreen*>()->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {

// What the first paint inside the cards finds below the photo and meals: the trainer and the
// leaderboard cards, shown and laid out under it, or not (yet).
class DashFirstFrame : public QObject {
public:
    // Must exist before the screen is shown, or the first paint could pass unnoticed.
    explicit DashFirstFrame(DashboardScreen* screen)
        : m_screen(screen)
    {
        qApp->installEventFilter(this);
    }
    ~DashFirstFrame() override { qApp->removeEventFilter(this); }
    // Set by the first paint and never cleared, so belowShown stays the state of that one frame
    // whatever is painted later.
    bool painted = false;
    bool belowShown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The screen may be gone and the cards are null until data arrives; both cases are passed
        // over in the test that follows.
        QWidget* cards = m_screen ? m_screen->cards() : nullptr;
        // The order matters: the widget test comes before the cast, so objects that are not
        // widgets never reach it. Paints outside the column, such as those of a loading state, do
        // not count as the first frame.
        if (painted || event->type() != QEvent::Paint || !cards || !watched->isWidgetType() ||
            (watched != cards && !cards->isAncestorOf(static_cast<QWidget*>(watched))))
            return false;
        painted = true;
        auto* grid = cards->findChild<QWidget*>(QStringLiteral("photoMealsGrid"));
        auto* trainer = cards->findChild<QWidget*>(QStringLiteral("trainerCard"));
        auto* board = cards->findChild<QWidget*>(QStringLiteral("leaderboardLinkCard"));
        // A QRect's bottom is its last row: a grid at y 100 with height 50 ends at 149, so the
        // trainer card must start at 165 or lower. The geometry checks are needed because a card
        // can be visible before the layout has placed it.
        belowShown = grid && trainer && board && trainer->isVisible() && board->isVisible() &&
                     trainer->y() >= grid->geometry().bottom() + 16 && board->y() > trainer->geometry().bottom() &&
                     !board->rect().isEmpty();
        return false;
    }

private:
    // The filter sits on the application and may outlive the screen, so a plain pointer could
    // dangle.
    QPointer<DashboardScreen> m_screen;
};

// A dashboard filling window at size, shown, its first frame of cards watched.
struct DashShown {
    // Not owned here: the window is its parent and deletes it.
    DashboardScreen* screen;
    // Keeps the filter installed for as long as the caller holds this struct; dropping it ends the
    // watching.
    std::unique_ptr<DashFirstFrame> first;
};

// The caller must have set the client data reply first. Unlike the fixture's helpers this returns
// without waiting, so the test can judge the first frame itself.
DashShown showDashboard(ProviderContainer& container, QWidget& window, QSize size)
{
    window.resize(size);
    auto* screen = new DashboardScreen(container, &window);
    screen->setGeometry(QRect(QPoint(0, 0), size));
    // Installed between creating and showing the screen, the last moment at which no paint can
    // have been missed.
    auto first = std::make_unique<DashFirstFrame>(screen);
    screen->show();
    window.show();
    return {screen, std::move(first)};
}

} // namespace

// A window the photo and meals fill: the trainer and leaderboard cards come right after the
// first frame, in their place, and work; made again (a reload), the column has them at once
// and keeps its scroll.
TEST_F(DashboardScreenTest, TheCardsBelowTheFoldFollowTheFirstFrameAndWork)
{
    int chats = 0;
    // Replaces the real conversations sheet with a counter, so the click on the chat button shows
    // up as a number and nothing opens.
    app.container().read(intentSheetsProvider)->conversations = [&chats](QWidget*) { ++chats; };
    int reads = 0;
    // The first read names Marco and later ones Sara, so the name on the card tells which load
    // built the column. Six exercises make it long enough to scroll.
    app.backend().on("GET", "/api/client/data", [&reads](const standin::RecordedRequest&) {
        ++reads;
        return Reply::json(QJsonObject{{"trainer", QJsonObject{{"id", 5}, {"name", reads == 1 ? "Marco" : "Sara"}}},
                                       {"todays_workout", QJsonObject{{"title", "Forza"}, {"exercises", dashExercises(6)}}}});
    });
    const DashShown shown = showDashboard(app.container(), window, QSize(800, 600));
    DashboardScreen* screen = shown.screen;
    const DashFirstFrame& first = *shown.first;
    ASSERT_TRUE(waitUntil([&] { return first.painted; }));
    // The lower cards were missing, hidden or not yet in place when the first frame was painted.
    EXPECT_FALSE(first.belowShown);
    QWidget* cards = screen->cards();
    // Their creation is left to the event loop after that frame, so they are waited for.
    ASSERT_TRUE(waitUntil([&] { return cards->findChild<QWidget*>(QStringLiteral("leaderboardLinkCard")) != nullptr; }));
    QStringList order;
    for (int i = 0; i < cards->layout()->count(); ++i)
        if (QWidget* w = cards->layout()->itemAt(i)->widget())
            order << w->objectName();
    EXPECT_EQ(order, (QStringList{"streakCard", "gymInvitesBanner", "workoutCard", "photoMealsGrid", "trainerCard",
                                  "leaderboardLinkCard"}));
    EXPECT_EQ(dashTexts(cards, "trainerName"), QStringList{QStringLiteral("Marco")});
    dashClick(cards, "trainerChatButton");
    EXPECT_EQ(chats, 1);
    auto* board = cards->findChild<QWidget*>(QStringLiteral("leaderboardLinkCard"));
    // Existing is not enough for a click: the centre of a card not yet laid out would miss it. The
    // card is looked up as a plain widget, so the helper for buttons does not serve here.
    ASSERT_TRUE(waitUntil([&] { return board->isVisible() && !board->rect().isEmpty(); }));
    QTest::mouseClick(board, Qt::LeftButton, {}, board->rect().center());
    EXPECT_EQ(pushed, QStringList{QStringLiteral("/leaderboard")});

    // Scrolled to the end, then the data again: the new column is as long at once.
    QScrollBar* bar = screen->refreshArea()->verticalScrollBar();
    // The maximum stays 0 until the layout has made the column longer than the view.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    // A scroll bar pulls its value down when its maximum shrinks. Had the new column been shorter
    // even for a moment, the position would be lost, and the comparison at the end would show it.
    const int end = bar->value();
    app.container().invalidate(clientDataProvider);
    // A reload replaces the column, and the old pointer serves only to tell the two apart from
    // here on.
    ASSERT_TRUE(waitUntil([&] { return screen->cards() != cards && screen->cards() != nullptr; }));
    // Asserted without a wait, in contrast to the first load: after a reload the lower cards come
    // with the rest.
    EXPECT_TRUE(screen->cards()->findChild<QWidget*>(QStringLiteral("leaderboardLinkCard")));
    ASSERT_TRUE(waitUntil([&] { return dashTexts(screen->cards(), "trainerName") == QStringList{QStringLiteral("Sara")}; }));
    EXPECT_TRUE(screen->cards()->findChild<QWidget*>(QStringLiteral("leaderboardLinkCard")));
    // Gives late layout passes a chance to move the bar before its position is compared.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), end);
}

// A window tall enough to show the trainer and leaderboard cards: they are in its first frame.
TEST_F(DashboardScreenTest, TheCardsBelowTheFoldAreInTheFirstFrameWhenTheyShow)
{
    app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"trainer", QJsonObject{{"id", 5}, {"name", "Marco"}}}}));
    // At 2400 high the column fits with room to spare, so the lower cards are part of what the
    // first frame shows.
    const DashShown shown = showDashboard(app.container(), window, QSize(500, 2400));
    DashboardScreen* screen = shown.screen;
    const DashFirstFrame& first = *shown.first;
    ASSERT_TRUE(waitUntil([&] { return first.painted; }));
    EXPECT_TRUE(first.belowShown);
    // Read at once, since the frame just checked already contained the card.
    EXPECT_EQ(dashTexts(screen->cards(), "trainerName"), QStringList{QStringLiteral("Marco")});
}

TEST_F(DashboardScreenTest, ADayValueThatIsNoListShowsNessunPasto)
{
    const QString today = QString::number(QDate::currentDate().dayOfWeek() - 1);
    // Today's value is a single meal object where a list is expected. It must be treated as a day
    // without meals, not unpacked into one.
    app.backend().on("GET", "/api/client/weekly-meal-plan",
                     Reply::json(QJsonObject{{"plan", QJsonObject{{today, QJsonObject{{"meal_type", "cena"}}}}}}));
    QWidget* cards = cardsFor(QJsonObject{});
    ASSERT_TRUE(waitUntil([&] { return !dashTexts(cards, "mealsEmpty").isEmpty(); }));
    EXPECT_EQ(dashTexts(cards, "mealsEmpty"), QStringList{QStringLiteral("Nessun pasto")});
    // The dinner inside the object must not leak through as a meal line.
    EXPECT_TRUE(dashTexts(cards, "mealHead").isEmpty());
}

TEST_F(DashboardScreenTest, IniziaAnswersWithTheMobileOnlyDialogOrTheList)
{
    QWidget* cards = cardsFor(QJsonObject{{"todays_workout", QJsonObject{{"title", "Spinta"}}}});
    ASSERT_TRUE(cards);
    // Both rounds use the same column, so the first must leave no dialog behind. The order matters
    // as well: the first choice navigates nowhere, which can only be checked while went is still
    // empty.
    for (const char* choice : {"workoutStartMobile", "workoutStartChange"}) {
        SCOPED_TRACE(choice);
        dashClick(cards, "workoutMainButton");
        QWidget* dialog = nullptr;
        // An assignment, not a comparison: the dialog found is kept for the lines below, and null
        // means keep waiting. Dialogs are searched from the window, since they lie over the screen
        // and not inside it.
        ASSERT_TRUE(waitUntil([&] { return dialog = window.findChild<QWidget*>(QStringLiteral("workoutStartDialog")); }));
        // The workout's title is quoted inside the question.
        EXPECT_EQ(dashTexts(dialog, "workoutStartQuestion"), QStringList{QStringLiteral("Vuoi iniziare \"Spinta\"?")});
        dashClick(dialog, choice);
        if (QLatin1String(choice) == QLatin1String("workoutStartMobile")) {
            ASSERT_TRUE(waitUntil([&] { return dashShows(&window, "mobileOnlyDialog"); }));
            EXPECT_TRUE(went.isEmpty());
            dashClick(window.findChild<QWidget*>(QStringLiteral("mobileOnlyDialog")), "okButton");
        } else {
            EXPECT_EQ(went, QStringList{QStringLiteral("/workouts")});
        }
        // Checked through visibility, because a closed dialog may still exist until its deferred
        // deletion.
        EXPECT_FALSE(dashShows(&window, "workoutStartDialog"));
        EXPECT_FALSE(dashShows(&window, "mobileOnlyDialog"));
        // Deletes the closed dialogs now, or the next round's search by name could return the old
        // start dialog.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DashboardScreenTest, ACompletedWorkoutOpensItsPreviewNotTheStart)
{
    // Receives what is handed over along with the pushed page, which the fixture's own handler
    // ignores.
    QVariant extra;
    AppNavigator::Handlers handlers;
    handlers.go = [this](const QString& location, const QVariant&) { went << location; };
    handlers.push = [this, &extra](const QString& location, const QVariant& value, PageTransition) {
        pushed << location;
        extra = value;
    };
    // Takes the place of the handlers from SetUp. It records into the same lists, so the checks on
    // locations work as elsewhere.
    app.container().read(appNavigatorProvider)->install(handlers);
    QWidget* cards = cardsFor(QJsonObject{
        {"todays_workout", QJsonObject{{"id", "w-9"}, {"title", "Gambe"}, {"completed", true}}}});
    ASSERT_TRUE(cards);
    dashClick(cards, "workoutMainButton");
    // An ASSERT, since the value checked next is meaningless if no page was pushed.
    ASSERT_EQ(pushed, QStringList{QStringLiteral("/workouts/preview")});
    // The whole workout travels with the navigation as a JSON object, and its id shows that it is
    // the one from the answer.
    EXPECT_EQ(extra.toJsonObject().value("id").toString(), QStringLiteral("w-9"));
    EXPECT_FALSE(dashShows(&window, "workoutStartDialog"));
}

TEST_F(DashboardScreenTest, AFailedLoadOffersRiprova)
{
    int calls = 0;
    app.backend().on("GET", "/api/client/data", [&calls](const standin::RecordedRequest&) {
        // The first call fails with a 500 and the second succeeds, so any success proves that a
        // new request was made.
        return ++calls == 1 ? Reply::json(QJsonObject{{"detail", "down"}}, 500)
                            : Reply::json(QJsonObject{{"trainer_name", "Sara"}});
    });
    // Mounted directly, because the helper for cards would wait for a column that a failed load
    // never gives.
    DashboardScreen* screen = mount();
    // The failure page is part of the screen from the start, hidden, so it can be looked up before
    // any answer has come.
    QWidget* failure = screen->findChild<QWidget*>(QStringLiteral("dashboardFailure"));
    ASSERT_TRUE(waitUntil([&] { return failure->isVisible(); }));
    EXPECT_FALSE(dashTexts(failure, "dashboardFailureText").join(QString()).isEmpty());
    dashClick(screen, "dashboardRetry");
    ASSERT_TRUE(waitUntil([&] { return screen->cards() && screen->cards()->isVisible(); }));
    // One failed read and one from the button: the screen did not ask again by itself.
    EXPECT_EQ(calls, 2);
    // Below the fold: made after the cards' first frame.
    EXPECT_TRUE(waitUntil([&] { return dashTexts(screen->cards(), "trainerName") == QStringList{QStringLiteral("Sara")}; }));
}

// Answers that arrive but cannot be read must give a message for the user, without the internal
// wording of the error.
TEST_F(DashboardScreenTest, AMalformedAnswerIsToldInItalianNeverInTheExceptionsWords)
{
    struct Row {
        Reply reply;
        const char* shown;
    };
    // The two rows fail at different steps: the first is valid JSON that does not fit the profile,
    // the second cannot be parsed at all. The user reads the same sentence for both.
    const Row rows[] = {
        // A field of the wrong type.
        {Reply::json(QJsonObject{{"name", 42}}), "Risposta del server non valida"},
        // A 200 that is not JSON (badResponse).
        {Reply::bytes("<html>proxy</html>", "text/html"), "Risposta del server non valida"},
    };
    for (const Row& row : rows) {
        const Reply reply = row.reply;
        // The handler stays registered beyond this round, so it holds its own copy of the reply.
        app.backend().on("GET", "/api/client/data", [reply](const standin::RecordedRequest&) { return reply; });
        app.container().invalidate(clientDataProvider);
        DashboardScreen* screen = mount();
        screen->show();
        QWidget* failure = screen->findChild<QWidget*>(QStringLiteral("dashboardFailure"));
        ASSERT_TRUE(waitUntil([&] { return failure->isVisible(); }));
        const QString shown = dashTexts(failure, "dashboardFailureText").join(QString());
        EXPECT_EQ(shown, QString::fromUtf8(row.shown));
        EXPECT_FALSE(shown.contains(QLatin1String("ApiError(")));
        EXPECT_FALSE(shown.contains(QLatin1String("unexpected response shape")));
        // Deleted directly, so that the next row's screen is the only one in the window.
        delete screen;
    }
}

TEST_F(DashboardScreenTest, TheWelcomeShowsOnceAfterOnboarding)
{
    QSettings& prefs = app.container().read(appSettingsProvider)->prefs();
    // Not onboarded: nothing, and the preference stays unset.
    cardsFor(QJsonObject{{"gym_id", "g1"}});
    // The welcome would open from the event loop, so its absence means something only after a
    // round of it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("welcomeModal")));
    // Asks whether the key exists rather than for its value, since an unset preference would read
    // as false too.
    EXPECT_FALSE(prefs.contains(QStringLiteral("welcome_seen")));
    window.findChild<DashboardScreen*>()->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QJsonObject onboarded{{"gym_id", "g1"}, {"onboarding_completed_at", "2026-02-10T09:30:00"}};
    cardsFor(onboarded);
    QWidget* modal = nullptr;
    ASSERT_TRUE(waitUntil([&] { return modal = window.findChild<QWidget*>(QStringLiteral("welcomeModal")); }));
    // The mark is already set while the sheet is open, before the button is clicked, so closing
    // the app at this point still counts as seen.
    EXPECT_TRUE(prefs.value(QStringLiteral("welcome_seen")).toBool());
    // Of the three steps one is done, in data that has a gym and nothing about appointments or
    // workouts.
    EXPECT_EQ(modal->findChildren<QWidget*>(QStringLiteral("welcomeStepDone")).size(), 1);
    EXPECT_EQ(dashTexts(modal, "welcomeStepTitle"),
              (QStringList{"Palestra connessa", "Prenota un appuntamento", "Inizia ad allenarti"}));
    dashClick(modal, "welcomeStart");
    EXPECT_FALSE(dashShows(&window, "welcomeModal"));
    // Removes the closed sheet for good; otherwise the last check of the test could find it and
    // take it for a second showing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.findChild<DashboardScreen*>()->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Seen once on this installation: never again.
    cardsFor(onboarded);
    // Two rounds, as the opening may take more than one step, and its absence should not be judged
    // too early.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("welcomeModal")));
}

// The failure page's sign is set by the first failure: hidden, the page was still laid out
// whenever it was drawn into a transition, and its sign loaded a fallback face for nothing.
TEST_F(DashboardScreenTest, TheFailureSignIsSetOnlyByAFailure)
{
    QWidget* cards = cardsFor(QJsonObject{{"gym_id", "g1"}});
    ASSERT_TRUE(cards);
    DashboardScreen* screen = window.findChild<DashboardScreen*>();
    ASSERT_TRUE(screen);
    // Rendering into a pixmap lays out and draws the page without a real paint on screen, the
    // situation in which a hidden label could still load its font.
    QPixmap drawn(screen->size());
    screen->render(&drawn); // as a transition draws the page
    QWidget* failure = screen->findChild<QWidget*>(QStringLiteral("dashboardFailure"));
    ASSERT_TRUE(failure);
    // Looks at each label of the page rather than the icon's alone, so the sign cannot hide under
    // another name.
    for (QLabel* label : failure->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QChar(0x26A0))) << label->objectName().toStdString();
}

TEST_F(DashboardScreenTest, AFailureShowsItsSign)
{
    app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"detail", "down"}}, 500));
    DashboardScreen* screen = mount();
    QWidget* failure = screen->findChild<QWidget*>(QStringLiteral("dashboardFailure"));
    ASSERT_TRUE(waitUntil([&] { return failure->isVisible(); }));
    // Searched within the failure page, so that a sign elsewhere on the screen would not satisfy
    // the check.
    EXPECT_TRUE(dashShows(failure, "dashboardFailureIcon"));
    EXPECT_EQ(dashTexts(failure, "dashboardFailureIcon"), QStringList{QStringLiteral("\u26A0")});
}

// A done step's check mark is drawn in the primary colour, as its title: not a glyph the
// faces lack, which a fallback font (often a colour emoji face) would draw in its own colours.
TEST_F(DashboardScreenTest, TheWelcomeDoneStepDrawsItsCheckMarkInThePrimaryColour)
{
    cardsFor(QJsonObject{{"gym_id", "g1"}, {"onboarding_completed_at", "2026-02-10T09:30:00"}});
    QWidget* modal = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return modal = window.findChild<QWidget*>(QStringLiteral("welcomeModal")); }));
    QWidget* done = modal->findChild<QWidget*>(QStringLiteral("welcomeStepDone"));
    ASSERT_TRUE(done);
    QLabel* mark = nullptr;
    // The mark carries no object name and is recognised by its fixed size of 36 by 36.
    for (QLabel* l : done->findChildren<QLabel*>())
        if (l->size() == QSize(36, 36))
            mark = l;
    ASSERT_TRUE(mark);
    // No text means that the mark is a picture and no font takes part in drawing it.
    EXPECT_EQ(mark->text(), QString());
    // Converted to a format with an alpha for each pixel, which the count below relies on.
    const QImage drawn = mark->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(drawn.isNull());
    int primary = 0, other = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = QColor::fromRgba(drawn.pixel(x, y));
            // Skips the transparent ground and the soft edges, whose colours need not match
            // exactly. The comparison uses rgb(), which leaves alpha out, so a pixel of alpha 252
            // in the right colour still counts as primary.
            if (c.alpha() < 250)
                continue;
            (c.rgb() == AppColors::primary.rgb() ? primary : other) += 1;
        }
    // Asks for a real number of solid pixels, since an empty picture would pass the check for
    // other colours.
    EXPECT_GT(primary, 20);
    EXPECT_EQ(other, 0);
}

TEST_F(DashboardScreenTest, TheWelcomeWaitsForTheCardsOnScreen)
{
    QSettings& prefs = app.container().read(appSettingsProvider)->prefs();
    app.backend().on("GET", "/api/client/data",
                     Reply::json(QJsonObject{{"gym_id", "g1"}, {"onboarding_completed_at", "2026-02-10T09:30:00"}}));
    // Built by hand, because the fixture's mount shows the screen, and here it must stay hidden at
    // first.
    auto* screen = new DashboardScreen(app.container(), &window);
    screen->setGeometry(0, 0, 800, 900);
    // An explicit hide is needed: a child that was never hidden would appear together with its
    // window.
    screen->hide();
    window.show();
    ASSERT_TRUE(waitUntil([&] { return screen->cards() != nullptr; }));
    // Built but never painted: no sheet, and the welcome is not counted as seen.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("welcomeModal")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("welcome_seen")));

    // Showing the screen leads to the first paint of the cards, which is what the welcome waits
    // for.
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return window.findChild<QWidget*>(QStringLiteral("welcomeModal")) != nullptr; }));
    EXPECT_TRUE(prefs.value(QStringLiteral("welcome_seen")).toBool());
}

TEST_F(DashboardScreenTest, PullingTheCardsDownReloadsTheDataAndBothCounts)
{
    int reads = 0;
    app.backend().on("GET", "/api/client/data", [&reads](const standin::RecordedRequest&) {
        ++reads;
        // The second answer is held back, so the refresh is still running when it is checked right
        // after the release. The changed name marks its arrival.
        return Reply::json(QJsonObject{{"trainer_name", reads == 1 ? "Sara" : "Marco"}}).withDelay(reads == 1 ? 0 : 300);
    });
    app.backend().on("GET", "/api/messages/unread-count", Reply::json(QJsonObject{{"count", 0}}));
    // The shell's badges follow both counts.
    QObject badges;
    // The callbacks are empty, since only the requests are counted; the watches are there so that
    // somebody is using both counts.
    app.container().watch<qint64>(unreadMessagesProvider, &badges, [](const AsyncValue<qint64>&) {});
    app.container().watch<qint64>(unreadNotificationsProvider, &badges, [](const AsyncValue<qint64>&) {});
    DashboardScreen* screen = mount();
    ASSERT_TRUE(waitUntil([&] { return screen->cards() && screen->cards()->isVisible(); }));
    // Taken after the first load, so that requests made while mounting are not credited to the
    // pull.
    const qsizetype messages = app.backend().requestsTo("GET", "/api/messages/unread-count").size();
    const qsizetype notifications = app.backend().requestsTo("GET", "/api/notifications/unread-count").size();

    QWidget* port = screen->refreshArea()->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(200, 30));
    // Ten beyond the threshold, measured from where the press began, so the release counts as a
    // full pull.
    const QPointF to(200, 30 + PullRefreshArea::kPullThreshold + 10);
    // Built by hand to state that the left button is held during the move: the event has no button
    // of its own, but lists the left one as pressed.
    QMouseEvent move(QEvent::MouseMove, to, port->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, to.toPoint());
    EXPECT_TRUE(screen->refreshArea()->isRefreshing());

    ASSERT_TRUE(waitUntil([&] { return dashTexts(screen->cards(), "trainerName") == QStringList{QStringLiteral("Marco")}; }));
    // The pull led to exactly one more read.
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(screen->refreshArea()->isRefreshing());
    // The counts are requested separately and may come later than the client data, so they have a
    // wait of their own.
    EXPECT_TRUE(waitUntil([&] {
        return app.backend().requestsTo("GET", "/api/messages/unread-count").size() > messages &&
               app.backend().requestsTo("GET", "/api/notifications/unread-count").size() > notifications;
    }));
}

// The progress tile shows the favourite photo decoded for the tile, not at the photo's size, and
// larger when the window grows; a tap on it still opens the progress sheet.
TEST_F(DashboardScreenTest, TheProgressPhotoIsDecodedForItsTile)
{
    // An empty cache folder of its own, so the photo has to come from the backend and not from an
    // earlier run.
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    // Swaps the loader that the whole program shares. It is put back at the end of the test,
    // before the folder is deleted.
    ImageLoader::setShared(std::make_shared<ImageLoader>(cache.path()));
    QImage photo(480, 640, QImage::Format_RGB32);
    photo.fill(QColor(40, 160, 90));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPEG", 90));
    app.backend().on("GET", "/media/fav.jpg", Reply::bytes(jpeg, QStringLiteral("image/jpeg")));
    // The favourite is listed second, so taking simply the first photo would fail. The other one
    // has no reply registered, and none is needed as it must not be requested.
    app.backend().on("GET", "/api/physique/photos",
                     Reply::json(QJsonObject{{"photos", QJsonArray{QJsonObject{{"photo_url", "/media/other.jpg"}},
                                                                   QJsonObject{{"photo_url", "/media/fav.jpg"},
                                                                               {"is_favorite", true}}}}}));
    QWidget* cards = cardsFor({});
    ASSERT_TRUE(cards);
    auto* view = cards->findChild<NetImage*>(QStringLiteral("progressPhoto"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return view->state() == NetImage::State::loaded; }))
        << view->error().toStdString();
    const QSize first = view->image().size();
    // Narrower than the 480 of the photo, yet covering the tile in both directions, so it is
    // scaled down on decoding and never stretched.
    EXPECT_LT(first.width(), 480);
    EXPECT_GE(first.width(), view->width());
    EXPECT_GE(first.height(), view->height());
    EXPECT_TRUE(imageLoader().cached(*view->resolvedUrl()).isNull()); // the whole photo is not kept
    testutil::finishAnimations(view); // the fade-in
    const QColor centre = view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2);
    // JPEG is lossy and the picture is scaled, so the colour is compared within 12 steps.
    EXPECT_NEAR(centre.green(), 160, 12);
    EXPECT_NEAR(centre.red(), 40, 12);

    // A wider window: a larger tile, decoded again (the photo's own size at most).
    window.resize(1100, 1400);
    // The window does not lay out its screen, so the new size has to be given to both.
    window.findChild<DashboardScreen*>()->setGeometry(0, 0, 1100, 1400);
    ASSERT_TRUE(waitUntil([&] { return view->image().width() > first.width(); }));
    // Decoding never goes beyond the photo's own width: a tile of 400 needs at least 400, one of
    // 520 only the 480 there are.
    EXPECT_GE(view->image().width(), std::min(480, view->width()));
    EXPECT_EQ(view->state(), NetImage::State::loaded);
    // One request for two decodings: the larger picture is made from the stored file, without
    // another download.
    EXPECT_EQ(app.backend().requestsTo("GET", "/media/fav.jpg").size(), 1);
    EXPECT_TRUE(app.backend().requestsTo("GET", "/media/other.jpg").isEmpty());

    auto* tile = cards->findChild<QWidget*>(QStringLiteral("progressPhotoTile"));
    ASSERT_TRUE(tile);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    ASSERT_TRUE(waitUntil([&] { return pushed.contains(QStringLiteral("/progress")); }));
    // Lets go of the loader that points into the temporary folder, so that later tests do not use
    // it.
    ImageLoader::setShared(nullptr);
}

// The streak flame flickers while its card is shown, and wakes nothing once it is hidden
// (another page in front), until it shows again.
TEST_F(DashboardScreenTest, TheStreakFlameRunsOnlyWhileShown)
{
    QWidget* cards = cardsFor(QJsonObject{{"profile", QJsonObject{{"streak", 14}}}});
    ASSERT_TRUE(cards);
    QWidget* flame = cards->findChild<QWidget*>(QStringLiteral("streakFlame"));
    ASSERT_TRUE(flame);
    // The timer that drives the flicker; its state tells directly whether the flame would wake the
    // program.
    auto* frames = flame->findChild<QTimer*>();
    ASSERT_TRUE(frames);

    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts paints without swallowing them, so the flame behaves as it does unobserved.
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } count;
    flame->installEventFilter(&count);
    // A single paint comes from merely being shown. Three mean that something keeps asking for
    // more.
    ASSERT_TRUE(waitUntil([&] { return count.paints >= 3; })) << "the flame does not flicker";

    DashboardScreen* screen = window.findChild<DashboardScreen*>();
    screen->hide();
    // Checked without a wait: hiding the screen must stop the timer at once, although the flame
    // itself was not hidden directly.
    EXPECT_FALSE(frames->isActive());
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return flame->isVisible(); }));
    EXPECT_TRUE(frames->isActive());
    // Counted from here, since the paints before hiding would otherwise satisfy the check.
    const int before = count.paints;
    EXPECT_TRUE(waitUntil([&] { return count.paints >= before + 3; })) << "the flame did not start again";
    flame->removeEventFilter(&count);
}
