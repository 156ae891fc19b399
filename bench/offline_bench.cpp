// The offline queue's figures, each against a reference in the same run:
// - a durable enqueue against one write + fdatasync of 4 KB in the same folder, pair by pair;
// - a drain of 1,000 stored items against 1,000 bare POSTs of the same bodies, both to the
//   stand-in backend running as its own program, alternating;
// - growth: an enqueue into 1,000 and 10,000 held items, a drain of 100 and of 1,000.
//   corvanta_offline_bench [enqueue|drain [rounds]|growth]
#include "bench_rows.h"
#include "standin_process.h"

#include "core/config/api_config.h"
#include "core/platform/clock.h"
#include "core/state/core_providers.h"
#include "core/net/api_client.h"
#include "core/store/document_store.h"
#include "core/net/storage_service.h"
#include "core/store/sync_queue.h"
#include "support/test_app.h"
#include "bench_loop.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

const QString kOfflinePath = QStringLiteral("/api/messages/send");

std::optional<QString> userA()
{
    return QStringLiteral("u-bench");
}

volatile int g_sink = 0;
void benchmark_keep(int v)
{
    g_sink = v;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

QJsonObject message(int i)
{
    return QJsonObject{{"receiver_id", "u2"},
                       {"content", QStringLiteral("Ci vediamo alle 18 in sala pesi (%1)").arg(i)},
                       {"idempotency_key", QStringLiteral("k-%1").arg(i)}};
}

// One 4 KB write and its fdatasync, in a file of its own in folder.
double writeAndSync(const QString& folder, int i)
{
    static const QByteArray page(4096, 'x');
    const QByteArray file = QDir(folder).filePath(QStringLiteral("ref-%1").arg(i % 8)).toLocal8Bit();
    QElapsedTimer t;
    t.start();
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0 || ::write(fd, page.constData(), size_t(page.size())) != page.size() ||
        ::fdatasync(fd) != 0)
        throw std::runtime_error("reference write failed");
    ::close(fd);
    return msSince(t);
}

void enqueueFigure(int pairs)
{
    QTemporaryDir dir;
    SyncQueue queue(std::make_shared<DocumentStore>(dir.filePath(QStringLiteral("q.db"))),
                    std::make_shared<Clock>());
    // No client: nothing drains, the figure is the enqueue alone.
    benchloop::run(queue.init(nullptr, nullptr, userA));
    for (int i = 0; i < 20; ++i) {
        benchloop::run(queue.enqueue(message(i), kOfflinePath));
        writeAndSync(dir.path(), i);
    }
    // Where an enqueue's time goes, in the same folder: the store's write alone, and the
    // count of pending items that follows it.
    DocumentStore parts(dir.filePath(QStringLiteral("parts.db")));
    parts.openBox(QStringLiteral("sync_queue"));
    std::vector<double> enq, ref, ratios, put, count;
    for (int i = 0; i < pairs; ++i) {
        {
            QElapsedTimer t;
            t.start();
            parts.put(QStringLiteral("sync_queue"), QStringLiteral("id-%1").arg(i),
                      QJsonObject{{"body", message(i)}, {"path", kOfflinePath}},
                      QStringLiteral("u-bench"), QStringLiteral("2026-01-01T10:00:00.000Z"));
            put.push_back(msSince(t));
            t.restart();
            benchmark_keep(parts.countTag(QStringLiteral("sync_queue"), QStringLiteral("u-bench")));
            count.push_back(msSince(t));
        }
        double e, r;
        auto timeEnqueue = [&] {
            QElapsedTimer t;
            t.start();
            benchloop::run(queue.enqueue(message(i), kOfflinePath));
            return msSince(t);
        };
        if (i % 2 == 0) {
            e = timeEnqueue();
            r = writeAndSync(dir.path(), i);
        } else {
            r = writeAndSync(dir.path(), i);
            e = timeEnqueue();
        }
        enq.push_back(e);
        ref.push_back(r);
        ratios.push_back(e / r);
    }
    const double ratio = benchrows::median(ratios);
    benchrows::row("Durable enqueue (" + std::to_string(pairs) + " pairs)",
                   "< 1.15 x write+fdatasync 4 KB",
                   benchrows::fmt("%.3f ms", benchrows::median(enq)) +
                       benchrows::fmt(" (write+fdatasync %.3f ms)", benchrows::median(ref)),
                   benchrows::fmt("%.2f", ratio), ratio < 1.15);
    benchrows::info("  the store's write alone (one SQLite commit, WAL, synchronous=FULL)",
                    benchrows::fmt("%.3f ms", benchrows::median(put)),
                    benchrows::fmt("%.2f", benchrows::median(put) / benchrows::median(ref)));
    benchrows::info("  the pending count after it",
                    benchrows::fmt("%.3f ms", benchrows::median(count)),
                    benchrows::fmt("%.2f", benchrows::median(count) / benchrows::median(ref)));
}

// The stand-in answering the queue's POSTs, run as its own program, and a signed-in client for it
// (real time limits).
// The process's CPU time (every thread) in milliseconds.
double offlineProcessCpuMs()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

struct DrainBackend {
    benchstandin::Process standin{{{QStringLiteral("POST ") + kOfflinePath, QJsonObject{{"ok", true}}}}, {}, true};
    testutil::TestApp app{ApiTimeouts{}};
    DrainBackend()
    {
        ApiConfig::setBaseUrl(standin.baseUrl());
        benchloop::run(app.container().read(storageServiceProvider)->saveToken(benchstandin::kToken));
    }
};

// Milliseconds for a queue holding `items` stored items to replay them all, from init until the
// box is empty.
double drainOf(ApiClient* api, int items, double* cpuMs = nullptr)
{
    QTemporaryDir dir;
    auto store = std::make_shared<DocumentStore>(dir.filePath(QStringLiteral("q.db")));
    {
        SyncQueue filler(store, std::make_shared<Clock>());
        benchloop::run(filler.init(nullptr, nullptr, userA));
        for (int i = 0; i < items; ++i)
            benchloop::run(filler.enqueue(message(i), kOfflinePath));
    }
    SyncQueue queue(store, std::make_shared<Clock>());
    QElapsedTimer t;
    t.start();
    const double cpu0 = offlineProcessCpuMs();
    // Items left from a previous run: init starts the drain. Its end is awaited as told by the
    // queue, so nothing else wakes the event loop while the items go.
    benchloop::run(queue.init(api, nullptr, userA));
    const bool done = benchloop::waitUntilSignalled(
        &queue, &SyncQueue::drainFinished,
        [&] { return queue.storedCount() == 0 && !queue.isDraining(); }, 120000);
    const double ms = msSince(t);
    if (cpuMs)
        *cpuMs = offlineProcessCpuMs() - cpu0;
    if (!done)
        throw std::runtime_error("the drain did not end");
    return ms;
}

void drainFigure(int rounds)
{
    const int items = 1000;
    DrainBackend backend;
    const auto& standin = backend.standin;
    const auto api = backend.app.api();

    QNetworkAccessManager nam;
    const QUrl url(standin.baseUrl() + kOfflinePath);
    auto post = [&](QByteArray body) -> QCoro::Task<> {
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        req.setRawHeader("Authorization", "Bearer " + benchstandin::kToken.toUtf8());
        QNetworkReply* reply = nam.post(req, body);
        co_await qCoro(reply).waitForFinished();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        const QString error = reply->errorString();
        reply->deleteLater();
        if (status != 200)
            throw std::runtime_error("bare POST failed: " + std::to_string(status) + " " + error.toStdString() + " " + answer.left(200).toStdString());
    };
    // The process's CPU time of each side beside its wall time (every thread: the store's
    // writer works beside the requests).
    double cpu = 0;
    auto bareRound = [&] {
        QElapsedTimer t;
        t.start();
        const double cpu0 = offlineProcessCpuMs();
        for (int i = 0; i < items; ++i)
            benchloop::run(post(QJsonDocument(message(i)).toJson(QJsonDocument::Compact)));
        cpu = offlineProcessCpuMs() - cpu0;
        return msSince(t);
    };
    auto drainRound = [&] { return drainOf(api.get(), items, &cpu); };
    bareRound(); // warm: connection open, code paged in
    std::vector<double> drain, bare, ratios, drainCpu, bareCpu;
    for (int i = 0; i < rounds; ++i) {
        double d, b;
        double dc, bc;
        if (i % 2 == 0) {
            d = drainRound();
            dc = cpu;
            b = bareRound();
            bc = cpu;
        } else {
            b = bareRound();
            bc = cpu;
            d = drainRound();
            dc = cpu;
        }
        drainCpu.push_back(dc);
        bareCpu.push_back(bc);
        std::printf("round %d: drain %.0f ms, bare %.0f ms\n", i + 1, d, b);
        drain.push_back(d);
        bare.push_back(b);
        ratios.push_back(d / b);
    }
    // Where the drain's time goes: each delivered item is deleted by a commit of its own.
    double removesMs = 0;
    {
        QTemporaryDir dir;
        DocumentStore store(dir.filePath(QStringLiteral("q.db")));
        store.openBox(QLatin1String(SyncQueue::kBox));
        for (int i = 0; i < items; ++i)
            store.put(QLatin1String(SyncQueue::kBox), QString::number(i), message(i),
                      QStringLiteral("u-bench"));
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < items; ++i)
            store.remove(QLatin1String(SyncQueue::kBox), QString::number(i));
        removesMs = msSince(t);
    }
    // The same deletes as the drain makes them: 64 keys a commit, not synced on their own.
    double batchedMs = 0;
    {
        QTemporaryDir dir;
        DocumentStore store(dir.filePath(QStringLiteral("q.db")));
        store.openBox(QLatin1String(SyncQueue::kBox));
        QStringList keys;
        for (int i = 0; i < items; ++i) {
            keys << QString::number(i);
            store.put(QLatin1String(SyncQueue::kBox), keys.last(), message(i), QStringLiteral("u-bench"));
        }
        QElapsedTimer t;
        t.start();
        for (int from = 0; from < items; from += SyncQueue::kDeleteBatch)
            store.removeAll(QLatin1String(SyncQueue::kBox), keys.mid(from, SyncQueue::kDeleteBatch),
                            DocumentStore::Sync::relaxed);
        batchedMs = msSince(t);
    }
    const double ratio = benchrows::median(ratios);
    const double ms = benchrows::median(drain);
    benchrows::row("Drain of 1,000 items, stand-in out of process (" + std::to_string(rounds) +
                       " rounds)",
                   "< 3 s; < 1.1 x 1,000 bare POSTs",
                   benchrows::fmt("%.0f ms", ms) +
                       benchrows::fmt(" (bare POSTs %.0f ms)", benchrows::median(bare)),
                   benchrows::fmt("%.2f", ratio), ms < 3000 && ratio < 1.1);
    benchrows::info(
        "  process CPU of the drain (of the bare POSTs)",
        benchrows::fmt("%.0f ms", benchrows::median(drainCpu)) +
            benchrows::fmt(" (%.0f ms)", benchrows::median(bareCpu)),
        benchrows::fmt("%.2f", benchrows::median(drainCpu) / benchrows::median(bareCpu)));
    benchrows::info("  1,000 deletes from the store, one commit each (after the rounds)",
                    benchrows::fmt("%.0f ms", removesMs),
                    benchrows::fmt("%.2f", removesMs / benchrows::median(bare)));
    benchrows::info("  the same 1,000 deletes as the drain makes them (64 keys a commit, not synced)",
                    benchrows::fmt("%.1f ms", batchedMs),
                    benchrows::fmt("%.3f", batchedMs / benchrows::median(bare)));
}

// How the queue's costs grow with what it holds: an enqueue into a queue holding 1,000 and
// 10,000 items, and the drain of 100 and of 1,000, rounds alternating.
void growthFigure()
{
    std::vector<double> enqueueAt[2];
    {
        QTemporaryDir dir;
        SyncQueue small(std::make_shared<DocumentStore>(dir.filePath(QStringLiteral("small.db"))),
                        std::make_shared<Clock>());
        SyncQueue large(std::make_shared<DocumentStore>(dir.filePath(QStringLiteral("large.db"))),
                        std::make_shared<Clock>());
        benchloop::run(small.init(nullptr, nullptr, userA));
        benchloop::run(large.init(nullptr, nullptr, userA));
        for (int i = 0; i < 10000; ++i) {
            if (i < 1000)
                benchloop::run(small.enqueue(message(i), kOfflinePath));
            benchloop::run(large.enqueue(message(i), kOfflinePath));
        }
        for (int i = 0; i < 100; ++i) {
            for (int side = 0; side < 2; ++side) {
                const bool first = (i + side) % 2 == 0;
                QElapsedTimer t;
                t.start();
                benchloop::run((first ? small : large).enqueue(message(20000 + i), kOfflinePath));
                enqueueAt[first ? 0 : 1].push_back(msSince(t));
            }
        }
    }
    benchrows::growth("Growth: durable enqueue", "1,000 -> 10,000 items held",
                      benchrows::median(enqueueAt[0]), benchrows::median(enqueueAt[1]), 11);

    DrainBackend backend;
    const auto api = backend.app.api();
    drainOf(api.get(), 100); // warm: connection open, code paged in
    std::vector<double> drainAt[2];
    for (int round = 0; round < 4; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool first = (round + side) % 2 == 0;
            drainAt[first ? 0 : 1].push_back(drainOf(api.get(), first ? 100 : 1000));
        }
    }
    benchrows::growth("Growth: drain", "100 -> 1,000 items", benchrows::median(drainAt[0]),
                      benchrows::median(drainAt[1]), 11);
}

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("enqueue"))
        enqueueFigure(200);
    if (only.isEmpty() || only == QLatin1String("drain"))
        // 21 alternated rounds: with 9, the median of the rounds' ratios moved from 1.06 to 1.28
        // as other work loaded the machine (load 20-30).
        drainFigure(argc > 2 && only == QLatin1String("drain") ? std::max(1, atoi(argv[2])) : 21);
    if (only.isEmpty() || only == QLatin1String("growth"))
        growthFigure();
    return 0;
}
