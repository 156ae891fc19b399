// What a read of a 1 MB stored body costs, and whether a GET through the API client comes back
// before the response cache has written its body.
#include "core/net/api_client.h"
#include "core/state/cache_providers.h"
#include "core/store/persistent_cache.h"
#include "support/standin_backend.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const QString kPath = QStringLiteral("/api/client/data");

testutil::TestApp* g_app = nullptr;
QString g_file;
QJsonValue g_body;
qsizetype g_bodyBytes = 0;

struct Figures {
    double ms = 0;
    qint64 runs = 0;
    void add(double v)
    {
        ms += v;
        ++runs;
    }
    double mean() const { return runs ? ms / double(runs) : 0; }
};
Figures g_readWritten;
Figures g_readAfterStart;
Figures g_readUnloaded;
Figures g_get;
Figures g_writeAfterReturn;
qint64 g_returnedFirst = 0;

QJsonValue oneMegabyte()
{
    QJsonArray list;
    for (int i = 0;; ++i) {
        list.append(QJsonObject{{"id", i},
                                {"name", QStringLiteral("Socio %1").arg(i)},
                                {"created_at", "2026-01-05T09:00:00Z"},
                                {"note", QString(60, QLatin1Char('x'))},
                                {"weight", 72.5}});
        if (i % 100 == 0 &&
            QJsonDocument(list).toJson(QJsonDocument::Compact).size() >= 1024 * 1024)
            break;
    }
    g_bodyBytes = QJsonDocument(list).toJson(QJsonDocument::Compact).size();
    return list;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// A body written in this process: kept decoded.
void BM_ReadWritten1MB(benchmark::State& state)
{
    PersistentCache cache(g_file, nullptr);
    testutil::run(cache.write(kPath, g_body));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto v = cache.read(kPath);
        g_readWritten.add(msSince(t));
        benchmark::DoNotOptimize(v);
        if (!v)
            state.SkipWithError("nothing read");
    }
}

// The first read after a start, once the start-up load has decoded the file off the UI thread.
void BM_ReadAfterStart1MB(benchmark::State& state)
{
    for (auto _ : state) {
        PersistentCache cache(g_file, nullptr);
        testutil::run(cache.flush());
        QElapsedTimer t;
        t.start();
        auto v = cache.read(kPath);
        const double ms = msSince(t);
        g_readAfterStart.add(ms);
        state.SetIterationTime(ms / 1e3);
        if (!v)
            state.SkipWithError("nothing read");
    }
}

// A read that comes before the start-up load is handed over: SQLite plus the JSON parse.
void BM_ReadBeforeStartupLoad1MB(benchmark::State& state)
{
    for (auto _ : state) {
        PersistentCache cache(g_file, nullptr);
        QElapsedTimer t;
        t.start();
        auto v = cache.read(kPath);
        const double ms = msSince(t);
        g_readUnloaded.add(ms);
        state.SetIterationTime(ms / 1e3);
        if (!v)
            state.SkipWithError("nothing read");
    }
}

// A GET of a 1 MB body: the answer reaches the caller while its write is still running.
void BM_GetReturnsBeforeItsWrite(benchmark::State& state)
{
    auto api = g_app->api();
    auto cache = g_app->container().read(persistentCacheProvider);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        ApiResponse r = testutil::run(api->get(kPath));
        const double getMs = msSince(t);
        const bool writing = cache->pendingWrites() > 0;
        QElapsedTimer w;
        w.start();
        testutil::run(cache->flush());
        g_get.add(getMs);
        g_writeAfterReturn.add(msSince(w));
        if (writing)
            ++g_returnedFirst;
        state.SetIterationTime(getMs / 1e3);
        benchmark::DoNotOptimize(r.data);
    }
    state.counters["returned_before_write"] =
        g_get.runs ? double(g_returnedFirst) / double(g_get.runs) : 0.0;
}

} // namespace

BENCHMARK(BM_ReadWritten1MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterStart1MB)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_ReadBeforeStartupLoad1MB)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(30);
BENCHMARK(BM_GetReturnsBeforeItsWrite)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(30);

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("response_cache.db"));
    g_body = oneMegabyte();

    testutil::TestApp testApp;
    g_app = &testApp;
    testApp.backend().on(QStringLiteral("GET"), kPath, standin::Reply::json(g_body));
    installResponseCache(testApp.container(), *testApp.api());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("body %.2f MB\n", double(g_bodyBytes) / (1024.0 * 1024.0));
    std::printf("read, written in this process:        %.4f ms\n", g_readWritten.mean());
    std::printf("read, first after a start (loaded):   %.4f ms\n", g_readAfterStart.mean());
    std::printf("read, before the start-up load ends:  %.4f ms\n", g_readUnloaded.mean());
    std::printf("GET through the API client:           %.3f ms; returned before its write in "
                "%lld of %lld; write ended %.3f ms after the return\n",
                g_get.mean(), static_cast<long long>(g_returnedFirst),
                static_cast<long long>(g_get.runs), g_writeAfterReturn.mean());
    return 0;
}
