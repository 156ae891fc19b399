/*
 * Drives the diet notifier against a fake HTTP backend and checks how the shown totals and diary
 * move when meals are logged or removed. The fixture serves client data built from a variable, so
 * a test sets what the backend will say next and then triggers a read by invalidating the provider
 * or by making a change. A change shows before its answer arrives; afterwards a success or a lost
 * answer leads to a fresh read, while a refusal restores the earlier totals without one. Delayed
 * replies hold open the moment between those two states so that both can be checked.
 */
#include "workspaces/client/diet_notifier.h"

#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace standin;
using testutil::run;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// Only the current amounts vary; the targets and the single lunch entry are fixed. The fixture
// passes calories alone, so the tests' sums start from protein 100, carbs 200 and fat 50.
QJsonObject clientData(int calories, int protein = 100, int carbs = 200, int fat = 50)
{
    auto macro = [](int current, int target) {
        return QJsonObject{{"current", current}, {"target", target}};
    };
    return QJsonObject{
        {"name", "Giulia"},
        {"progress",
         QJsonObject{{"macros", QJsonObject{{"calories", macro(calories, 2000)},
                                            {"protein", macro(protein, 150)},
                                            {"carbs", macro(carbs, 250)},
                                            {"fat", macro(fat, 70)}}},
                     {"diet_log", QJsonObject{{"lunch", QJsonArray{QJsonObject{
                                                            {"meal", "Pasta"}, {"cals", 600},
                                                            {"time", "13:00"}}}}}}}}};
}

// A client whose data the stand-in serves, with the diet notifier loaded.
struct DietFixture {
    TestApp app;
    QObject screen;
    DietNotifier* diet = nullptr;
    int calories = 1200;   // what the backend's next client data says

    explicit DietFixture(bool waitForData = true, int dataDelayMs = 0)
    {
        // The handler reads calories through this when a request comes in, so assigning the field
        // alters the next answer but nothing already shown. The routes are set before the notifier
        // is fetched, because loading is already under way when the constructor returns.
        app.backend().on("GET", "/api/client/data", [this, dataDelayMs](const RecordedRequest&) {
            return Reply::json(clientData(calories)).withDelay(dataDelayMs);
        });
        app.backend().on("GET", "/api/client/diet-log/:day", Reply::json(QJsonObject{}));
        diet = app.container().notifier(dietNotifierProvider);
        // The limit sits between the delays used below: answers held for 100 or 150 ms still
        // count, while one held for 2000 ms is treated as lost.
        diet->setTimeLimit(std::chrono::milliseconds(400));
        if (waitForData) {
            // GoogleTest's ASSERT macros return from the function and cannot be used in a
            // constructor, so a failed load is recorded here and the test carries on.
            EXPECT_TRUE(waitUntil([this] { return diet->state().hasValue(); }));
        }
    }
    // Gives -1 while there is no value, which cannot be mistaken for an empty day because totals
    // stop at 0.
    double shownCalories() const
    {
        return diet->state().value ? diet->state().value->calories.current : -1;
    }
    // Counts from the start of the test and so includes the first load: one read means nothing was
    // fetched again.
    int dataReads() { return int(app.backend().requestsTo("GET", "/api/client/data").size()); }
    QList<RecordedRequest> logs() { return app.backend().requestsTo("POST", "/api/client/diet/log"); }
};

} // namespace

TEST(DietNotifier, FollowsTheClientDataAndIsRebuiltWhenItChanges)
{
    DietFixture f;
    EXPECT_EQ(f.shownCalories(), 1200);
    EXPECT_EQ(f.diet->state().value->dietLog.value("lunch").size(), 1);
    f.calories = 1500;
    f.app.container().invalidate(clientDataProvider);
    EXPECT_TRUE(waitUntil([&] { return f.shownCalories() == 1500; }));
}

TEST(DietNotifier, NothingIsSentBeforeTheDataIsThere)
{
    DietFixture f(false, 300);
    EXPECT_TRUE(f.diet->state().isLoading());
    // The client data is held back for 300 ms, so both calls start with no totals to change. They
    // report failure through their return values, and the 7 passed to removeMeal is the log id
    // that would have ended the DELETE path.
    EXPECT_EQ(run(f.diet->logMeal(250, 30, 10, "dinner", "Riso", 8)), std::nullopt);
    EXPECT_FALSE(run(f.diet->removeMeal(250, 30, 10, 7, 8)));
    EXPECT_TRUE(f.logs().isEmpty());
    EXPECT_TRUE(f.app.backend().requestsTo("DELETE", "/api/client/diet/log/7").isEmpty());
}

TEST(DietNotifier, ALoggedMealShowsAtOnceIsSentOnceAndTheDayIsReadAgain)
{
    DietFixture f;
    // The fractional id checks the conversion to an integer: 42.9 must come back as 42, cut off
    // and not rounded to 43. The delay leaves time to look at the state before the answer.
    f.app.backend().on("POST", "/api/client/diet/log",
                       Reply::json(QJsonObject{{"log_id", 42.9}}).withDelay(150));
    auto task = f.diet->logMeal(250, 30, 10, "dinner", "Riso", 8, QStringLiteral("search"));
    // Optimistic: the totals and the diary change before the answer.
    EXPECT_TRUE(f.diet->hasChangeInFlight());
    // 1200 + 250 calories and 100 + 8 protein are visible as soon as logMeal returns its task,
    // before run waits for it. The targets stay as they were.
    EXPECT_EQ(f.shownCalories(), 1450);
    EXPECT_EQ(f.diet->state().value->protein.current, 108);
    EXPECT_EQ(f.diet->state().value->protein.target, 150);
    EXPECT_EQ(f.diet->state().value->dietLog.value("dinner").size(), 1);
    EXPECT_EQ(f.diet->state().value->dietLog.value("lunch").size(), 1);

    // Must be set before the task is run, since the read that follows a success would otherwise
    // bring 1200 back.
    f.calories = 1450;   // the backend has it now
    EXPECT_EQ(run(std::move(task)), std::optional<qint64>(42));
    ASSERT_EQ(f.logs().size(), 1);
    const QJsonObject body = f.logs().first().json().toObject();
    const QString key = body.value("idempotency_key").toString();
    EXPECT_EQ(key.size(), 36);
    // Comparing the raw bytes also pins the field order and the spacing, which a comparison of
    // parsed objects would not notice. The key is not known beforehand, so the one that was sent
    // is placed in the expected text.
    EXPECT_EQ(QString::fromUtf8(f.logs().first().body),
              QStringLiteral("{\"name\":\"Riso\",\"meal_type\":\"dinner\",\"cals\":250,\"protein\":8,"
                             "\"carbs\":30,\"fat\":10,\"idempotency_key\":\"%1\",\"source\":\"search\"}")
                  .arg(key));
    // Two reads are the first load and the one after the log. The count alone is not enough,
    // because a request is counted before its answer has reached the state.
    EXPECT_TRUE(waitUntil([&] { return f.dataReads() == 2 && !f.diet->state().isRefreshing; }))
        << f.dataReads() << " " << f.diet->state().isRefreshing;
    EXPECT_EQ(f.shownCalories(), 1450);
    EXPECT_FALSE(f.diet->hasChangeInFlight());
}

TEST(DietNotifier, ARefusedChangeRollsTheTotalsBack)
{
    struct Case {
        const char* label;
        bool remove;
        int status;
    };
    const std::vector<Case> cases{{"log refused", false, 500},
                                  {"log rejected", false, 422},
                                  {"remove refused", true, 500}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        DietFixture f;
        testutil::LogCapture log;
        // Held for 100 ms so the changed total can be seen before the refusal undoes it: 1200 -
        // 300 = 900 for a removal, 1200 + 250 = 1450 for a log.
        const Reply refused = Reply::json(QJsonObject{{"detail", "no"}}, tc.status).withDelay(100);
        f.app.backend().on("POST", "/api/client/diet/log", refused);
        f.app.backend().on("DELETE", "/api/client/diet/log/:id", refused);
        if (tc.remove) {
            auto task = f.diet->removeMeal(300, 0, 0, 5, 0);
            EXPECT_EQ(f.shownCalories(), 900);
            EXPECT_FALSE(run(std::move(task)));
        } else {
            auto task = f.diet->logMeal(250, 0, 0, "dinner", "Riso", 0);
            EXPECT_EQ(f.shownCalories(), 1450);
            EXPECT_EQ(run(std::move(task)), std::nullopt);
        }
        // Read without waiting: the rollback must be complete by the time the task has finished.
        EXPECT_EQ(f.shownCalories(), 1200);
        EXPECT_EQ(f.diet->state().value->dietLog.value("dinner").size(), 0);
        EXPECT_EQ(f.dataReads(), 1);   // nothing changed, nothing to read again
        EXPECT_TRUE(log.contains(tc.remove ? "[Diet] removeMeal failed, rolled back:"
                                           : "[Diet] logMeal failed, rolled back:"));
        EXPECT_TRUE(log.contains("[Optimistic] mutation failed, rolled back:"));
    }
}

TEST(DietNotifier, RemovingMoreThanShownStopsAtZero)
{
    DietFixture f;
    // Starts below the 300 calories about to be removed, so the subtraction would go negative.
    f.calories = 200;
    f.app.container().invalidate(clientDataProvider);
    ASSERT_TRUE(waitUntil([&] { return f.shownCalories() == 200; }));
    f.app.backend().on("DELETE", "/api/client/diet/log/:id",
                       Reply::json(QJsonObject{{"ok", true}}).withDelay(100));
    auto task = f.diet->removeMeal(300, 500, 10, 5, 120);
    // A copy taken while the DELETE is still pending, so the later read cannot alter what is
    // checked. Calories 200 - 300, protein 100 - 120 and carbs 200 - 500 all stop at 0, while fat
    // 50 - 10 gives 40.
    const DietProgress shown = *f.diet->state().value;
    EXPECT_EQ(shown.calories.current, 0);
    EXPECT_EQ(shown.protein.current, 0);
    EXPECT_EQ(shown.carbs.current, 0);
    EXPECT_EQ(shown.fat.current, 40);
    EXPECT_EQ(shown.dietLog.value("lunch").size(), 1);   // the diary is left to the refetch
    EXPECT_TRUE(run(std::move(task)));
    EXPECT_EQ(f.app.backend().requestsTo("DELETE", "/api/client/diet/log/5").size(), 1);
    // The first load, the invalidation above and the read after the removal make three.
    EXPECT_TRUE(waitUntil([&] { return f.dataReads() == 3; }));
}

TEST(DietNotifier, ALogWhoseAnswerIsLostIsReadAgainAndRetriedWithTheSameKey)
{
    DietFixture f;
    // The backend takes the meal but the answer never comes in time.
    f.app.backend().on("POST", "/api/client/diet/log",
                       Reply::json(QJsonObject{{"log_id", 1}}).withDelay(2000));
    // Stands for a backend that stored the meal although its answer, 2000 ms away, misses the 400
    // ms limit.
    f.calories = 1450;
    EXPECT_EQ(run(f.diet->logMeal(250, 0, 0, "dinner", "Riso", 0)), std::nullopt);
    // Not rolled back as a refusal: the day is read again and shows what the backend holds.
    EXPECT_TRUE(waitUntil([&] { return f.dataReads() == 2 && !f.diet->state().isRefreshing; }));
    EXPECT_EQ(f.shownCalories(), 1450);

    // A retry of the same meal carries the same key; another meal gets its own.
    f.app.backend().on("POST", "/api/client/diet/log", Reply::json(QJsonObject{{"log_id", 1}}));
    // The route now answers at once, and the arguments repeat those of the lost call exactly,
    // which is what lets the notifier reuse the key.
    EXPECT_EQ(run(f.diet->logMeal(250, 0, 0, "dinner", "Riso", 0)), std::optional<qint64>(1));
    EXPECT_EQ(run(f.diet->logMeal(90, 0, 0, "snack", "Mela", 0)), std::optional<qint64>(1));
    const auto sent = f.logs();
    ASSERT_EQ(sent.size(), 3);
    // Index 0 is the call whose answer was lost, which the backend still recorded, 1 is its retry
    // and 2 the other meal.
    const auto key = [&sent](int i) {
        return sent.at(i).json().toObject().value("idempotency_key").toString();
    };
    EXPECT_EQ(key(1), key(0));
    EXPECT_NE(key(2), key(0));
}

TEST(DietNotifier, AnUnreachableBackendGivesBackThePreviousTotals)
{
    DietFixture f;
    // Connections fail only from here on, after the first load has supplied the 1200 to fall back
    // to.
    f.app.backend().refuseConnections();
    auto task = f.diet->logMeal(250, 0, 0, "dinner", "Riso", 0);
    EXPECT_EQ(f.shownCalories(), 1450);
    EXPECT_EQ(run(std::move(task)), std::nullopt);
    // The day is read again; with no backend the client data keeps its last value.
    EXPECT_TRUE(waitUntil([&] { return !f.diet->state().isRefreshing && !f.diet->hasChangeInFlight(); }));
    // Waits, unlike the refusal test, because the outcome is unknown here and a new read is
    // attempted before the total settles.
    EXPECT_TRUE(waitUntil([&] { return f.shownCalories() == 1200; }));
}
