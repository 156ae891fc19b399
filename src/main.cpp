#include "app/session_window.h"
#include "config/api_config.h"
#include "config/app_settings.h"
#include "platform/provider_container.h"
#include "providers/session_providers.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>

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

    SessionWindow window(container);
    window.show();
    window.raise();
    window.activateWindow();
    return QApplication::exec();
}
