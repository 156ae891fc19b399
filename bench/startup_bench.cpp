// Start-up figures of the real application, offscreen: process start to the first painted frame
// of the login page; with a stored client session and a stored "/api/client/data", to the first
// frame of the client home once that data is there; and the resident memory of the idle home.
// The program starts itself as the measured child several times and prints the medians.
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/config/api_config.h"
#include "core/config/app_settings.h"
#include "core/net/cache_scope.h"
#include "core/platform/provider_container.h"
#include "core/platform/secret_store.h"
#include "core/state/core_providers.h"
#include "core/store/persistent_cache.h"
#include "core/theme/theme.h"
#include "support/standin_backend.h"
#include "support/wait.h"
#include "workspaces/client/client_provider.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kUserId = QStringLiteral("C1");
const QString kToken = QStringLiteral("tok-bench");

QJsonObject storedUser()
{
    return QJsonObject{{"id", kUserId}, {"username", "giulia"}, {"role", "client"},
                       {"token", kToken}, {"gyms", QJsonArray{}}};
}

QJsonObject clientData()
{
    return QJsonObject{{"name", "Giulia"}, {"progress", QJsonObject{}}};
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Watches for the first paint of the target page (and, for the home, its stored data).
class FirstFrame : public QObject {
public:
    FirstFrame(ProviderContainer& c, QString target, bool needsData, bool reportMemory)
        : m_container(c)
        , m_target(std::move(target))
        , m_needsData(needsData)
        , m_memory(reportMemory)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_done || event->type() != QEvent::Paint || watched->objectName() != m_target)
            return false;
        if (m_needsData && !m_container.state(clientDataProvider)->value().hasValue())
            return false;
        m_done = true;
        std::printf("FRAME\n");
        std::fflush(stdout);
        if (!m_memory) {
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        } else {
            QTimer::singleShot(1500, qApp, [] {
                std::printf("RSS %ld\n", residentKb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    ProviderContainer& m_container;
    QString m_target;
    bool m_needsData;
    bool m_memory;
    bool m_done = false;
};

int runChild(const QStringList& args)
{
    const QString scenario = args.value(2);
    const QString base = args.value(3);
    const QString dir = args.value(4);
    const bool memory = args.contains(QStringLiteral("--rss"));
    int argc = 1;
    char name[] = "corvanta";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    AppTheme::apply(app);

    ProviderContainer container;
    auto settings = AppSettings::openFile(dir + QStringLiteral("/settings.ini"));
    settings->setApiBaseUrl(base);
    container.overrideWith(appSettingsProvider, settings);
    auto secrets = std::make_shared<MemorySecretStore>();
    if (scenario == QLatin1String("home")) {
        testutil::run(secrets->write(QStringLiteral("jwt_token"), kToken));
        testutil::run(secrets->write(QStringLiteral("user_data"),
                                     QString::fromUtf8(QJsonDocument(storedUser()).toJson())));
    }
    container.overrideWith<SecretStore>(secretStoreProvider, secrets);
    container.overrideWith(appPathsProvider,
                           std::make_shared<AppPaths>(AppPaths{dir + QStringLiteral("/data"),
                                                               dir + QStringLiteral("/cache")}));
    ApiConfig::setBaseUrl(base);

    FirstFrame watcher(container,
                       scenario == QLatin1String("home") ? QStringLiteral("DashboardScreen")
                                                         : QStringLiteral("LoginScreen"),
                       scenario == QLatin1String("home"), memory);
    app.installEventFilter(&watcher);
    MainWindow window;
    window.show();
    window.mount(new GymApp(container));
    return QApplication::exec();
}

struct Run {
    double ms = -1;
    long rssKb = -1;
};

Run measure(const QString& scenario, const QString& base, bool memory)
{
    QTemporaryDir dir;
    if (scenario == QLatin1String("home")) {
        // The copy a previous session left on disk.
        auto scope = std::make_shared<CacheScope>();
        scope->setUser(kUserId);
        QDir().mkpath(dir.filePath(QStringLiteral("cache")));
        PersistentCache cache(dir.filePath(QStringLiteral("cache/response_cache.db")), scope);
        testutil::run(cache.write(QStringLiteral("/api/client/data"), clientData()));
        testutil::run(cache.flush());
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--child"), scenario, base, dir.path()};
    if (memory)
        args << QStringLiteral("--rss");
    Run run;
    QElapsedTimer clock;
    QByteArray out;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        out += child.readAllStandardOutput();
        if (run.ms < 0 && out.contains("FRAME"))
            run.ms = clock.nsecsElapsed() / 1e6;
        const int at = out.indexOf("RSS ");
        if (at >= 0 && out.indexOf('\n', at) > 0)
            run.rssKb = out.mid(at + 4, out.indexOf('\n', at) - at - 4).toLong();
    });
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), args);
    testutil::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 20000);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    return run;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList a;
        for (int i = 0; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    if (args.value(1) == QLatin1String("--child"))
        return runChild(args);

    QCoreApplication app(argc, argv);
    standin::StandInBackend backend;
    backend.on("GET", "/api/notifications/unread-count", standin::Reply::json(QJsonObject{}));
    backend.on("GET", "/api/messages/unread-count", standin::Reply::json(QJsonObject{}));
    backend.on("GET", "/api/client/data", standin::Reply::json(clientData()));
    backend.on("GET", "/health", standin::Reply::json(QJsonObject{}));
    if (!backend.start())
        return 1;
    const int runs = args.value(1).toInt() > 0 ? args.value(1).toInt() : 7;
    std::vector<double> login;
    std::vector<double> home;
    for (int i = 0; i < runs; ++i) {
        login.push_back(measure(QStringLiteral("login"), backend.baseUrl(), false).ms);
        home.push_back(measure(QStringLiteral("home"), backend.baseUrl(), false).ms);
    }
    const Run idle = measure(QStringLiteral("home"), backend.baseUrl(), true);
    std::printf("process start to the login page's first frame: median %.1f ms over %d runs\n",
                median(login), runs);
    std::printf("stored client session to the home's first frame with its stored data: median "
                "%.1f ms over %d runs\n",
                median(home), runs);
    std::printf("resident memory of the idle client home: %.1f MB\n", idle.rssKb / 1024.0);
    return 0;
}
