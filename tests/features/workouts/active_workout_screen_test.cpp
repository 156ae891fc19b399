// The active workout screen driven as a user does: sets, rests, a swap, the completion and
// its three paths, on a manual clock against the stand-in backend.
#include "core/net/api_client.h"
#include "core/platform/app_navigator.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/sync_queue.h"
#include "features/live/live_providers.h"
#include "features/workouts/active/active_workout_screen.h"
#include "features/workouts/active/exercise_swap_sheet.h"
#include "features/workouts/active/workout_complete_page.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/workouts/active_workout_testing.h"
#include "kit/app_overlay.h"
#include "support/scoped_time_zone.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPropertyAnimation>
#include <gtest/gtest.h>

using activetest::RecordingRestNotifications;
using activetest::WorkoutManualTimers;
using standin::Reply;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

const QString kSoloPath = QStringLiteral("/api/client/schedule/complete");
const QString kCoopPath = QStringLiteral("/api/client/schedule/complete-coop");

// Four sets in all, so one completed set is worth 25% of the progress. The rests pick the path: 15
// s can be skipped at once, 90 s asks first, and the last exercise starts none. "8-12" is a range
// rather than a number, which shows in the reps sent for an untouched field.
QJsonObject activeWorkoutJson()
{
    return QJsonDocument::fromJson(R"({"id": 7, "title": "Push", "exercises": [
        {"name": "Panca Piana", "sets": 2, "reps": "10", "rest": 15, "video_id": "panca"},
        {"name": "Croci", "sets": 1, "reps": "12", "rest": 90, "muscle_group": "Petto"},
        {"name": "Dips", "sets": 1, "reps": "8-12", "rest": 0}]})").object();
}

// For "Croci" in group "Petto" these three rows leave one candidate: the first is the exercise
// itself, the third belongs to "Gambe". Adding another "Petto" row changes the row counts the swap
// steps expect.
QJsonArray activeLibraryJson()
{
    return QJsonDocument::fromJson(R"([
        {"id": 1, "name": "Croci", "muscle_group": "Petto"},
        {"id": 2, "name": "Croci ai cavi", "muscle_group": "Petto", "video_id": "cc"},
        {"id": 3, "name": "Squat", "muscle_group": "Gambe"}])").array();
}

// A whole screen in its own window, with clock, ticks and notifications replaced by fakes. Members
// are destroyed in reverse order, so the window, which owns the screen and the overlay host, goes
// before the app whose container the screen was given. Keep `app` first and `window` after it.
struct ActiveWindow {
    TestApp app;
    // The same clock object goes to the timers and, through the override, to the app, so ticks and
    // time stamps agree. Its date is what the completions are expected to carry, "2024-05-06".
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2024, 5, 6), QTime(16, 0), Qt::UTC));
    std::shared_ptr<WorkoutManualTimers> timers = std::make_shared<WorkoutManualTimers>(clock);
    std::shared_ptr<RecordingRestNotifications> notes = std::make_shared<RecordingRestNotifications>();
    QWidget window;
    OverlayHost* host = nullptr;
    QPointer<ActiveWorkoutScreen> screen;

    // A partner id makes the run a coop one and brings the name "Giulia"; `trainer` with its
    // callback makes it a trainer one; the defaults give the solo run. The checks are EXPECT
    // because gtest's ASSERT macros cannot be used in a constructor, so a failed setup still runs
    // on into the test.
    explicit ActiveWindow(std::optional<QString> partner = {}, bool trainer = false,
                          std::function<QCoro::Task<>(OJson)> trainerComplete = {})
    {
        // The session must be stored before `authProvider` is first read, since the restore
        // awaited below works from what is stored.
        app.storeSession("tok-1", TestApp::storedUser("u1", "mario", "tok-1"));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        app.backend().on("GET", "/api/exercises", Reply::json(activeLibraryJson()));
        // The fakes are put in place before the screen is built from the same container, so that
        // it starts on the manual clock and timers.
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(activeWorkoutTimersProvider, timers);
        app.container().overrideWith<RestNotifications>(restNotificationsProvider, notes);
        ActiveWorkoutScreen::Args args;
        args.run.workout = activeWorkoutJson();
        args.run.partnerId = partner;
        args.run.partnerName = partner ? std::optional<QString>("Giulia") : std::nullopt;
        args.run.trainerMode = trainer;
        args.trainerComplete = std::move(trainerComplete);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new ActiveWorkoutScreen(app.container(), std::move(args), &window);
        layout->addWidget(screen);
        // Created after the screen and kept out of the layout: Qt stacks later siblings on top, so
        // sheets and snacks lie over the screen.
        host = new OverlayHost(&window);
        window.resize(1280, 720);
        window.show();
        // Waits for both loads, because the swap needs the library to open its library panel and
        // the tests should not start on a half-loaded screen.
        EXPECT_TRUE(waitUntil([&] { return screen->run()->videosReady() && screen->library(); }));
    }
    template <typename T> T* find(const QString& name) const { return window.findChild<T*>(name); }
    QPushButton* action() const { return find<QPushButton>("workoutAction"); }
    // A hidden button reads as an empty string, so a comparison with a label also proves that the
    // button is visible.
    QString actionText() const { return action()->isVisible() ? action()->text() : QString(); }
    void clickAction() { QTest::mouseClick(action(), Qt::LeftButton); }
    // The ASSERT leaves only this helper when the button is missing; the calling test goes on with
    // its failure recorded.
    void click(QAbstractButton* b) { ASSERT_TRUE(b); QTest::mouseClick(b, Qt::LeftButton); }
    // Keys are added to whatever the field already holds, nothing is cleared first. A second entry
    // in the same field needs a `clear()` before it.
    void type(const QString& field, const QString& text)
    {
        auto* f = find<QLineEdit>(field);
        ASSERT_TRUE(f) << field.toStdString();
        f->setFocus();
        QTest::keyClicks(f, text);
    }
    QString snackText() const { return host->currentSnackText(); }
    std::shared_ptr<AppNavigator> nav() { return app.container().read(appNavigatorProvider); }
    void grab(const QString& path) { window.grab().save(path); }
};

// Completes the first exercise set by set: the second rest runs out on the clock.
void runFirstExercise(ActiveWindow& w)
{
    EXPECT_EQ(w.actionText(), QStringLiteral("\u2713  Completa serie 1"));
    // Only the second field is typed; the first stays untouched, and the set is later sent with
    // the prescribed 10 reps and this 40 as weight.
    w.type("setSecond_0", "40");
    w.clickAction();
    // Rest of 15 s: at most 20 left, so the action skips it at once.
    EXPECT_EQ(w.actionText(), QStringLiteral("\u231B  15s  \u00B7  Salta riposo"));
    w.clickAction();
    EXPECT_FALSE(w.screen->run()->isResting());
    EXPECT_EQ(w.actionText(), QStringLiteral("\u2713  Completa serie 2"));
    w.type("setFirst_1", "9");
    w.clickAction();
    EXPECT_EQ(w.find<QLineEdit>("setSecond_1")->text(), "40") << "carried from set 1";
    // The 15 s rest is run down in two steps, 15 - 6 = 9 s left and then 0, so both the countdown
    // text and the end without a click are checked.
    w.timers->advance(6'000);
    EXPECT_EQ(w.actionText(), QStringLiteral("\u231B  9s  \u00B7  Salta riposo"));
    w.timers->advance(9'000);
    EXPECT_FALSE(w.screen->run()->isResting());
    EXPECT_EQ(w.actionText(), QStringLiteral("\u2192  Prossimo esercizio"));
    // Two of the four sets are done. In the coop test this also shows that the partner's set is
    // not counted in the user's own progress.
    EXPECT_EQ(w.find<QLabel>("workoutProgress")->text(), "50% Complete");
    w.clickAction();
}

// The second exercise from its set's circle (its 90 s rest runs out), then the last one.
void completeTheRest(ActiveWindow& w)
{
    // The circle completes the set just as the action button would, rest included. The clock then
    // moves 91 s, one more than the rest lasts.
    w.click(w.find<QToolButton>("setCircle_0"));
    EXPECT_TRUE(w.screen->run()->isResting());
    w.timers->advance(91'000);
    EXPECT_EQ(w.actionText(), QStringLiteral("\u2192  Prossimo esercizio"));
    // The first click moves on to the last exercise, the second completes its only set. No rest
    // follows it, so the label changes to the completion at once.
    w.clickAction();
    w.clickAction();
    EXPECT_EQ(w.actionText(), QStringLiteral("\u2714  Allenamento completato"));
}

TEST(ActiveWorkoutScreenTest, WholeSoloWorkoutEndsWithTheExactCompletion)
{
    ActiveWindow w;
    w.app.backend().on("POST", kSoloPath, Reply::json(QJsonObject{{"ok", true}}));
    runFirstExercise(w);

    // Swap "Croci" through the library: its own name is left out, the search narrows.
    ASSERT_EQ(w.find<QLabel>("currentExerciseName")->text(), "Croci");
    w.click(w.find<QToolButton>("swapButton"));
    ExerciseSwapPanel* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = w.window.findChild<ExerciseSwapPanel*>()) != nullptr; }));
    EXPECT_TRUE(panel->isLibraryPanel());
    // The panel opens on the muscle group of the exercise being replaced, which is why "Squat" is
    // not among the rows.
    EXPECT_EQ(panel->selectedGroup(), "Petto");
    ASSERT_EQ(panel->model()->rowCount(), 1);
    // "Croci ai cavi" has a single blank before "cavi", so two typed blanks match nothing. The
    // same word without them matches below although its case differs.
    w.type("swapSearch", "  CAVI");
    EXPECT_EQ(panel->model()->rowCount(), 0) << "blanks typed count in the match";
    w.find<QLineEdit>("swapSearch")->clear();
    w.type("swapSearch", "CAVI");
    ASSERT_EQ(panel->model()->rowCount(), 1);
    QListView* list = panel->list();
    // Item views take mouse events on their viewport, and `visualRect` is given in viewport
    // coordinates, so the click has to go there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(panel->model()->index(0)).center());
    ASSERT_TRUE(waitUntil([&] { return w.find<QLabel>("currentExerciseName")->text() == "Croci ai cavi"; }));
    EXPECT_EQ(w.snackText(), "Croci ai cavi sostituito!");

    w.clickAction(); // Croci ai cavi, its only set: the rest of 90 s starts
    ASSERT_TRUE(w.screen->run()->isResting());
    w.clickAction(); // above 20 s: asks first
    AppSheet* ask = nullptr;
    // The predicate also stores the sheet it finds, so `ask` is set once the wait succeeds. The
    // empty check must come first, as `last()` may not be called on an empty list.
    ASSERT_TRUE(waitUntil([&] { return !w.host->sheets().isEmpty() && (ask = w.host->sheets().last()); }));
    ask->close(false);
    ASSERT_TRUE(waitUntil([&] { return w.host->sheets().isEmpty(); }));
    EXPECT_TRUE(w.screen->run()->isResting()) << "\"Annulla\" keeps the rest";
    // The clock jumps past the end while no tick came: the next tick clears it.
    w.clock->advanceMs(120'000);
    w.timers->tickNow();
    EXPECT_FALSE(w.screen->run()->isResting());
    w.clickAction(); // next exercise: Dips
    w.clickAction(); // its only set: the last set of the workout starts no rest
    EXPECT_FALSE(w.screen->run()->isResting());
    ASSERT_EQ(w.actionText(), QStringLiteral("\u2714  Allenamento completato"));
    w.grab("/tmp/s23_active_workout.png");
    w.clickAction();

    ASSERT_TRUE(waitUntil([&] { return w.window.findChild<WorkoutCompletePage*>() != nullptr; }));
    const auto sent = w.app.backend().requestsTo("POST", kSoloPath);
    ASSERT_EQ(sent.size(), 1);
    const QString key = sent[0].json().toObject().value("idempotency_key").toString();
    // The solo key is a random version 4 UUID: the third group starts with 4, the fourth with 8,
    // 9, a or b. The header must repeat the key of the body.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(key).hasMatch()) << key.toStdString();
    EXPECT_EQ(sent[0].header("Idempotency-Key"), key);
    const QString e = R"({"reps":"%1","weight":"%2","duration":"","distance":"","completed":true})";
    // Compared as text, because a QJsonObject sorts its keys and would hide a change of order. The
    // swapped exercise goes out under its new name with the old sets and reps. Untouched reps fall
    // back to the prescribed number, "12" here, but the range "8-12" gives "0".
    const QString expected =
        QStringLiteral(R"({"date":"2024-05-06","exercises":[)") +
        R"({"name":"Panca Piana","sets":2,"reps":"10","performance":[)" + e.arg("10", "40") + "," +
        e.arg("9", "40") + "]}," + R"({"name":"Croci ai cavi","sets":1,"reps":"12","performance":[)" +
        e.arg("12", "") + "]}," + R"({"name":"Dips","sets":1,"reps":"8-12","performance":[)" +
        e.arg("0", "") + "]}],\"idempotency_key\":\"" + key + "\"}";
    EXPECT_EQ(QString::fromUtf8(sent[0].body), expected);

    auto* page = w.window.findChild<WorkoutCompletePage*>();
    EXPECT_EQ(page->findChild<QLabel*>("completeTitle")->text(), "Allenamento Completato!");
    EXPECT_TRUE(page->findChild<QLabel*>("completeGems")->text().endsWith("+50"));
    EXPECT_TRUE(waitUntil([&] { return page->confetti()->particleCount() > 0; }));
    // The fade-in, run to its end instead of waited out, takes its effect away.
    const auto fades = page->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    for (QPropertyAnimation* fade : fades)
        if (fade->state() == QAbstractAnimation::Running)
            fade->setCurrentTime(fade->duration());
    EXPECT_TRUE(waitUntil([&] { return page->graphicsEffect() == nullptr; }));
    w.grab("/tmp/s23_workout_complete.png");
    // The rest notifications were withdrawn when the workout was finished.
    EXPECT_EQ(w.notes->calls.mid(w.notes->calls.size() - 2), (QStringList{"cancel", "cancelScheduled"}));
    w.click(page->findChild<QPushButton*>("completeContinue"));
    EXPECT_EQ(w.nav()->lastLocation(), "/home");
}

TEST(ActiveWorkoutScreenTest, FailedCompletionKeepsTheWorkoutAndRetriesWithTheSameKey)
{
    ActiveWindow w;
    int calls = 0;
    // The first request gets a 500, later ones succeed. The counter also tells the test when the
    // first attempt has reached the backend.
    w.app.backend().on("POST", kSoloPath, [&calls](const standin::RecordedRequest&) {
        return ++calls == 1 ? Reply::json(QJsonObject{{"detail", "giorno chiuso"}}, 500)
                            : Reply::json(QJsonObject{{"ok", true}});
    });
    runFirstExercise(w);
    completeTheRest(w);
    ASSERT_EQ(w.actionText(), QStringLiteral("\u2714  Allenamento completato"));
    w.clickAction();
    ASSERT_TRUE(waitUntil([&] { return !w.screen->isFinishing() && calls == 1; }));
    EXPECT_TRUE(w.snackText().startsWith("Errore nel completamento: ")) << w.snackText().toStdString();
    EXPECT_FALSE(w.screen->run()->isCompleted());
    EXPECT_FALSE(w.screen->run()->clockRunning()) << "the clock stays stopped";
    EXPECT_EQ(w.window.findChild<WorkoutCompletePage*>(), nullptr);
    EXPECT_EQ(w.actionText(), QStringLiteral("\u2714  Allenamento completato"));
    // A minute passes between the attempts, so the equal bodies checked below show that the retry
    // sends the first payload again, with nothing taken anew from the clock.
    w.clock->advanceMs(60'000);
    w.clickAction();
    ASSERT_TRUE(waitUntil([&] { return w.window.findChild<WorkoutCompletePage*>() != nullptr; }));
    const auto sent = w.app.backend().requestsTo("POST", kSoloPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].json()["idempotency_key"], sent[1].json()["idempotency_key"]);
    EXPECT_EQ(sent[0].body, sent[1].body);
}

TEST(ActiveWorkoutScreenTest, OfflineCompletionIsQueuedAndDeliveredOnce)
{
    ActiveWindow w;
    runFirstExercise(w);
    completeTheRest(w);
    // Connections are refused only now, after the setup has loaded the library and the sets are
    // done, so the completion is what meets the outage.
    w.app.backend().refuseConnections();
    w.clickAction();
    ASSERT_TRUE(waitUntil([&] { return w.window.findChild<WorkoutCompletePage*>() != nullptr; }));
    EXPECT_EQ(w.snackText(), QStringLiteral("Workout salvato offline \u2014 sincronizza quando torni online"));
    auto queue = w.app.container().read(syncQueueProvider);
    // The queue must hold the entry and be idle, with no request under way, before connections
    // return. Otherwise an attempt still running could reach the backend and blur the count of
    // deliveries.
    ASSERT_TRUE(waitUntil([&] { return queue->storedCount() == 1 && !queue->isDraining() &&
                                       w.app.api()->requestsInFlight() == 0; }));
    w.app.backend().on("POST", kSoloPath, Reply::json(QJsonObject{{"ok", true}}));
    w.app.backend().acceptConnections();
    run(queue->drain());
    // The second drain must find nothing left; a delivered entry that stayed in the queue would
    // show as a second request.
    run(queue->drain());
    const auto sent = w.app.backend().requestsTo("POST", kSoloPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json()["date"].toString(), "2024-05-06");
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[0].json()["idempotency_key"].toString());
    EXPECT_EQ(queue->storedCount(), 0);
}

TEST(ActiveWorkoutScreenTest, TrainerCompletionCarriesTheDatedKey)
{
    // Set before the window exists, so the whole run sees this zone. Rome is two hours ahead of
    // UTC in May: 16:00 UTC is 18:00 there, still the same date.
    testutil::ScopedTimeZone zone("Europe/Rome");
    // Declared before the window so that it outlives the screen, whose callback writes to it by
    // reference.
    std::optional<QByteArray> body;
    ActiveWindow w({}, true, [&body](OJson b) -> QCoro::Task<> {
        body = b.toJson();
        co_return;
    });
    runFirstExercise(w);
    completeTheRest(w);
    // Nothing moves the manual clock between this reading and the click, so the key must end in
    // exactly this number of milliseconds.
    const qint64 ms = w.clock->nowMs();
    w.clickAction();
    ASSERT_TRUE(waitUntil([&] { return w.window.findChild<WorkoutCompletePage*>() != nullptr; }));
    ASSERT_TRUE(body);
    const QJsonObject sent = QJsonDocument::fromJson(*body).object();
    EXPECT_EQ(sent.keys(), (QStringList{"date", "exercises", "idempotency_key"}));
    EXPECT_EQ(sent["idempotency_key"].toString(), "2024-05-06-" + QString::number(ms));
    auto* page = w.window.findChild<WorkoutCompletePage*>();
    // A trainer run shows no gems on the completion page, and its continue button leads to the
    // trainer's schedule instead of "/home".
    EXPECT_EQ(page->findChild<QLabel*>("completeGems"), nullptr);
    w.click(page->findChild<QPushButton*>("completeContinue"));
    EXPECT_EQ(w.nav()->lastLocation(), "/trainer/schedule");
}

TEST(ActiveWorkoutScreenTest, CoopCompletionSendsAndReceivesItsFrames)
{
    {
        ActiveWindow w(QStringLiteral("p9"));
        auto ws = w.app.container().read(websocketServiceProvider);
        // The socket has to be open first, since the completion is announced to the partner over
        // it.
        ASSERT_TRUE(waitUntil([&] { return ws->isOpen(); }));
        EXPECT_EQ(w.find<QPushButton>("coopTabPartner")->text(), "Giulia");
        w.app.backend().on("POST", kCoopPath, Reply::json(QJsonObject{{"ok", true}}));
        // The partner logs one set on the partner's tab.
        w.click(w.find<QPushButton>("coopTabPartner"));
        w.type("setFirst_0", "7");
        w.clickAction();
        EXPECT_EQ(w.find<QLabel>("workoutProgress")->text(), "25% Complete");
        // Without this skip the shared rest would still be running on the own tab, and
        // `runFirstExercise` would not find the label for set 1 it expects.
        w.clickAction(); // the rest is shared by both tabs: 15 s, skipped at once
        w.click(w.find<QPushButton>("coopTabOwn"));
        runFirstExercise(w);
        completeTheRest(w);
        w.clickAction();
        ASSERT_TRUE(waitUntil([&] { return w.app.backend().webSocketFrames().size() == 1; }));
        EXPECT_EQ(QJsonDocument::fromJson(w.app.backend().webSocketFrames()[0].toUtf8()).object(),
                  (QJsonObject{{"type", "coop_completed"}, {"partner_id", "p9"}}));
        const auto sent = w.app.backend().requestsTo("POST", kCoopPath);
        ASSERT_EQ(sent.size(), 1);
        const QJsonObject body = sent[0].json().toObject();
        EXPECT_EQ(body["partner_id"].toString(), "p9");
        const QJsonArray partner = body["partner_exercises"].toArray();
        ASSERT_EQ(partner.size(), 3);
        const QJsonArray firstSets = partner[0].toObject()["performance"].toArray();
        EXPECT_EQ(firstSets[0].toObject()["reps"].toString(), "7");
        EXPECT_TRUE(firstSets[0].toObject()["completed"].toBool());
        // The partner's unfinished sets do not hold back the completion; they are reported as not
        // completed.
        EXPECT_FALSE(firstSets[1].toObject()["completed"].toBool());
        // The coop key is the date followed by digits, like the trainer's, and not a UUID as in
        // the solo run.
        EXPECT_TRUE(QRegularExpression("^2024-05-06-\\d+$").match(body["idempotency_key"].toString()).hasMatch());
        ASSERT_TRUE(waitUntil([&] { return w.window.findChild<QWidget*>("coopCompletionCard") != nullptr; }));
        EXPECT_EQ(w.window.findChild<QLabel*>("coopPartner")->text(), "con Giulia");
    }
    {
        // The partner finishes first: the screen completes without a request of its own.
        ActiveWindow w(QStringLiteral("p9"));
        auto ws = w.app.container().read(websocketServiceProvider);
        ASSERT_TRUE(waitUntil([&] { return ws->isOpen(); }));
        // The frame names its receiver: "u1" is the user signed in here, just as the frame sent
        // above names "p9".
        w.app.backend().sendWebSocketFrame(R"({"type":"coop_completed","partner_id":"u1"})");
        ASSERT_TRUE(waitUntil([&] { return w.screen->run()->isCompleted(); }));
        EXPECT_TRUE(waitUntil([&] { return w.window.findChild<QWidget*>("coopCompletionCard") != nullptr; }));
        // Completing from the partner's frame swaps the action button for the completed label, so
        // this user cannot send a second completion from it.
        EXPECT_FALSE(w.action()->isVisible());
        EXPECT_TRUE(w.find<QLabel>("completedLabel")->isVisible());
        EXPECT_TRUE(w.app.backend().requestsTo("POST", kCoopPath).isEmpty());
    }
}

} // namespace
