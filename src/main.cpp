#include "app/backing_store_warmup.h"
#include "app/font_start.h"
#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/config/api_config.h"
#include "core/config/app_settings.h"
#include "core/config/private_files.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/italian_locale.h"
#include "core/platform/media_backend.h"
#include "core/platform/provider_container.h"
#include "core/platform/single_instance.h"
#include "core/platform/startup_layers.h"
#include "core/state/background_providers.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/startup_gate.h"
#include "core/state/store_warmup.h"
#include "core/state/supabase.h"
#include "core/store/background_services.h"
#include "core/store/local_db.h"
#include "core/theme/theme.h"
#include "features/push/deep_link_service.h"
#include "features/push/local_notification_service.h"
#include "features/session/providers/session_providers.h"
#include "features/session/widgets/deep_link_sign_in.h"
#include "kit/kit_gallery.h"
#include "kit/loading_overlay.h"
#include "kit/net_image_loader.h"
#include "kit/wheel_focus_guard.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <chrono>

#include <sys/resource.h>

namespace {

// Without the hosted database every realtime subscription is skipped; start-up goes on.
QCoro::Task<> startHostedDb(ProviderContainer& container)
{
    try {
        co_await initSupabase(container);
        qDebug().noquote() << "[MAIN] Supabase initialized OK";
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIN] Supabase init failed: " << e.what();
    }
}

// The document store's folder is the application's own data folder; if it cannot be made
// the local copies are missing, but the application still starts.
void prepareDocumentStore(ProviderContainer& container)
{
    const QString dir = container.read(appPathsProvider)->dataDir;
    if (!privatefiles::makeOwnFolder(dir))
        qDebug().noquote() << "[MAIN] data folder unavailable:" << dir;
}

// When the setting "diagnostics/first_frame_log" names a file, the login page's first frame on
// screen appends "first_frame <monotonic ns> <process CPU µs> <minor page faults>" to it, and
// its first frame with the form taking input (no veil over it) "login_form <monotonic ns>" (for
// the benchmarks: the one to time the start, the other to know when typing reaches the form).
class FirstFrameLog : public QObject {
public:
    explicit FirstFrameLog(QString file) : m_file(std::move(file)) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        for (QObject* o = watched; o; o = o->parent()) {
            if (o->objectName() != QLatin1String("LoginScreen"))
                continue;
            // Posted: runs once the painted frame has been flushed to the window.
            if (!m_framed) {
                m_framed = true;
                QTimer::singleShot(0, this, [file = m_file] {
                    const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
                    rusage use{};
                    getrusage(RUSAGE_SELF, &use);
                    const qint64 cpuUs =
                        qint64(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000 +
                        use.ru_utime.tv_usec + use.ru_stime.tv_usec;
                    QFile out(file);
                    if (out.open(QIODevice::Append))
                        out.write("first_frame " + QByteArray::number(qint64(ns)) + ' ' +
                                  QByteArray::number(cpuUs) + ' ' +
                                  QByteArray::number(qint64(use.ru_minflt)) + '\n');
                });
            }
            const auto* veil = o->findChild<LoadingOverlay*>(QString(), Qt::FindDirectChildrenOnly);
            if (veil && !veil->isLoading()) {
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, this, [file = m_file] {
                    const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
                    QFile out(file);
                    if (out.open(QIODevice::Append))
                        out.write("login_form " + QByteArray::number(qint64(ns)) + '\n');
                });
            }
            break;
        }
        return false;
    }

private:
    QString m_file;
    bool m_framed = false;
};

} // namespace

int main(int argc, char** argv)
{
    // First: the font start runs a thread, and Qt Multimedia reads the choice when it loads.
    chooseMediaBackend();
    FontStart fontStart;
    QApplication app(argc, argv);   // 1
    QApplication::setOrganizationName(QStringLiteral("Corvanta"));
    QApplication::setApplicationName(QStringLiteral("Corvanta"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANTA_VERSION));
    // A second start hands its link to the running window and ends: a link is an event.
    const QStringList links = DeepLinkService::linksIn(QCoreApplication::arguments().mid(1));
    SingleInstance instance;
    if (!instance.becomePrimary()) {
        instance.handOver(links);
        return 0;
    }
    fontStart.applicationReady();
    // Before any widget exists, so no widget is told of a language change.
    installItalianLocale(app);
    // Files and system watches not needed for the first page wait until it is on screen.
    StartupGate::arm(3000);
    // The SQLite driver loads on a thread of its own once the first page is on screen (no store
    // opens before; its libraries' mapping would contend with the page's own); the first store
    // opened waits for it. First among the put-off work: a stored session's home reads its
    // stored copy while the restore runs.
    StartupGate::runFirst(nullptr, [] { storewarmup::start(); });
    // The raster engine hands its larger translucent fills to the global pool, which starts a
    // thread per piece, each with its own event dispatcher: one thread until the first frame.
    const int poolThreads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    StartupGate::run(
        nullptr, [poolThreads] { QThreadPool::globalInstance()->setMaxThreadCount(poolThreads); });

    ProviderContainer container;
    const auto settings = container.read(appSettingsProvider);
    ApiConfig::setBaseUrl(settings->apiBaseUrl());
    // 3: not awaited, the first frame never waits for the backend; started once it is on
    // screen (the network stack loads its TLS backends on the first request).
    StartupGate::run(nullptr, [base = settings->apiBaseUrl()] {
        fireAndForget(warmUpBackend(base), "[WarmUp]");
    });
    try {   // 4
        startup::initMediaPlayback();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIN] media playback init failed: " << e.what();
    }
    std::unique_ptr<FirstFrameLog> frameLog;
    if (const QString f = settings->prefs().value(QStringLiteral("diagnostics/first_frame_log")).toString(); !f.isEmpty())
        frameLog = std::make_unique<FirstFrameLog>(f);
    MainWindow window;   // 5
    try {
        window.show();
        window.raise();
        window.activateWindow();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[MAIN] window init failed: " << e.what();
    }
    // The window's memory is touched beside the first page's building.
    BackingStoreWarmUp backingStore(&window);
    WheelFocusGuard::install(app);
    // 6, 7, 12 after the first frame: the crash-report app and the local notifications (their
    // session-bus connection starts a thread and may launch a bus); a failure costs only them.
    StartupGate::run(nullptr, [&container] {
        const std::optional<QString> firebaseFailure = startup::initFirebaseApp();
        const bool firebase = !firebaseFailure;
        if (firebase)
            qDebug().noquote() << "[MAIN] Firebase initialized OK";
        else
            qDebug().noquote() << "[MAIN] Firebase init failed: " << *firebaseFailure;
        fireAndForget(container.read(localNotificationServiceProvider)->init(), "[MAIN]");
        if (firebase)   // crash reports only with the Firebase app
            qDebug().noquote() << "[MAIN] Crashlytics initialized";
    });
    // 8: after the first frame (without its key it fails at once, and a process's first
    // exception walks every loaded library).
    StartupGate::run(nullptr, [&container] { fireAndForget(startHostedDb(container), "[MAIN]"); });
    // 9, 10: after the first frame; a read or write before that opens the store itself.
    StartupGate::run(nullptr, [&container] {
        prepareDocumentStore(container);
        fireAndForget(container.read(localDbProvider)->init(), "[LocalDb]");
    });
    fireAndForget(container.read(remoteConfigServiceProvider)->init(), "[RC]");   // 11
    ImageLoader::setShared(
        std::make_shared<ImageLoader>(container.read(appPathsProvider)->cacheDir + QStringLiteral("/images")));
    AppLifecycleObserver lifecycle(container.read(appLifecycleProvider));
    auto deepLinks = container.read(deepLinkServiceProvider);
    deepLinks->setInitialLink(links.isEmpty() ? std::nullopt : std::optional<QString>(links.first()));
    QObject::connect(&instance, &SingleInstance::linkReceived, deepLinks.get(),
                     [deepLinks](const QString& link) { deepLinks->receive(link); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    // The stored session is read while the fonts are made ready: its notifier makes no widget.
    container.read(authProvider);
    // The theme comes once the window is shown (its first show waits on the X server and the
    // session bus while the fonts are made ready); nothing is painted before the page is in.
    fontStart.join();
    AppTheme::apply(app);
    // Built inside the window: a tree built apart and then moved in is styled again.
    window.mount(new GymApp(container, &window));   // 13
    // Every element of the kit in a window of its own, when the settings ask for it (demo).
    if (KitGallery::isRequested(*settings)) {
        auto* gallery = new KitGallery;
        gallery->setAttribute(Qt::WA_DeleteOnClose);
        gallery->resize(1280, 720);
        gallery->show();
    }
    backingStore.join();
    return QApplication::exec();
}
