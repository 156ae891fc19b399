// What the request pipeline (token, gym, request id, time-limit watch, error step) adds to a
// bare QNetworkAccessManager GET: the two interleaved request by request against one stand-in
// backend running as its own program, in alternating order; the figure is the median of the
// per-pair differences of the UI thread's CPU time (all the pipeline's own work runs there; the
// network thread's is the same on both sides), the wall-time differences beside it: on a busy
// machine the wall moves with preemptions, the CPU time does not.
#include "bench_rows.h"
#include "standin_process.h"

#include "bench_loop.h"
#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/storage_service.h"
#include "core/state/core_providers.h"
#include "support/test_app.h"
#include "workspaces/client/client_endpoints.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Timed {
    double wallMs = 0;
    double cpuMs = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int pairs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 2000;

    QJsonObject body;
    for (int i = 0; i < 50; ++i)
        body.insert(QStringLiteral("field_%1").arg(i), QStringLiteral("valore %1").arg(i));
    benchstandin::Process standin({{QStringLiteral("GET ") + kClientData.url(), body}});

    // Real time limits: the pipeline's own watch, not the tests' shrunk ones.
    testutil::TestApp testApp{ApiTimeouts{}};
    ApiConfig::setBaseUrl(standin.baseUrl());
    auto api = testApp.api();
    benchloop::run(testApp.container().read(storageServiceProvider)->saveToken(benchstandin::kToken));
    api->setActiveGymId(QStringLiteral("gym-1"));

    QNetworkAccessManager nam;
    const QUrl url(standin.baseUrl() + kClientData.url());
    auto bare = [&]() -> QCoro::Task<QByteArray> {
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        req.setRawHeader("Authorization", "Bearer " + benchstandin::kToken.toUtf8());
        QNetworkReply* reply = nam.get(req);
        co_await qCoro(reply).waitForFinished();
        QByteArray bytes = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        if (status != 200)
            throw std::runtime_error("bare GET failed");
        co_return bytes;
    };
    auto timeBare = [&] {
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        benchloop::run(bare());
        return Timed{double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpu0};
    };
    auto timePipeline = [&] {
        QElapsedTimer t;
        const double cpu0 = threadCpuMs();
        t.start();
        ApiResponse r = benchloop::run(api->get(kClientData.url()));
        const Timed timed{double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpu0};
        if (!r.data.isObject())
            throw std::runtime_error("pipeline GET answered no map");
        return timed;
    };
    // Warm both: connections open, code paged in.
    for (int i = 0; i < 50; ++i) {
        timeBare();
        timePipeline();
    }
    std::vector<double> diffs, wallDiffs, bareMs, pipeMs;
    for (int i = 0; i < pairs; ++i) {
        Timed b, p;
        if (i % 2 == 0) {
            b = timeBare();
            p = timePipeline();
        } else {
            p = timePipeline();
            b = timeBare();
        }
        bareMs.push_back(b.cpuMs);
        pipeMs.push_back(p.cpuMs);
        diffs.push_back(p.cpuMs - b.cpuMs);
        wallDiffs.push_back(p.wallMs - b.wallMs);
    }
    const double overhead = benchrows::median(diffs);
    const double bareMedian = benchrows::median(bareMs);
    benchrows::row("Pipeline GET over bare QNetworkAccessManager GET (" + std::to_string(pairs) +
                       " pairs, median of differences, UI thread CPU)",
                   "< 0.05 ms",
                   benchrows::fmt("%.3f ms", overhead) +
                       benchrows::fmt(" (bare %.3f ms,", bareMedian) +
                       benchrows::fmt(" pipeline %.3f ms;", benchrows::median(pipeMs)) +
                       benchrows::fmt(" wall difference %.3f ms)", benchrows::median(wallDiffs)),
                   benchrows::fmt("%.2f", benchrows::median(pipeMs) / bareMedian), overhead < 0.05);
    return 0;
}
