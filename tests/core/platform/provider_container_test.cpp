#include "core/platform/provider_container.h"

#include "support/wait.h"

#include <QCoroSignal>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct Counter {
    int id = 0;
};

// A load that ends when the test opens its gate (sets the gate's object name).
QCoro::Task<QString> gatedLoad(std::shared_ptr<QObject> gate, QString value, bool fail,
                               std::shared_ptr<bool> ended)
{
    co_await qCoro(gate.get(), &QObject::objectNameChanged);
    *ended = true;
    if (fail)
        throw std::runtime_error(value.toStdString());
    co_return value;
}

QCoro::Task<int> immediateLoad(int value)
{
    co_return value;
}

// Loads whose ends the test decides: the n-th call answers "load n" once finish(n - 1) runs.
struct ScriptedLoads {
    std::vector<std::shared_ptr<QObject>> gates;
    std::vector<std::shared_ptr<bool>> ended;
    std::vector<bool> failures;   // calls that fail, by index
    int calls = 0;

    std::function<QCoro::Task<QString>(ProviderContainer&)> loader()
    {
        return [this](ProviderContainer&) {
            const int n = ++calls;
            gates.push_back(std::make_shared<QObject>());
            ended.push_back(std::make_shared<bool>(false));
            const bool fail = n - 1 < int(failures.size()) && failures[n - 1];
            return gatedLoad(gates.back(), QStringLiteral("load %1").arg(n), fail, ended.back());
        };
    }
    // Opens the gate and returns once that load has ended (and the container has taken it).
    void finish(int index)
    {
        gates.at(index)->setObjectName(QStringLiteral("open"));
        const auto done = ended.at(index);
        if (!testutil::waitUntil([done] { return *done; }, 2000))
            throw std::runtime_error("load did not end");
    }
};

struct Snapshot {
    AsyncValue<QString>::Status status;
    std::optional<QString> value;
    QString error;
    bool isRefreshing;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snap(const AsyncValue<QString>& v)
{
    return {v.status, v.value, v.error, v.isRefreshing};
}

using Status = AsyncValue<QString>::Status;

void PrintTo(const Snapshot& s, std::ostream* os)
{
    static const char* names[] = {"Loading", "Data", "Error"};
    *os << names[int(s.status)] << " value=" << (s.value ? s.value->toStdString() : "<none>")
        << " error=" << s.error.toStdString() << " refreshing=" << s.isRefreshing;
}

} // namespace

TEST(ProviderContainerTest, PlainProviderIsMadeOnceAndRebuiltAfterInvalidate)
{
    int made = 0;
    const Provider<Counter> counter{QStringLiteral("counter"), [&made](ProviderContainer&) {
                                        return std::make_shared<Counter>(Counter{++made});
                                    }};
    // A dependent provider gets the same shared object.
    const Provider<Counter> dependent{QStringLiteral("dependent"), [&counter](ProviderContainer& c) {
                                          return c.read(counter);
                                      }};
    ProviderContainer c;
    const auto first = c.read(counter);
    EXPECT_EQ(c.read(counter).get(), first.get());
    EXPECT_EQ(c.read(dependent).get(), first.get());
    EXPECT_EQ(made, 1);

    c.invalidate(counter);
    EXPECT_FALSE(c.exists(QStringLiteral("counter")));
    EXPECT_EQ(made, 1);   // rebuilt on the next read, not at once
    const auto second = c.read(counter);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->id, 2);
}

TEST(ProviderContainerTest, OverridesReplaceAPlainProviderUntilReset)
{
    struct Case {
        const char* label;
        bool readBefore;   // the provider was already made when the override came
        bool factory;
    };
    const std::vector<Case> cases = {
        {"value", false, false},
        {"factory", false, true},
        {"value after a read", true, false},
        {"factory after a read", true, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        int made = 0;
        int factoryCalls = 0;
        const Provider<Counter> counter{QStringLiteral("counter"), [&made](ProviderContainer&) {
                                            return std::make_shared<Counter>(Counter{++made});
                                        }};
        ProviderContainer c;
        if (tc.readBefore) {
            EXPECT_EQ(c.read(counter)->id, 1);
        }
        if (tc.factory) {
            c.overrideWith(counter, [&factoryCalls](ProviderContainer&) {
                ++factoryCalls;
                return std::make_shared<Counter>(Counter{200});
            });
        } else {
            c.overrideWith(counter, std::make_shared<Counter>(Counter{100}));
        }
        const int expected = tc.factory ? 200 : 100;
        EXPECT_EQ(c.read(counter)->id, expected);
        EXPECT_EQ(c.read(counter)->id, expected);
        EXPECT_EQ(factoryCalls, tc.factory ? 1 : 0);
        EXPECT_EQ(made, tc.readBefore ? 1 : 0);

        c.reset();
        EXPECT_EQ(c.read(counter)->id, made);
        EXPECT_EQ(made, tc.readBefore ? 2 : 1);
    }
}

TEST(ProviderContainerTest, AsyncProviderGoesFromLoadingToDataOrError)
{
    struct Case {
        const char* label;
        bool fail;
        Snapshot last;
    };
    const std::vector<Case> cases = {
        {"data", false, {Status::Data, QStringLiteral("load 1"), {}, false}},
        {"error", true, {Status::Error, std::nullopt, QStringLiteral("load 1"), false}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        ScriptedLoads loads;
        loads.failures = {tc.fail};
        const AsyncProvider<QString> p{QStringLiteral("profile"), loads.loader()};
        ProviderContainer c;
        QObject screen;
        std::vector<Snapshot> seen;
        c.watch<QString>(p, &screen, [&seen](const AsyncValue<QString>& v) { seen.push_back(snap(v)); });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], (Snapshot{Status::Loading, std::nullopt, {}, false}));
        EXPECT_TRUE(c.state(p)->value().isLoading());

        loads.finish(0);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1], tc.last);
        EXPECT_EQ(c.state(p)->value().hasError(), tc.fail);
        EXPECT_EQ(bool(c.state(p)->value().exception), tc.fail);
        EXPECT_EQ(loads.calls, 1);   // a second state() reuses the entry
    }
}

TEST(ProviderContainerTest, FutureGivesTheValueOrRethrows)
{
    struct Case {
        const char* label;
        bool fail;
        bool alreadyLoaded;   // the value was there before future() was asked
    };
    const std::vector<Case> cases = {
        {"value after waiting", false, false},
        {"error after waiting", true, false},
        {"value already there", false, true},
        {"error already there", true, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        ScriptedLoads loads;
        loads.failures = {tc.fail};
        const AsyncProvider<QString> p{QStringLiteral("profile"), loads.loader()};
        ProviderContainer c;
        if (tc.alreadyLoaded) {
            c.state(p);
            loads.finish(0);
        } else {
            QTimer::singleShot(0, &c, [&loads] { loads.finish(0); });
        }
        if (tc.fail) {
            try {
                testutil::run(c.future(p));
                ADD_FAILURE() << "future() did not throw";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "load 1");
            }
        } else {
            EXPECT_EQ(testutil::run(c.future(p)), QStringLiteral("load 1"));
        }
        EXPECT_EQ(loads.calls, 1);
    }
}

TEST(ProviderContainerTest, InvalidatingAWatchedProviderReloadsOverTheOldValue)
{
    ScriptedLoads loads;
    loads.failures = {false, false, true};
    const AsyncProvider<QString> p{QStringLiteral("profile"), loads.loader()};
    ProviderContainer c;
    QObject screen;
    std::vector<Snapshot> seen;
    c.watch<QString>(p, &screen, [&seen](const AsyncValue<QString>& v) { seen.push_back(snap(v)); });
    loads.finish(0);

    c.invalidate(p);
    EXPECT_TRUE(c.exists(p.name));
    EXPECT_EQ(loads.calls, 2);   // reloaded at once, not on the next read
    loads.finish(1);
    // A failed refresh keeps the last value beside its error.
    c.invalidate(p);
    loads.finish(2);

    const std::vector<Snapshot> expected = {
        {Status::Loading, std::nullopt, {}, false},
        {Status::Data, QStringLiteral("load 1"), {}, false},
        {Status::Data, QStringLiteral("load 1"), {}, true},
        {Status::Data, QStringLiteral("load 2"), {}, false},
        {Status::Data, QStringLiteral("load 2"), {}, true},
        {Status::Error, QStringLiteral("load 2"), QStringLiteral("load 3"), false},
    };
    EXPECT_EQ(seen, expected);
}

// A first load past its limit is shown as failed, once however many times it was started
// again meanwhile; its future() ends with that failure, and the load's answer still lands. A
// load over a value shown, or with the limit off, is never cut short.
TEST(ProviderContainerTest, AFirstLoadPastItsLimitIsShownAsFailedAndItsAnswerStillLands)
{
    ScriptedLoads loads;
    const AsyncProvider<QString> p{QStringLiteral("members"), loads.loader()};
    ProviderContainer c;
    c.set(firstLoadLimitMs, 150);
    QObject screen;
    std::vector<Snapshot> seen;
    c.watch<QString>(p, &screen, [&seen](const AsyncValue<QString>& v) { seen.push_back(snap(v)); });
    c.invalidate(p);
    ASSERT_EQ(loads.calls, 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return c.state(p)->value().hasError(); }, 5000));
    try {
        testutil::run(c.future(p));
        ADD_FAILURE() << "future() did not throw";
    } catch (const UserFacingError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), kFirstLoadTimedOut);
    }
    loads.finish(0);   // the load started first: outdated
    loads.finish(1);
    const Snapshot failed{Status::Error, std::nullopt, kFirstLoadTimedOut, false};
    const std::vector<Snapshot> expected = {
        {Status::Loading, std::nullopt, {}, false},
        {Status::Loading, std::nullopt, {}, false},
        failed,
        {Status::Data, QStringLiteral("load 2"), {}, false},
    };
    EXPECT_EQ(seen, expected);

    // The limit counts for a first load only: a reload over the value waits for its answer.
    c.invalidate(p);
    ASSERT_EQ(loads.calls, 3);
    const AsyncProvider<QString> off{QStringLiteral("off"), loads.loader()};
    ProviderContainer unlimited;
    unlimited.set(firstLoadLimitMs, 0);
    unlimited.state(off);
    ASSERT_EQ(loads.calls, 4);
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(400);   // past the limit of c, well past what the state could take to change
    ASSERT_TRUE(testutil::waitUntil([&] { return !wait.isActive(); }));
    EXPECT_EQ(snap(c.state(p)->value()), (Snapshot{Status::Data, QStringLiteral("load 2"), {}, true}));
    EXPECT_TRUE(unlimited.state(off)->value().isLoading());
    loads.finish(2);
    loads.finish(3);
    EXPECT_EQ(c.state(p)->value().value, std::optional<QString>(QStringLiteral("load 3")));
}

TEST(ProviderContainerTest, AnOlderLoadFinishingLateIsDropped)
{
    struct Case {
        const char* label;
        bool watched;        // reloads in place; otherwise dropped and made again on the next read
        bool olderEndsLast;
    };
    const std::vector<Case> cases = {
        {"watched, older ends last", true, true},
        {"watched, older ends first", true, false},
        {"unwatched, older ends last", false, true},
        {"unwatched, older ends first", false, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        ScriptedLoads loads;
        const AsyncProvider<QString> p{QStringLiteral("search"), loads.loader()};
        ProviderContainer c;
        QObject screen;
        std::vector<Snapshot> seen;
        if (tc.watched)
            c.watch<QString>(p, &screen, [&seen](const AsyncValue<QString>& v) { seen.push_back(snap(v)); });
        else
            c.state(p);
        c.invalidate(p);
        AsyncState<QString>* current = c.state(p);
        ASSERT_EQ(loads.calls, 2);

        loads.finish(tc.olderEndsLast ? 1 : 0);
        loads.finish(tc.olderEndsLast ? 0 : 1);
        EXPECT_EQ(snap(current->value()), (Snapshot{Status::Data, QStringLiteral("load 2"), {}, false}));
        for (const Snapshot& s : seen)
            EXPECT_NE(s.value, std::optional<QString>(QStringLiteral("load 1")));
    }
}

TEST(ProviderContainerTest, FamilyMembersAreSeparateAndInvalidatedTogether)
{
    int loads = 0;
    const FamilyProvider<int, int> workouts{
        QStringLiteral("workouts"),
        [&loads](ProviderContainer&, int client) { ++loads; return immediateLoad(client * 10); }};
    const AsyncProvider<int> summary{QStringLiteral("workoutsSummary"),
                                     [](ProviderContainer&) { return immediateLoad(-1); }};
    ProviderContainer c;
    EXPECT_EQ(testutil::run(c.future(workouts(1))), 10);
    EXPECT_EQ(testutil::run(c.future(workouts(2))), 20);
    EXPECT_EQ(testutil::run(c.future(workouts(1))), 10);
    EXPECT_EQ(testutil::run(c.future(summary)), -1);
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(c.exists(QStringLiteral("workouts(1)")));
    EXPECT_TRUE(c.exists(QStringLiteral("workouts(2)")));

    c.invalidate(workouts);
    EXPECT_FALSE(c.exists(QStringLiteral("workouts(1)")));
    EXPECT_FALSE(c.exists(QStringLiteral("workouts(2)")));
    EXPECT_TRUE(c.exists(summary.name));

    // One member alone.
    EXPECT_EQ(testutil::run(c.future(workouts(3))), 30);
    EXPECT_EQ(testutil::run(c.future(workouts(4))), 40);
    c.invalidate(workouts(3));
    EXPECT_FALSE(c.exists(QStringLiteral("workouts(3)")));
    EXPECT_TRUE(c.exists(QStringLiteral("workouts(4)")));
}

TEST(ProviderContainerTest, AutoDisposeDropsTheEntryWhenItsLastWatcherGoes)
{
    struct Case {
        const char* label;
        bool autoDispose;
        bool keepAlive;
        int watchers;
        int destroyed;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"last watcher gone", true, false, 1, 1, false},
        {"one of two gone", true, false, 2, 1, true},
        {"both gone", true, false, 2, 2, false},
        {"kept alive", true, true, 1, 1, true},
        {"not auto-dispose", false, false, 1, 1, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        const AsyncProvider<int> p{QStringLiteral("detail"),
                                   [](ProviderContainer&) { return immediateLoad(7); }, tc.autoDispose};
        ProviderContainer c;
        std::vector<std::unique_ptr<QObject>> screens;
        for (int i = 0; i < tc.watchers; ++i) {
            screens.push_back(std::make_unique<QObject>());
            c.watch<int>(p, screens.back().get(), [](const AsyncValue<int>&) {});
        }
        if (tc.keepAlive)
            c.keepAlive(p.name);
        for (int i = 0; i < tc.destroyed; ++i)
            screens[i].reset();
        EXPECT_EQ(c.exists(p.name), tc.exists);
    }
}

TEST(ProviderContainerTest, AWatcherOfADroppedEntryDoesNotCountOnItsSuccessor)
{
    const AsyncProvider<int> p{QStringLiteral("detail"),
                               [](ProviderContainer&) { return immediateLoad(7); }, true};
    ProviderContainer c;
    auto oldScreen = std::make_unique<QObject>();
    c.watch<int>(p, oldScreen.get(), [](const AsyncValue<int>&) {});
    // The entry is made again (an override drops it) and watched by a new screen.
    c.overrideWith(p, [](ProviderContainer&) { return immediateLoad(8); });
    QObject newScreen;
    int last = 0;
    c.watch<int>(p, &newScreen, [&last](const AsyncValue<int>& v) { last = v.value.value_or(0); });
    EXPECT_EQ(last, 8);
    oldScreen.reset();
    EXPECT_TRUE(c.exists(p.name));
}

TEST(ProviderContainerTest, ResetClearsAsyncOverridesAndValues)
{
    const AsyncProvider<int> p{QStringLiteral("count"), [](ProviderContainer&) { return immediateLoad(1); }};
    ProviderContainer c;
    c.overrideWith(p, [](ProviderContainer&) { return immediateLoad(99); });
    EXPECT_EQ(testutil::run(c.future(p)), 99);
    c.reset();
    EXPECT_FALSE(c.exists(p.name));
    EXPECT_EQ(testutil::run(c.future(p)), 1);
}

TEST(ProviderContainerTest, AWatcherWhoseContextIsGoneIsNotCalled)
{
    int loads = 0;
    const AsyncProvider<int> p{QStringLiteral("count"),
                               [&loads](ProviderContainer&) { return immediateLoad(++loads); }};
    ProviderContainer c;
    auto closed = std::make_unique<QObject>();
    QObject open;
    int closedCalls = 0;
    int openCalls = 0;
    c.watch<int>(p, closed.get(), [&closedCalls](const AsyncValue<int>&) { ++closedCalls; });
    c.watch<int>(p, &open, [&openCalls](const AsyncValue<int>&) { ++openCalls; });
    const int closedBefore = closedCalls;
    const int openBefore = openCalls;
    closed.reset();

    c.invalidate(p);   // still watched by `open`: reloads in place and notifies
    EXPECT_EQ(loads, 2);
    EXPECT_GT(openCalls, openBefore);
    EXPECT_EQ(closedCalls, closedBefore);
}

TEST(ProviderContainerTest, ACycleThrowsInsteadOfRecursing)
{
    struct Node {};
    ProviderContainer c;
    Provider<Node> a;
    Provider<Node> b;
    a = {QStringLiteral("a"), [&b](ProviderContainer& pc) { pc.read(b); return std::make_shared<Node>(); }};
    b = {QStringLiteral("b"), [&a](ProviderContainer& pc) { pc.read(a); return std::make_shared<Node>(); }};
    Provider<Node> selfRef;
    selfRef = {QStringLiteral("self"), [&selfRef](ProviderContainer& pc) { return pc.read(selfRef); }};

    EXPECT_THROW(c.read(a), std::logic_error);
    EXPECT_THROW(c.read(a), std::logic_error);   // the guard was unwound, not left set
    EXPECT_THROW(c.read(selfRef), std::logic_error);
    EXPECT_FALSE(c.exists(a.name));

    // Asynchronous providers that wait on each other end in an error, not in a wait forever.
    AsyncProvider<int> x;
    AsyncProvider<int> y;
    x = {QStringLiteral("x"), [&y](ProviderContainer& pc) { return pc.future(y); }};
    y = {QStringLiteral("y"), [&x](ProviderContainer& pc) { return pc.future(x); }};
    EXPECT_THROW(testutil::run(c.future(x), 2000), std::logic_error);
    EXPECT_TRUE(c.state(y)->value().hasError());
}

TEST(ProviderContainerTest, FireAndForgetRunsTheTaskAndSwallowsItsError)
{
    bool ran = false;
    auto ok = [](bool* flag) -> QCoro::Task<> { *flag = true; co_return; };
    auto failing = []() -> QCoro::Task<> {
        throw std::runtime_error("boom");
        co_return;
    };
    fireAndForget(ok(&ran), "[Test]");
    EXPECT_TRUE(ran);
    EXPECT_NO_THROW(fireAndForget(failing(), "[Test]"));
}

namespace {
// Counts how often a coroutine is resumed by two awaited changes of a state in a row.
QCoro::Task<> awaitTwoStateChanges(QPointer<AsyncStateBase> state, std::shared_ptr<int> resumed)
{
    co_await NextStateChange(state.data());
    ++*resumed;
    co_await NextStateChange(state.data());
    ++*resumed;
}
} // namespace

TEST(ProviderContainerTest, AWaitedStateChangeResumesOnceAndAGoneStateEndsTheWait)
{
    // Two changes before the event loop runs resume the waiting coroutine once, from the loop
    // (a posted resume per change would resume it again inside its next wait).
    auto state = std::make_unique<AsyncState<QString>>();
    auto resumed = std::make_shared<int>(0);
    auto task = std::make_unique<QCoro::Task<>>(awaitTwoStateChanges(state.get(), resumed));
    Q_EMIT state->changed();
    Q_EMIT state->changed();
    EXPECT_EQ(*resumed, 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(*resumed, 1);

    // The next change ends the second wait; changes after the coroutine ended reach nothing.
    Q_EMIT state->changed();
    EXPECT_TRUE(testutil::waitUntil([&] { return task->isReady(); }, 2000));
    EXPECT_EQ(*resumed, 2);
    Q_EMIT state->changed();
    Q_EMIT state->changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(*resumed, 2);

    // A state destroyed while a coroutine waits on it ends the wait instead of leaving it hung.
    auto other = std::make_unique<AsyncState<QString>>();
    auto otherResumed = std::make_shared<int>(0);
    auto waiting = awaitTwoStateChanges(other.get(), otherResumed);
    other.reset();
    EXPECT_TRUE(testutil::waitUntil([&] { return waiting.isReady(); }, 2000));
    EXPECT_EQ(*otherResumed, 2);
}

namespace {

// A notifier whose last load failed as the test says; counts the reloads asked of it.
class FlakyNotifier : public Notifier {
public:
    bool failing = false;
    int reloads = 0;
    bool lastLoadFailed() const override { return failing; }
    void reloadFailed() override { ++reloads; }
};

} // namespace

// The end of an outage: each read whose last load failed (or fell back to an older copy)
// loads again once, in place when watched; an unwatched one is dropped for its next reader;
// what loaded fine is left alone.
TEST(ProviderContainerTest, RefreshFailedLoadsAgainOnceOnlyWhatFailed)
{
    struct Row {
        const char* name;
        bool watched;
        bool fail;      // the first load fails
        bool fellBack;  // the first load shows an older copy after its failure
        int loadsAfter; // loads once refreshFailed has run
        bool exists;    // the entry is still there
    };
    const Row rows[] = {
        {"watchedFailed", true, true, false, 2, true},
        {"watchedFellBack", true, false, true, 2, true},
        {"watchedFine", true, false, false, 1, true},
        {"unwatchedFailed", false, true, false, 1, false},
        {"unwatchedFine", false, false, false, 1, true},
    };
    ProviderContainer c;
    QObject screen;
    std::vector<std::unique_ptr<ScriptedLoads>> loads;
    std::vector<AsyncProvider<QString>> providers;
    for (const Row& row : rows) {
        loads.push_back(std::make_unique<ScriptedLoads>());
        loads.back()->failures = {row.fail};
        const QString name = QString::fromLatin1(row.name);
        ScriptedLoads* script = loads.back().get();
        const auto loader = script->loader();
        const bool fellBack = row.fellBack;
        // Only the first load falls back (as a stored copy shown after a failed request).
        providers.push_back(
            AsyncProvider<QString>{name, [script, loader, name, fellBack](ProviderContainer& pc) {
                                       if (fellBack && script->calls == 0)
                                           pc.markFellBack(name);
                                       return loader(pc);
                                   }});
        if (row.watched)
            c.watch<QString>(providers.back(), &screen, [](const AsyncValue<QString>&) {});
        else
            c.state(providers.back());
        loads.back()->finish(0);
    }
    ASSERT_EQ(c.refreshFailed(), 3);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(loads[i]->calls, rows[i].loadsAfter);
        EXPECT_EQ(c.exists(providers[i].name), rows[i].exists);
        if (loads[i]->calls == 2) {
            // Reloaded in place: the old value stays shown meanwhile.
            EXPECT_TRUE(c.existingState(providers[i])->value().isRefreshing);
            loads[i]->finish(1);
        }
    }
    // Each was read again once, and well: nothing is left to do.
    EXPECT_EQ(c.refreshFailed(), 0);
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(loads[i]->calls, rows[i].loadsAfter) << rows[i].name;
}

TEST(ProviderContainerTest, RefreshFailedAsksAFailedNotifierToReload)
{
    ProviderContainer c;
    FlakyNotifier* made = nullptr;
    const NotifierProvider<FlakyNotifier> p{
        QStringLiteral("flaky"), [&made](ProviderContainer&) { return made = new FlakyNotifier; }};
    QObject screen;
    c.watch<FlakyNotifier>(p, &screen, [](FlakyNotifier&) {});
    ASSERT_TRUE(made);
    EXPECT_EQ(c.refreshFailed(), 0);
    EXPECT_EQ(made->reloads, 0);
    made->failing = true;
    EXPECT_EQ(c.refreshFailed(), 1);
    EXPECT_EQ(made->reloads, 1);
    EXPECT_EQ(c.notifier(p), made) << "reloaded by itself, not replaced";
}
