// The offline layer's figures: a durable enqueue, a drain of 1,000 items against the stand-in,
// and reading one conversation among 50,000 stored messages.
#include "core/platform/clock.h"
#include "core/store/document_store.h"
#include "core/store/local_db.h"
#include "core/store/sync_queue.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

std::optional<QString> userA()
{
    return QStringLiteral("A");
}

void BM_EnqueueDurable(benchmark::State& state)
{
    QTemporaryDir dir;
    SyncQueue queue(std::make_shared<DocumentStore>(dir.filePath("q.db")), std::make_shared<Clock>());
    testutil::run(queue.init(nullptr, nullptr, userA));
    const QJsonObject body{{"receiver_id", "u2"}, {"content", "Ci vediamo alle 18 in sala pesi"},
                           {"idempotency_key", "k"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(testutil::run(queue.enqueue(body, "/api/messages/send")));
}

void BM_Drain1000(benchmark::State& state)
{
    testutil::TestApp app;
    app.backend().on("POST", "*", standin::Reply::json(QJsonObject{{"ok", true}}));
    auto api = app.api();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = std::make_shared<DocumentStore>(dir.filePath("q.db"));
        {
            SyncQueue filler(store, std::make_shared<Clock>());
            testutil::run(filler.init(nullptr, nullptr, userA));
            for (int i = 0; i < 1000; ++i)
                testutil::run(filler.enqueue(QJsonObject{{"liked", i % 2 == 0}},
                                             QStringLiteral("/api/community/posts/%1/like").arg(i)));
        }
        SyncQueue queue(store, std::make_shared<Clock>());
        state.ResumeTiming();
        testutil::run(queue.init(api.get(), nullptr, userA));
        testutil::waitUntil([&] { return queue.storedCount() == 0 && !queue.isDraining(); }, 60000);
    }
}

void BM_GetMessagesAmong50000(benchmark::State& state)
{
    QTemporaryDir dir;
    LocalDb db(std::make_shared<DocumentStore>(dir.filePath("db.db")));
    testutil::run(db.init());
    for (int conv = 0; conv < 500; ++conv) {
        QJsonArray batch;
        for (int i = 0; i < 100; ++i)
            batch.append(QJsonObject{{"id", conv * 100 + i},
                                     {"content", QStringLiteral("messaggio %1").arg(i)},
                                     {"sender_id", "u1"},
                                     {"created_at", QStringLiteral("2026-01-01T10:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'))}});
        testutil::run(db.saveMessages(QStringLiteral("conv-%1").arg(conv), batch));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(db.getMessages("conv-250"));
}

} // namespace

BENCHMARK(BM_EnqueueDurable)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Drain1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetMessagesAmong50000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
