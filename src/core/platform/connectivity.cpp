#include "core/platform/connectivity.h"

#include <QNetworkInformation>

SystemConnectivity::SystemConnectivity(QObject* parent)
    : Connectivity(parent)
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    if (auto* info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this] { Q_EMIT changed(kinds()); });
        connect(info, &QNetworkInformation::transportMediumChanged, this,
                [this] { Q_EMIT changed(kinds()); });
    }
}

QStringList SystemConnectivity::kinds() const
{
    auto* info = QNetworkInformation::instance();
    if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown)
        return {QStringLiteral("other")};
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {};
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::Cellular:
        return {QStringLiteral("mobile")};
    default:
        return {QStringLiteral("other")};
    }
}
