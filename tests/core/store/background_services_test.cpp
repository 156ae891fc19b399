/*
 * Tests three services that work without the user watching: the request that wakes the backend,
 * the remote configuration and the background refresh of stored answers. In the failures tried
 * here each of them finishes normally and reports through the log, so the tests read captured log
 * lines together with the requests made and the values kept. The configuration tests share a
 * settings file, a manual clock and a fetch counter. The refresh tests give every path an answer,
 * then break one part and check that the rest still arrives. The closing test swaps the recording
 * store for the real cache and reads the file back as a later start would.
 */
#include "core/store/background_services.h"

#include "core/config/app_settings.h"
#include "core/net/cache_scope.h"
#include "core/platform/clock.h"
#include "core/store/persistent_cache.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using standin::Reply;
using testutil::LogCapture;
using testutil::run;
using testutil::TestApp;

// ---- warm-up ----

TEST(WarmUpBackendTest, LogsTheStatusAndTheElapsedTime)
{
    // An HTTP error is still an answer: 503 is logged in the same form as 200 and not as a
    // failure.
    for (const int status : {200, 503}) {
        SCOPED_TRACE(status);
        TestApp app;
        // A token is stored so that the missing authorization header checked below means
        // something: the request goes out without it although one is available.
        run(app.secrets()->write("jwt_token", "tok"));
        app.backend().on("GET", "/health", Reply::json(QJsonObject{{"status", "ok"}}, status));
        LogCapture log;
        run(warmUpBackend(app.backend().baseUrl()));
        const QStringList lines = log.linesStartingWith("[WarmUp]");
        ASSERT_EQ(lines.size(), 1);
        // %1 takes the status, while the elapsed time may be any whole number of milliseconds.
        const QRegularExpression shape(
            QStringLiteral("^\\[WarmUp\\] /health %1 in \\d+ms$").arg(status));
        EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
        const auto requests = app.backend().requestsTo("GET", "/health");
        ASSERT_EQ(requests.size(), 1);
        EXPECT_TRUE(requests[0].header("authorization").isEmpty());
    }
}

TEST(WarmUpBackendTest, FailuresAreLoggedAndTheCallFinishes)
{
    struct Case {
        const char* name;
        // Applied to the backend before the call to bring about the failure under test.
        std::function<void(standin::StandInBackend&)> setUp;
        QString expectedText; // "" when any non-empty text will do
    };
    const std::vector<Case> cases{
        {"refused", [](standin::StandInBackend& b) { b.refuseConnections(); },
         QStringLiteral("Connection refused")},
        {"dropped",
         [](standin::StandInBackend& b) {
             // The connection is accepted and then closed with no reply, so the error arises after
             // connecting and not while doing so.
             b.on("GET", "/health",
                  Reply::empty(200).withFault(standin::Fault::CloseWithoutAnswer));
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        c.setUp(app.backend());
        LogCapture log;
        run(warmUpBackend(app.backend().baseUrl(), 150), 3000);
        const QStringList lines = log.linesStartingWith("[WarmUp]");
        // Exactly one line, so a failed attempt does not log a status as well.
        ASSERT_EQ(lines.size(), 1);
        const QString prefix = QStringLiteral("[WarmUp] failed (ignored): ");
        ASSERT_TRUE(lines[0].startsWith(prefix)) << lines[0].toStdString();
        const QString text = lines[0].mid(prefix.size());
        if (c.expectedText.isEmpty())
            EXPECT_FALSE(text.isEmpty());
        else
            EXPECT_EQ(text, c.expectedText);
    }
}

// ---- remote configuration ----

namespace {

struct RemoteConfigFixture {
    QTemporaryDir dir;
    std::shared_ptr<AppSettings> settings =
        AppSettings::openFile(dir.filePath(QStringLiteral("settings.ini")));
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    int fetches = 0;

    // A remote source answering values after counting the call.
    RemoteConfigService::FetchFunction answering(QVariantMap values)
    {
        // The lambda holds the fixture by pointer, so the fixture has to outlive any service that
        // may still call it. The values are copied into the lambda.
        return [this, values]() -> QCoro::Task<QVariantMap> {
            ++fetches;
            // The captured map is const inside this lambda; the coroutine returns a copy of its
            // own.
            QVariantMap copy = values;
            co_return copy;
        };
    }
};

} // namespace

TEST(RemoteConfigServiceTest, WithoutARemoteSourceKeepsTheDefaultsSilently)
{
    RemoteConfigFixture f;
    RemoteConfigService rc(f.settings, f.clock);
    LogCapture log;
    run(rc.init());
    // With no remote source there is nothing to subscribe to, so this value must be ignored:
    // feed_page_size is still 20 below.
    rc.liveUpdate({{"feed_page_size", 99}});
    EXPECT_TRUE(log.linesStartingWith("[RC]").isEmpty());

    EXPECT_TRUE(rc.getBool("offline_queue_enabled"));
    EXPECT_TRUE(rc.getBool("community_enabled"));
    EXPECT_TRUE(rc.getBool("nutrition_ai_enabled"));
    EXPECT_TRUE(rc.getBool("rate_prompt_enabled"));
    EXPECT_FALSE(rc.getBool("kill_workout_coop"));
    EXPECT_FALSE(rc.getBool("kill_leaderboard"));
    EXPECT_EQ(rc.getInt("feed_page_size"), 20);
    EXPECT_EQ(rc.getInt("rate_prompt_workouts_required"), 5);
    EXPECT_EQ(rc.getInt("min_supported_build"), 1);
    EXPECT_EQ(rc.getString("info_banner_text"), QString());
    // An unknown key gives the type's neutral value and does not throw.
    EXPECT_FALSE(rc.getBool("no_such_key"));
    EXPECT_EQ(rc.getInt("no_such_key"), 0);
}

TEST(RemoteConfigServiceTest, SettingsOverrideDefaultsAndFetchedValuesOverrideBoth)
{
    RemoteConfigFixture f;
    f.settings->prefs().setValue("remote_config/feed_page_size", 50);
    f.settings->prefs().setValue("remote_config/kill_leaderboard", true);
    f.settings->prefs().setValue("remote_config/info_banner_text", "Chiuso a Ferragosto");
    // Writes the values out so that the second settings object, opened on the same file, can see
    // them.
    f.settings->prefs().sync();
    // Read back from the file: INI values come back as text.
    auto reopened = AppSettings::openFile(f.dir.filePath(QStringLiteral("settings.ini")));

    // Without a fetch function the stored settings come directly above the defaults. The getters
    // also have to convert text: "50" must read as the number 50, and the stored flag as true.
    RemoteConfigService local(reopened, f.clock);
    EXPECT_EQ(local.getInt("feed_page_size"), 50);
    EXPECT_TRUE(local.getBool("kill_leaderboard"));
    EXPECT_EQ(local.getString("info_banner_text"), QStringLiteral("Chiuso a Ferragosto"));

    // Each key is resolved by itself. The answer names only feed_page_size, so 30 beats the stored
    // 50, kill_leaderboard still comes from the settings and community_enabled from the defaults.
    RemoteConfigService rc(reopened, f.clock, f.answering({{"feed_page_size", 30}}));
    LogCapture log;
    run(rc.init());
    EXPECT_EQ(log.linesStartingWith("[RC]"),
              QStringList{QStringLiteral("[RC] Activated. feed_page_size=30")});
    EXPECT_EQ(rc.getInt("feed_page_size"), 30);
    EXPECT_TRUE(rc.getBool("kill_leaderboard"));
    EXPECT_TRUE(rc.getBool("community_enabled"));
}

TEST(RemoteConfigServiceTest, FetchesAtMostOncePerMinimumInterval)
{
    RemoteConfigFixture f;
    const auto fetch = f.answering({{"feed_page_size", 30}});
    {
        // The service lives only in this block. What later instances know of the fetch comes from
        // the settings and the clock, as after a restart.
        RemoteConfigService rc(f.settings, f.clock, fetch);
        run(rc.init());
        EXPECT_EQ(f.fetches, 1);
    }
    struct Step {
        qint64 advanceS;
        int fetchesAfter;
    };
    // Measured from the successful fetch: 59 min later no fetch, at 60 min one.
    const std::vector<Step> steps{{59 * 60, 1}, {59, 1}, {1, 2}, {1800, 2}};
    // The advances add up: 3540 s and 3599 s after the first fetch nothing is fetched, at 3600 s
    // the second fetch happens, and 1800 s after that one the count stays at 2.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.advanceS);
        f.clock->advanceMs(s.advanceS * 1000);
        // A new start: the remembered values are active before the fetch.
        RemoteConfigService rc(f.settings, f.clock, fetch);
        EXPECT_EQ(rc.getInt("feed_page_size"), 30);
        LogCapture log;
        run(rc.init());
        EXPECT_EQ(f.fetches, s.fetchesAfter);
        // Values are activated and logged on every start, even when they are remembered ones and
        // no fetch took place.
        EXPECT_TRUE(log.contains("[RC] Activated. feed_page_size=30"));
    }
}

TEST(RemoteConfigServiceTest, FailedFetchKeepsDefaultsAndIsRetriedNextTime)
{
    struct Case {
        const char* name;
        int timeoutMs;
        bool late; // answers only after the time-out
        QString expectedLine;
    };
    // The second row waits 30 ms for an answer that takes 200 ms, so the time-out comes first and
    // the answer still arrives later.
    const std::vector<Case> cases{
        {"error", 1000, false, QStringLiteral("[RC] Init failed: backend down")},
        {"time-out", 30, true, QStringLiteral("[RC] Init failed: fetch timed out after 30 ms")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteConfigFixture f;
        auto lateDone = std::make_shared<bool>(false);
        const bool late = c.late;
        // The coroutine reaches its captures through the lambda object and not through its own
        // frame, so the lambda and the fixture must last until the late answer has finished.
        RemoteConfigService::FetchFunction fetch = [&f, late,
                                                    lateDone]() -> QCoro::Task<QVariantMap> {
            // Counted on entry, so attempts that fail or time out are included.
            ++f.fetches;
            if (!late)
                throw std::runtime_error("backend down");
            co_await QCoro::sleepFor(std::chrono::milliseconds(200));
            *lateDone = true;
            QVariantMap values{{QStringLiteral("feed_page_size"), 77}};
            co_return values;
        };
        RemoteConfigService rc(f.settings, f.clock, fetch, c.timeoutMs);
        LogCapture log;
        run(rc.init());
        EXPECT_EQ(log.linesStartingWith("[RC]"), QStringList{c.expectedLine});
        if (c.late) {
            // Waits for the abandoned fetch to finish, so that the check below would notice its 77
            // being applied.
            ASSERT_TRUE(testutil::waitUntil([&] { return *lateDone; }, 2000));
        }
        // A late answer is not activated, and live updates were never subscribed.
        rc.liveUpdate({{"feed_page_size", 99}});
        // The default, and so neither the late 77 nor the pushed 99.
        EXPECT_EQ(rc.getInt("feed_page_size"), 20);
        EXPECT_FALSE(log.contains("[RC] Live update activated"));

        RemoteConfigService again(f.settings, f.clock, fetch, c.timeoutMs);
        run(again.init());
        // The clock has not moved between the two starts. Only a successful fetch begins the
        // minimum interval, so the second start tries again at once.
        EXPECT_EQ(f.fetches, 2);
        if (c.late) {
            *lateDone = false;
            // The second late fetch also has to end before the fixture and the lambda it uses go
            // out of scope.
            ASSERT_TRUE(testutil::waitUntil([&] { return *lateDone; }, 2000));
        }
    }
}

TEST(RemoteConfigServiceTest, LiveUpdatesActivateAfterInit)
{
    RemoteConfigFixture f;
    RemoteConfigService rc(f.settings, f.clock, f.answering({{"feed_page_size", 30}}));
    // Sent before init(), so it has to be dropped, not kept for later: the flag is still false
    // afterwards.
    rc.liveUpdate({{"kill_leaderboard", true}});
    EXPECT_FALSE(rc.getBool("kill_leaderboard"));
    run(rc.init());
    LogCapture log;
    rc.liveUpdate({{"kill_leaderboard", true}});
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[RC] Live update activated")});
    EXPECT_TRUE(rc.getBool("kill_leaderboard"));
    // A live update changes the keys it names and leaves the other fetched values as they were.
    EXPECT_EQ(rc.getInt("feed_page_size"), 30);
}

// ---- background refresh ----

namespace {

// Records what the refresh stores.
class RecordingBodyStore : public SyncedBodyStore {
public:
    // One entry for each call, in the order of arrival, so the tests can check the sequence as
    // well as the content.
    struct Call {
        QString op; // "write" or "synced"
        std::optional<QString> user;
        std::optional<QString> gym;
        QString path;
        QJsonValue body;
    };

    // Decides which paths get a sync mark after their write; for the others only the write is
    // expected.
    bool supportsIncremental(const QString& path) const override
    {
        return incremental.contains(path);
    }
    QCoro::Task<> writeScoped(std::optional<QString> user, std::optional<QString> gym, QString path,
                              QJsonValue body) override
    {
        calls.push_back({QStringLiteral("write"), user, gym, path, body});
        co_return;
    }
    QCoro::Task<> markSyncedScoped(std::optional<QString> user, std::optional<QString> gym,
                                   QString path) override
    {
        calls.push_back({QStringLiteral("synced"), user, gym, path, QJsonValue()});
        // The body stays null, since a sync mark carries none.
        co_return;
    }

    QStringList incremental{QStringLiteral("/api/notifications"),
                            QStringLiteral("/api/messages/conversations")};
    std::vector<Call> calls;
};

class RecordingRunner : public BackgroundRunner {
public:
    // Keeps the handler without running it, so the test chooses when it runs and with which task
    // name.
    void executeTask(BackgroundTaskHandler h) override { handler = std::move(h); }
    BackgroundTaskHandler handler;
};

// The path is part of the body, so an answer stored under the wrong path would be noticed.
QJsonObject bodyFor(const QString& path)
{
    return QJsonObject{{"path", path}, {"items", QJsonArray{1, 2}}};
}

void routeAllPaths(standin::StandInBackend& backend)
{
    for (const QString& path : backgroundSyncPaths())
        backend.on("GET", path, Reply::json(bodyFor(path)));
}

} // namespace

TEST(BackgroundSyncTest, ReportsSuccessWithoutRequestsWhenNotItsTaskOrSignedOut)
{
    struct Case {
        const char* name;
        QString taskName;
        std::optional<QString> token;
    };
    // Each row lacks one condition: the right task name, a token, or a token that is not empty.
    const std::vector<Case> cases{
        {"other task", QStringLiteral("corvanta.app.other"), QStringLiteral("tok")},
        {"no token", QString::fromLatin1(kBackgroundSyncTask), std::nullopt},
        {"empty token", QString::fromLatin1(kBackgroundSyncTask), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        routeAllPaths(app.backend());
        if (c.token)
            run(app.secrets()->write("jwt_token", *c.token));
        auto store = std::make_shared<RecordingBodyStore>();
        RecordingRunner runner;
        backgroundSyncDispatcher(runner, app.backend().baseUrl(), app.secrets(), store);
        // Stops the test here if no handler was registered, because calling an empty std::function
        // throws.
        ASSERT_TRUE(runner.handler);
        LogCapture log;
        // Having nothing to do counts as success: the result is true although there is no request,
        // no write and no log line.
        EXPECT_TRUE(run(runner.handler(c.taskName)));
        EXPECT_EQ(app.backend().count(), 0);
        EXPECT_TRUE(store->calls.empty());
        EXPECT_TRUE(log.linesStartingWith("[BG_SYNC]").isEmpty());
    }
}

TEST(BackgroundSyncTest, FetchesEveryPathInOrderAndStoresItUnderTheStoredUser)
{
    struct Case {
        const char* name;
        bool storedUser;
        std::optional<QString> expectedUser;
    };
    // Being signed in depends on the token alone. Without a stored user the refresh still runs,
    // and its writes carry no user.
    const std::vector<Case> cases{
        {"stored user", true, QStringLiteral("u1")},
        {"no stored user", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        routeAllPaths(app.backend());
        if (c.storedUser)
            app.storeSession("tok-9", TestApp::storedUser("u1", "mario", "tok-9"));
        else
            run(app.secrets()->write("jwt_token", "tok-9"));
        RecordingBodyStore store;
        LogCapture log;
        EXPECT_TRUE(run(runBackgroundSync(QString::fromLatin1(kBackgroundSyncTask),
                                          app.backend().baseUrl(), *app.secrets(), store)));

        const auto requests = app.backend().requests();
        // Must hold before the loop, which uses the same index for both lists.
        ASSERT_EQ(requests.size(), backgroundSyncPaths().size());
        for (int i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].method, QStringLiteral("GET"));
            EXPECT_EQ(requests[i].path, backgroundSyncPaths()[i]);
            EXPECT_EQ(requests[i].header("authorization"), QStringLiteral("Bearer tok-9"));
            EXPECT_EQ(requests[i].header("content-type"), QStringLiteral("application/json"));
        }
        std::vector<QString> ops;
        for (const auto& call : store.calls) {
            ops.push_back(call.op + QLatin1Char(' ') + call.path);
            EXPECT_EQ(call.user, c.expectedUser);
            // No gym is passed in either row, so the entries do not depend on one.
            EXPECT_EQ(call.gym, std::nullopt);
            if (call.op == QLatin1String("write")) {
                EXPECT_EQ(call.body, QJsonValue(bodyFor(call.path)));
            }
        }
        // Six writes and two sync marks. Each mark follows the write of its own path directly,
        // before the next path is stored.
        const std::vector<QString> expected{
            "write /api/client/data",
            "write /api/notifications",
            "synced /api/notifications",
            "write /api/messages/conversations",
            "synced /api/messages/conversations",
            "write /api/leaderboard/data",
            "write /api/client/appointments",
            "write /api/friends",
        };
        EXPECT_EQ(ops, expected);
        EXPECT_EQ(log.linesStartingWith("[BG_SYNC]").last(),
                  QStringLiteral("[BG_SYNC] Background sync completed"));
    }
}

TEST(BackgroundSyncTest, AFailingPathIsSkippedAndTheOthersStored)
{
    const QString failing = QStringLiteral("/api/messages/conversations");
    struct Case {
        const char* name;
        Reply reply;
    };
    // Three ways for one path to fail: an answer with an error status, a connection closed without
    // an answer, and an answer that comes too late.
    const std::vector<Case> cases{
        {"server error", Reply::json(QJsonObject{{"detail", "boom"}}, 500)},
        {"dropped", Reply::empty(200).withFault(standin::Fault::CloseWithoutAnswer)},
        {"silent past the receive limit", Reply::json(QJsonObject{}).withDelay(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        routeAllPaths(app.backend());
        // Replaces the good answer that routeAllPaths has just set for this path.
        app.backend().on("GET", failing, c.reply);
        run(app.secrets()->write("jwt_token", "tok"));
        RecordingBodyStore store;
        BackgroundSyncLimits limits;
        limits.connectMs = 500;
        // Far below the 1500 ms delay of the silent row, so that row fails at the limit and does
        // not wait for the answer.
        limits.receiveMs = 300;
        LogCapture log;
        EXPECT_TRUE(run(runBackgroundSync(QString::fromLatin1(kBackgroundSyncTask),
                                          app.backend().baseUrl(), *app.secrets(), store, limits)));
        QStringList written;
        for (const auto& call : store.calls) {
            // Covers sync marks as well as writes: this path supports them, but a failed fetch
            // must not be marked as synced.
            EXPECT_NE(call.path, failing);
            if (call.op == QLatin1String("write"))
                written << call.path;
        }
        // Removing the failed path from the full list keeps the order, so this also checks that
        // the remaining paths are stored in sequence.
        QStringList expected = backgroundSyncPaths();
        expected.removeAll(failing);
        EXPECT_EQ(written, expected);
        EXPECT_EQ(log.linesStartingWith("[BG_SYNC] " + failing + " skipped: ").size(), 1);
        EXPECT_TRUE(log.contains("[BG_SYNC] Background sync completed"));
    }
}

TEST(BackgroundSyncTest, AStoreFailureIsSkippedToo)
{
    // Throws for one path before anything is recorded and hands the other paths to the recording
    // store.
    class FailingStore : public RecordingBodyStore {
    public:
        QCoro::Task<> writeScoped(std::optional<QString> user, std::optional<QString> gym,
                                  QString path, QJsonValue body) override
        {
            if (path == QLatin1String("/api/client/data"))
                throw std::runtime_error("disk full");
            co_await RecordingBodyStore::writeScoped(user, gym, path, body);
        }
    };
    TestApp app;
    routeAllPaths(app.backend());
    run(app.secrets()->write("jwt_token", "tok"));
    FailingStore store;
    LogCapture log;
    EXPECT_TRUE(run(runBackgroundSync(QString::fromLatin1(kBackgroundSyncTask),
                                      app.backend().baseUrl(), *app.secrets(), store)));
    // The request for the failing path is made all the same, because an answer is fetched before
    // it is stored.
    EXPECT_EQ(app.backend().count(), backgroundSyncPaths().size());
    EXPECT_TRUE(log.contains("[BG_SYNC] /api/client/data skipped: disk full"));
    // Six paths less the failed one give 5 writes, and neither path with a sync mark is affected:
    // 5 + 2 = 7.
    EXPECT_EQ(store.calls.size(), 7u); // five writes and two sync marks
}

TEST(BackgroundSyncTest, AFailingCredentialStoreEndsInTheFailedLine)
{
    class BrokenStore : public SecretStore {
    public:
        QCoro::Task<std::optional<QString>> read(QString) override
        {
            throw std::runtime_error("keyring locked");
            // Never reached, but it makes the function a coroutine. The exception is then kept in
            // the task and thrown where the task is awaited, not at the call.
            co_return std::nullopt;
        }
        QCoro::Task<> write(QString, QString) override { co_return; }
        QCoro::Task<> remove(QString) override { co_return; }
    };
    TestApp app;
    BrokenStore secrets;
    RecordingBodyStore store;
    LogCapture log;
    // Even this failure reports success to the caller; only the log line tells of it.
    EXPECT_TRUE(run(runBackgroundSync(QString::fromLatin1(kBackgroundSyncTask),
                                      app.backend().baseUrl(), secrets, store)));
    EXPECT_EQ(log.linesStartingWith("[BG_SYNC]"),
              QStringList{QStringLiteral("[BG_SYNC] Background sync failed: keyring locked")});
    // The credentials are read before any request, so nothing is sent.
    EXPECT_EQ(app.backend().count(), 0);
}

TEST(BackgroundSyncTest, StoresIntoTheResponseCacheWhereTheSessionReadsIt)
{
    TestApp app;
    routeAllPaths(app.backend());
    const QString failing = QStringLiteral("/api/leaderboard/data");
    app.backend().on("GET", failing, Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    app.storeSession("tok", TestApp::storedUser("u1", "mario", "tok"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cache/response_cache.sqlite"));
    {
        // This scope has no user set. The refresh passes the stored user with each write, so the
        // entries still end up under u1. The block closes this cache before the file is opened
        // again.
        auto store = std::make_shared<PersistentCacheSyncStore>(
            std::make_shared<PersistentCache>(file, std::make_shared<CacheScope>()));
        EXPECT_TRUE(run(runBackgroundSync(QString::fromLatin1(kBackgroundSyncTask),
                                          app.backend().baseUrl(), *app.secrets(), *store)));
    }
    // The next start reads the file under the signed-in user, without a gym.
    auto scope = std::make_shared<CacheScope>();
    // Must match the user of the stored session, or the lookups below would find nothing.
    scope->setUser(QStringLiteral("u1"));
    PersistentCache cache(file, scope);
    run(cache.flush());
    for (const QString& path : backgroundSyncPaths()) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<QJsonValue> body = cache.read(path);
        // A skipped path leaves no entry behind, not even the error body that came with the 500.
        if (path == failing) {
            EXPECT_FALSE(body.has_value());
        } else {
            ASSERT_TRUE(body.has_value());
            EXPECT_EQ(*body, QJsonValue(bodyFor(path)));
        }
    }
}
