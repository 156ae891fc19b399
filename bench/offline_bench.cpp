// The offline queue's figures, each against a reference in the same run:
// - a durable enqueue against one write + fdatasync of 4 KB in the same folder, pair by pair;
// - a drain of 1,000 stored items against 1,000 bare POSTs of the same bodies, both to the
//   stand-in backend running as its own program, alternating.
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
                   "< 1.5 x write+fdatasync 4 KB",
                   benchrows::fmt("%.3f ms", benchrows::median(enq)) +
                       benchrows::fmt(" (write+fdatasync %.3f ms)", benchrows::median(ref)),
                   benchrows::fmt("%.2f", ratio), ratio < 1.5);
    benchrows::info("  the store's write alone (one SQLite commit, WAL, synchronous=FULL)",
                    benchrows::fmt("%.3f ms", benchrows::median(put)),
                    benchrows::fmt("%.2f", benchrows::median(put) / benchrows::median(ref)));
    benchrows::info("  the pending count after it",
                    benchrows::fmt("%.3f ms", benchrows::median(count)),
                    benchrows::fmt("%.2f", benchrows::median(count) / benchrows::median(ref)));
}

void drainFigure(int rounds)
{
    const int items = 1000;
    benchstandin::Process standin(
        {{QStringLiteral("POST ") + kOfflinePath, QJsonObject{{"ok", true}}}});
    testutil::TestApp testApp{ApiTimeouts{}};
    ApiConfig::setBaseUrl(standin.baseUrl());
    auto api = testApp.api();
    benchloop::run(testApp.container().read(storageServiceProvider)->saveToken(benchstandin::kToken));

    QNetworkAccessManager nam;
    const QUrl url(standin.baseUrl() + kOfflinePath);
    auto post = [&](QByteArray body) -> QCoro::Task<> {
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        req.setRawHeader("Authorization", "Bearer " + benchstandin::kToken.toUtf8());
        QNetworkReply* reply = nam.post(req, body);
        co_await qCoro(reply).waitForFinished();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->readAll();
        reply->deleteLater();
        if (status != 200)
            throw std::runtime_error("bare POST failed");
    };
    auto bareRound = [&] {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < items; ++i)
            benchloop::run(post(QJsonDocument(message(i)).toJson(QJsonDocument::Compact)));
        return msSince(t);
    };
    auto drainRound = [&] {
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
        // Items left from a previous run: init starts the drain.
        benchloop::run(queue.init(api.get(), nullptr, userA));
        const bool done = benchloop::waitUntil(
            [&] { return queue.storedCount() == 0 && !queue.isDraining(); }, 120000);
        const double ms = msSince(t);
        if (!done)
            throw std::runtime_error("the drain did not end");
        return ms;
    };
    bareRound(); // warm: connection open, code paged in
    std::vector<double> drain, bare, ratios;
    for (int i = 0; i < rounds; ++i) {
        double d, b;
        if (i % 2 == 0) {
            d = drainRound();
            b = bareRound();
        } else {
            b = bareRound();
            d = drainRound();
        }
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
    const double ratio = benchrows::median(ratios);
    const double ms = benchrows::median(drain);
    benchrows::row("Drain of 1,000 items, stand-in out of process (" + std::to_string(rounds) +
                       " rounds)",
                   "< 3 s; < 1.3 x 1,000 bare POSTs",
                   benchrows::fmt("%.0f ms", ms) +
                       benchrows::fmt(" (bare POSTs %.0f ms)", benchrows::median(bare)),
                   benchrows::fmt("%.2f", ratio), ms < 3000 && ratio < 1.3);
    benchrows::info("  1,000 deletes from the store, one commit each (after the rounds)",
                    benchrows::fmt("%.0f ms", removesMs),
                    benchrows::fmt("%.2f", removesMs / benchrows::median(bare)));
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
        drainFigure(4);
    return 0;
}
