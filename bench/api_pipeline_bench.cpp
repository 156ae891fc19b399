// What the request pipeline (token, gym, request id, time-limit watch, error step) costs over a
// bare QNetworkAccessManager GET against the same stand-in backend, in the same run.
#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/storage_service.h"
#include "core/platform/provider_container.h"
#include "core/platform/secret_store.h"
#include "core/state/core_providers.h"
#include "support/standin_backend.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCoroNetworkReply>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

testutil::TestApp* g_app = nullptr;
double g_bareNs = 0;
double g_pipelineNs = 0;

void BM_BareGet(benchmark::State& state)
{
    QNetworkAccessManager nam;
    const QUrl url(g_app->backend().baseUrl() + QStringLiteral("/api/client/data"));
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Awaited the same way as the pipeline's request, so only the pipeline differs.
        auto fetch = [&]() -> QCoro::Task<QByteArray> {
            QNetworkReply* reply = nam.get(req);
            co_await qCoro(reply).waitForFinished();
            QByteArray bytes = reply->readAll();
            reply->deleteLater();
            co_return bytes;
        };
        benchmark::DoNotOptimize(testutil::run(fetch()));
        ++n;
    }
    g_bareNs = double(t.nsecsElapsed()) / double(n);
}

void BM_PipelineGet(benchmark::State& state)
{
    auto api = g_app->api();
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        ApiResponse r = testutil::run(api->get(QStringLiteral("/api/client/data")));
        benchmark::DoNotOptimize(r.data);
        ++n;
    }
    g_pipelineNs = double(t.nsecsElapsed()) / double(n);
}

} // namespace

BENCHMARK(BM_BareGet)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_PipelineGet)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    testutil::TestApp testApp;
    g_app = &testApp;
    QJsonObject body;
    for (int i = 0; i < 50; ++i)
        body.insert(QStringLiteral("field_%1").arg(i), QStringLiteral("valore %1").arg(i));
    testApp.backend().on(QStringLiteral("GET"), QStringLiteral("/api/client/data"),
                         standin::Reply::json(body));
    testutil::run(testApp.container().read(storageServiceProvider)->saveToken(QStringLiteral("bench-token")));
    testApp.api()->setActiveGymId(QStringLiteral("gym-1"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bareNs > 0 && g_pipelineNs > 0)
        std::printf("pipeline overhead: %.3f ms per request (bare %.3f ms, pipeline %.3f ms, "
                    "ratio %.2f)\n",
                    (g_pipelineNs - g_bareNs) / 1e6, g_bareNs / 1e6, g_pipelineNs / 1e6,
                    g_pipelineNs / g_bareNs);
    return 0;
}
