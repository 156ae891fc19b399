// A cold read of a stored 1 MB body: each run is a new process that opens the response cache
// on a file a previous process wrote and reads the body at once, before the start-up load
// has finished, as the first screen does. The figure is the UI thread's time (its CPU time
// from the call until the body is in hand); in the same process, on the same stored bytes,
// the references: QJsonDocument::fromJson, QCborValue::fromCbor (+ toJsonValue), and the
// synchronous read that decodes on the calling thread. Growth: a read and a write of one page in a
// cache holding 500 and 5,000 pages.
#include "bench_rows.h"

#include "core/net/cache_scope.h"
#include "core/store/persistent_cache.h"
#include "workspaces/client/client_endpoints.h"
#include "bench_loop.h"

#include <QCborValue>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

namespace {

QJsonArray oneMegabyte()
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
            return list;
    }
}

// CPU time of the calling thread, in milliseconds.
double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

QByteArray storedText(const QString& file)
{
    QByteArray text;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ref"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT CAST(value AS BLOB) FROM kv WHERE key = ?"));
            q.addBindValue(PersistentCache::bodyKey({}, {}, kClientData.url()));
            if (q.exec() && q.next())
                text = q.value(0).toByteArray();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ref"));
    return text;
}

// One measured process: prints "CHILD async_ui async_wall json cbor cbor+tojson sync_ui open".
int child(const QString& file)
{
    auto scope = std::make_shared<CacheScope>();
    double asyncUi = 0, asyncWall = 0, open = 0;
    bool ok = false;
    {
        // As the client starts: the cache opens (its start-up load begins off the UI thread)
        // and the first screen asks for the body at once.
        double cpu0 = threadMs();
        PersistentCache cache(file, scope);
        open = threadMs() - cpu0;
        cpu0 = threadMs();
        QElapsedTimer wall;
        wall.start();
        const std::optional<QJsonValue> v = benchloop::run(cache.readAsync(kClientData.url()));
        asyncUi = threadMs() - cpu0;
        asyncWall = double(wall.nsecsElapsed()) / 1e6;
        ok = v && v->isArray() && !v->toArray().isEmpty();
    }
    const QByteArray text = storedText(file);
    double t0 = threadMs();
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const double json = threadMs() - t0;
    const QByteArray cborBytes = QCborValue::fromJsonValue(doc.array()).toCbor();
    t0 = threadMs();
    const QCborValue cbor = QCborValue::fromCbor(cborBytes);
    const double cborParse = threadMs() - t0;
    const QJsonValue converted = cbor.toJsonValue();
    const double cborJson = threadMs() - t0;
    double syncUi = 0;
    {
        PersistentCache cache(file, scope);
        t0 = threadMs();
        const std::optional<QJsonValue> v = cache.read(kClientData.url());
        syncUi = threadMs() - t0;
        ok = ok && v && *v == converted;
    }
    if (!ok) {
        std::fprintf(stderr, "the stored body did not come back\n");
        return 1;
    }
    std::printf("CHILD %f %f %f %f %f %f %f\n", asyncUi, asyncWall, json, cborParse, cborJson, syncUi,
                open);
    return 0;
}

// How the cache's costs grow with what it holds: 500 and 5,000 stored feed pages of about 2 KB
// each (the file read on request, not loaded into memory), then a read of one page from the file
// and a write of one page to the disk, rounds alternating between the two caches.
bool cacheGrowth(const QString& folder)
{
    const auto page = [](int i) {
        QJsonArray posts;
        for (int k = 0; k < 8; ++k)
            posts.append(QJsonObject{{"id", QStringLiteral("p%1-%2").arg(i).arg(k)},
                                     {"content", QString(200, QLatin1Char('x'))}});
        return QJsonValue(posts);
    };
    const auto key = [](int i) {
        return QLatin1String(PersistentCache::kFeedKeyPrefix) + QStringLiteral("page-%1").arg(i);
    };
    const int sizes[2] = {500, 5000};
    std::unique_ptr<PersistentCache> caches[2];
    for (int k = 0; k < 2; ++k) {
        const QString file = folder + QStringLiteral("/growth-%1.db").arg(sizes[k]);
        {
            PersistentCache filler(file, std::make_shared<CacheScope>());
            for (int i = 0; i < sizes[k]; ++i)
                filler.writeSoonScoped(std::nullopt, std::nullopt, key(i), page(i));
            benchloop::run(filler.flush());
        }
        caches[k] = std::make_unique<PersistentCache>(file, std::make_shared<CacheScope>(),
                                                      PersistentCache::Load::onRequest);
    }
    std::vector<double> reads[2], writes[2];
    QElapsedTimer t;
    for (int round = 0; round < 101; ++round) {
        for (int side = 0; side < 2; ++side) {
            const int k = (round + side) % 2;
            // A page no read of this run has asked for yet: from the file, not from memory.
            const QString wanted = key((round * 37) % sizes[0]);
            t.start();
            const std::optional<QJsonValue> v = caches[k]->read(wanted);
            reads[k].push_back(double(t.nsecsElapsed()) / 1e6);
            if (!v || !v->isArray()) {
                std::fprintf(stderr, "no stored page %s\n", qPrintable(wanted));
                return false;
            }
            t.start();
            benchloop::run(caches[k]->write(key(100000 + round), page(round)));
            writes[k].push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    benchrows::growth("Growth: response cache, one stored page read", "500 -> 5,000 pages held",
                      benchrows::median(reads[0]), benchrows::median(reads[1]), 11);
    benchrows::growth("Growth: response cache, one page written to disk", "500 -> 5,000 pages held",
                      benchrows::median(writes[0]), benchrows::median(writes[1]), 11);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The read is declared by the client's provider, which this program does not link: without
    // the declaration the cache keeps nothing for the path.
    endpoints::declare(kClientData);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--child"))
        return child(args.value(2));
    const int runs = args.value(1).toInt() > 0 ? args.value(1).toInt() : 15;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("response_cache.db"));
    const QJsonArray body = oneMegabyte();
    const qsizetype bytes = QJsonDocument(body).toJson(QJsonDocument::Compact).size();
    {
        // Written by the cache itself: the stored form the client keeps.
        PersistentCache cache(file, std::make_shared<CacheScope>());
        benchloop::run(cache.write(kClientData.url(), body));
        benchloop::run(cache.flush());
    }
    std::vector<double> asyncUi, asyncWall, json, cbor, cborJson, syncUi, opens, ratios;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), file});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 8 || f[0] != "CHILD")
            return 1;
        asyncUi.push_back(f[1].toDouble());
        asyncWall.push_back(f[2].toDouble());
        json.push_back(f[3].toDouble());
        cbor.push_back(f[4].toDouble());
        cborJson.push_back(f[5].toDouble());
        syncUi.push_back(f[6].toDouble());
        opens.push_back(f[7].toDouble());
        ratios.push_back(f[1].toDouble() / f[3].toDouble());
    }
    const double ms = benchrows::median(asyncUi);
    const double ref = benchrows::median(json);
    const std::string size = benchrows::fmt("%.2f MB", double(bytes) / (1024.0 * 1024.0));
    benchrows::row("Stored " + size + " body, cold read: UI-thread time (" + std::to_string(runs) +
                       " processes)",
                   "< 5 ms",
                   benchrows::fmt("%.2f ms", ms) +
                       benchrows::fmt(" (wall %.1f ms)", benchrows::median(asyncWall)),
                   benchrows::fmt("%.2f", benchrows::median(ratios)), ms < 5.0);
    benchrows::info("  reference: QJsonDocument::fromJson, same bytes", benchrows::fmt("%.2f ms", ref),
                    "1.00");
    const std::pair<const char*, const std::vector<double>*> others[] = {
        {"  QCborValue::fromCbor, same body", &cbor},
        {"  QCborValue::fromCbor + toJsonValue", &cborJson},
        {"  synchronous read, decoded on the UI thread", &syncUi},
        {"  opening the cache (the process's first SQLite use)", &opens}};
    for (const auto& [label, samples] : others) {
        const double m = benchrows::median(*samples);
        benchrows::info(label, benchrows::fmt("%.2f ms", m), benchrows::fmt("%.2f", m / ref));
    }
    return cacheGrowth(dir.path()) ? 0 : 1;
}
