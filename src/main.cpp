#include "app/session_window.h"
#include "config/api_config.h"
#include "config/app_settings.h"
#include "platform/provider_container.h"
#include "platform/app_lifecycle.h"
#include "providers/background_providers.h"
#include "providers/cache_providers.h"
#include "providers/offline_providers.h"
#include "providers/session_providers.h"
#include "providers/supabase.h"
#include "services/background_services.h"
#include "services/local_db.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>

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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvanta"));
    QApplication::setApplicationName(QStringLiteral("Corvanta"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANTA_VERSION));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    ProviderContainer container;
    const auto settings = container.read(appSettingsProvider);
    ApiConfig::setBaseUrl(settings->apiBaseUrl());
    // Not awaited: the first frame never waits for the backend.
    fireAndForget(warmUpBackend(settings->apiBaseUrl()), "[WarmUp]");
    // Opening the local store does not suspend; a failure is logged and start-up goes on.
    fireAndForget(startHostedDb(container), "[MAIN]");
    fireAndForget(container.read(localDbProvider)->init(), "[LocalDb]");
    fireAndForget(container.read(remoteConfigServiceProvider)->init(), "[RC]");
    AppLifecycleObserver lifecycle(container.read(appLifecycleProvider));

    SessionWindow window(container);
    window.show();
    window.raise();
    window.activateWindow();
    return QApplication::exec();
}
