// The system connectivity watch against a stand-in NetworkManager on a private bus.
#include "core/platform/connectivity.h"
#include "support/private_bus.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using testutil::waitUntil;

// Used both as the bus name to own and as the interface name in the GetAll argument and the change
// signal.
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Answers Properties.GetAll for NetworkManager's interface with the state it is given.
class FakeNetworkManager : public QDBusVirtualObject {
public:
    // Both fields change under one lock, so a reply never pairs an old state with a new type.
    // Nothing is sent from here: a client learns the new values by asking, or through announce.
    void set(uint state, const QString& primaryType)
    {
        QMutexLocker lock(&m_mutex);
        m_state = state;
        m_primaryType = primaryType;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // GetAll's first argument is the interface whose properties are wanted. value(0) gives an
        // invalid variant, hence an empty string, when the argument is missing.
        if (message.interface() != kProperties || message.member() != QLatin1String("GetAll") ||
            message.arguments().value(0).toString() != kService) {
            // Other calls get an error at once, so a caller is not left to wait for its timeout.
            // Returning true tells Qt that the message has been dealt with.
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
            return true;
        }
        QMutexLocker lock(&m_mutex);
        // The numbers keep their unsigned type on the bus. Connectivity stays the same even while
        // the state says disconnected, so the results in these tests turn on the other two values.
        const QVariantMap properties{{QStringLiteral("State"), QVariant::fromValue(m_state)},
                                     {QStringLiteral("PrimaryConnectionType"), m_primaryType},
                                     {QStringLiteral("Connectivity"), QVariant::fromValue(4u)}};
        connection.send(message.createReply(QVariant::fromValue(properties)));
        return true;
    }

private:
    QMutex m_mutex;
    uint m_state = 20;
    QString m_primaryType;
};

// Sends NetworkManager's property change from the given connection.
void announce(const QDBusConnection& from, uint state, const QString& primaryType)
{
    // PropertiesChanged carries the interface, the changed values and a list of names that became
    // invalid, empty here. The fake manager's stored values are not touched, so a later GetAll
    // would still answer with what set was given.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, QStringLiteral("PropertiesChanged"));
    signal << kService
           << QVariantMap{{QStringLiteral("State"), QVariant::fromValue(state)},
                          {QStringLiteral("PrimaryConnectionType"), primaryType}}
           << QStringList{};
    from.send(signal);
}

// Owns the private daemon and the two connections to it. The destructor closes the connections
// before the members go, and the daemon, declared first, is destroyed last. A watch declared after
// the Bus in a test goes before all of them.
struct Bus {
    testutil::PrivateBus daemon;
    FakeNetworkManager manager;
    // Qt keeps connections by name for the whole process, and connecting again under a name still
    // in use returns the old connection. The tests reuse these names, which is why they must be
    // released after each one.
    QString clientName = QStringLiteral("connectivity-client");
    QString managerName = QStringLiteral("connectivity-manager");

    // Opens the client's connection, so it has to run before client(), which only looks the
    // connection up by name.
    bool up()
    {
        if (daemon.address().isEmpty())
            return false;
        return QDBusConnection::connectToBus(daemon.address(), clientName).isConnected();
    }
    QDBusConnection client() const { return QDBusConnection(clientName); }
    QDBusConnection managerConnection() const { return QDBusConnection(managerName); }

    // NetworkManager takes its name on the bus, on a connection of its own.
    void startManager()
    {
        QDBusConnection c = QDBusConnection::connectToBus(daemon.address(), managerName);
        // The object is registered before the name is taken. A client that asks as soon as the
        // name appears then finds something to answer it.
        c.registerVirtualObject(kPath, &manager);
        c.registerService(kService);
    }
    void stopManager()
    {
        managerConnection().unregisterObject(kPath);
        // Closing the connection makes the bus release the name, and that is how the client learns
        // the manager has gone.
        QDBusConnection::disconnectFromBus(managerName);
    }

    ~Bus()
    {
        QDBusConnection::disconnectFromBus(managerName);
        QDBusConnection::disconnectFromBus(clientName);
    }
};

// Records that a call reached the connection it is registered on.
class Ping : public QDBusVirtualObject {
public:
    // Atomic because it is set while a message is handled and polled by the waiting test, which
    // need not be the same thread.
    std::atomic<bool> reached{false};
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        reached = true;
        connection.send(message.createReply());
        return true;
    }
};

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body. In a helper it would only leave the helper.
#define REQUIRE_BUS(bus)                                                                           \
    if (!(bus).up())                                                                               \
    GTEST_SKIP() << "dbus-daemon is not available"

} // namespace

TEST(SystemConnectivity, FollowsTheManagersStateAndPrimaryConnection)
{
    Bus bus;
    REQUIRE_BUS(bus);
    bus.manager.set(20, QString());   // disconnected
    bus.startManager();
    SystemConnectivity watch(bus.client());
    // Has to be checked before any waiting, because waiting lets the manager's answer in and the
    // kinds then become empty.
    EXPECT_EQ(watch.kinds(), QStringList{"other"}) << "online until the manager answers";
    ASSERT_TRUE(waitUntil([&] { return watch.kinds().isEmpty(); }));
    EXPECT_FALSE(watch.isOnline());

    struct Case {
        uint state;
        const char* primaryType;
        QStringList kinds;
    };
    // States 50, 60 and 70 take the kind from the connection type: gsm and cdma both become
    // "mobile", and vpn, with no kind of its own, becomes "other". At 40 even a wireless type
    // gives "other".
    const Case cases[] = {
        {70, "802-11-wireless", {"wifi"}},
        {70, "802-3-ethernet", {"ethernet"}},
        {70, "gsm", {"mobile"}},
        {60, "cdma", {"mobile"}},
        {50, "802-3-ethernet", {"ethernet"}},
        {70, "vpn", {"other"}},
        {40, "802-11-wireless", {"other"}},   // connecting: not known to be offline
        {10, "", {"other"}},                  // asleep
        {0, "", {"other"}},                   // unknown
        {30, "802-11-wireless", {}},          // disconnecting
    };
    // Created after the first answer has arrived, so that change is not counted.
    QSignalSpy changes(&watch, &Connectivity::changed);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << ' ' << c.primaryType);
        announce(bus.managerConnection(), c.state, QString::fromLatin1(c.primaryType));
        ASSERT_TRUE(waitUntil([&] { return watch.kinds() == c.kinds; }));
        // Empty kinds equal the disconnected state each case starts from, so there is no change
        // signal to look for.
        if (!c.kinds.isEmpty()) {
            ASSERT_FALSE(changes.isEmpty());
            EXPECT_EQ(changes.takeLast().value(0).toStringList(), c.kinds);
            // Back to disconnected, so that the next case is a change again.
            announce(bus.managerConnection(), 20, QString());
            ASSERT_TRUE(waitUntil([&] { return watch.kinds().isEmpty(); }));
        }
        // Drops the signal caused by going back to disconnected, which would otherwise be taken
        // for the next case's.
        changes.clear();
    }
}

TEST(SystemConnectivity, IgnoresTheSameSignalFromAnotherSender)
{
    Bus bus;
    REQUIRE_BUS(bus);
    bus.manager.set(70, QStringLiteral("802-11-wireless"));
    bus.startManager();
    SystemConnectivity watch(bus.client());
    ASSERT_TRUE(waitUntil([&] { return watch.kinds() == QStringList{"wifi"}; }));

    const QString intruderName = QStringLiteral("connectivity-intruder");
    QDBusConnection intruder = QDBusConnection::connectToBus(bus.daemon.address(), intruderName);
    ASSERT_TRUE(intruder.isConnected());
    Ping ping;
    // The ping object sits on the client's own connection, the one the watch listens on, so its
    // arrival speaks for that connection.
    ASSERT_TRUE(bus.client().registerVirtualObject(QStringLiteral("/ping"), &ping));
    QSignalSpy changes(&watch, &Connectivity::changed);
    announce(intruder, 20, QString());   // "disconnected", from a peer that is not the manager
    // The bus keeps one sender's order: once its next call has reached the client, so had that.
    intruder.asyncCall(QDBusMessage::createMethodCall(bus.client().baseService(), QStringLiteral("/ping"),
                                                      QStringLiteral("org.example.Ping"), QStringLiteral("Ping")));
    ASSERT_TRUE(waitUntil([&] { return ping.reached.load(); }));
    // Delivers whatever is already queued for this thread, so a wrongly accepted signal would show
    // in the next checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(watch.kinds(), QStringList{"wifi"});
    // The connection outlives this local object's use and must not keep pointing at it.
    bus.client().unregisterObject(QStringLiteral("/ping"));

    // The same kind of signal from the real manager must get through. This shows the earlier one
    // was dropped for its sender, not because the watch had stopped listening.
    announce(bus.managerConnection(), 70, QStringLiteral("802-3-ethernet"));
    ASSERT_TRUE(waitUntil([&] { return watch.kinds() == QStringList{"ethernet"}; }));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().value(0).toStringList(), QStringList{"ethernet"});
    // The Bus destructor knows only its own two names, so this one is closed by hand.
    QDBusConnection::disconnectFromBus(intruderName);
}

TEST(SystemConnectivity, WithoutTheManagerReportsOnlineAndReadsItWhenItComes)
{
    Bus bus;
    REQUIRE_BUS(bus);
    SystemConnectivity watch(bus.client());
    EXPECT_EQ(watch.kinds(), QStringList{"other"});

    // The manager starts later: its state is read when its name appears.
    bus.manager.set(70, QStringLiteral("802-11-wireless"));
    // The state was set beforehand and no signal is sent, so "wifi" can only come from the watch
    // asking once the name has an owner.
    bus.startManager();
    ASSERT_TRUE(waitUntil([&] { return watch.kinds() == QStringList{"wifi"}; }));

    // It goes away: nothing is known any more, so online.
    QSignalSpy changes(&watch, &Connectivity::changed);
    bus.stopManager();
    ASSERT_TRUE(waitUntil([&] { return watch.kinds() == QStringList{"other"}; }));
    // Losing the manager gives a single change, from "wifi" to "other".
    ASSERT_EQ(changes.size(), 1);

    // And back, disconnected.
    bus.manager.set(20, QString());
    bus.startManager();
    ASSERT_TRUE(waitUntil([&] { return watch.kinds().isEmpty(); }));
}

TEST(SystemConnectivity, NoBusIsOnline)
{
    // A QDBusConnection made from a name nobody has connected is valid to hold but not connected.
    SystemConnectivity watch(QDBusConnection(QStringLiteral("connectivity-never-connected")));
    EXPECT_EQ(watch.kinds(), QStringList{"other"});
    EXPECT_TRUE(watch.isOnline());
}
