/*
 * Tests the load path that shows a stored answer first and refreshes it from the network
 * afterwards, and the lifecycle signals that make stale data reload. SwrFixture supplies an app
 * with a manual clock, a signed-in user and a cache file that can be seeded before the cache is
 * installed. Providers built by cachedProvider count their fetches and parses in a shared Probe.
 * The tests tell which source was used from those counts, the requests the backend saw and the
 * keys held by the cold boot tracker. The two tests at the end exercise the lifecycle object and
 * its observer without any cache.
 */
#include "core/state/swr.h"

#include "core/net/api_client.h"
#include "core/net/cache_scope.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/store/disk_caches.h"
#include "core/store/persistent_cache.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace standin;
using namespace std::chrono_literals;

namespace {

const QString kPath = QStringLiteral("/api/client/data");

struct Probe {
    int fetches = 0;
    int parses = 0;
};

// Both parameters are taken by value because the coroutine keeps its own copies in its frame,
// where they stay alive across the co_await.
QCoro::Task<QJsonObject> getObject(std::shared_ptr<ApiClient> api, QString path)
{
    const ApiResponse r = co_await api->get(path);
    co_return r.data.toObject();
}

// The current shape carries a "version"; an older stored body without one is rejected.
QJsonObject parseVersioned(const QJsonValue& v)
{
    // Throwing is how a stored body is turned down. Network answers do not pass through here,
    // since getObject makes its own conversion.
    if (!v.isObject() || !v.toObject().contains(QLatin1String("version")))
        throw std::runtime_error("older shape");
    return v.toObject();
}

// Every provider made here loads kPath, whatever its name. Two of them therefore have separate
// states but share one stored copy and one tracker key, which is what the tests with two providers
// rely on.
AsyncProvider<QJsonObject> cachedProvider(const QString& name, std::shared_ptr<Probe> probe,
                                          std::chrono::milliseconds staleAfter = 30s,
                                          bool autoDispose = false)
{
    return {name,
            [name, probe, staleAfter](ProviderContainer& c) {
                auto api = c.read(apiClientProvider);
                // The count rises before the request is made, so an attempt that never reaches the
                // server is counted too.
                SwrRef::Fetch<QJsonObject> fetch = [api, probe] {
                    ++probe->fetches;
                    return getObject(api, kPath);
                };
                // Counts attempts to read a stored body, including those that end in a rejection.
                SwrRef::Parse<QJsonObject> parse = [probe](const QJsonValue& v) {
                    ++probe->parses;
                    return parseVersioned(v);
                };
                return SwrRef(c, name).swrFetch<QJsonObject>(kPath, fetch, parse, staleAfter);
            },
            autoDispose};
}

// Members are destroyed in reverse order, so screen, the context of the watches, goes while the
// app and its container still exist.
struct SwrFixture {
    testutil::TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    QObject screen; // the watchers' context

    // A network load after a stored copy sooner than the application's 300 ms, for the tests
    // that wait for it (and for a second one that must not come, as late again).
    static constexpr int kReloadMs = 150;

    SwrFixture()
    {
        app.container().overrideWith<Clock>(clockProvider, clock);
        // Someone signed in: answers are kept for a user only.
        app.container().read(cacheScopeProvider)->setUser(QStringLiteral("u1"));
    }
    // The tests call this before the provider is first watched, so the shorter delay is in place
    // when the load begins.
    void shortenReload() { app.container().set(swrColdBootReloadDelayMs, kReloadMs); }

    QString file() const
    {
        return QDir(app.dir()).filePath(QStringLiteral("cache/response_cache.db"));
    }
    // A copy left on disk by an earlier run (written before this run's cache opens).
    void seed(const QJsonValue& body)
    {
        // The user must be the one the fixture signs in, because answers are kept per user: a copy
        // written for somebody else would not be found. This cache object is gone again before
        // install() opens the same file.
        auto scope = std::make_shared<CacheScope>();
        scope->setUser(QStringLiteral("u1"));
        PersistentCache earlier(file(), scope);
        testutil::run(earlier.write(kPath, body));
    }
    void install() { installResponseCache(app.container(), *app.api()); }
    // Counts what arrived at the backend, whereas Probe::fetches counts calls of the load
    // function. The two differ when a connection is refused.
    int requests() { return int(app.backend().requestsTo("GET", kPath).size()); }
    std::shared_ptr<AppLifecycle> lifecycle() { return app.container().read(appLifecycleProvider); }
};

// The number tells one network answer from another, and the version key gives it the shape
// parseVersioned accepts once it has been stored.
QJsonObject net(int n)
{
    return QJsonObject{{"version", 2}, {"from", "network"}, {"n", n}};
}

const QJsonObject kStored{{"version", 1}, {"from", "disk"}};

} // namespace

TEST(Swr, EmptyCacheLoadsFromTheNetworkAtOnceWithoutAReload)
{
    SwrFixture f;
    f.shortenReload();
    f.install();
    f.app.backend().on("GET", kPath, Reply::json(net(1)));
    // autoDispose is on so that the check after the watcher leaves means something: without it the
    // provider would not be expected to go away at all.
    const auto provider = cachedProvider(QStringLiteral("clientData"), f.probe, 30s, true);
    std::optional<QJsonObject> shown;
    // On the heap so that the test can end the watch midway by deleting its context.
    auto* screen = new QObject;
    f.app.container().watch<QJsonObject>(provider, screen, [&](const AsyncValue<QJsonObject>& v) {
        if (v.hasValue())
            shown = *v.value;
    });
    ASSERT_TRUE(testutil::waitUntil([&] { return shown == net(1); }));
    EXPECT_EQ(f.requests(), 1);
    // Nothing was stored and the network answer bypasses the parser, so the parser never ran.
    EXPECT_EQ(f.probe->parses, 0);
    // The key counts as handled even though the disk had nothing to offer.
    EXPECT_TRUE(f.app.container().read(coldBootTrackerProvider)->contains(kPath));
    // Kept alive: the last watcher leaving does not drop it.
    delete screen;
    EXPECT_TRUE(f.app.container().exists(provider.name));
    // Waits 2 * 150 = 300 ms, twice the shortened delay, so a reload wrongly planned at start
    // would have shown itself by then.
    EXPECT_FALSE(testutil::waitUntil([&] { return f.requests() > 1; }, 2 * SwrFixture::kReloadMs));
}

TEST(Swr, StoredCopyIsShownAtOnceThenOneNetworkLoadFollows)
{
    SwrFixture f;
    // The default is checked here because the next call replaces it.
    EXPECT_EQ(f.app.container().get(swrColdBootReloadDelayMs), 300);
    f.shortenReload();
    f.seed(kStored);
    f.install();
    f.app.backend().on("GET", kPath, Reply::json(net(1)));
    const auto provider = cachedProvider(QStringLiteral("clientData"), f.probe);
    std::optional<QJsonObject> shown;
    QElapsedTimer since;
    // Started before the watch, so the measured time also includes reading the stored copy, which
    // can only make it longer.
    since.start();
    f.app.container().watch<QJsonObject>(provider, &f.screen,
                                         [&](const AsyncValue<QJsonObject>& v) {
                                             if (v.hasValue())
                                                 shown = *v.value;
                                         });
    // Read and decoded off the UI thread, the stored copy comes before any request.
    ASSERT_TRUE(testutil::waitUntil([&] { return shown.has_value(); }, 3000));
    EXPECT_EQ(shown, kStored);
    // The stored copy has to arrive without any help from the server; the network load is still
    // waiting out its delay.
    EXPECT_EQ(f.requests(), 0);
    ASSERT_TRUE(testutil::waitUntil([&] { return shown == net(1); }, 3000));
    // The lower bound is 150 * 5 / 6 = 125 ms.
    EXPECT_GE(since.elapsed(), SwrFixture::kReloadMs * 5 / 6);   // a coarse timer may fire early
    EXPECT_EQ(f.requests(), 1);
    EXPECT_FALSE(testutil::waitUntil([&] { return f.requests() > 1; }, 2 * SwrFixture::kReloadMs));
    // The hook replaced the stored copy with the network's.
    EXPECT_EQ(f.app.container().read(persistentCacheProvider)->read(kPath),
              std::optional<QJsonValue>(net(1)));
}

TEST(Swr, ASecondReadOfTheSameKeyGoesStraightToTheNetwork)
{
    SwrFixture f;
    f.seed(kStored);
    f.install();
    f.app.backend().on("GET", kPath, Reply::json(net(7)));
    auto& c = f.app.container();
    const auto first = cachedProvider(QStringLiteral("first"), f.probe);
    // The first provider uses up the one chance to show the disk copy for this key. The second has
    // another name but the same path, so it finds the key already handled.
    EXPECT_EQ(testutil::run(c.future(first)), kStored);
    EXPECT_EQ(f.probe->parses, 1);
    const auto second = cachedProvider(QStringLiteral("second"), f.probe);
    EXPECT_EQ(testutil::run(c.future(second)), net(7));
    // Still one parse: the second provider did not look at the stored copy before loading.
    EXPECT_EQ(f.probe->parses, 1);
    // This one fetch belongs to the second provider. The delay is left at its 300 ms default here,
    // and the first provider's own reload is not in the count yet.
    EXPECT_EQ(f.probe->fetches, 1);
    EXPECT_EQ(f.requests(), 1);
}

TEST(Swr, ReturnToTheForegroundReloadsOnlyStaleProviders)
{
    using S = AppLifecycle::State;
    struct Case {
        QString name;
        qint64 advanceMs;
        std::vector<S> states;
        bool reload;
    };
    // The limit is inclusive: an age of 29000 ms is still fresh, 30000 ms is stale. Age alone is
    // not enough either. Going from resumed to resumed is no return, and inactive followed by
    // hidden has not come back yet, so neither reloads at 31000 ms.
    const std::vector<Case> cases{
        {"29 s after", 29000, {S::inactive, S::resumed}, false},
        {"30 s after", 30000, {S::inactive, S::resumed}, true},
        {"long pause", 45000, {S::hidden, S::paused, S::resumed}, true},
        {"never left", 31000, {S::resumed}, false},
        {"not back yet", 31000, {S::inactive, S::hidden}, false},
        {"from detached", 60000, {S::detached, S::resumed}, true},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name.toStdString());
        SwrFixture f;
        f.install();
        f.app.backend().on("GET", kPath, Reply::json(net(1)));
        const auto provider = cachedProvider(QStringLiteral("clientData"), f.probe, 30s);
        auto* state = f.app.container().state(provider);
        // The callback is empty because the test reads the state directly; the call is there to
        // have the provider watched.
        f.app.container().watch<QJsonObject>(provider, &f.screen,
                                             [](const AsyncValue<QJsonObject>&) {});
        ASSERT_TRUE(testutil::waitUntil([&] { return state->value().hasValue(); }));
        ASSERT_EQ(f.probe->fetches, 1);

        // Time moves only through this call, so the age of the data is exact however long the test
        // really takes.
        f.clock->advanceMs(cs.advanceMs);
        for (S s : cs.states)
            f.lifecycle()->setState(s);
        // Checked without running the event loop in between: the reload has to start inside the
        // lifecycle signal itself.
        EXPECT_EQ(f.probe->fetches, cs.reload ? 2 : 1);
        EXPECT_EQ(state->value().isRefreshing, cs.reload);
        if (!cs.reload)
            continue;
        // Both conditions are needed. The second request can have arrived while its answer is
        // still on the way, and the next step needs a finished build.
        ASSERT_TRUE(
            testutil::waitUntil([&] { return f.requests() == 2 && !state->value().isRefreshing; }));
        // The reload is a new build: leaving and coming back at once is not stale.
        f.lifecycle()->setState(S::inactive);
        // The clock has not moved since the reload, so the new build's age is 0 and the count
        // stays at 2.
        f.lifecycle()->setState(S::resumed);
        EXPECT_EQ(f.probe->fetches, 2);
    }
}

TEST(Swr, AFailedLoadFallsBackToTheStoredCopy)
{
    struct Case {
        QString name;
        bool stored;
        int status; // 0: the connection is refused
        bool expectValue;
    };
    // With a stored copy the status makes no difference: a 403 falls back just as a 500 or a
    // refused connection does. Without one, the load's own error must come out.
    const std::vector<Case> cases{
        {"500 with a copy", true, 500, true},        {"403 with a copy", true, 403, true},
        {"refused with a copy", true, 0, true},      {"500 without a copy", false, 500, false},
        {"refused without a copy", false, 0, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name.toStdString());
        SwrFixture f;
        if (cs.stored)
            f.seed(kStored);
        f.install();
        // A later read of the key in this process: the disk is not offered first.
        f.app.container().read(coldBootTrackerProvider)->markHandled(kPath);
        if (cs.status)
            f.app.backend().on("GET", kPath, Reply::json(QJsonObject{{"detail", "no"}}, cs.status));
        else
            f.app.backend().refuseConnections();
        const auto provider = cachedProvider(QStringLiteral("clientData"), f.probe);
        try {
            const QJsonObject value = testutil::run(f.app.container().future(provider));
            // Reached only when the load produced a value; the catch below is the matching check
            // for the rows that must fail.
            EXPECT_TRUE(cs.expectValue);
            EXPECT_EQ(value, kStored);
        } catch (const ApiError& e) {
            EXPECT_FALSE(cs.expectValue);
            if (cs.status) {
                EXPECT_EQ(e.statusCode(), cs.status);
            } else {
                EXPECT_EQ(e.type(), ApiErrorType::connectionError);
            }
        }
        EXPECT_GE(f.probe->fetches, 1);
        // Either way the read is due again when the server answers: the copy shown is old.
        if (!cs.status)
            f.app.backend().acceptConnections();
        f.app.backend().on("GET", kPath, Reply::json(kStored));
        // Taken at this point because the failed load is only required to have fetched at least
        // once, not exactly once.
        const int fetches = f.probe->fetches;
        // The provider is counted as failed even when a stored copy was shown in place of the
        // error, so falling back does not hide that the data is still due.
        EXPECT_EQ(f.app.container().refreshFailed(), 1);
        testutil::run(f.app.container().future(provider));
        EXPECT_EQ(f.probe->fetches, fetches + 1);
        EXPECT_EQ(f.app.container().refreshFailed(), 0) << "loaded well: nothing due";
    }
}

TEST(Swr, AStoredCopyParseRejectsIsSkipped)
{
    struct Case {
        QString name;
        int status;
    };
    const std::vector<Case> cases{{"network answers", 200}, {"network fails", 500}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name.toStdString());
        SwrFixture f;
        // There is no version key, so parseVersioned throws on this body.
        f.seed(QJsonObject{{"from", "an older build"}});
        f.install();
        const QJsonObject answer = cs.status == 200 ? net(3) : QJsonObject{{"detail", "rotto"}};
        f.app.backend().on("GET", kPath, Reply::json(answer, cs.status));
        const auto provider = cachedProvider(QStringLiteral("clientData"), f.probe);
        auto* state = f.app.container().state(provider);
        // The state is polled instead of awaiting the future, which would throw in the failing row
        // before the counts could be checked.
        ASSERT_TRUE(testutil::waitUntil([&] { return !state->value().isLoading(); }));
        // A rejected copy uses up the key's first read just as an accepted one does.
        EXPECT_TRUE(f.app.container().read(coldBootTrackerProvider)->contains(kPath));
        // With no usable copy to show, the load goes to the network and is not followed by a
        // second one.
        EXPECT_EQ(f.requests(), 1);
        if (cs.status == 200) {
            EXPECT_EQ(state->value().value, std::optional<QJsonObject>(net(3)));
            EXPECT_EQ(f.probe->parses, 1);
            continue;
        }
        // Rejected at start and again as the fallback: the load's own error is reported.
        EXPECT_EQ(f.probe->parses, 2);
        ASSERT_TRUE(state->value().hasError());
        try {
            // Rethrown so that the type can be examined. The parser's std::runtime_error would
            // land in the catch-all and fail the test.
            std::rethrow_exception(state->value().exception);
        } catch (const ApiError& e) {
            EXPECT_EQ(e.statusCode(), 500);
        } catch (...) {
            ADD_FAILURE() << "not the load's error";
        }
    }
}

TEST(Swr, WipingTheDiskCachesSendsTheNextReadToTheNetwork)
{
    SwrFixture f;
    f.seed(kStored);
    f.install();
    f.app.backend().on("GET", kPath, Reply::json(net(5)));
    auto& c = f.app.container();
    EXPECT_EQ(testutil::run(c.future(cachedProvider(QStringLiteral("before"), f.probe))), kStored);
    testutil::run(c.read(diskCachesProvider)->clearAll());
    // Wiping also forgets which keys were handled, so the path is treated as a first read again.
    EXPECT_FALSE(c.read(coldBootTrackerProvider)->contains(kPath));
    // Nothing on disk any more: the first read after the wipe loads at once.
    EXPECT_EQ(testutil::run(c.future(cachedProvider(QStringLiteral("after"), f.probe))), net(5));
    // The one parse is from before the wipe; afterwards there was no stored body left to parse.
    EXPECT_EQ(f.probe->parses, 1);
    EXPECT_TRUE(c.read(coldBootTrackerProvider)->contains(kPath));
}

TEST(AppLifecycle, SignalsRealChangesAndReturns)
{
    using S = AppLifecycle::State;
    // changed is expected when the state really differs from the one before, resumed only when
    // such a change ends in S::resumed. Setting inactive twice therefore signals once.
    struct Step {
        S to;
        bool changed;
        bool resumed;
    };
    const std::vector<Step> steps{
        {S::resumed, false, false}, // the start state
        {S::inactive, true, false}, {S::inactive, false, false}, {S::resumed, true, true},
        {S::hidden, true, false},   {S::paused, true, false},    {S::resumed, true, true},
        {S::detached, true, false}, {S::resumed, true, true},
    };
    AppLifecycle lifecycle;
    QSignalSpy changed(&lifecycle, &AppLifecycle::changed);
    QSignalSpy resumed(&lifecycle, &AppLifecycle::resumed);
    S previous = S::resumed;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        lifecycle.setState(steps[i].to);
        EXPECT_EQ(lifecycle.state(), steps[i].to);
        // Has to stop the test on failure, because takeFirst() below needs an entry to take.
        ASSERT_EQ(changed.count(), steps[i].changed ? 1 : 0);
        EXPECT_EQ(resumed.count(), steps[i].resumed ? 1 : 0);
        if (steps[i].changed) {
            // Taking the entry out empties the spy, so each step starts counting from zero. The
            // two arguments are the old state and the new one.
            const auto args = changed.takeFirst();
            EXPECT_EQ(args.at(0).value<S>(), previous);
            EXPECT_EQ(args.at(1).value<S>(), steps[i].to);
        }
        resumed.clear();
        previous = steps[i].to;
    }
}

TEST(AppLifecycle, ObserverFollowsTheApplicationUntilDestroyed)
{
    using S = AppLifecycle::State;
    // Active comes last on purpose: the lifecycle is then resumed when the observer goes, and the
    // Inactive signal sent afterwards would be visible if it were still followed.
    const std::vector<std::pair<Qt::ApplicationState, S>> mapping{
        {Qt::ApplicationInactive, S::inactive},
        {Qt::ApplicationHidden, S::hidden},
        {Qt::ApplicationSuspended, S::paused},
        {Qt::ApplicationActive, S::resumed},
    };
    auto lifecycle = std::make_shared<AppLifecycle>();
    auto observer = std::make_unique<AppLifecycleObserver>(lifecycle);
    for (const auto& [qt, state] : mapping) {
        EXPECT_EQ(AppLifecycle::fromQt(qt), state);
        // Emits the application's own signal by hand, so no window has to change state.
        Q_EMIT qGuiApp->applicationStateChanged(qt);
        EXPECT_EQ(lifecycle->state(), state);
    }
    observer.reset();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(lifecycle->state(), S::resumed);
    EXPECT_EQ(AppLifecycle::name(S::paused), QStringLiteral("paused"));
}
