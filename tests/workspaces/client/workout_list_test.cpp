/*
 * Drives the client's workout list end to end: the real application runs against a scripted
 * backend, and the tests click cards, menus, sheets and dialogs as a user would. WorkoutsShell
 * signs in, waits for the home, goes to "/workouts" and waits for the record. Its record member is
 * what the backend answers for the list, so a test that expects a refresh changes record before
 * the refetch, then checks the rows, the snackbar, the route and the requests received. Replies
 * with a long delay keep a request in flight until answerDelayedNow(), so that the running state
 * can be inspected.
 */
#include "core/theme/theme.h"
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/platform/app_navigator.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_provider.h"
#include "features/workouts/list/split_editor_page.h"
#include "features/workouts/list/workout_cards.h"
#include "features/workouts/list/workout_list_view.h"
#include "features/workouts/list/workout_preview_page.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kWorkoutsPath = QStringLiteral("/api/client/workouts");
const QString kDataPath = QStringLiteral("/api/client/data");

// Text that is not a JSON object gives an empty object here, since fromJson() reports errors only
// through its optional argument; a typing slip in the record would show as missing workouts.
QJsonObject workoutsRecordJson(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// The workouts mix the forms the list must accept: an id as string or number, a duration as
// number, as text with its unit or absent, and one entry that is no map. In the split's schedule
// the keys are weekdays counted from Monday as "0", so this one plans Monday and Wednesday.
const char* kWorkoutsRecord = R"({
  "workouts": [
    {"id": "w1", "title": "Push Day", "duration": 45, "difficulty": "Intermedio",
     "exercises": [{"name": "Panca"}, {"name": "Dips"}]},
    {"id": 7, "title": "Gambe e Petto", "duration": "50 min", "difficulty": "Medio-Avanzato",
     "exercises": [{"name": "Squat"}]},
    {"id": "w3", "title": "Pull B", "exercises": []},
    "not a workout"
  ],
  "today_workout_id": "w3",
  "splits": [
    {"id": "s1", "name": "Settimana A", "schedule": {"0": "w1", "2": "w3"}}
  ]
})";

// The whole application signed in as a client, on "/workouts".
struct WorkoutsShell {
    // Members are destroyed in reverse order, so the window and the widgets in it go before the
    // app whose container they use.
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    QJsonObject record;
    QObject dashboard;   // the home keeps following the client's data set

    explicit WorkoutsShell(QJsonObject initial = workoutsRecordJson(kWorkoutsRecord),
                           bool withGym = true)
        : record(std::move(initial))
    {
        const QString token = QStringLiteral("tok-w");
        QJsonObject user = TestApp::storedUser("C1", "giulia", token, "client");
        // Without "gyms" the stored user belongs to no gym, which makes the local scope
        // unavailable in the share sheet.
        if (!withGym)
            user.remove(QStringLiteral("gyms"));
        app.storeSession(token, user);
        app.backend().on("GET", kDataPath, Reply::json(QJsonObject{{"name", "Giulia"}}));
        // The handler reads record at each request instead of fixing the reply now, so a later
        // change to record shows in the next refetch. It captures this, which holds because the
        // QObject members make the shell impossible to copy or move.
        app.backend().on("GET", kWorkoutsPath,
                         [this](const standin::RecordedRequest&) { return Reply::json(record); });
        gym = new GymApp(app.container());
        window.mount(gym);
        window.resize(1280, 860);
        window.show();
        EXPECT_TRUE(waitUntil([&] { return location() == QLatin1String("/home"); }, 10000));
        // Keeps a listener on the client's data for the whole test. Some tests count the GETs of
        // that path after an action, and data that nobody follows need not be fetched again.
        app.container().watch<ClientProfile>(clientDataProvider, &dashboard,
                                             [](const AsyncValue<ClientProfile>&) {});
        nav()->go(QStringLiteral("/workouts"));
        EXPECT_TRUE(waitUntil([&] { return list() && list()->hasRecord(); }));
    }
    std::shared_ptr<AppNavigator> nav() { return app.container().read(appNavigatorProvider); }
    QString location() const { return gym->router() ? gym->router()->location() : QString(); }
    WorkoutListView* list() const { return window.findChild<WorkoutListView*>(); }
    // The shown widget of that name (a closed sheet lingers until its deferred deletion).
    template <typename T> T* find(const QString& name) const
    {
        // When none is visible the first match is returned even though hidden, or null if there is
        // none, so a result from here proves nothing about visibility. To wait for a widget to
        // appear, use shown().
        for (T* w : window.findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return window.findChild<T*>(name);
    }
    template <typename T> T* shown(const QString& name) const
    {
        for (T* w : window.findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    int count(const QString& method, const QString& path)
    {
        return int(app.backend().requestsTo(method, path).size());
    }
    QString snack() const
    {
        // Starts from the list when it exists and from the application widget otherwise, so the
        // text can be read in both cases. No host reads as an empty string, the same as no
        // snackbar.
        OverlayHost* host = OverlayHost::of(list() ? static_cast<QWidget*>(list()) : gym);
        return host ? host->currentSnackText() : QString();
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    void click(const QString& name) { click(find<QWidget>(name)); }
    // A click on the card body (not its dots).
    void clickCard(QListView* view, int row)
    {
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the view. The row must be scrolled into sight.
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 90, r.top() + 30));
    }
    // Opens a card's menu through its dots and picks an entry by its value.
    QAction* menuEntry(QListView* view, int row, const QString& value, bool isSplit = false)
    {
        // The dots are no widget of their own, so their place comes from the delegate's
        // menuRect(). An opened menu is still open on return, also when no entry matches: follow
        // with choose() or closeMenu().
        const QRect r = view->visualRect(view->model()->index(row, 0));
        const QRect dots = isSplit ? SplitCardDelegate::menuRect(r) : WorkoutCardDelegate::menuRect(r);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, dots.center());
        QMenu* menu = list()->openMenu();
        if (!menu)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        for (QAction* a : menu->actions())
            if (a->data().toString() == value)
                return a;
        return nullptr;
    }
    void choose(QAction* entry)
    {
        ASSERT_NE(entry, nullptr);
        QMenu* menu = list()->openMenu();
        ASSERT_NE(menu, nullptr);
        // Read before the click, because the click closes the menu and the entry may go with it. A
        // disabled entry leaves the menu open, so no wait is made and the caller has to use
        // closeMenu().
        const bool enabled = entry->isEnabled();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        // A chosen entry closes the menu; nothing else may reach a popup still open.
        if (enabled) {
            ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
        }
    }
    void closeMenu()
    {
        if (QMenu* menu = list()->openMenu())
            menu->close();
        waitUntil([] { return !QApplication::activePopupWidget(); });
    }
    QString rowText(int row, int role = Qt::DisplayRole) const
    {
        return list()->workoutModel()->index(row).data(role).toString();
    }
    // Answers the confirm dialog open now.
    bool answerConfirm(bool yes)
    {
        const QString name = yes ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton");
        // The button is found by visibility, so one left over from a closed dialog is not pressed.
        // The second wait ends when the button is no longer shown, which keeps the next dialog
        // from being taken for this one.
        if (!waitUntil([&] { return shown<QPushButton>(name); }))
            return false;
        shown<QPushButton>(name)->click();
        return waitUntil([&] { return !shown<QWidget>(name); });
    }
    // Saves a grab of the window when WORKOUTS_SCREENSHOT_DIR is set.
    void grab(const QString& name)
    {
        const QString dir = qEnvironmentVariable("WORKOUTS_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

} // namespace

TEST(WorkoutListScreen, TodayFirstWithItsBadgeThenTheSearch)
{
    WorkoutsShell s;
    WorkoutListView* list = s.list();
    ASSERT_EQ(list->workoutModel()->rowCount(), 3);   // the entry that is not a map is skipped
    // The record lists w1, 7, w3 and names w3 as today's, so w3 moves to the front and the others
    // keep their order.
    EXPECT_EQ(s.rowText(0), "Pull B");
    EXPECT_TRUE(list->workoutModel()->index(0).data(WorkoutCardModel::todayRole).toBool());
    EXPECT_EQ(s.rowText(1), "Push Day");
    EXPECT_FALSE(list->workoutModel()->index(1).data(WorkoutCardModel::todayRole).toBool());
    EXPECT_EQ(s.rowText(2), "Gambe e Petto");
    // A number gets the unit added, a text such as "50 min" is shown as it is, and a workout
    // without a duration gets a dash in place of the number.
    EXPECT_EQ(s.rowText(1, WorkoutCardModel::durationRole), "45 min");
    EXPECT_EQ(s.rowText(2, WorkoutCardModel::durationRole), "50 min");
    EXPECT_EQ(s.rowText(0, WorkoutCardModel::durationRole), "— min");
    EXPECT_EQ(s.rowText(2, WorkoutCardModel::exercisesRole), "1 esercizio");
    EXPECT_EQ(s.find<QLabel>("workoutsTitle")->text(), "I Miei Allenamenti");
    EXPECT_EQ(s.find<PrimaryButton>("workoutsCreate")->label(), "Crea Nuovo Workout");
    s.grab("workout_list");

    auto* search = s.find<QLineEdit>("workoutsSearch");
    ASSERT_TRUE(search->isVisible());
    // The query is trimmed and put in lower case, so "  PUSH " still finds "Push Day".
    QTest::keyClicks(search, "  PUSH ");
    EXPECT_EQ(list->query(), "push");
    ASSERT_EQ(list->workoutModel()->rowCount(), 1);
    EXPECT_EQ(s.rowText(0), "Push Day");
    search->clear();
    QTest::keyClicks(search, "zumba");
    EXPECT_TRUE(s.find<QLabel>("workoutsNoMatch")->isVisible());
    // The query survives a change of tab; the Split tab shows no search.
    s.click("workoutsTab_1");
    EXPECT_FALSE(search->isVisible());
    EXPECT_EQ(s.find<PrimaryButton>("workoutsCreate")->label(), "Crea Nuovo Split");
    s.click("workoutsTab_0");
    EXPECT_EQ(list->query(), "zumba");
    search->clear();
    EXPECT_EQ(list->workoutModel()->rowCount(), 3);
}

TEST(WorkoutListScreen, ARecordWithoutWorkoutsShowsTheEmptyStates)
{
    // The "workouts" and "splits" keys are absent and today's id is null, which must read as an
    // empty record and not as a failure.
    WorkoutsShell s(QJsonObject{{"today_workout_id", QJsonValue::Null}});
    // No workout: the empty state rather than a list.
    ASSERT_TRUE(waitUntil([&] { return s.find<QWidget>("workoutsEmptyCreate")->isVisible(); }));
    EXPECT_EQ(s.list()->workoutModel()->rowCount(), 0);
    s.click("workoutsTab_1");
    auto* splitCreate = s.find<PrimaryButton>("splitsEmptyCreate");
    ASSERT_TRUE(splitCreate->isVisible());
    EXPECT_FALSE(splitCreate->isEnabled());
    EXPECT_TRUE(s.find<QLabel>("splitsEmptyHint")->isVisible());
    // The sticky button refuses a split without workouts.
    s.click("workoutsCreate");
    EXPECT_EQ(s.snack(), "Crea prima un allenamento");
    EXPECT_EQ(s.location(), "/workouts");
}

TEST(WorkoutListScreen, ActivateSendsOnceWhileRunningThenRefreshes)
{
    WorkoutsShell s;
    // The delay is far longer than the 8 seconds given to the wait that follows the answer, so the
    // reply arrives through answerDelayedNow() and not by itself.
    s.app.backend().on("POST", "/api/client/workout/activate",
                       Reply::json(QJsonObject{{"ok", true}}).withDelay(60000));
    // The start may have read both paths already, so the checks below compare with these counts
    // and not with fixed numbers.
    const int workoutsReads = s.count("GET", kWorkoutsPath);
    const int dataReads = s.count("GET", kDataPath);
    // After the activation the backend names Push Day as today's.
    s.record.insert("today_workout_id", "w1");

    // Row 1 is Push Day, id w1, because today's Pull B takes row 0.
    s.choose(s.menuEntry(s.list()->workoutList(), 1, "activate"));
    ASSERT_TRUE(waitUntil([&] { return s.count("POST", "/api/client/workout/activate") == 1; }));
    EXPECT_TRUE(s.list()->isActivating("w1"));
    // While the request runs the entry is disabled; another workout's is not.
    QAction* again = s.menuEntry(s.list()->workoutList(), 1, "activate");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isEnabled());
    // The click on the disabled entry must send nothing; the single POST counted further down
    // confirms it.
    s.choose(again);
    s.closeMenu();
    QAction* other = s.menuEntry(s.list()->workoutList(), 2, "activate");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->isEnabled());
    s.closeMenu();

    s.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return s.snack() == "Allenamento attivato per oggi"; }, 8000));
    const auto sent = s.app.backend().requestsTo("POST", "/api/client/workout/activate");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().toObject(), QJsonObject({{"workout_id", "w1"}}));
    ASSERT_TRUE(waitUntil([&] { return s.rowText(0) == "Push Day"; }));
    EXPECT_TRUE(s.list()->workoutModel()->index(0).data(WorkoutCardModel::todayRole).toBool());
    EXPECT_GT(s.count("GET", kWorkoutsPath), workoutsReads);
    EXPECT_TRUE(waitUntil([&] { return s.count("GET", kDataPath) > dataReads; }));
    EXPECT_FALSE(s.list()->isActivating("w1"));

    // A failure shows the error and leaves the list as it was.
    s.app.backend().on("POST", "/api/client/workout/activate",
                       Reply::json(QJsonObject{{"detail", "Allenamento non trovato"}}, 404));
    // Push Day now leads, so row 1 is the workout with id 7; the refused request must not make it
    // today's.
    s.choose(s.menuEntry(s.list()->workoutList(), 1, "activate"));
    ASSERT_TRUE(waitUntil([&] { return s.snack() == "Errore: Allenamento non trovato"; }));
    EXPECT_EQ(s.rowText(0), "Push Day");
}

TEST(WorkoutListScreen, DeleteAsksFirstAndSendsOnce)
{
    WorkoutsShell s;
    const QString path = QStringLiteral("/api/client/workout/w1");
    s.app.backend().on("DELETE", path, Reply::json(QJsonObject{}).withDelay(60000));

    // "Annulla" deletes nothing.
    s.choose(s.menuEntry(s.list()->workoutList(), 1, "delete"));
    ASSERT_TRUE(waitUntil([&] { return s.find<QLabel>("confirmTitle"); }));
    EXPECT_EQ(s.find<QLabel>("confirmTitle")->text(), "Elimina Allenamento");
    EXPECT_EQ(s.find<QLabel>("confirmMessage")->text(), "Sei sicuro di voler eliminare questo allenamento?");
    ASSERT_TRUE(s.answerConfirm(false));
    // The workout counts as being deleted from the menu choice on, already while the dialog is
    // open, so a "no" has to release it again or its entry would stay disabled.
    ASSERT_TRUE(waitUntil([&] { return !s.list()->isDeleting("w1"); }));
    EXPECT_EQ(s.count("DELETE", path), 0);

    const int workoutsReads = s.count("GET", kWorkoutsPath);
    const int dataReads = s.count("GET", kDataPath);
    // Keeps the entries at 1 and 2, id 7 and w3, and so drops w1 from what the refetch will
    // return. Both are read before insert() runs, as arguments are evaluated first.
    s.record.insert("workouts", QJsonArray{s.record.value("workouts").toArray()[1],
                                           s.record.value("workouts").toArray()[2]});
    s.choose(s.menuEntry(s.list()->workoutList(), 1, "delete"));
    EXPECT_TRUE(s.list()->isDeleting("w1"));
    ASSERT_TRUE(s.answerConfirm(true));
    // The lambda runs only if the assertion fails and then adds the snackbar, the deleting flag
    // and the list of requests to the message.
    ASSERT_TRUE(waitUntil([&] { return s.count("DELETE", path) == 1; })) << [&] {
        QString all = s.snack() + " | deleting=" + QString::number(s.list()->isDeleting("w1"));
        for (const auto& r : s.app.backend().requests())
            all += " " + r.method + " " + r.path;
        return all.toStdString();
    }();
    QAction* again = s.menuEntry(s.list()->workoutList(), 1, "delete");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isEnabled());
    s.closeMenu();
    // The card stays until the refetch: the list is not shortened ahead of the backend's answer.
    EXPECT_EQ(s.list()->workoutModel()->rowCount(), 3);
    s.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return s.list()->workoutModel()->rowCount() == 2; }, 8000));
    EXPECT_EQ(s.count("DELETE", path), 1);
    EXPECT_GT(s.count("GET", kWorkoutsPath), workoutsReads);
    EXPECT_TRUE(waitUntil([&] { return s.count("GET", kDataPath) > dataReads; }));
    // A successful delete is silent, unlike the activation.
    EXPECT_EQ(s.snack(), QString());

    // A refused delete keeps the card and says why.
    s.app.backend().on("DELETE", "/api/client/workout/7", Reply::json(QJsonObject{{"detail", "no"}}, 500));
    // Two rows are left, Pull B as today's and then the one with id 7, so row 1 is the card that
    // this DELETE route serves.
    s.choose(s.menuEntry(s.list()->workoutList(), 1, "delete"));
    ASSERT_TRUE(s.answerConfirm(true));
    ASSERT_TRUE(waitUntil([&] { return s.snack() == "Errore: no"; }));
    EXPECT_EQ(s.list()->workoutModel()->rowCount(), 2);
}

TEST(WorkoutListScreen, SharingSendsTheCaptionAndScopeAndReloadsTheFeeds)
{
    struct ShareCase {
        const char* name;
        bool isSplit;
        bool withGym;
        const char* scopeButton;   // "" keeps the sheet's first choice
        bool clearCaption;
        const char* scopeSent;
        const char* defaultCaption;
        const char* snack;
    };
    // The scope sent differs from the button pressed in one case: "both" goes out as "global".
    // Without a gym the sheet starts on global, so the last case sends that with no scope button
    // pressed.
    const ShareCase cases[] = {
        {"workout, own gym, default caption", false, true, "", false, "local",
         "Ho condiviso il mio workout: Pull B", "Workout condiviso nella tua palestra"},
        {"workout, global, no caption", false, true, "shareScope_global", true, "global",
         "Ho condiviso il mio workout: Pull B", "Workout condiviso in Globale"},
        {"split, both", true, true, "shareScope_both", false, "global",
         "Ho condiviso il mio split: Settimana A", "Split condiviso in Globale"},
        {"split, no gym", true, false, "", true, "global", "Ho condiviso il mio split: Settimana A",
         "Split condiviso in Globale"},
    };
    for (const ShareCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        WorkoutsShell s(workoutsRecordJson(kWorkoutsRecord), tc.withGym);
        const QString path = tc.isSplit ? "/api/community/share-split" : "/api/community/share-workout";
        s.app.backend().on("POST", path, Reply::json(QJsonObject{{"id", "p1"}}));
        // Both feeds are shown somewhere: an invalidation makes a new notifier at once.
        QObject feeds;
        QHash<QString, CommunityFeedNotifier*> current;
        for (const QString& scope : {QStringLiteral("local"), QStringLiteral("global")})
            s.app.container().watch<CommunityFeedNotifier>(
                communityFeedProvider(scope), &feeds,
                [&current, scope](CommunityFeedNotifier& n) { current[scope] = &n; });
        // The copy serves only to compare addresses: after an invalidation the old notifiers may
        // be gone, so its pointers must not be followed.
        const auto before = current;

        if (tc.isSplit) {
            s.click("workoutsTab_1");
            s.choose(s.menuEntry(s.list()->splitList(), 0, "share", true));
        } else {
            // Row 0 is today's Pull B, which is why "w3" is the id expected in the body.
            s.choose(s.menuEntry(s.list()->workoutList(), 0, "share"));
        }
        // First where: the community.
        ASSERT_TRUE(waitUntil([&] { return s.shown<QWidget>("shareDestination_community"); }));
        s.click("shareDestination_community");
        ASSERT_TRUE(waitUntil([&] { return s.shown<QPlainTextEdit>("shareCaption"); }));
        auto* caption = s.find<QPlainTextEdit>("shareCaption");
        EXPECT_EQ(caption->toPlainText(), tc.defaultCaption);
        EXPECT_EQ(s.find<QLabel>("shareTitle")->text(),
                  tc.isSplit ? "Condividi questo split" : "Condividi questo workout");
        EXPECT_EQ(s.find<QWidget>("shareScope_local")->property("available").toBool(), tc.withGym);
        EXPECT_EQ(s.find<QWidget>("shareScope_local")->property("selected").toBool(), tc.withGym);
        EXPECT_EQ(s.find<QWidget>("shareScope_global")->property("selected").toBool(), !tc.withGym);
        // Typing over the selection replaces the default caption with three blanks; a blank
        // caption is left out of the body, not sent as an empty string.
        if (tc.clearCaption) {
            caption->setFocus();
            caption->selectAll();
            QTest::keyClicks(caption, "   ");
        }
        if (*tc.scopeButton)
            s.click(QString::fromLatin1(tc.scopeButton));
        s.click("sharePublish");
        ASSERT_TRUE(waitUntil([&] { return s.snack() == tc.snack; }));
        EXPECT_FALSE(s.shown<QWidget>("shareToCommunitySheet"));

        const auto sent = s.app.backend().requestsTo("POST", path);
        ASSERT_EQ(sent.size(), 1);
        const QJsonObject body = sent[0].json().toObject();
        EXPECT_EQ(body.value(tc.isSplit ? "split_id" : "workout_id").toString(), tc.isSplit ? "s1" : "w3");
        EXPECT_EQ(body.value("scope").toString(), tc.scopeSent);
        EXPECT_EQ(body.contains("content"), !tc.clearCaption);
        if (!tc.clearCaption) {
            EXPECT_EQ(body.value("content").toString(), tc.defaultCaption);
        }
        // The chosen feed is reloaded, and the gym's one too after a global share.
        EXPECT_NE(current.value("local"), before.value("local"));
        // Comparing the two truths checks both directions: a local share must leave the global
        // notifier as it was, a global one must replace it.
        EXPECT_EQ(current.value("global") != before.value("global"),
                  QString::fromLatin1(tc.scopeSent) == "global");
    }
}

TEST(WorkoutListScreen, AFailedShareKeepsTheSheetOpen)
{
    WorkoutsShell s;
    s.app.backend().on("POST", "/api/community/share-workout",
                       Reply::json(QJsonObject{{"detail", "Troppi post"}}, 429));
    s.choose(s.menuEntry(s.list()->workoutList(), 1, "share"));
    ASSERT_TRUE(waitUntil([&] { return s.shown<QWidget>("shareDestination_community"); }));
    s.click("shareDestination_community");
    ASSERT_TRUE(waitUntil([&] { return s.shown<QWidget>("sharePublish"); }));
    s.click("sharePublish");
    ASSERT_TRUE(waitUntil([&] { return s.snack() == "Errore: Troppi post"; }));
    EXPECT_TRUE(s.shown<QWidget>("shareToCommunitySheet"));
    // The button must carry its normal label after the refusal, so the user can publish again.
    EXPECT_EQ(s.find<QAbstractButton>("sharePublish")->text(), "Pubblica");
}

TEST(WorkoutListScreen, ANewSplitIsSavedTrimmedWithItsPlannedDaysOnly)
{
    WorkoutsShell s;
    const int workoutsReads = s.count("GET", kWorkoutsPath);
    s.app.backend().on("POST", "/api/client/split", Reply::json(QJsonObject{}).withDelay(60000));
    s.click("workoutsTab_1");
    s.click("workoutsCreate");
    ASSERT_TRUE(waitUntil([&] { return s.location() == "/workouts/split"; }));
    SplitEditorPage* page = s.window.findChild<SplitEditorPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
    EXPECT_EQ(s.find<QLabel>("splitEditorTitle")->text(), "Nuova Split");
    EXPECT_EQ(s.find<PrimaryButton>("splitSave")->label(), "Crea Split");
    auto* monday = s.find<QComboBox>("splitDay_0");
    ASSERT_EQ(monday->count(), 4);   // rest, then the three workouts in the list's order
    EXPECT_EQ(monday->itemText(0), "Riposo");
    // The choices follow the record's order and not the today-first order of the cards, so Push
    // Day comes first. The ids are kept as text, the number 7 as "7".
    EXPECT_EQ(monday->itemText(1), "Push Day");
    EXPECT_EQ(monday->itemData(2).toString(), "7");

    // A blank name is refused before any request.
    QTest::keyClicks(s.find<QLineEdit>("splitName"), "   ");
    s.click("splitSave");
    EXPECT_EQ(s.snack(), "Inserisci un nome per la split");
    EXPECT_EQ(s.count("POST", "/api/client/split"), 0);

    // The blanks typed before are still in the field, so the name is now "   Forza A  " and both
    // ends need trimming.
    QTest::keyClicks(s.find<QLineEdit>("splitName"), "Forza A  ");
    // Monday: Push Day; Wednesday: the workout with id 7; Friday picked, then back to rest.
    monday->setFocus();
    // On a focused, closed combo box each arrow key moves the choice by one entry: one step from
    // rest gives w1, two give 7, and down then up returns to index 0.
    QTest::keyClick(monday, Qt::Key_Down);
    auto* wednesday = s.find<QComboBox>("splitDay_2");
    wednesday->setFocus();
    QTest::keyClick(wednesday, Qt::Key_Down);
    QTest::keyClick(wednesday, Qt::Key_Down);
    auto* friday = s.find<QComboBox>("splitDay_4");
    friday->setFocus();
    QTest::keyClick(friday, Qt::Key_Down);
    QTest::keyClick(friday, Qt::Key_Up);
    // A planned day's label takes the primary colour; Friday, back at rest, must not have it.
    EXPECT_TRUE(s.find<QLabel>("splitDayLabel_0")->styleSheet().contains(AppColors::primary.name()));
    EXPECT_FALSE(s.find<QLabel>("splitDayLabel_4")->styleSheet().contains(AppColors::primary.name()));
    // The page has slid into place.
    ASSERT_TRUE(waitUntil([&] { return page->pos().y() == 0; }));
    s.grab("split_editor");

    // Has to be in place before the save is answered, as the list refetches after that.
    s.record.insert("splits", QJsonArray{QJsonObject{{"id", "s2"}, {"name", "Forza A"},
                                                     {"schedule", QJsonObject{{"0", "w1"}, {"2", "7"}}}}});
    s.click("splitSave");
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(s.find<PrimaryButton>("splitSave")->isEnabled());
    // A second press during the save must not send again; the request count after the answer is
    // still one.
    s.click("splitSave");
    EXPECT_TRUE(waitUntil([&] { return s.count("POST", "/api/client/split") == 1; }));
    EXPECT_EQ(s.location(), "/workouts/split");
    s.app.backend().answerDelayedNow();
    ASSERT_TRUE(waitUntil([&] { return s.location() == "/workouts"; }, 8000));
    const auto sent = s.app.backend().requestsTo("POST", "/api/client/split");
    ASSERT_EQ(sent.size(), 1);
    // The exact record: the trimmed name, the planned days in order and nothing else.
    EXPECT_EQ(sent[0].body, QByteArray(R"({"name":"Forza A","schedule":{"0":"w1","2":"7"}})"));
    // The page closes before the list's refetch has reached the backend.
    EXPECT_TRUE(waitUntil([&] { return s.count("GET", kWorkoutsPath) > workoutsReads; }));
    ASSERT_TRUE(waitUntil([&] {
        return s.list()->splitModel()->index(0).data().toString() == "Forza A";
    }));
    EXPECT_EQ(s.list()->splitModel()->index(0).data(SplitCardModel::daysRole).toString(), "2 g/sett");
    EXPECT_EQ(s.list()->splitModel()->index(0).data(SplitCardModel::typeRole).toString(),
              "Push/Pull/Legs");
    // Seven flags from Monday to Sunday; the schedule keys "0" and "2" set the first and the
    // third.
    const QVariantList days = s.list()->splitModel()->index(0).data(SplitCardModel::activeDaysRole).toList();
    EXPECT_EQ(days, (QVariantList{true, false, true, false, false, false, false}));
}

TEST(WorkoutListScreen, EditingASplitKeepsWhatTheListNoLongerOffers)
{
    QJsonObject record = workoutsRecordJson(kWorkoutsRecord);
    // The schedule holds what the editor has no choice for: a number id and a text id that are not
    // among the workouts, and a key "7" beyond Sunday, which is "6".
    record.insert("splits", QJsonArray{QJsonObject{
                                {"id", "s1"},
                                {"name", "Vecchia"},
                                {"schedule", QJsonObject{{"0", "w1"}, {"3", 12}, {"5", "gone"}, {"7", "w3"}}}}});
    WorkoutsShell s(record);
    s.app.backend().on("PUT", "/api/client/split/s1",
                       Reply::json(QJsonObject{{"detail", "Nome già usato"}}, 409));
    s.click("workoutsTab_1");
    // The card counts the schedule's entries as they stand, so the out-of-range "7" makes it four.
    EXPECT_EQ(s.list()->splitModel()->index(0).data(SplitCardModel::daysRole).toString(), "4 g/sett");
    s.clickCard(s.list()->splitList(), 0);
    ASSERT_TRUE(waitUntil([&] { return s.location() == "/workouts/split"; }));
    EXPECT_EQ(s.find<QLabel>("splitEditorTitle")->text(), "Modifica Split");
    EXPECT_EQ(s.find<PrimaryButton>("splitSave")->label(), "Salva Modifiche");
    EXPECT_EQ(s.find<QLineEdit>("splitName")->text(), "Vecchia");
    EXPECT_EQ(s.find<QComboBox>("splitDay_0")->currentText(), "Push Day");

    s.click("splitSave");
    ASSERT_TRUE(waitUntil([&] { return s.snack() == "Errore: Nome già usato"; }));
    const auto sent = s.app.backend().requestsTo("PUT", "/api/client/split/s1");
    ASSERT_EQ(sent.size(), 1);
    // Days left untouched go back with their ids, 12 as text and "gone" unchanged, though no
    // workout has them; only the key "7" is dropped.
    EXPECT_EQ(sent[0].body, QByteArray(R"({"name":"Vecchia","schedule":{"0":"w1","3":"12","5":"gone"}})"));
    // The page stays with its input and can save again.
    EXPECT_EQ(s.location(), "/workouts/split");
    EXPECT_TRUE(s.find<PrimaryButton>("splitSave")->isEnabled());
    EXPECT_EQ(s.find<QLineEdit>("splitName")->text(), "Vecchia");
    // Back closes the editor without a request.
    s.click("splitEditorBack");
    ASSERT_TRUE(waitUntil([&] { return s.location() == "/workouts"; }));
    EXPECT_EQ(s.app.backend().requestsTo("PUT", "/api/client/split/s1").size(), 1);
}

TEST(WorkoutListScreen, DeletingASplitReloadsOnlyTheWorkouts)
{
    WorkoutsShell s;
    s.app.backend().on("DELETE", "/api/client/split/s1", Reply::json(QJsonObject{}));
    s.click("workoutsTab_1");
    s.grab("split_list");
    const int workoutsReads = s.count("GET", kWorkoutsPath);
    const int dataReads = s.count("GET", kDataPath);
    s.choose(s.menuEntry(s.list()->splitList(), 0, "delete", true));
    ASSERT_TRUE(waitUntil([&] { return s.find<QLabel>("confirmTitle"); }));
    EXPECT_EQ(s.find<QLabel>("confirmTitle")->text(), "Elimina Split");
    // Emptied before the confirmation, since the refetch follows the DELETE and must find no
    // split.
    s.record.insert("splits", QJsonArray{});
    ASSERT_TRUE(s.answerConfirm(true));
    ASSERT_TRUE(waitUntil([&] { return s.find<QWidget>("splitsEmptyCreate")->isVisible(); }));
    EXPECT_EQ(s.count("DELETE", "/api/client/split/s1"), 1);
    EXPECT_GT(s.count("GET", kWorkoutsPath), workoutsReads);
    // Deleting a workout reads the client's data again, deleting a split must not.
    EXPECT_EQ(s.count("GET", kDataPath), dataReads);
}

TEST(WorkoutListScreen, ThePreviewTellsThatStartingIsOnMobile)
{
    WorkoutsShell s;
    s.clickCard(s.list()->workoutList(), 1);
    ASSERT_TRUE(waitUntil([&] { return s.location() == "/workouts/preview"; }));
    WorkoutPreviewPage* page = s.window.findChild<WorkoutPreviewPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(s.find<QLabel>("previewTitle")->text(), "Push Day");
    EXPECT_EQ(s.find<QLabel>("previewPill_duration")->text(), "45 min");
    EXPECT_EQ(s.find<QLabel>("previewPill_exercises")->text(), "2 esercizi");
    // The record gives Push Day's exercises a name only, so the sets, reps and rest shown here are
    // fallback values.
    EXPECT_EQ(page->model()->index(0).data(ExercisePreviewModel::detailRole).toString(),
              "3 serie × 10 rep  •  60s riposo");
    // Every tap opens the dialog again; nothing starts.
    for (int i = 0; i < 2; ++i) {
        s.click("previewStartBar");
        ASSERT_TRUE(waitUntil([&] { return s.shown<QWidget>("mobileOnlyDialog"); }));
        auto* ok = s.shown<QWidget>("mobileOnlyDialog")->findChild<QPushButton*>("okButton");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        s.click(ok);
        // The closed dialog must be out of sight before the next round, or shown() could find the
        // old one and the second tap would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return !s.shown<QWidget>("mobileOnlyDialog"); }));
    }
    EXPECT_EQ(s.location(), "/workouts/preview");
    // The pencil closes the preview before the builder opens over the list.
    s.click("previewEdit");
    ASSERT_TRUE(waitUntil([&] { return s.location() == "/workouts/builder"; }));
    // The preview is no longer in the stack, so the list lies directly beneath the builder.
    EXPECT_EQ(s.gym->router()->stack(), (QStringList{"/workouts", "/workouts/builder"}));
}
