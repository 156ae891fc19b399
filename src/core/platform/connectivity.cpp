/*
 * Turns NetworkManager's D-Bus properties into the kinds of connection the app reports. A GetAll
 * read fills the cached state and type, PropertiesChanged signals then update them, and a service
 * watcher clears them when NetworkManager leaves the bus and reads again when it comes back.
 * Updates that can alter the answer take kinds() first, change the fields, then let report()
 * compare, so listeners hear only of real differences.
 */
#include "core/platform/connectivity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's global states.
enum : uint {
    nmUnknown = 0,
    nmAsleep = 10,
    nmDisconnected = 20,
    nmDisconnecting = 30,
    nmConnecting = 40,
    nmConnectedLocal = 50,
    nmConnectedSite = 60,
    nmConnectedGlobal = 70,
};

} // namespace

SystemConnectivity::SystemConnectivity(QObject* parent)
    : SystemConnectivity(QDBusConnection::systemBus(), parent)
{
}

SystemConnectivity::SystemConnectivity(const QDBusConnection& bus, QObject* parent)
    : Connectivity(parent)
    , m_bus(bus)
{
    // Without a bus nothing is subscribed and m_known stays false, so kinds() keeps answering
    // "other".
    if (!m_bus.isConnected())
        return;
    // Subscribed before the first read, so a change that happens while the read is under way is
    // not missed.
    m_bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    auto* watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { fetch(); });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // The old answer must be taken before forget() clears the fields, or report() would
        // compare the new answer with itself.
        const QStringList before = kinds();
        forget();
        report(before);
    });
    fetch();
}

QStringList SystemConnectivity::kinds() const
{
    if (!m_known)
        return {QStringLiteral("other")};
    // Only the two disconnected states give an empty list, which is what isOnline() takes as
    // offline. The connected ones go on to the type, so state 70 with "802-3-ethernet" gives
    // "ethernet".
    switch (m_state) {
    case nmDisconnected:
    case nmDisconnecting:
        return {};
    case nmConnectedLocal:
    case nmConnectedSite:
    case nmConnectedGlobal:
        break;
    default:   // unknown, asleep, connecting: not known to be offline
        return {QStringLiteral("other")};
    }
    if (m_primaryType == QLatin1String("802-11-wireless"))
        return {QStringLiteral("wifi")};
    if (m_primaryType == QLatin1String("802-3-ethernet"))
        return {QStringLiteral("ethernet")};
    if (m_primaryType == QLatin1String("gsm") || m_primaryType == QLatin1String("cdma"))
        return {QStringLiteral("mobile")};
    return {QStringLiteral("other")};
}

void SystemConnectivity::fetch()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("GetAll"));
    call << kService;
    // Numbers each read so that only the latest counts: if read 2 starts before read 1 answers,
    // m_fetches is 2 and the answer carrying serial 1 is dropped.
    const quint64 serial = ++m_fetches;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *watcher;
        if (serial != m_fetches || reply.isError())
            return;   // a newer read is on its way, or nothing answers: online as before
        const QStringList before = kinds();
        m_known = true;
        apply(reply.value());
        report(before);
    });
}

// A PropertiesChanged map may hold only some properties, so a key that is absent leaves its field
// as it was.
void SystemConnectivity::apply(const QVariantMap& properties)
{
    if (const auto it = properties.constFind(QStringLiteral("State")); it != properties.constEnd())
        m_state = it->toUInt();
    if (const auto it = properties.constFind(QStringLiteral("PrimaryConnectionType")); it != properties.constEnd())
        m_primaryType = it->toString();
}

void SystemConnectivity::forget()
{
    // Makes the answer to a read still under way stale, so it cannot bring back the state of a
    // service that has gone.
    ++m_fetches;
    m_known = false;
    m_state = nmUnknown;
    m_primaryType.clear();
}

void SystemConnectivity::report(const QStringList& before)
{
    // Going from state 60 to 70 on the same wifi gives the same list, so nothing is emitted.
    if (const QStringList now = kinds(); now != before)
        Q_EMIT changed(now);
}

void SystemConnectivity::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                             const QStringList& invalidated)
{
    if (interface != kService)
        return;
    // A signal carries only what changed, which is not enough before a first full read, and an
    // invalidated property comes without its value. Both cases need a new GetAll.
    if (!m_known || invalidated.contains(QStringLiteral("State")) ||
        invalidated.contains(QStringLiteral("PrimaryConnectionType"))) {
        fetch();
        return;
    }
    const QStringList before = kinds();
    apply(changed);
    report(before);
}
