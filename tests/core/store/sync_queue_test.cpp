#include "core/net/cache_scope.h"
#include "core/platform/clock.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/document_store.h"
#include "core/store/local_db.h"
#include "core/store/offline_mutations.h"
#include "core/store/optimistic.h"
#include "core/store/sync_queue.h"
#include "core/utils/server_time.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

#include "core/net/storage_service.h"

using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

// A signed-in user, the client (which starts the queue) and the queue itself.
struct QueueApp {
    TestApp app;
    std::shared_ptr<CacheScope> scope;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<SyncQueue> queue;
    explicit QueueApp(const QString& user = QStringLiteral("A"),
                      ApiTimeouts timeouts = TestApp::steadyTimeouts(),
                      std::shared_ptr<ManualClock> clock = nullptr)
        : app(timeouts)
    {
        if (clock)
            app.container().overrideWith<Clock>(clockProvider, clock);
        scope = app.container().read(cacheScopeProvider);
        scope->setUser(user);
        run(app.secrets()->write("jwt_token", "tok-" + user));
        api = app.api();
        queue = app.container().read(syncQueueProvider);
        // The queue's own drain after init must not race the test's steps.
        testutil::waitUntil([&] { return !queue->isDraining(); });
    }
    std::shared_ptr<OfflineMutations> mutations() { return app.container().read(offlineMutationsProvider); }
    QStringList pathsSent() const
    {
        QStringList out;
        for (const auto& r : const_cast<TestApp&>(app).backend().requests())
            out << r.path;
        return out;
    }
};

} // namespace

TEST(SyncQueueTest, OfflineLikeIsQueuedAndReplayedWhenTheConnectionReturns)
{
    QueueApp q;
    q.app.backend().on("POST", "/api/community/posts/:id/like", Reply::json(QJsonObject{}));
    q.app.backend().refuseConnections();
    testutil::LogCapture log;
    EXPECT_FALSE(run(q.mutations()->toggleLike(true, "p 1")));
    EXPECT_TRUE(log.contains("[Offline] Like queued"));
    // The drain that the enqueue started stops at the first item, still offline.
    ASSERT_TRUE(testutil::waitUntil([&] { return !q.queue->isDraining(); }));
    EXPECT_TRUE(log.contains("[SyncQueue] Offline — will retry later (/api/community/posts/p%201/like)"));
    ASSERT_EQ(q.queue->pendingCount(), 1);

    auto store = q.app.container().read(documentStoreProvider);
    const auto item = store->all(SyncQueue::kBox).first().value;
    EXPECT_EQ(item.value("retries").toInt(), 0);
    EXPECT_EQ(item.value("idempotencyKey").toString(), item.value("id").toString());
    EXPECT_EQ(item.value("userId").toString(), QStringLiteral("A"));
    EXPECT_EQ(item.value("body").toObject(), (QJsonObject{{"liked", true}}));

    q.app.backend().acceptConnections();
    q.app.connectivity()->set({"wifi"});
    ASSERT_TRUE(testutil::waitUntil([&] { return q.queue->pendingCount() == 0 && !q.queue->isDraining(); }));
    const auto sent = q.app.backend().requestsTo("POST", "/api/community/posts/p%201/like");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().toObject(), (QJsonObject{{"liked", true}}));
    EXPECT_EQ(sent[0].header("authorization"), QStringLiteral("Bearer tok-A"));
    EXPECT_EQ(q.queue->syncTick(), 1);
}

TEST(SyncQueueTest, OnlyConnectionFailuresAreQueued)
{
    // Connecting has all the time a loaded machine needs; the answer comes after the short
    // receive limit.
    ApiTimeouts limits = TestApp::steadyTimeouts();
    limits.receiveMs = 300;
    QueueApp q(QStringLiteral("A"), limits);
    q.app.backend().on("POST", "/api/client/schedule/complete", Reply::json(QJsonObject{}).withDelay(3000));
    q.app.backend().on("POST", "/api/community/posts/:id/comments", Reply::json(QJsonObject{{"detail", "Vietato"}}, 403));
    // A receive time-out is no connection failure: the caller gets it, nothing is queued.
    EXPECT_THROW(run(q.mutations()->completeWorkout("2026-01-05", QJsonArray{})), ApiError);
    EXPECT_THROW(run(q.mutations()->addComment("Bravo!", "p1")), ApiError);
    EXPECT_EQ(q.queue->storedCount(), 0);

    q.app.backend().on("POST", "/api/messages/send", Reply::json(QJsonObject{{"conversation_id", "c9"}}));
    const auto sent = run(q.mutations()->sendMessage("Ciao", "key-1", "u2", QStringLiteral("m0")));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->value("conversation_id").toString(), QStringLiteral("c9"));
    EXPECT_EQ(q.app.backend().requestsTo("POST", "/api/messages/send")[0].body,
              QByteArray(R"({"receiver_id":"u2","content":"Ciao","idempotency_key":"key-1","reply_to_message_id":"m0"})"));
}

TEST(SyncQueueTest, ServerErrorsNeverDropAMessageARefusalForGoodMarksItFailed)
{
    auto clock = std::make_shared<ManualClock>();
    QueueApp q(QStringLiteral("A"), TestApp::steadyTimeouts(), clock);
    auto db = q.app.container().read(localDbProvider);
    run(db->init());
    run(db->addMessage(QJsonObject{{"id", "key-7"}, {"_conv_id", "c"}, {"_queued", true}}));
    q.app.backend().refuseConnections();
    EXPECT_FALSE(run(q.mutations()->sendMessage("Ci sei?", "key-7", "u2")).has_value());
    testutil::waitUntil([&] { return !q.queue->isDraining(); });
    q.app.backend().acceptConnections();
    q.app.backend().on("POST", "/api/messages/send", Reply::json(QJsonObject{{"detail", "boom"}}, 500));

    auto store = q.app.container().read(documentStoreProvider);
    int rejected = 0;
    QObject::connect(q.queue.get(), &SyncQueue::itemRejected, [&] { ++rejected; });
    testutil::LogCapture log;
    QList<int> retries;
    // Well past five failures, each pass after the longest wait: the message stays queued.
    for (int pass = 0; pass < 8; ++pass) {
        run(q.queue->drain());
        const auto items = store->all(SyncQueue::kBox);
        ASSERT_EQ(items.size(), 1) << "pass " << pass;
        retries << items.first().value.value("retries").toInt();
        clock->advanceMs(SyncQueue::kBackoffCapMs);
    }
    EXPECT_EQ(retries, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(q.app.backend().requestsTo("POST", "/api/messages/send").size(), 8);
    EXPECT_TRUE(db->getMessages("c").first().value("_queued").toBool());
    EXPECT_EQ(rejected, 0);

    // A conflict can never pass: the item goes, its message is marked failed, the user is told.
    q.app.backend().on("POST", "/api/messages/send",
                       Reply::json(QJsonObject{{"detail", "Conversazione chiusa"}}, 409));
    run(q.queue->drain());
    EXPECT_EQ(q.queue->storedCount(), 0);
    EXPECT_EQ(rejected, 1);
    EXPECT_TRUE(log.contains("[SyncQueue] Rejected /api/messages/send (409) — dropped: Conversazione chiusa"));
    const auto msg = db->getMessages("c").first();
    EXPECT_FALSE(msg.value("_queued").toBool());
    EXPECT_TRUE(msg.value("_failed").toBool());
}

TEST(SyncQueueTest, PassStopsAtTheFirstConnectionFailureAndOnAnEndedSession)
{
    QueueApp q;
    q.app.backend().refuseConnections();
    for (const char* p : {"/api/a", "/api/b", "/api/c"})
        run(q.queue->enqueue(QJsonObject{{"n", p}}, p));
    testutil::waitUntil([&] { return !q.queue->isDraining(); });
    EXPECT_EQ(q.app.backend().count(), 0);
    EXPECT_EQ(q.queue->pendingCount(), 3);

    // A 401 ends the session, not the item: it keeps its attempts and the pass stops.
    q.app.backend().acceptConnections();
    q.app.backend().on("POST", "*", Reply::json(QJsonObject{}, 401));
    run(q.queue->drain());
    EXPECT_EQ(q.app.backend().count(), 1);
    auto store = q.app.container().read(documentStoreProvider);
    for (const auto& r : store->all(SyncQueue::kBox))
        EXPECT_EQ(r.value.value("retries").toInt(), 0);
    EXPECT_EQ(q.queue->storedCount(), 3);
}

TEST(SyncQueueTest, ReplaysInTheOrderItemsWereMadeAcrossARestart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("corvanta.db");
    auto clock = std::make_shared<ManualClock>();
    QStringList made;
    {
        SyncQueue queue(std::make_shared<DocumentStore>(file), clock);
        run(queue.init(nullptr, nullptr, [] { return std::optional<QString>("A"); }));
        for (int i = 0; i < 12; ++i) {
            const QString path = QStringLiteral("/api/messages/%1").arg(i);
            run(queue.enqueue(QJsonObject{{"i", i}}, path));
            made << path;
            if (i % 3 != 0)   // some share one time: insertion order breaks the tie
                clock->advanceMs(5);
        }
    }
    TestApp app;
    app.backend().on("POST", "*", Reply::json(QJsonObject{}));
    SyncQueue reopened(std::make_shared<DocumentStore>(file), clock);
    EXPECT_EQ(reopened.storedCount(), 12);
    run(reopened.init(app.api().get(), nullptr, [] { return std::optional<QString>("A"); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return reopened.storedCount() == 0 && !reopened.isDraining(); }));
    QStringList sent;
    for (const auto& r : app.backend().requests())
        sent << r.path;
    EXPECT_EQ(sent, made);
}

TEST(SyncQueueTest, OpensItsStoreOnFirstNeedAndKeepsItsCountsTrueToTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("corvanta.db");
    int opened = 0;
    QString user = QStringLiteral("A");
    SyncQueue queue([&] { ++opened; return std::make_shared<DocumentStore>(file); },
                    std::make_shared<ManualClock>());
    EXPECT_EQ(queue.pendingCount(), 0);   // nobody signed in yet: nothing to open
    EXPECT_EQ(opened, 0);
    // A write before init opens the store and is on disk.
    run(queue.enqueue(QJsonObject{{"i", 1}}, "/api/a", std::nullopt, QStringLiteral("x")));
    EXPECT_EQ(opened, 1);
    run(queue.init(nullptr, nullptr, [&] { return std::optional<QString>(user); }));
    run(queue.enqueue(QJsonObject{{"i", 2}}, "/api/b", std::nullopt, QStringLiteral("y")));
    run(queue.enqueue(QJsonObject{{"i", 3}}, "/api/c", std::nullopt, QStringLiteral("z")));
    user = QStringLiteral("B");
    run(queue.enqueue(QJsonObject{{"i", 4}}, "/api/b2", std::nullopt, QStringLiteral("y")));   // now B's
    queue.remove(QStringLiteral("z"));
    EXPECT_EQ(opened, 1);

    DocumentStore check(file);
    check.openBox(SyncQueue::kBox);
    struct Case { QString user; int pending; };
    for (const Case& c : {Case{"A", 0}, Case{"B", 1}, Case{"", 1}}) {
        user = c.user;
        EXPECT_EQ(queue.pendingCount(), check.countTag(SyncQueue::kBox, c.user)) << c.user.toStdString();
        EXPECT_EQ(queue.pendingCount(), c.pending) << c.user.toStdString();
    }
    EXPECT_EQ(queue.storedCount(), 2);
    EXPECT_EQ(check.count(SyncQueue::kBox), 2);
    EXPECT_EQ(check.get(SyncQueue::kBox, "y")->value("path").toString(), QStringLiteral("/api/b2"));

    // A queue opened later counts what the file holds.
    SyncQueue reopened(std::make_shared<DocumentStore>(file), std::make_shared<ManualClock>());
    EXPECT_EQ(reopened.storedCount(), 2);
}

TEST(SyncQueueTest, DeliveredItemsAreGoneFromTheFileAndARewrittenItemIsSentAsStored)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("corvanta.db");
    TestApp app;
    auto store = std::make_shared<DocumentStore>(file);
    SyncQueue queue(store, std::make_shared<ManualClock>());
    const auto userA = [] { return std::optional<QString>("A"); };
    run(queue.init(nullptr, nullptr, userA));   // no client yet: nothing is sent
    for (int i = 0; i < 5; ++i)
        run(queue.enqueue(QJsonObject{{"i", i}}, QStringLiteral("/api/q/%1").arg(i), std::nullopt,
                          QStringLiteral("id-%1").arg(i)));
    // While the first item is on its way, the last one is stored again with a new body.
    bool rewritten = false;
    app.backend().on("POST", "*", [&](const standin::RecordedRequest&) {
        if (!rewritten) {
            rewritten = true;
            // Stored before the call returns (nothing in it waits).
            queue.enqueue(QJsonObject{{"i", 40}}, "/api/q/4", std::nullopt, QStringLiteral("id-4"));
        }
        return Reply::json(QJsonObject{});
    });
    run(queue.init(app.api().get(), nullptr, userA));
    ASSERT_TRUE(testutil::waitUntil([&] { return queue.storedCount() == 0 && !queue.isDraining(); }));
    QList<int> sentForLast;
    for (const auto& r : app.backend().requestsTo("POST", "/api/q/4"))
        sentForLast << QJsonDocument::fromJson(r.body).object().value("i").toInt();
    ASSERT_FALSE(sentForLast.isEmpty());
    EXPECT_EQ(sentForLast.first(), 40);
    // Another connection sees every delete.
    DocumentStore other(file);
    other.openBox(SyncQueue::kBox);
    EXPECT_EQ(other.count(SyncQueue::kBox), 0);
}

TEST(SyncQueueTest, ItemsWaitForTheUserWhoMadeThem)
{
    QueueApp q("A");
    q.app.backend().refuseConnections();
    run(q.mutations()->toggleLike(true, "p1"));
    testutil::waitUntil([&] { return !q.queue->isDraining(); });
    q.app.backend().acceptConnections();
    q.app.backend().on("POST", "*", Reply::json(QJsonObject{}));

    // B signs in: A's like is not his and is never sent with his token.
    auto storage = q.app.container().read(storageServiceProvider);
    q.scope->setUser("B");
    run(storage->saveToken("tok-B"));
    EXPECT_EQ(q.queue->pendingCount(), 0);
    run(q.queue->drain());
    EXPECT_EQ(q.app.backend().count(), 0);
    EXPECT_EQ(q.queue->storedCount(), 1);

    q.scope->setUser("A");
    run(storage->saveToken("tok-A2"));
    EXPECT_EQ(q.queue->pendingCount(), 1);
    run(q.queue->drain());
    ASSERT_EQ(q.app.backend().count(), 1);
    EXPECT_EQ(q.app.backend().requests()[0].header("authorization"), QStringLiteral("Bearer tok-A2"));
}

// A session that ends during a pass ends the pass: the next user's token never carries the
// writes left in it.
TEST(SyncQueueTest, APassEndsWithTheSessionItBelongsTo)
{
    QueueApp q("A");
    auto& b = q.app.backend();
    b.refuseConnections();
    for (const char* p : {"/api/a", "/api/b", "/api/c"})
        run(q.queue->enqueue(QJsonObject{{"n", p}}, p));
    testutil::waitUntil([&] { return !q.queue->isDraining(); });
    b.acceptConnections();
    auto storage = q.app.container().read(storageServiceProvider);
    b.on("POST", "*", [&](const standin::RecordedRequest& r) {
        if (r.path == QLatin1String("/api/a")) {
            // B signs in while A's first write is answered with a server error.
            q.scope->setUser("B");
            run(storage->saveToken("tok-B"));
            return Reply::json(QJsonObject{}, 500);
        }
        return Reply::json(QJsonObject{});
    });
    run(q.queue->drain());
    ASSERT_EQ(b.count(), 1);
    EXPECT_EQ(q.queue->storedCount(), 3);

    q.scope->setUser("A");
    run(storage->saveToken("tok-A2"));
    run(q.queue->drain());
    EXPECT_EQ(q.queue->storedCount(), 1);   // /api/a waits its backoff
    for (const auto& r : b.requests())
        EXPECT_NE(r.header("authorization"), QStringLiteral("Bearer tok-B")) << r.path.toStdString();
}

TEST(SyncQueueTest, SyncedChatMessageIsNoLongerQueued)
{
    QueueApp q;
    auto db = q.app.container().read(localDbProvider);
    run(db->init());
    run(db->addMessage(QJsonObject{{"id", "key-3"}, {"_conv_id", "c"}, {"_queued", true}}));
    q.app.backend().refuseConnections();
    run(q.mutations()->sendMessage("Domani?", "key-3", "u2"));
    testutil::waitUntil([&] { return !q.queue->isDraining(); });
    q.app.backend().acceptConnections();
    q.app.backend().on("POST", "/api/messages/send", Reply::json(QJsonObject{}));
    run(q.queue->drain());
    EXPECT_EQ(q.queue->syncTick(), 1);
    EXPECT_FALSE(db->getMessages("c").first().value("_queued").toBool());
}

// A 503 window measured on the queue's own clock, the queue's timer ticking every 10 s of it:
// the item waits 10, 20, 40, 80 s and then at most 120 s between tries, and is delivered at
// the first try after the window, however long it lasted; it is never dropped.
TEST(SyncQueueTest, ServerErrorsAreRetriedWithCappedBackoffForAsLongAsItTakes)
{
    struct Case {
        qint64 outageMs;
        QList<qint64> attemptsAtS;   // seconds after the first try; the last one delivers
    };
    const QList<Case> cases{
        {75000, {0, 10, 30, 70, 150}},
        {600000, {0, 10, 30, 70, 150, 270, 390, 510, 630}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("outage " + std::to_string(c.outageMs / 1000) + " s");
        auto clock = std::make_shared<ManualClock>();
        QueueApp q(QStringLiteral("A"), TestApp::steadyTimeouts(), clock);
        auto& b = q.app.backend();
        b.refuseConnections();
        EXPECT_FALSE(run(q.mutations()->addComment("Forza!", "p1")).has_value());
        testutil::waitUntil([&] { return !q.queue->isDraining(); });
        ASSERT_EQ(q.queue->pendingCount(), 1);

        const QDateTime start = clock->nowUtc();
        QList<qint64> attemptsAtS;
        QSet<QString> keys;
        b.on("POST", "/api/community/posts/:id/comments", [&](const standin::RecordedRequest& r) {
            attemptsAtS << start.msecsTo(clock->nowUtc()) / 1000;
            keys.insert(r.header("idempotency-key"));
            if (start.msecsTo(clock->nowUtc()) < c.outageMs)
                return Reply::json(QJsonObject{{"detail", "Servizio non disponibile"}}, 503);
            return Reply::json(QJsonObject{{"id", "c1"}}, 201);
        });
        b.acceptConnections();
        int rejected = 0;
        QObject::connect(q.queue.get(), &SyncQueue::itemRejected, [&] { ++rejected; });
        auto store = q.app.container().read(documentStoreProvider);
        QList<int> retries;
        // What the 10 s timer does, for twice the outage and the longest wait.
        for (qint64 at = 0; at <= 2 * c.outageMs + SyncQueue::kBackoffCapMs; at += 10000) {
            clock->set(start.addMSecs(at));
            run(q.queue->drain());
            if (q.queue->storedCount() == 0)
                break;
            const int r = store->all(SyncQueue::kBox).first().value.value("retries").toInt();
            if (retries.isEmpty() || retries.last() != r)
                retries << r;
        }
        EXPECT_EQ(attemptsAtS, c.attemptsAtS);
        EXPECT_EQ(q.queue->storedCount(), 0);
        EXPECT_EQ(rejected, 0);
        EXPECT_EQ(retries.size(), c.attemptsAtS.size() - 1);
        if (!retries.isEmpty()) {
            EXPECT_EQ(retries.last(), int(c.attemptsAtS.size()) - 1);
        }
        EXPECT_EQ(keys.size(), 1);   // every try under the item's key
        int delivered = 0;
        for (const auto& r : b.requests())
            delivered += r.answeredStatus == 201;
        EXPECT_EQ(delivered, 1);
    }
}

// While an item waits its backoff, the later items of its lane (one post's likes, one chat's
// messages) wait behind it, so an unlike never overtakes its like; other lanes go on.
TEST(SyncQueueTest, ALaterWriteOfTheSameLaneWaitsForTheEarlierOne)
{
    auto clock = std::make_shared<ManualClock>();
    QueueApp q(QStringLiteral("A"), TestApp::steadyTimeouts(), clock);
    auto& b = q.app.backend();
    b.refuseConnections();
    auto m = q.mutations();
    run(m->toggleLike(true, "p1"));
    run(m->toggleLike(false, "p1"));
    run(m->addComment("Altro post", "p2"));
    run(m->sendMessage("Primo", "k-1", "u2"));
    run(m->sendMessage("Secondo", "k-2", "u2"));
    run(m->sendMessage("A un altro", "k-3", "u3"));
    testutil::waitUntil([&] { return !q.queue->isDraining(); });
    ASSERT_EQ(q.queue->pendingCount(), 6);

    // The first like and the first message to u2 meet a 503 once.
    QSet<QString> failedOnce;
    QStringList answered;   // what the backend took, in order
    b.on("POST", "*", [&](const standin::RecordedRequest& r) {
        const QJsonObject body = r.json().toObject();
        const QString what = body.contains("liked") ? QStringLiteral("like %1").arg(body.value("liked").toBool())
                                                    : body.value("content").toString();
        if ((what == QLatin1String("like 1") || what == QLatin1String("Primo")) && !failedOnce.contains(what)) {
            failedOnce.insert(what);
            return Reply::json(QJsonObject{}, 503);
        }
        answered << what;
        return Reply::json(QJsonObject{});
    });
    b.acceptConnections();
    run(q.queue->drain());
    EXPECT_EQ(answered, (QStringList{"Altro post", "A un altro"}));
    // Half-way through the wait nothing of the two lanes goes.
    clock->advanceMs(5000);
    run(q.queue->drain());
    EXPECT_EQ(answered.size(), 2);
    clock->advanceMs(5000);
    run(q.queue->drain());
    EXPECT_EQ(answered, (QStringList{"Altro post", "A un altro", "like 1", "like 0", "Primo", "Secondo"}));
    EXPECT_EQ(q.queue->storedCount(), 0);
}

// The wait survives a restart: a queue opened on the same file keeps the item's schedule.
TEST(SyncQueueTest, TheBackoffOfAnItemOutlivesARestart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("corvanta.db");
    auto clock = std::make_shared<ManualClock>();
    TestApp app;
    int tries = 0;
    app.backend().on("POST", "*", [&](const standin::RecordedRequest&) {
        return ++tries < 3 ? Reply::json(QJsonObject{}, 502) : Reply::json(QJsonObject{});
    });
    const auto userA = [] { return std::optional<QString>("A"); };
    {
        SyncQueue queue(std::make_shared<DocumentStore>(file), clock);
        run(queue.init(app.api().get(), nullptr, userA));
        run(queue.enqueue(QJsonObject{{"i", 1}}, "/api/a"));
        ASSERT_TRUE(testutil::waitUntil([&] { return tries == 1 && !queue.isDraining(); }));
        clock->advanceMs(10000);
        run(queue.drain());
        ASSERT_EQ(tries, 2);   // now 20 s to wait
    }
    SyncQueue reopened(std::make_shared<DocumentStore>(file), clock);
    run(reopened.init(app.api().get(), nullptr, userA));
    testutil::waitUntil([&] { return !reopened.isDraining(); });
    clock->advanceMs(10000);
    run(reopened.drain());
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(reopened.storedCount(), 1);
    clock->advanceMs(10000);
    run(reopened.drain());
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(reopened.storedCount(), 0);
    // A wait longer than any backoff (the clock was set back an hour) does not hold an item.
    tries = 0;
    run(reopened.enqueue(QJsonObject{{"i", 2}}, "/api/b"));
    ASSERT_TRUE(testutil::waitUntil([&] { return tries == 1 && !reopened.isDraining(); }));
    EXPECT_EQ(reopened.storedCount(), 1);
    clock->advanceMs(-3600000);
    run(reopened.drain());
    EXPECT_EQ(tries, 2);
    clock->advanceMs(-3600000);
    run(reopened.drain());
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(reopened.storedCount(), 0);
}

// Refused connections, a server that never answers and one that hangs up: the item is kept
// as it was (no failure counted, no wait), the pass stops at it, and it is delivered once the
// backend answers, under the key it had from the start.
TEST(SyncQueueTest, TimeOutsAndRefusedConnectionsKeepTheItemAsItWas)
{
    ApiTimeouts limits = TestApp::steadyTimeouts();
    limits.receiveMs = 200;
    QueueApp q(QStringLiteral("A"), limits);
    auto& b = q.app.backend();
    b.refuseConnections();
    auto m = q.mutations();
    EXPECT_FALSE(run(m->completeWorkout("2026-01-05", QJsonArray{})).has_value());
    EXPECT_FALSE(run(m->toggleLike(true, "p1")));
    testutil::waitUntil([&] { return !q.queue->isDraining(); });
    auto store = q.app.container().read(documentStoreProvider);
    QMap<QString, QString> keyOfPath;
    for (const auto& r : store->all(SyncQueue::kBox))
        keyOfPath.insert(r.value.value("path").toString(), r.value.value("idempotencyKey").toString());
    ASSERT_EQ(keyOfPath.size(), 2);
    int rejected = 0;
    QObject::connect(q.queue.get(), &SyncQueue::itemRejected, [&] { ++rejected; });

    struct Phase {
        const char* name;
        std::function<void()> arrange;
        int requestsPerPass;
    };
    const QList<Phase> phases{
        {"refused", [&] { b.refuseConnections(); }, 0},
        {"never answered",
         [&] {
             b.acceptConnections();
             b.on("POST", "*", Reply::json(QJsonObject{}).withDelay(60000));
         },
         1},
        {"hung up", [&] { b.on("POST", "*", Reply::json(QJsonObject{}).withFault(standin::Fault::CloseWithoutAnswer)); }, 1},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        phase.arrange();
        b.clearRequests();
        // More passes than the five failures that once dropped an item.
        for (int pass = 0; pass < 7; ++pass)
            run(q.queue->drain());
        // Qt's own network layer may send once more on a connection closed before the answer.
        EXPECT_GE(b.count(), 7 * phase.requestsPerPass);
        EXPECT_LE(b.count(), 14 * phase.requestsPerPass);
        for (const auto& r : b.requests())
            EXPECT_EQ(r.decodedPath(), QStringLiteral("/api/client/schedule/complete"));
        const auto items = store->all(SyncQueue::kBox);
        ASSERT_EQ(items.size(), 2);
        for (const auto& r : items) {
            EXPECT_EQ(r.value.value("retries").toInt(), 0);
            EXPECT_FALSE(r.value.contains("retryAt"));
        }
    }
    EXPECT_EQ(rejected, 0);

    b.clearRequests();
    b.on("POST", "*", Reply::json(QJsonObject{}));
    run(q.queue->drain());
    EXPECT_EQ(q.queue->storedCount(), 0);
    ASSERT_EQ(b.count(), 2);
    for (const auto& r : b.requests()) {
        EXPECT_EQ(r.answeredStatus, 200);
        EXPECT_EQ(r.header("idempotency-key"), keyOfPath.value(r.decodedPath())) << r.path.toStdString();
    }
}

// Which answers drop an item: only those that say the write can never succeed, from the
// backend itself. The rest wait their backoff; a 401 keeps the item for its user's session,
// a page in place of a 2xx answer keeps it as when offline.
TEST(SyncQueueTest, OnlyARefusalForGoodDropsAnItem)
{
    auto clock = std::make_shared<ManualClock>();
    QueueApp q(QStringLiteral("A"), TestApp::steadyTimeouts(), clock);
    auto& b = q.app.backend();
    struct Rejection {
        QJsonObject item;
        int status;
        QString detail;
    };
    QList<Rejection> rejections;
    QList<QJsonObject> dropped;
    QObject::connect(q.queue.get(), &SyncQueue::itemRejected,
                     [&](const QJsonObject& item, int status, const QString& detail) {
                         rejections << Rejection{item, status, detail};
                     });
    q.queue->onItemDropped = [&](const QJsonObject& item) { dropped << item; };
    struct Case {
        int status;
        bool html;
        bool drops;
        bool waits;   // a failure counted, with its backoff
    };
    const QList<Case> cases{
        {400, false, true, false}, {403, false, true, false}, {404, false, true, false},
        {409, false, true, false}, {410, false, true, false}, {422, false, true, false},
        {408, false, false, true}, {429, false, false, true}, {405, false, false, true},
        {500, false, false, true}, {502, false, false, true}, {503, false, false, true},
        {504, false, false, true}, {404, true, false, true},  {403, true, false, true},
        // A captive portal's page in place of the answer: the write has not arrived.
        {200, true, false, false},
        // A 2xx that cannot be read: tried again under its key.
        {200, false, false, true},
        {401, false, false, false},   // last: it ends the session
    };
    auto store = q.app.container().read(documentStoreProvider);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.html ? " html" : ""));
        rejections.clear();
        dropped.clear();
        const QString path = QStringLiteral("/api/case/%1%2").arg(c.status).arg(c.html ? "h" : "");
        const QString detail = QStringLiteral("Motivo %1").arg(c.status);
        b.on("POST", path,
             c.html ? Reply::bytes("<html><body>Proxy</body></html>", "text/html", c.status)
             : c.status == 200 ? Reply::bytes("OK", "text/plain", 200)
                               : Reply::json(QJsonObject{{"detail", detail}}, c.status));
        const QString id = run(q.queue->enqueue(QJsonObject{{"s", c.status}}, path));
        ASSERT_TRUE(testutil::waitUntil([&] {
            return !q.queue->isDraining() && !b.requestsTo("POST", path).isEmpty();
        }));
        const auto stored = store->get(SyncQueue::kBox, id);
        EXPECT_EQ(stored.has_value(), !c.drops);
        if (c.drops) {
            ASSERT_EQ(rejections.size(), 1);
            EXPECT_EQ(rejections[0].status, c.status);
            EXPECT_EQ(rejections[0].detail, detail);
            EXPECT_EQ(rejections[0].item.value("id").toString(), id);
            EXPECT_EQ(rejections[0].item.value("path").toString(), path);
            ASSERT_EQ(dropped.size(), 1);
            EXPECT_EQ(dropped[0].value("id").toString(), id);
        } else {
            EXPECT_TRUE(rejections.isEmpty());
            EXPECT_TRUE(dropped.isEmpty());
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(stored->value("retries").toInt(), c.waits ? 1 : 0);
            EXPECT_EQ(stored->value("retryAt").toString(),
                      c.waits ? toServerTime(clock->nowUtc().addMSecs(10000)) : QString());
            q.queue->remove(id);
        }
    }
}

TEST(OptimisticTest, AppliesThenRollsBackOnFailure)
{
    QStringList seen;
    int errors = 0;
    auto apply = std::function<void(const QString&)>([&](const QString& s) { seen << s; });
    auto onError = std::function<void(std::exception_ptr)>([&](std::exception_ptr) { ++errors; });
    const auto ok = run(runOptimistic<QString, int>(
        apply, "ottimista", "ripristino", []() -> QCoro::Task<int> { co_return 7; }, onError));
    EXPECT_EQ(ok, std::optional<int>(7));
    EXPECT_EQ(seen, (QStringList{"ottimista"}));

    seen.clear();
    testutil::LogCapture log;
    const auto failed = run(runOptimistic<QString, int>(
        apply, "ottimista", "ripristino",
        []() -> QCoro::Task<int> {
            throw std::runtime_error("rifiutato");
            co_return 0;
        },
        onError));
    EXPECT_FALSE(failed.has_value());
    EXPECT_EQ(seen, (QStringList{"ottimista", "ripristino"}));
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(log.contains("[Optimistic] mutation failed, rolled back: rifiutato"));
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(generateIdempotencyKey()).hasMatch());
    EXPECT_NE(generateIdempotencyKey(), generateIdempotencyKey());
}

// Run in a child process by the test below: enqueue, say so, then wait to be killed.
TEST(SyncQueueChild, EnqueueThenWait)
{
    const QString file = qEnvironmentVariable("CORVANTA_QUEUE_CHILD_DB");
    if (file.isEmpty())
        GTEST_SKIP() << "runs only as the child of SurvivesAKilledProcess";
    SyncQueue queue(std::make_shared<DocumentStore>(file), std::make_shared<Clock>());
    run(queue.init(nullptr, nullptr, [] { return std::optional<QString>("A"); }));
    run(queue.enqueue(QJsonObject{{"content", "non perdermi"}}, "/api/messages/send", QStringLiteral("k-kill")));
    std::printf("ENQUEUED\n");
    std::fflush(stdout);
    testutil::waitUntil([] { return false; }, 60000);
}

TEST(SyncQueueTest, SurvivesAKilledProcess)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("corvanta.db");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANTA_QUEUE_CHILD_DB", file);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The child runs its one case whatever shard of the suite this process is.
    env.remove("GTEST_TOTAL_SHARDS");
    env.remove("GTEST_SHARD_INDEX");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SyncQueueChild.EnqueueThenWait"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(testutil::waitUntil([&] { return child.readAllStandardOutput().contains("ENQUEUED") ; }, 20000));
    ::kill(child.processId(), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    DocumentStore store(file);
    store.openBox(SyncQueue::kBox);
    const auto items = store.all(SyncQueue::kBox);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].value.value("idempotencyKey").toString(), QStringLiteral("k-kill"));
    EXPECT_EQ(items[0].value.value("body").toObject().value("content").toString(), QStringLiteral("non perdermi"));
}

TEST(SyncQueueTest, EverySendingCarriesTheItemsKeyAsAHeader)
{
    QueueApp q;
    auto& b = q.app.backend();
    b.refuseConnections();
    auto m = q.mutations();
    EXPECT_FALSE(run(m->toggleLike(true, "p1")));
    EXPECT_FALSE(run(m->addComment("Bravo!", "p1")).has_value());
    EXPECT_FALSE(run(m->sendMessage("Ciao", "key-msg", "u2")).has_value());
    EXPECT_FALSE(run(m->completeWorkout("2026-01-05", QJsonArray{})).has_value());
    testutil::waitUntil([&] { return !q.queue->isDraining(); });

    // Each stored item has a key; a like or a comment (no key of its own) uses its id.
    auto store = q.app.container().read(documentStoreProvider);
    QMap<QString, QString> keyOfPath;
    QMap<QString, QJsonObject> bodyOfPath;
    for (const auto& r : store->all(SyncQueue::kBox)) {
        const QString path = r.value.value("path").toString();
        const QString key = r.value.value("idempotencyKey").toString();
        ASSERT_FALSE(key.isEmpty()) << path.toStdString();
        keyOfPath.insert(path, key);
        bodyOfPath.insert(path, r.value.value("body").toObject());
        if (path.contains("/community/")) {
            EXPECT_EQ(key, r.value.value("id").toString()) << path.toStdString();
        }
    }
    ASSERT_EQ(keyOfPath.size(), 4);
    EXPECT_EQ(keyOfPath.value("/api/messages/send"), QStringLiteral("key-msg"));
    EXPECT_EQ(keyOfPath.value("/api/client/schedule/complete"),
              bodyOfPath.value("/api/client/schedule/complete").value("idempotency_key").toString());

    b.acceptConnections();
    b.on("POST", "*", Reply::json(QJsonObject{}));
    run(q.queue->drain());
    ASSERT_EQ(q.queue->storedCount(), 0);
    const auto sent = b.requests();
    ASSERT_EQ(sent.size(), 4);
    for (const auto& r : sent) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(r.header("idempotency-key"), keyOfPath.value(r.decodedPath()));
        // The body is the one queued, untouched.
        EXPECT_EQ(r.json().toObject(), bodyOfPath.value(r.decodedPath()));
    }

    // Sent at once, a write carries a key too; a like's body stays {"liked": true}.
    b.clearRequests();
    EXPECT_TRUE(run(m->toggleLike(false, "p2")));
    ASSERT_EQ(b.count(), 1);
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(b.requests()[0].header("idempotency-key")).hasMatch());
    EXPECT_EQ(b.requests()[0].body, QByteArray(R"({"liked":false})"));
    run(m->sendMessage("Ancora", "key-2", "u2"));
    EXPECT_EQ(b.requests().last().header("idempotency-key"), QStringLiteral("key-2"));
}

// A data folder that cannot be written: the local copies live in memory, but the queue keeps
// nothing there (it would be gone when the program ends). Its writes are refused until the
// folder can be written; then they go to the file, and are replayed as any other.
TEST(SyncQueueTest, UnwritableDataFolderRefusesQueuedWritesUntilTheFolderCanBeWritten)
{
    TestApp app;
    // A file where the data folder should be: not writable, even by an administrator.
    const QString dataDir = app.dir() + QStringLiteral("/data");
    QFile blocker(dataDir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    testutil::LogCapture log;
    auto scope = app.container().read(cacheScopeProvider);
    scope->setUser(QStringLiteral("A"));
    run(app.secrets()->write("jwt_token", "tok-A"));
    auto api = app.api();
    auto queue = app.container().read(syncQueueProvider);
    QList<bool> told;
    QObject::connect(queue.get(), &SyncQueue::canStoreChanged,
                     [&](bool canStore) { told << canStore; });
    auto store = app.container().read(documentStoreProvider);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->inMemory());
    EXPECT_FALSE(queue->canStore());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[LocalDb] data folder not writable")).size(), 1);
    ASSERT_TRUE(testutil::waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QList<bool>{false});

    app.backend().on("POST", "/api/community/posts/:id/like", Reply::json(QJsonObject{}));
    app.backend().refuseConnections();
    app.connectivity()->set({"none"});
    auto mutations = app.container().read(offlineMutationsProvider);
    EXPECT_THROW(run(mutations->toggleLike(true, "p8")), DocumentStore::Error);
    EXPECT_EQ(queue->pendingCount(), 0);
    EXPECT_EQ(queue->storedCount(), 0);
    EXPECT_FALSE(queue->canStore());

    // The folder can be made again: the next write finds it and is on disk.
    ASSERT_TRUE(QFile::remove(dataDir));
    EXPECT_FALSE(run(mutations->toggleLike(true, "p9")));
    testutil::waitUntil([&] { return !queue->isDraining(); });
    EXPECT_TRUE(queue->canStore());
    EXPECT_EQ(told, (QList<bool>{false, true}));
    EXPECT_EQ(queue->pendingCount(), 1);
    {
        DocumentStore onDisk(dataDir + QStringLiteral("/corvanta.db"));
        onDisk.openBox(QLatin1String(SyncQueue::kBox));
        EXPECT_EQ(onDisk.count(QLatin1String(SyncQueue::kBox)), 1);
    }

    app.backend().acceptConnections();
    app.connectivity()->set({"wifi"});
    ASSERT_TRUE(testutil::waitUntil([&] { return queue->pendingCount() == 0 && !queue->isDraining(); }));
    EXPECT_TRUE(app.backend().requestsTo("POST", "/api/community/posts/p8/like").isEmpty());
    const auto sent = app.backend().requestsTo("POST", "/api/community/posts/p9/like");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().toObject(), (QJsonObject{{"liked", true}}));
    EXPECT_FALSE(sent[0].header("idempotency-key").isEmpty());
    // Still a single line for the whole run.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[LocalDb] data folder not writable")).size(), 1);
}

namespace {

QString queueChildPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvanta_sync_queue_child");
}

// The real queue in child processes on one store file, against one stand-in; the child
// running now is killed when told.
struct QueueChildren {
    QTemporaryDir dir;
    QString file = dir.filePath("queue.db");
    standin::StandInBackend backend;
    QPointer<QProcess> current;
    int kills = 0;
    QSet<QString> acked;

    void killCurrent()
    {
        if (current && current->state() == QProcess::Running) {
            ::kill(current->processId(), SIGKILL);
            ++kills;
        }
    }
    // Starts a child; killAt(n) is asked at its n-th acknowledgement.
    QProcess* start(const QStringList& args, std::function<bool(int)> killAt = {})
    {
        auto* child = new QProcess;
        child->setProgram(queueChildPath());
        child->setArguments(QStringList{file, backend.baseUrl()} + args);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        auto acks = std::make_shared<int>(0);
        QObject::connect(child, &QProcess::readyReadStandardOutput, child, [this, child, acks, killAt] {
            while (child->canReadLine()) {
                const QString line = QString::fromUtf8(child->readLine()).trimmed();
                if (!line.startsWith("ack "))
                    continue;
                acked.insert(line.mid(4));
                if (killAt && killAt(++*acks))
                    killCurrent();
            }
        });
        current = child;
        child->start();
        return child;
    }
    // Runs a child to its end; false when it did not start or end in time.
    bool finish(QProcess* child, int timeoutMs)
    {
        const bool ended = child->waitForStarted() &&
                           testutil::waitUntil([&] { return child->state() == QProcess::NotRunning; }, timeoutMs);
        child->deleteLater();
        return ended;
    }
    // Started once more with nothing to stop it: it delivers what is left and ends.
    void drainToTheEnd(const QStringList& options = {})
    {
        QProcess* last = start(QStringList{"drain"} + options);
        ASSERT_TRUE(last->waitForStarted());
        ASSERT_TRUE(testutil::waitUntil([&] { return last->state() == QProcess::NotRunning; }, 15000));
        EXPECT_EQ(last->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(last->exitCode(), 0);
        last->deleteLater();
        DocumentStore store(file);
        store.openBox(SyncQueue::kBox);
        EXPECT_EQ(store.count(SyncQueue::kBox), 0);
    }
};

// The write a comment of the children carries: "run/n".
QString childWriteOf(const standin::RecordedRequest& r)
{
    const QJsonObject body = r.json().toObject();
    return body.value("run").toString() + "/" + QString::number(body.value("n").toInt());
}

} // namespace

// The real queue in a child process, killed at random points while it enqueues and drains,
// then started again until it has nothing left: every acknowledged write reaches the backend,
// every delivery carries the item's key, and a write that arrives twice arrives with one key.
TEST(SyncQueueTest, KilledAtRandomPointsLosesNothingAndRepeatsOnlyUnderItsKey)
{
    QueueChildren c;
    standin::StandInBackend& backend = c.backend;
    ASSERT_TRUE(backend.start());
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator rng(seed);

    int killAtRequest = -1;     // the n-th request of this round, before it is answered
    int killAfterRequest = -1;  // the n-th request of this round, once it is answered
    int roundRequests = 0;
    backend.on("POST", "/api/community/posts/p1/comments", [&](const standin::RecordedRequest&) {
        ++roundRequests;
        if (roundRequests == killAtRequest)
            c.killCurrent();
        else if (roundRequests == killAfterRequest)
            QTimer::singleShot(0, &backend, [&] { c.killCurrent(); });
        return Reply::json(QJsonObject{{"id", "c"}});
    });

    QElapsedTimer clock;
    clock.start();
    int round = 0;
    // Thirty kills end it; the bounds only stop a machine too loaded to reach them in time.
    while (c.kills < 30 && round < 160 && clock.elapsed() < 90000) {
        ++round;
        roundRequests = 0;
        killAtRequest = killAfterRequest = -1;
        int killAtAck = -1;
        const int count = 6;
        switch (rng.bounded(4)) {
        case 0:
            killAtAck = 1 + int(rng.bounded(count));
            break;
        case 1:
            killAtRequest = 1 + int(rng.bounded(count + 2));
            break;
        case 2:
            killAfterRequest = 1 + int(rng.bounded(count + 2));
            break;
        default:
            QTimer::singleShot(int(rng.bounded(300)), &backend, [&, r = round] {
                if (r == round)
                    c.killCurrent();
            });
        }
        QProcess* child = c.start({"enqueue", QString::number(round), QString::number(count)},
                                  [killAtAck](int acks) { return acks == killAtAck; });
        ASSERT_TRUE(c.finish(child, 10000));
    }
    EXPECT_GE(c.kills, 30) << "rounds: " << round;

    roundRequests = 0;
    killAtRequest = killAfterRequest = -1;
    c.drainToTheEnd();

    QMap<QString, QSet<QString>> keysOfWrite;   // "run/n" -> keys it arrived with
    QMap<QString, QSet<QString>> writesOfKey;
    const auto delivered = backend.requestsTo("POST", "/api/community/posts/p1/comments");
    for (const auto& r : delivered) {
        const QString key = r.header("idempotency-key");
        EXPECT_FALSE(key.isEmpty()) << r.body.toStdString();
        const QString write = childWriteOf(r);
        keysOfWrite[write].insert(key);
        writesOfKey[key].insert(write);
    }
    for (auto it = keysOfWrite.cbegin(); it != keysOfWrite.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << "write " << it.key().toStdString() << " arrived under several keys";
    for (auto it = writesOfKey.cbegin(); it != writesOfKey.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << "key " << it.key().toStdString() << " carried several writes";
    for (const QString& id : std::as_const(c.acked))
        EXPECT_TRUE(writesOfKey.contains(id)) << "acknowledged write " << id.toStdString() << " never arrived";
    EXPECT_GT(c.acked.size(), 0);
    std::printf("[kill points] %d kills in %d rounds, %d acknowledged, %d deliveries of %d writes\n", c.kills,
                round, int(c.acked.size()), int(delivered.size()), int(keysOfWrite.size()));
}

// The same children through a 70 s outage (503) and a server that takes requests and never
// answers, each killed while it lasts and started again. The queue's clock and its 10 s timer
// run a hundred times faster than the real ones, so the 70 s of its retry schedule pass in
// 0.7 s. Every acknowledged write is taken once, under its key; none is dropped.
TEST(SyncQueueTest, KilledThroughAnOutageAndASilentServerDropsNothing)
{
    QueueChildren c;
    standin::StandInBackend& backend = c.backend;
    ASSERT_TRUE(backend.start());
    constexpr int kScale = 100;
    const QStringList scaled{QStringLiteral("--scale=%1").arg(kScale),
                             QStringLiteral("--origin=%1").arg(QDateTime::currentMSecsSinceEpoch()),
                             QStringLiteral("--receive-ms=250")};

    enum class Mode { up, outage, silent };
    Mode mode = Mode::up;
    qint64 windowMs = 0;
    QElapsedTimer window;   // from the window's first request
    int refused = 0;
    QMap<QString, int> taken;                   // key -> writes taken under it (2xx answers)
    QMap<QString, QSet<QString>> writesOfKey;
    backend.on("POST", "/api/community/posts/p1/comments", [&](const standin::RecordedRequest& r) {
        if (mode != Mode::up && !window.isValid())
            window.start();
        if (mode != Mode::up && window.elapsed() >= windowMs)
            mode = Mode::up;
        if (mode == Mode::outage) {
            ++refused;
            return Reply::json(QJsonObject{{"detail", "Servizio non disponibile"}}, 503);
        }
        if (mode == Mode::silent) {
            ++refused;
            return Reply::json(QJsonObject{}).withDelay(600000);   // held, never answered
        }
        const QString key = r.header("idempotency-key");
        ++taken[key];
        writesOfKey[key].insert(childWriteOf(r));
        return Reply::json(QJsonObject{{"id", "c"}}, 201);
    });

    struct Round {
        const char* name;
        Mode mode;
        qint64 realMs;
    };
    const QList<Round> rounds{
        {"70 s outage", Mode::outage, 70000 / kScale},
        // Longer than five receive limits: every try of it times out.
        {"never answering", Mode::silent, 1500},
    };
    int round = 0;
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        ++round;
        mode = r.mode;
        windowMs = r.realMs;
        window.invalidate();
        refused = 0;
        const int killsBefore = c.kills;
        // Killed at its third acknowledgement while the window lasts (a loaded machine that
        // reaches it later lets the child run).
        QProcess* child = c.start(QStringList{"enqueue", QString::number(round), "6"} + scaled,
                                  [&](int acks) { return acks == 3 && mode != Mode::up; });
        ASSERT_TRUE(c.finish(child, 15000));
        if (c.kills > killsBefore)
            c.drainToTheEnd(scaled);
        EXPECT_EQ(mode, Mode::up);
        EXPECT_GT(refused, 0);
        std::printf("[%s] %d refused or held tries, %d kills, %d acknowledged so far\n", r.name, refused,
                    c.kills - killsBefore, int(c.acked.size()));
    }
    EXPECT_GT(c.kills, 0);
    backend.answerDelayedNow();

    EXPECT_GT(c.acked.size(), 0);
    for (const QString& id : std::as_const(c.acked)) {
        EXPECT_EQ(taken.value(id), 1) << "acknowledged write " << id.toStdString();
        EXPECT_EQ(writesOfKey.value(id).size(), 1) << id.toStdString();
    }
}

// A pass over more items than one delete batch: the items go in the order they were made,
// full batches of delivered items leave the file while later ones are still being sent, and
// the item whose sending fails stays queued as the failure says (the rest of the pass goes on,
// or stops when the connection is gone).
TEST(SyncQueueTest, ALongPassKeepsItsOrderAndAFailedItemStaysQueued)
{
    constexpr int kItems = SyncQueue::kDeleteBatch + 6;
    constexpr int kFailing = SyncQueue::kDeleteBatch + 2;   // 1-based
    struct Case {
        const char* name;
        standin::Reply failure;
        QList<int> kept;      // 1-based items still stored after the pass
        QList<int> retries;   // their retry counts
    };
    QList<int> rest;
    for (int n = kFailing; n <= kItems; ++n)
        rest << n;
    const QList<Case> cases{
        {"server error", Reply::json(QJsonObject{{"detail", "Riprova"}}, 503), {kFailing}, {1}},
        {"hung up", Reply::json(QJsonObject{}).withFault(standin::Fault::CloseWithoutAnswer), rest,
         QList<int>(rest.size(), 0)},
        {"refused for good", Reply::json(QJsonObject{{"detail", "No"}}, 422), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("corvanta.db");
        auto clock = std::make_shared<ManualClock>();
        TestApp app;
        SyncQueue queue(std::make_shared<DocumentStore>(file), clock);
        const auto userA = [] { return std::optional<QString>("A"); };
        run(queue.init(nullptr, nullptr, userA));
        QStringList ids;
        for (int n = 1; n <= kItems; ++n) {
            ids << run(queue.enqueue(QJsonObject{{"n", n}}, QStringLiteral("/api/q/%1").arg(n)));
            clock->advanceMs(n % 4 == 0 ? 0 : 3);   // some share a time
        }
        int arrivals = 0;
        int storedAtFailure = -1;
        app.backend().on("POST", "*", [&](const standin::RecordedRequest& r) {
            ++arrivals;
            if (r.decodedPath() != QStringLiteral("/api/q/%1").arg(kFailing))
                return Reply::json(QJsonObject{{"ok", true}}, 201);
            if (storedAtFailure < 0) {
                DocumentStore other(file);
                other.openBox(SyncQueue::kBox);
                storedAtFailure = other.count(SyncQueue::kBox);
            }
            return c.failure;
        });
        run(queue.init(app.api().get(), nullptr, userA));
        ASSERT_TRUE(testutil::waitUntil([&] { return !queue.isDraining(); }));

        // Each item once, in order, up to the failing one (Qt may send a hung-up one again).
        QStringList firstArrivals;
        for (const auto& r : app.backend().requests())
            if (!firstArrivals.contains(r.decodedPath()))
                firstArrivals << r.decodedPath();
        QStringList expected;
        for (int n = 1; n <= kItems; ++n)
            if (n <= kFailing || c.kept.size() <= 1)
                expected << QStringLiteral("/api/q/%1").arg(n);
        EXPECT_EQ(firstArrivals, expected);
        EXPECT_LE(arrivals - int(expected.size()), 1);
        // The first full batch was gone from the file before the failing item was sent.
        EXPECT_EQ(storedAtFailure, kItems - SyncQueue::kDeleteBatch);

        DocumentStore other(file);
        other.openBox(SyncQueue::kBox);
        QList<int> kept;
        QList<int> retries;
        for (const auto& record : other.all(SyncQueue::kBox)) {
            kept << int(ids.indexOf(record.key)) + 1;
            retries << record.value.value("retries").toInt();
            EXPECT_EQ(record.value.value("body").toObject().value("n").toInt(), kept.last());
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(retries, c.retries);
        EXPECT_EQ(queue.storedCount(), c.kept.size());

        // The kept items go in the next pass once the backend takes them, under their keys.
        app.backend().clearRequests();
        app.backend().on("POST", "*", Reply::json(QJsonObject{{"ok", true}}, 201));
        clock->advanceMs(SyncQueue::kBackoffCapMs);
        run(queue.drain());
        EXPECT_EQ(queue.storedCount(), 0);
        EXPECT_EQ(other.count(SyncQueue::kBox), 0);
        QList<int> resent;
        for (const auto& r : app.backend().requests()) {
            resent << r.json().toObject().value("n").toInt();
            EXPECT_EQ(r.header("idempotency-key"), ids.value(resent.last() - 1));
        }
        EXPECT_EQ(resent, c.kept);
    }
}

// A pass's deletes are committed batch by batch without a sync of their own; once the pass
// has ended (and the store's thread has copied its log) they are in the database file itself,
// not only in its log: a copy of the file alone holds none of the delivered items, and the one
// the backend asked to try again later, with its retry counted.
TEST(SyncQueueTest, APassEndsWithItsDeletesCopiedIntoTheFile)
{
    constexpr int kItems = 2 * SyncQueue::kDeleteBatch + 5;
    constexpr int kRefused = SyncQueue::kDeleteBatch + 3;   // 1-based
    QTemporaryDir dir;
    const QString file = dir.filePath("corvanta.db");
    TestApp app;
    const auto store = std::make_shared<DocumentStore>(file);
    SyncQueue queue(store, std::make_shared<Clock>());
    const auto userA = [] { return std::optional<QString>("A"); };
    run(queue.init(nullptr, nullptr, userA));
    QString refusedId;
    for (int n = 1; n <= kItems; ++n) {
        const QString id = run(queue.enqueue(
            QJsonObject{{"n", n}}, n == kRefused ? QStringLiteral("/api/later") : QStringLiteral("/api/q")));
        if (n == kRefused)
            refusedId = id;
    }
    int arrivals = 0;
    app.backend().on("POST", "/api/q", [&](const standin::RecordedRequest&) {
        ++arrivals;
        return Reply::json(QJsonObject{{"ok", true}}, 201);
    });
    app.backend().on("POST", "/api/later", Reply::json(QJsonObject{{"detail", "Riprova"}}, 503));
    run(queue.init(app.api().get(), nullptr, userA));
    ASSERT_TRUE(testutil::waitUntil([&] { return !queue.isDraining(); }));
    EXPECT_EQ(arrivals, kItems - 1);
    EXPECT_EQ(queue.storedCount(), 1);

    // Copied on the store's own thread.
    store->waitForCheckpoints();
    const QString copy = dir.filePath("file-alone.db");
    ASSERT_TRUE(QFile::copy(file, copy));
    DocumentStore alone(copy);
    alone.openBox(SyncQueue::kBox);
    const auto left = alone.all(SyncQueue::kBox);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().key, refusedId);
    EXPECT_EQ(left.first().value.value("retries").toInt(), 1);
}

// The real queue in a child process, killed once some items were delivered and before the
// file has forgotten them: those are sent again under their own keys, a batch already deleted
// is not, and every item arrives, first in the order it was made.
TEST(SyncQueueTest, KilledBetweenADeliveryAndItsDeleteSendsItAgainUnderItsKey)
{
    QueueChildren c;
    ASSERT_TRUE(c.backend.start());
    constexpr int kItems = SyncQueue::kDeleteBatch + 6;
    constexpr int kKillAt = SyncQueue::kDeleteBatch + 3;   // 1-based request, before its answer
    QStringList ids;
    {
        SyncQueue filler(std::make_shared<DocumentStore>(c.file), std::make_shared<Clock>());
        run(filler.init(nullptr, nullptr, [] { return std::optional<QString>("U"); }));
        for (int n = 0; n < kItems; ++n)
            ids << run(filler.enqueue(QJsonObject{{"run", "pre"}, {"n", n}},
                                      "/api/community/posts/p1/comments"));
    }
    int requests = 0;
    c.backend.on("POST", "/api/community/posts/p1/comments", [&](const standin::RecordedRequest&) {
        if (++requests == kKillAt)
            c.killCurrent();
        return Reply::json(QJsonObject{{"id", "c"}}, 201);
    });
    QProcess* child = c.start({"drain"});
    ASSERT_TRUE(c.finish(child, 20000));
    ASSERT_EQ(c.kills, 1);
    c.drainToTheEnd();

    QMap<QString, int> answered;   // key -> 2xx deliveries
    QStringList firstArrivals;
    for (const auto& r : c.backend.requestsTo("POST", "/api/community/posts/p1/comments")) {
        const QString key = r.header("idempotency-key");
        const int n = r.json().toObject().value("n").toInt();
        ASSERT_TRUE(n >= 0 && n < kItems);
        EXPECT_EQ(key, ids[n]) << n;   // the item's own key, its body as stored
        if (!firstArrivals.contains(key))
            firstArrivals << key;
        if (r.answeredStatus == 201)
            ++answered[key];
    }
    EXPECT_EQ(firstArrivals, ids);
    for (int n = 0; n < kItems; ++n) {
        SCOPED_TRACE(n);
        EXPECT_GE(answered.value(ids[n]), 1);
        // The first batch was deleted before the kill: never sent again.
        if (n < SyncQueue::kDeleteBatch) {
            EXPECT_EQ(answered.value(ids[n]), 1);
        }
    }
    // At least the delivered items the file still held went again.
    int again = 0;
    for (int n = SyncQueue::kDeleteBatch; n < kKillAt - 1; ++n)
        again += answered.value(ids[n]) > 1;
    EXPECT_EQ(again, kKillAt - 1 - SyncQueue::kDeleteBatch);
}
