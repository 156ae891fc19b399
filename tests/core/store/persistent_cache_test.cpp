/*
 * Checks a response cache kept as rows of key and JSON text in an SQLite file, from its key format
 * up to the client hook that fills it. The first tests drive PersistentCache directly and look at
 * the file through SQLite connections of their own, so that what is on disk can be told from what
 * is in memory. The later ones send requests through a real client to a test backend and follow
 * the answer into the cache or, for lists, into the local store. Keys carry the user and gym of a
 * shared CacheScope, so a change of scope changes what a read finds. Storing runs apart from the
 * answer, which is why those tests call flush() before they look at the file.
 */
#include "core/store/persistent_cache.h"

#include "core/net/api_client.h"
#include "core/net/cache_scope.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/swr.h"
#include "core/store/disk_caches.h"
#include "core/store/local_db.h"
#include "core/store/response_cache_interceptor.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace standin;

namespace {

// What the file holds, read through a connection of the test's own.
QMap<QString, QString> diskEntries(const QString& file)
{
    // Qt keeps connections in one list for the whole process, and adding a name again would
    // replace the connection that has it; the counter gives each call a name of its own.
    static int serial = 0;
    const QString name = QStringLiteral("cache_test_%1").arg(++serial);
    QMap<QString, QString> out;
    {
        // The handle and the query live in this inner block because removeDatabase() below must
        // find no object still using the connection. A file that does not open, or has no kv
        // table, gives an empty map rather than a failure.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT key, value FROM kv")))
                while (q.next())
                    out.insert(q.value(0).toString(), q.value(1).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Writes text straight into the table, past the cache's own encoding, so that a test can plant
// broken JSON or foreign keys. The kv table must exist already, so a cache has to have been opened
// on the file before. A failed ASSERT here leaves this helper, not the test that called it.
void putRaw(const QString& file, const QString& key, const QString& value)
{
    static int serial = 0;
    const QString name = QStringLiteral("cache_test_put_%1").arg(++serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"));
        q.addBindValue(key);
        q.addBindValue(value);
        ASSERT_TRUE(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Keeps every other connection out of the file while it lives: their reads wait (the cache's
// connections wait for a lock up to seconds), so a read in flight stays in flight until release().
class FileLock {
public:
    explicit FileLock(const QString& file)
        : m_name(QStringLiteral("cache_test_lock_%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        // A failed open leaves m_held false, which the tests catch by asserting held() before they
        // rely on the lock.
        if (!db.open())
            return;
        QSqlQuery q(db);
        // An exclusive connection keeps its lock from its first write until it is closed.
        m_held = q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")) && (q.finish(), true) &&
                 q.exec(QStringLiteral("BEGIN EXCLUSIVE")) && q.exec(QStringLiteral("COMMIT"));
    }
    ~FileLock() { release(); }
    bool held() const { return m_held; }
    // May be called more than once: a test releases early to let a waiting read go on, and the
    // destructor calls it again. The second call finds the name gone and returns.
    void release()
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        // The false keeps Qt from opening the connection again just to close it. The temporary
        // handle is gone at the end of the statement, so the removal that follows finds no user of
        // it.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
        m_held = false;
    }

private:
    // Shared by all locks, so that a second lock never takes the connection name of the first.
    static inline int s_serial = 0;
    QString m_name;
    bool m_held = false;
};

// Lists the stored bodies and leaves out sync times and foreign keys. The keys come out sorted,
// since they are read from a QMap, so a result can be compared with a list directly.
QStringList bodyKeys(const QString& file)
{
    QStringList out;
    for (const QString& k : diskEntries(file).keys())
        if (k.startsWith(QLatin1String("rc:")))
            out << k;
    return out;
}

QJsonValue parsed(const QString& text)
{
    // The brackets make a bare value such as 12.5 or a quoted text into an array, which every Qt
    // version can parse as a document; at(0) takes it out again. Text that does not parse gives an
    // empty array and so an undefined value.
    return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
}

// A null pointer means no value, while an empty text stays a value that is set. The key test needs
// both, to show that they end up as the same key.
std::optional<QString> opt(const char* s)
{
    return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt;
}

// Stands for one installation: the directory and the scope stay while caches are opened and closed
// on them. The cache folder in the path is not created here, so opening the cache has to make it.
struct CacheFixture {
    QTemporaryDir dir;
    std::shared_ptr<CacheScope> scope = std::make_shared<CacheScope>();
    QString file() const { return dir.filePath(QStringLiteral("cache/response_cache.db")); }
    // Each call builds a new cache with empty memory on the same file, which is how the tests act
    // out a restart.
    std::unique_ptr<PersistentCache> open() const
    {
        return std::make_unique<PersistentCache>(file(), scope);
    }
};

} // namespace

TEST(PersistentCache, KeysHoldUserGymAndPathUnchanged)
{
    struct Case {
        const char* user;
        const char* gym;
        QString path;
        QString bodyKey;
        QString syncKey;
    };
    // A key is the kind, the user, the gym and the path, joined by colons, with an underscore for
    // a user or gym that is missing or empty. User 42 without a gym gives
    // rc:42:_:/api/notifications. The path comes last, so colons inside it, as in
    // community_feed:all:p1, stay as they are.
    const std::vector<Case> cases{
        {nullptr, nullptr, "/api/client/data", "rc:_:_:/api/client/data",
         "sync:_:_:/api/client/data"},
        {"42", "7", "/api/client/data", "rc:42:7:/api/client/data", "sync:42:7:/api/client/data"},
        {"42", nullptr, "/api/notifications", "rc:42:_:/api/notifications",
         "sync:42:_:/api/notifications"},
        {nullptr, "g-1", "community_feed:all:p1", "rc:_:g-1:community_feed:all:p1",
         "sync:_:g-1:community_feed:all:p1"},
        {"", "", "/api/friends", "rc:_:_:/api/friends", "sync:_:_:/api/friends"},
    };
    CacheFixture f;
    auto cache = f.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodyKey.toStdString());
        EXPECT_EQ(PersistentCache::bodyKey(opt(c.user), opt(c.gym), c.path), c.bodyKey);
        EXPECT_EQ(PersistentCache::syncKey(opt(c.user), opt(c.gym), c.path), c.syncKey);
        // Written under the scope in force, the key reaches the file as it is.
        f.scope->setUser(opt(c.user));
        f.scope->setGym(opt(c.gym));
        const QJsonObject body{{"path", c.path}};
        testutil::run(cache->write(c.path, body));
        // The file holds compact JSON with no spaces, so the text can be compared as it is.
        EXPECT_EQ(diskEntries(f.file()).value(c.bodyKey),
                  QStringLiteral("{\"path\":\"%1\"}").arg(c.path));
        EXPECT_EQ(cache->read(c.path), std::optional<QJsonValue>(body));
    }
}

TEST(PersistentCache, CacheableAndIncrementalPaths)
{
    struct Case {
        QString path;
        bool cacheable;
        bool incremental;
    };
    // The two answers are independent. The community feed has a sync time but no cached body under
    // its own path, while most of the cacheable paths here have no sync time. API paths are
    // matched exactly: a slash too many at the end or one missing at the start is enough to be
    // refused.
    const std::vector<Case> cases{
        {"/api/client/data", true, false},
        {"/api/trainer/appointments/pending", true, false},
        {"/api/nutritionist/appointments", true, false},
        {"/api/notifications", true, true},
        {"/api/messages/conversations", true, true},
        {"/api/community/feed", false, true},
        {"community_feed:following", true, false},
        {"/api/exercises", false, false},
        {"/api/client/data/", false, false},
        {"api/client/data", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(PersistentCache::isCacheable(c.path), c.cacheable);
        EXPECT_EQ(PersistentCache::supportsIncremental(c.path), c.incremental);
    }
}

TEST(PersistentCache, BodiesSurviveARestartAndOthersAreNotStored)
{
    CacheFixture f;
    QJsonArray big;
    for (int i = 0; i < 2000; ++i)
        big.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Socio %1 àè€").arg(i)}});
    // Plain values are included next to objects and lists. The null matters most: a stored null
    // must come back as a value that holds null, distinct from nullopt, which means that nothing
    // is stored.
    const std::vector<std::pair<QString, QJsonValue>> bodies{
        {"/api/client/data", QJsonObject{{"a", 1}, {"nested", QJsonObject{{"b", "x:y/z"}}}}},
        {"/api/friends", big},
        {"/api/trainer/data", QJsonValue(QStringLiteral("testo"))},
        {"/api/staff/members", QJsonValue(12.5)},
        {"/api/owner/crm/bundle", QJsonValue(QJsonValue::Null)},
    };
    {
        // The cache is destroyed at the end of the block, so the reads further down cannot draw on
        // its memory.
        auto cache = f.open();
        for (const auto& [path, body] : bodies)
            testutil::run(cache->write(path, body));
        // A path outside the set is dropped without an error: the task ends normally, and neither
        // the memory nor the file has the body.
        testutil::run(cache->write(QStringLiteral("/api/exercises"), QJsonObject{{"a", 1}}));
        EXPECT_EQ(cache->read(QStringLiteral("/api/exercises")), std::nullopt);
    }
    EXPECT_FALSE(diskEntries(f.file()).contains(QStringLiteral("rc:_:_:/api/exercises")));
    // Read at once (from the file) and after the start-up load (from memory).
    for (bool afterLoad : {false, true}) {
        auto cache = f.open();
        // flush() also waits for the start-up load, so the second round finds the bodies in
        // memory; the first reads while that load may still be running.
        if (afterLoad)
            testutil::run(cache->flush());
        for (const auto& [path, body] : bodies) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(cache->read(path), std::optional<QJsonValue>(body));
        }
        EXPECT_EQ(cache->read(QStringLiteral("/api/leaderboard/data")), std::nullopt);
    }
}

TEST(PersistentCache, ReadAsyncDecodesAStoredBodyOffTheCallingThread)
{
    CacheFixture f;
    QJsonArray big;
    for (int i = 0; i < 4000; ++i)
        big.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Socio %1 àè€").arg(i)}});
    // Fails early if the records are ever shortened so far that the list no longer counts as a
    // large body to parse.
    ASSERT_GT(QJsonDocument(big).toJson(QJsonDocument::Compact).size(), 100 * 1024);
    const std::vector<std::pair<QString, QJsonValue>> bodies{
        {"/api/client/data", QJsonObject{{"a", 1}, {"nested", QJsonObject{{"b", "x:y/z"}}}}},
        {"/api/friends", big},
        {"/api/staff/trainers", QJsonObject{{"list", big}}},
        {"/api/trainer/data", QJsonValue(QStringLiteral("testo"))},
        {"/api/owner/crm/bundle", QJsonValue(QJsonValue::Null)},
    };
    {
        auto cache = f.open();
        for (const auto& [path, body] : bodies)
            testutil::run(cache->write(path, body));
    }
    // Two broken rows, one short and one of about 200 KB with its bracket never closed, so that
    // bad text is tried at both sizes. They go in after the writing cache has closed.
    putRaw(f.file(), PersistentCache::bodyKey({}, {}, QStringLiteral("/api/staff/members")),
           QStringLiteral("{not json"));
    putRaw(f.file(), PersistentCache::bodyKey({}, {}, QStringLiteral("/api/staff/checkins/today")),
           QStringLiteral("[") + QString(200 * 1024, QLatin1Char('1')));
    for (const auto& [path, body] : bodies) {
        SCOPED_TRACE(path.toStdString());
        // A new process: nothing decoded yet, the start-up load still running.
        FileLock lock(f.file());
        // Without the lock the read could end at once, and the isReady() check below would prove
        // nothing.
        ASSERT_TRUE(lock.held());
        // Opened with the lock already in place, so the start-up load has to wait as well and
        // cannot bring the body into memory first.
        auto cache = f.open();
        auto task = cache->readAsync(path);
        // Not in memory: the caller gets the task back without reading the file, which can
        // not be read yet (a read on this thread would have waited for the lock).
        EXPECT_FALSE(task.isReady());
        // Has to come before the task is run to its end, or the read would wait for a lock that
        // this same thread holds.
        lock.release();
        EXPECT_EQ(testutil::run(std::move(task)), std::optional<QJsonValue>(body));
        // Kept decoded: the next reads, either kind, cost no parse.
        auto again = cache->readAsync(path);
        // Ready on return, so the value came from memory. The read() after it has to agree, as
        // both kinds of read share what was decoded.
        EXPECT_TRUE(again.isReady());
        EXPECT_EQ(testutil::run(std::move(again)), std::optional<QJsonValue>(body));
        EXPECT_EQ(cache->read(path), std::optional<QJsonValue>(body));
    }
    auto cache = f.open();
    EXPECT_EQ(testutil::run(cache->readAsync(QStringLiteral("/api/staff/checkins/today"))),
              std::nullopt);
    EXPECT_EQ(testutil::run(cache->readAsync(QStringLiteral("/api/staff/members"))), std::nullopt);
    EXPECT_EQ(testutil::run(cache->readAsync(QStringLiteral("/api/leaderboard/data"))), std::nullopt);
    // The body was stored without a user, under rc:_:_:, and the scope now asks for rc:u9:_:,
    // which has no row.
    f.scope->setUser(QStringLiteral("u9"));
    EXPECT_EQ(testutil::run(cache->readAsync(QStringLiteral("/api/client/data"))), std::nullopt);
}

TEST(PersistentCache, ReadAsyncGivesWayToAWriteOrAClearMadeMeanwhile)
{
    CacheFixture f;
    const QJsonObject first{{"v", 1}};
    {
        auto cache = f.open();
        testutil::run(cache->write(QStringLiteral("/api/client/data"), first));
        testutil::run(cache->write(QStringLiteral("/api/friends"), QJsonArray{first}));
    }
    // Each read is held in flight by a lock on the file until the write or the clear is made.
    std::unique_ptr<PersistentCache> cache;
    {
        // The cache is declared outside this block, so it outlives the lock and can be replaced
        // for the second half.
        FileLock lock(f.file());
        ASSERT_TRUE(lock.held());
        cache = f.open();
        auto read = cache->readAsync(QStringLiteral("/api/client/data"));
        ASSERT_FALSE(read.isReady());
        // Made while the read still waits. The file has v = 1 at this moment, so a read that
        // returned what it loaded would bring back the old body; it has to notice the write and
        // give v = 2.
        auto write = cache->write(QStringLiteral("/api/client/data"), QJsonObject{{"v", 2}});
        lock.release();
        testutil::run(std::move(write));
        EXPECT_EQ(testutil::run(std::move(read)), std::optional<QJsonValue>(QJsonObject{{"v", 2}}));
    }
    // Closed first, so that this cache's own connection cannot stand in the way of the next lock.
    // The new cache also starts with nothing decoded.
    cache.reset();
    {
        FileLock lock(f.file());
        ASSERT_TRUE(lock.held());
        cache = f.open();
        auto cleared = cache->readAsync(QStringLiteral("/api/friends"));
        ASSERT_FALSE(cleared.isReady());
        // The row is still in the file when the read begins. Once cleared it must not come back
        // through that read, neither as its result nor as an entry in memory, which the two reads
        // after the block check.
        auto clear = cache->clearAll();
        lock.release();
        testutil::run(std::move(clear));
        EXPECT_EQ(testutil::run(std::move(cleared)), std::nullopt);
    }
    EXPECT_EQ(testutil::run(cache->readAsync(QStringLiteral("/api/friends"))), std::nullopt);
    EXPECT_EQ(cache->read(QStringLiteral("/api/friends")), std::nullopt);
}

TEST(PersistentCache, UnreadableEntriesYieldNothing)
{
    CacheFixture f;
    // The temporary cache closes again at the end of this statement, leaving the table for putRaw.
    f.open(); // creates the table
    // One text of each kind: not JSON, empty, cut off in the middle, and two values in a row. The
    // last must not be read as 1 with the rest ignored.
    const std::vector<std::pair<QString, QString>> rows{
        {"/api/client/data", "{not json"},
        {"/api/friends", ""},
        {"/api/trainer/data", "[1, 2"},
        {"/api/staff/members", "1 2"},
    };
    for (const auto& [path, text] : rows)
        putRaw(f.file(), PersistentCache::bodyKey({}, {}, path), text);
    // Both ways in are tried: the single read from the file, and the entries taken into memory by
    // the start-up load.
    for (bool afterLoad : {false, true}) {
        auto cache = f.open();
        if (afterLoad)
            testutil::run(cache->flush());
        for (const auto& row : rows)
            EXPECT_EQ(cache->read(row.first), std::nullopt) << row.second.toStdString();
    }
}

TEST(PersistentCache, ReadFollowsTheScopeInForce)
{
    CacheFixture f;
    auto cache = f.open();
    f.scope->setUser(QStringLiteral("u1"));
    f.scope->setGym(QStringLiteral("g1"));
    testutil::run(cache->write(QStringLiteral("/api/client/data"), QJsonObject{{"gym", "g1"}}));
    // One changed part is enough to miss: this asks for rc:u1:g2:, and the next change for
    // rc:u2:g1:, while the row is under rc:u1:g1:.
    f.scope->setGym(QStringLiteral("g2"));
    EXPECT_EQ(cache->read(QStringLiteral("/api/client/data")), std::nullopt);
    f.scope->setUser(QStringLiteral("u2"));
    f.scope->setGym(QStringLiteral("g1"));
    EXPECT_EQ(cache->read(QStringLiteral("/api/client/data")), std::nullopt);
    // Changing the scope hides an entry but does not remove it, so going back to u1 and g1 finds
    // it again.
    f.scope->setUser(QStringLiteral("u1"));
    EXPECT_EQ(cache->read(QStringLiteral("/api/client/data")),
              std::optional<QJsonValue>(QJsonObject{{"gym", "g1"}}));
}

TEST(PersistentCache, MarkSyncedStoresTheClockTimeInUtc)
{
    CacheFixture f;
    // A fixed time with 250 ms, so that the stored text is known in full, down to the milliseconds
    // and the Z for UTC.
    auto clock =
        std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 250), Qt::UTC));
    f.scope->setUser(QStringLiteral("u1"));
    {
        auto cache = f.open();
        // Set before the first markSynced, which takes its time from this clock.
        cache->setClock(clock);
        EXPECT_EQ(cache->lastSyncedAt(), std::nullopt);
        testutil::run(cache->markSynced(QStringLiteral("/api/notifications")));
        EXPECT_EQ(cache->lastSyncedAt(), std::nullopt); // only the feed's time is read
        testutil::run(cache->markSynced(QStringLiteral("/api/community/feed")));
        EXPECT_EQ(cache->lastSyncedAt(), QStringLiteral("2026-03-01T08:30:15.250Z"));
    }
    const auto disk = diskEntries(f.file());
    // The notifications' time is stored under its own key although lastSyncedAt() does not report
    // it.
    EXPECT_EQ(disk.value(QStringLiteral("sync:u1:_:/api/notifications")),
              QStringLiteral("2026-03-01T08:30:15.250Z"));
    // No clock is set on this cache: the time has to come from the file.
    auto reopened = f.open();
    EXPECT_EQ(reopened->lastSyncedAt(), QStringLiteral("2026-03-01T08:30:15.250Z"));
}

TEST(PersistentCache, ClearAllRemovesOnlyCacheEntries)
{
    CacheFixture f;
    f.scope->setUser(QStringLiteral("u1"));
    {
        auto cache = f.open();
        // One entry of each kind that a clear has to remove: a body under an API path, a body
        // under a feed name, and a sync time.
        testutil::run(cache->write(QStringLiteral("/api/client/data"), QJsonObject{{"a", 1}}));
        testutil::run(cache->write(QStringLiteral("community_feed:all"), QJsonArray{1}));
        testutil::run(cache->markSynced(QStringLiteral("/api/community/feed")));
    }
    // Near misses of the two prefixes: other letter case, no colon, or the prefix not at the
    // start. The case matters because LIKE in SQLite ignores it for ASCII letters by default, so a
    // pattern such as rc:% would take the RC: row as well.
    const QStringList others{"theme", "RC:u1:_:/api/client/data", "rcx", "xrc:1", "Sync:a"};
    for (const QString& k : others)
        putRaw(f.file(), k, QStringLiteral("keep"));

    // Cleared right after a start: what the start-up load read must not come back.
    auto cache = f.open();
    testutil::run(cache->clearAll());
    // Waits until the start-up load is over, so that an entry it brought back late would show in
    // the reads below.
    testutil::run(cache->flush());
    EXPECT_EQ(cache->read(QStringLiteral("/api/client/data")), std::nullopt);
    EXPECT_EQ(cache->read(QStringLiteral("community_feed:all")), std::nullopt);
    EXPECT_EQ(cache->lastSyncedAt(), std::nullopt);
    QStringList left = diskEntries(f.file()).keys();
    left.sort();
    QStringList expected = others;
    expected.sort();
    EXPECT_EQ(left, expected);
    // Writes after a clear land again.
    testutil::run(cache->write(QStringLiteral("/api/client/data"), QJsonObject{{"a", 2}}));
    EXPECT_TRUE(diskEntries(f.file()).contains(QStringLiteral("rc:u1:_:/api/client/data")));
}

TEST(PersistentCache, WritesSoonReachTheDiskTogetherNewestFirst)
{
    CacheFixture f;
    const QString data = QStringLiteral("/api/client/data");
    const QString notes = QStringLiteral("/api/notifications");
    const auto u = opt("u1");
    const QString dataKey = PersistentCache::bodyKey(u, std::nullopt, data);
    const QString notesKey = PersistentCache::bodyKey(u, std::nullopt, notes);
    const QString syncKey = PersistentCache::syncKey(u, std::nullopt, notes);
    // read() goes by the scope, while the scoped calls below are given their user directly; both
    // must name u1 for the reads to find what was staged.
    f.scope->setUser(u);
    {
        // Without the start-up load nothing else is written: the writes wait for their delay.
        PersistentCache cache(f.file(), f.scope, PersistentCache::Load::onRequest);
        cache.writeSoonScoped(u, std::nullopt, data, QJsonObject{{"a", 1}});
        cache.writeSoonScoped(u, std::nullopt, data, QJsonObject{{"a", 2}});
        cache.writeSoonScoped(u, std::nullopt, notes, QJsonArray{1, 2});
        cache.markSyncedSoonScoped(u, std::nullopt, notes);
        cache.writeSoonScoped(u, std::nullopt, QStringLiteral("/api/exercises"), QJsonObject{});
        // A staged write can be read at once, before it is on disk.
        EXPECT_EQ(cache.read(data), std::optional<QJsonValue>(QJsonObject{{"a", 2}}));
        // Five calls leave three keys: the second body for the data path replaces the first, the
        // notifications add a body and a sync time, and the exercises path is refused.
        EXPECT_EQ(cache.pendingWrites(), 3);
        // Holds as long as the lines above take less time than the write delay.
        EXPECT_TRUE(bodyKeys(f.file()).isEmpty());
        ASSERT_TRUE(testutil::waitUntil([&] { return cache.pendingWrites() == 0; }));
        const auto disk = diskEntries(f.file());
        EXPECT_EQ(disk.value(dataKey), QStringLiteral("{\"a\":2}"));
        EXPECT_EQ(disk.value(notesKey), QStringLiteral("[1,2]"));
        EXPECT_TRUE(disk.contains(syncKey));
        // The two bodies and the sync time, with no row for the refused path.
        EXPECT_EQ(disk.size(), 3);

        // A write waited for stores the staged ones with it; the newest text of a key wins
        // whichever way it came.
        cache.writeSoonScoped(u, std::nullopt, notes, QJsonArray{3});
        testutil::run(cache.writeScoped(u, std::nullopt, data, QJsonObject{{"a", 3}}));
        EXPECT_EQ(diskEntries(f.file()).value(notesKey), QStringLiteral("[3]"));
        // Already under way with 4 when 5 is staged for the same key. Waiting for the first write
        // and then flushing must leave 5, so the older text may not land on top of the newer.
        auto unwaited = cache.writeScoped(u, std::nullopt, data, QJsonObject{{"a", 4}});
        cache.writeSoonScoped(u, std::nullopt, data, QJsonObject{{"a", 5}});
        testutil::run(std::move(unwaited));
        testutil::run(cache.flush());
        EXPECT_EQ(diskEntries(f.file()).value(dataKey), QStringLiteral("{\"a\":5}"));

        // A clear drops what is staged.
        cache.writeSoonScoped(u, std::nullopt, notes, QJsonArray{4});
        // The staged 4 is dropped together with the rows. The flush after it would write it if it
        // were still waiting.
        testutil::run(cache.clearAll());
        testutil::run(cache.flush());
        EXPECT_TRUE(bodyKeys(f.file()).isEmpty());
        EXPECT_EQ(cache.read(notes), std::nullopt);

        // The cache's end stores what is staged.
        cache.writeSoonScoped(u, std::nullopt, notes, QJsonArray{5});
    }
    // Nobody waited for the last staged write, so finding it here shows that the destructor stores
    // what is left.
    EXPECT_EQ(diskEntries(f.file()).value(notesKey), QStringLiteral("[5]"));
}

TEST(PersistentCache, AFileThatCannotBeOpenedNeverFailsTheCaller)
{
    QTemporaryDir dir;
    // A plain file stands where the path needs a folder, so neither the folder nor the database
    // can be created.
    QFile blocker(dir.filePath(QStringLiteral("not_a_dir")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The scope may be null; reads and writes then still have to work.
    PersistentCache cache(dir.filePath(QStringLiteral("not_a_dir/cache.db")), nullptr);
    EXPECT_NO_THROW(testutil::run(cache.write(QStringLiteral("/api/client/data"), QJsonObject{})));
    EXPECT_NO_THROW(testutil::run(cache.markSynced(QStringLiteral("/api/community/feed"))));
    EXPECT_NO_THROW(testutil::run(cache.clearAll()));
    EXPECT_EQ(cache.read(QStringLiteral("/api/friends")), std::nullopt);
    EXPECT_EQ(testutil::run(cache.readAsync(QStringLiteral("/api/friends"))), std::nullopt);
    cache.writeSoonScoped(std::nullopt, std::nullopt, QStringLiteral("/api/client/data"),
                          QJsonObject{});
    // The count goes down to zero although nothing can be stored: a failed write is given up, not
    // kept waiting for ever.
    EXPECT_TRUE(testutil::waitUntil([&] { return cache.pendingWrites() == 0; }));
}

// ---- the response hook on a real client ----

namespace {

// Sets up an app with the hook installed on its client. Tests reach the cache and scope through
// the container, so they see the same objects as the hook.
struct HookFixture {
    testutil::TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    HookFixture()
    {
        // Replaced before the install, so that whatever the install reads from the container
        // already gets the manual clock.
        app.container().overrideWith<Clock>(clockProvider, clock);
        installResponseCache(app.container(), *app.api());
    }
    std::shared_ptr<PersistentCache> cache()
    {
        return app.container().read(persistentCacheProvider);
    }
    std::shared_ptr<CacheScope> scope() { return app.container().read(cacheScopeProvider); }
    QString file() const
    {
        // Must be the path where the app keeps its cache, since the tests read that file directly.
        return QDir(app.dir()).filePath(QStringLiteral("cache/response_cache.db"));
    }
};

} // namespace

TEST(ResponseCacheInterceptor, CachePathDropsTheBaseAndTheQuery)
{
    testutil::TestApp app; // sets the API base to the stand-in's
    const QString base = app.backend().baseUrl();
    // Relative and absolute addresses give the same path, and all that follows the question mark
    // is cut. So requests that differ just in their query share one entry, and the latest answer
    // replaces the one before.
    const std::vector<std::pair<QString, QString>> cases{
        {"/api/client/data", "/api/client/data"},
        {"/api/client/data?page=2&x=%3F", "/api/client/data"},
        {base + "/api/friends", "/api/friends"},
        {base + "/api/friends?x=1", "/api/friends"},
        {"/api/owner/crm/bundle", "/api/owner/crm/bundle"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ResponseCacheInterceptor::cachePath(in), out) << in.toStdString();
}

TEST(ResponseCacheInterceptor, StoresOnlySuccessfulGetsOfCacheablePaths)
{
    struct Case {
        QString name;
        QString method;
        QString path; // as the caller gives it
        QueryParams query;
        int status;
        QString storedKey; // "" when nothing is stored
    };
    // Both 200 and 201 count as success. The query makes no difference to the key, whether it is
    // given apart or inside the path.
    const std::vector<Case> cases{
        {"plain get", "GET", "/api/client/data", {}, 200, "rc:u1:_:/api/client/data"},
        {"query apart", "GET", "/api/client/data", {{"page", "2"}}, 200, "rc:u1:_:/api/client/data"},
        {"query in path", "GET", "/api/client/data?since=1", {}, 200, "rc:u1:_:/api/client/data"},
        {"created", "GET", "/api/friends", {}, 201, "rc:u1:_:/api/friends"},
        {"outside the set", "GET", "/api/exercises", {}, 200, ""},
        {"not found", "GET", "/api/client/data", {}, 404, ""},
        {"server error", "GET", "/api/client/data", {}, 500, ""},
        {"forbidden", "GET", "/api/friends", {}, 403, ""},
        {"post", "POST", "/api/client/data", {}, 200, ""},
    };
    HookFixture f;
    auto api = f.app.api();
    f.scope()->setUser(QStringLiteral("u1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Empties the file between cases, so that a key left by an earlier case cannot pass for a
        // result of this one.
        testutil::run(f.cache()->clearAll());
        // The backend is given the route without its query: /api/client/data?since=1 is registered
        // as /api/client/data.
        const QString route = c.path.section(QLatin1Char('?'), 0, 0);
        const QJsonObject body{{"case", c.name}};
        f.app.backend().on(c.method, route, Reply::json(body, c.status));
        RequestOptions o;
        o.method = c.method;
        o.path = c.path;
        o.query = c.query;
        // Stays empty when fetch() throws, as it may for the error statuses, so the body is
        // compared just for answers that came back.
        std::optional<ApiResponse> response;
        try {
            response = testutil::run(api->fetch(o));
        } catch (const ApiError& e) {
            EXPECT_EQ(e.statusCode(), c.status);
        }
        if (response) {
            EXPECT_EQ(response->data, QJsonValue(body)); // passed on unchanged
        }
        // The answer can reach the caller before its copy is on disk; flush() waits for the copy.
        testutil::run(f.cache()->flush());
        const QStringList keys = bodyKeys(f.file());
        if (c.storedKey.isEmpty()) {
            EXPECT_TRUE(keys.isEmpty()) << keys.join(',').toStdString();
        } else {
            EXPECT_EQ(keys, QStringList{c.storedKey});
            EXPECT_EQ(parsed(diskEntries(f.file()).value(c.storedKey)), QJsonValue(body));
        }
    }
}

TEST(ResponseCacheInterceptor, StoresUnderTheScopeTheRequestWasSentWith)
{
    HookFixture f;
    auto api = f.app.api();
    f.scope()->setUser(QStringLiteral("u1"));
    // The gym is set on the client, not on the scope. That g1 appears in the key below shows that
    // the client passes it on.
    api->setActiveGymId(QStringLiteral("g1"));
    // The 150 ms leave time to change the scope between sending and answering.
    f.app.backend().on("GET", "/api/client/data",
                       Reply::json(QJsonObject{{"owner", "u1"}}).withDelay(150));
    bool done = false;
    // The coroutine uses its captures through this lambda object, so the lambda and done have to
    // live until the task has ended.
    auto request = [&]() -> QCoro::Task<> {
        co_await api->get(QStringLiteral("/api/client/data"));
        done = true;
    };
    auto task = request();
    // Waits until the request has reached the backend, and so was sent with u1 and g1. Changing
    // the scope earlier could give it the new user.
    ASSERT_TRUE(f.app.backend().waitForRequests(1));
    // Another user and gym while the answer is on its way.
    f.scope()->setUser(QStringLiteral("u2"));
    api->setActiveGymId(QStringLiteral("g2"));
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    testutil::run(f.cache()->flush());
    EXPECT_EQ(bodyKeys(f.file()), QStringList{"rc:u1:g1:/api/client/data"});
    // The current user must not see an answer fetched for another one. Going back to u1 and g1
    // below shows that it was kept for its owner.
    EXPECT_EQ(f.cache()->read(QStringLiteral("/api/client/data")), std::nullopt);
    f.scope()->setUser(QStringLiteral("u1"));
    api->setActiveGymId(QStringLiteral("g1"));
    EXPECT_EQ(f.cache()->read(QStringLiteral("/api/client/data")),
              std::optional<QJsonValue>(QJsonObject{{"owner", "u1"}}));
}

// An answer read without a user, or one that arrives after its session ended, is not kept.
TEST(ResponseCacheInterceptor, KeepsNothingForNobody)
{
    // The scope is checked at both ends: one case has no user when the request goes out, the other
    // loses its user before the answer comes. A change to another user, as in the test above, does
    // not stop the storing.
    struct Case {
        const char* name;
        const char* userAtSend;   // nullptr: signed out
        bool signedOutMeanwhile;
    };
    const Case cases[] = {
        {"read signed out", nullptr, false},
        {"session ended while on its way", "u1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookFixture f;
        auto api = f.app.api();
        f.scope()->setUser(opt(c.userAtSend));
        // A path that is both cacheable and incremental, so a body and a sync time could each have
        // been written.
        f.app.backend().on("GET", "/api/notifications",
                           Reply::json(QJsonArray{QJsonObject{{"id", "n1"}}}).withDelay(150));
        bool done = false;
        auto request = [&]() -> QCoro::Task<> {
            co_await api->get(QStringLiteral("/api/notifications"));
            done = true;
        };
        auto task = request();
        ASSERT_TRUE(f.app.backend().waitForRequests(1));
        if (c.signedOutMeanwhile)
            f.scope()->setUser(std::nullopt);
        ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
        testutil::run(f.cache()->flush());
        // Looks at all keys, not just the bodies, so a sync time left behind would fail as well.
        EXPECT_EQ(diskEntries(f.file()).keys(), QStringList());
        // Signing in afterwards finds nothing in memory either.
        f.scope()->setUser(QStringLiteral("u1"));
        EXPECT_EQ(f.cache()->read(QStringLiteral("/api/notifications")), std::nullopt);
    }
}

TEST(ResponseCacheInterceptor, IncrementalPathsRecordTheirSyncTime)
{
    struct Case {
        QString path;
        QString syncKey; // "" when none
    };
    // The last path starts like the feed's but is longer, and records no time: the match is on the
    // whole path.
    const std::vector<Case> cases{
        {"/api/notifications", "sync:u1:g1:/api/notifications"},
        {"/api/messages/conversations", "sync:u1:g1:/api/messages/conversations"},
        {"/api/community/feed", "sync:u1:g1:/api/community/feed"},
        {"/api/client/data", ""},
        {"/api/community/feed/following", ""},
    };
    HookFixture f;
    auto api = f.app.api();
    f.scope()->setUser(QStringLiteral("u1"));
    api->setActiveGymId(QStringLiteral("g1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        testutil::run(f.cache()->clearAll());
        // Moves on by 61 seconds for each case, so a time left over from an earlier one would
        // differ from the one expected.
        f.clock->advanceMs(61000);
        f.app.backend().on("GET", c.path, Reply::json(QJsonArray{}));
        // The since parameter does not appear in the sync key.
        testutil::run(api->get(c.path, {{"since", "2026-01-01T00:00:00Z"}}));
        testutil::run(f.cache()->flush());
        QStringList syncKeys;
        for (const QString& k : diskEntries(f.file()).keys())
            if (k.startsWith(QLatin1String("sync:")))
                syncKeys << k;
        if (c.syncKey.isEmpty()) {
            EXPECT_TRUE(syncKeys.isEmpty());
            continue;
        }
        const QString now = f.clock->nowUtc().toString(Qt::ISODateWithMs);
        EXPECT_EQ(syncKeys, QStringList{c.syncKey});
        EXPECT_EQ(diskEntries(f.file()).value(c.syncKey), now);
        // lastSyncedAt() reports the feed's time alone, so it is compared in this case only.
        if (c.path == QLatin1String("/api/community/feed")) {
            EXPECT_EQ(f.cache()->lastSyncedAt(), now);
        }
    }
}

TEST(ResponseCacheInterceptor, CopiesListsIntoTheLocalStore)
{
    const QJsonArray three{QJsonObject{{"id", 1}}, QJsonObject{{"id", "2"}},
                           QJsonObject{{"id", 3}}};
    struct Case {
        QString name;
        QString path;
        QJsonValue body;
        const char* box;
        int count; // records in the box afterwards
    };
    // The boxes are not emptied between cases, so the order matters. The cases that expect 0 come
    // before the one that fills their box, and the feed page adds its record 9 to the three posts
    // already there, which makes 4.
    const std::vector<Case> cases{
        {"list elsewhere", "/api/friends", QJsonArray{QJsonObject{{"id", 7}}},
         LocalDb::kNotifications, 0},
        {"notifications as a map", "/api/notifications", QJsonObject{{"items", three}},
         LocalDb::kNotifications, 0},
        {"notifications", "/api/notifications", three, LocalDb::kNotifications, 3},
        {"conversations", "/api/messages/conversations", three, LocalDb::kConversations, 3},
        {"feed without posts", "/api/community/feed", QJsonObject{{"posts", "none"}},
         LocalDb::kPosts, 0},
        {"feed", "/api/community/feed", QJsonObject{{"posts", three}}, LocalDb::kPosts, 3},
        {"feed page", "/api/community/feed/following",
         QJsonObject{{"posts", QJsonArray{QJsonObject{{"id", 9}}}}}, LocalDb::kPosts, 4},
    };
    HookFixture f;
    auto api = f.app.api();
    auto db = f.app.container().read(localDbProvider);
    // The boxes must be ready before the first answer arrives, as the copies go straight into
    // them.
    testutil::run(db->init());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        f.app.backend().on("GET", c.path, Reply::json(c.body));
        testutil::run(api->get(c.path));
        // The copy is queued behind the answer: wait for its box to settle.
        EXPECT_TRUE(testutil::waitUntil([&] { return db->count(c.box) == c.count; }, 2000))
            << db->count(c.box);
    }
    // Each list went to its own box only.
    EXPECT_EQ(db->count(LocalDb::kNotifications), 3);
    // The friends list was answered first with a record 7. Had it been copied late, after its own
    // wait was over, the notifications would now be 4.
    EXPECT_EQ(db->count(LocalDb::kConversations), 3);
}

TEST(ResponseCacheInterceptor, InstallRegistersWipersOnceAndInOrder)
{
    HookFixture f;
    // The fixture has already installed the hook once.
    installResponseCache(f.app.container(), *f.app.api()); // a second call changes nothing
    auto caches = f.app.container().read(diskCachesProvider);
    const QStringList names = caches->names();
    const auto cacheAt = names.indexOf(QStringLiteral("response cache"));
    // indexOf gives -1 for a name that is missing, and the tracker at 0 would then pass the check
    // for the next place.
    ASSERT_GE(cacheAt, 0);
    EXPECT_EQ(names.count(QStringLiteral("response cache")), 1);
    EXPECT_EQ(names.count(QStringLiteral("cold boot tracker")), 1);
    EXPECT_EQ(names.indexOf(QStringLiteral("cold boot tracker")), cacheAt + 1);

    f.app.backend().on("GET", "/api/client/data", Reply::json(QJsonObject{{"a", 1}}));
    testutil::run(f.app.api()->get(QStringLiteral("/api/client/data")));
    testutil::run(f.cache()->flush());
    auto tracker = f.app.container().read(coldBootTrackerProvider);
    // Gives the tracker something to lose, so that a size of 0 after the clear shows that its
    // wiper ran.
    tracker->markHandled(QStringLiteral("/api/client/data"));
    testutil::run(caches->clearAll());
    EXPECT_EQ(tracker->size(), 0);
    EXPECT_EQ(f.cache()->read(QStringLiteral("/api/client/data")), std::nullopt);
    EXPECT_TRUE(bodyKeys(f.file()).isEmpty());
}
