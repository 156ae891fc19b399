// The real offline queue in a process of its own, for the tests that kill it at random points:
//   child <store file> <base url> enqueue <run> <count>
//       queues <count> comments {"run", "n"} one after the other, printing "ack <id>" once each
//       is on disk; the queue drains meanwhile. Prints "done" when nothing is left.
//   child <store file> <base url> drain
//       replays what earlier runs left; prints "done" when nothing is left.
// Options after these:
//   --scale=<n> --origin=<ms>   the queue's clock runs n times faster than the real one from
//                               the real time <origin> on (the same for every child of a test,
//                               so one child's waits hold for the next); its 10 s timer ticks
//                               every 10/n s. Without them: the real clock, a 50 ms timer.
//   --receive-ms=<n>            the receive limit (2 s without it).
#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/cache_scope.h"
#include "core/net/storage_service.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/platform/secret_store.h"
#include "core/store/document_store.h"
#include "core/store/sync_queue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Real time since origin, n times faster: the waits of a 70 s outage pass in 70/n s.
class ScaledClock : public Clock {
public:
    ScaledClock(qint64 originMs, int scale)
        : m_originMs(originMs)
        , m_scale(scale)
    {
    }
    QDateTime nowUtc() const override
    {
        const qint64 real = QDateTime::currentMSecsSinceEpoch();
        return QDateTime::fromMSecsSinceEpoch(m_originMs + (real - m_originMs) * m_scale, Qt::UTC);
    }

private:
    qint64 m_originMs;
    int m_scale;
};

QCoro::Task<> enqueueAll(SyncQueue& queue, QString run, int count)
{
    for (int n = 0; n < count; ++n) {
        const QJsonObject body{{QStringLiteral("run"), run}, {QStringLiteral("n"), n}};
        const QString id = co_await queue.enqueue(body, QStringLiteral("/api/community/posts/p1/comments"));
        say(QStringLiteral("ack ") + id);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args;
    QMap<QString, qint64> options;
    for (const QString& a : app.arguments()) {
        if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('=')))
            options.insert(a.mid(2).section(QLatin1Char('='), 0, 0), a.section(QLatin1Char('='), 1).toLongLong());
        else
            args << a;
    }
    if (args.size() < 4)
        return 64;
    const int scale = int(options.value(QStringLiteral("scale"), 0));
    ApiConfig::setBaseUrl(args.at(2));
    QTemporaryDir dir;
    auto secrets = std::make_shared<MemorySecretStore>();
    auto prefs = std::make_shared<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    auto storage = std::make_shared<StorageService>(secrets, prefs);
    auto scope = std::make_shared<CacheScope>();
    scope->setUser(QStringLiteral("U"));
    ApiTimeouts timeouts;
    timeouts.connectMs = 2000;
    timeouts.sendMs = 2000;
    timeouts.receiveMs = int(options.value(QStringLiteral("receive-ms"), 2000));
    ApiClient api(storage, scope, timeouts);
    auto store = std::make_shared<DocumentStore>(args.at(1));
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    if (scale > 0)
        clock = std::make_shared<ScaledClock>(options.value(QStringLiteral("origin")), scale);
    SyncQueue queue(store, clock);
    queue.setTimerInterval(scale > 0 ? 10000 / scale : 50);

    QCoro::waitFor(secrets->write(QStringLiteral("jwt_token"), QStringLiteral("tok-U")));
    QCoro::waitFor(queue.init(&api, nullptr, [] { return std::optional<QString>(QStringLiteral("U")); }));

    const QString mode = args.at(3);
    bool enqueued = true;
    // Kept in a variable for as long as its coroutine runs.
    auto run = [&]() -> QCoro::Task<> {
        co_await enqueueAll(queue, args.at(4), args.at(5).toInt());
        enqueued = true;
    };
    if (mode == QLatin1String("enqueue") && args.size() >= 6) {
        enqueued = false;
        fireAndForget(run(), "[child]");
    } else if (mode != QLatin1String("drain")) {
        return 64;
    }
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (enqueued && queue.storedCount() == 0 && !queue.isDraining()) {
            say(QStringLiteral("done"));
            app.quit();
        }
    });
    poll.start(20);
    return app.exec();
}
