#include "core/net/cache_scope.h"
#include "core/platform/clock.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/document_store.h"
#include "core/store/local_db.h"
#include "core/store/offline_mutations.h"
#include "core/store/optimistic.h"
#include "core/store/sync_queue.h"
#include "support/log_capture.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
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
                      ApiTimeouts timeouts = TestApp::steadyTimeouts())
        : app(timeouts)
    {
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
    QueueApp q(QStringLiteral("A"), TestApp::fastTimeouts());
    q.app.backend().on("POST", "/api/client/schedule/complete", Reply::json(QJsonObject{}).withDelay(600));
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

TEST(SyncQueueTest, RejectedItemIsTriedFiveTimesThenDroppedAndItsMessageMarkedFailed)
{
    QueueApp q;
    auto db = q.app.container().read(localDbProvider);
    run(db->init());
    run(db->addMessage(QJsonObject{{"id", "key-7"}, {"_conv_id", "c"}, {"_queued", true}}));
    q.app.backend().refuseConnections();
    EXPECT_FALSE(run(q.mutations()->sendMessage("Ci sei?", "key-7", "u2")).has_value());
    testutil::waitUntil([&] { return !q.queue->isDraining(); });
    q.app.backend().acceptConnections();
    q.app.backend().on("POST", "/api/messages/send", Reply::json(QJsonObject{{"detail", "boom"}}, 500));

    auto store = q.app.container().read(documentStoreProvider);
    testutil::LogCapture log;
    QList<int> retries;
    for (int pass = 0; pass < 5; ++pass) {
        run(q.queue->drain());
        const auto items = store->all(SyncQueue::kBox);
        if (!items.isEmpty())
            retries << items.first().value.value("retries").toInt();
    }
    EXPECT_EQ(retries, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(q.queue->storedCount(), 0);
    EXPECT_EQ(q.app.backend().requestsTo("POST", "/api/messages/send").size(), 5);
    EXPECT_TRUE(log.contains("[SyncQueue] Giving up on /api/messages/send after 5 retries"));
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
