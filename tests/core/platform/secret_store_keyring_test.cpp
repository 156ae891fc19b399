// The keyring store through the real QtKeychain and libsecret, against a secret service of our
// own on a private session bus: the service holds its prompt (create or unlock the keyring)
// past the store's time-out and answers later, as a user answering the keyring's dialog does.
#include "core/platform/secret_store.h"

#include "support/log_capture.h"
#include "support/private_bus.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QLibrary>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The secret of the service's plain session: (session, parameters, value, content type).
struct KeyringSecret {
    // The order of the fields is the order on the wire, D-Bus signature (oayays); both stream
    // operators below must follow it.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

// The macro specializes a Qt template and has to stand at global scope, so the unnamed namespace
// is closed before it and opened again after it.
Q_DECLARE_METATYPE(KeyringSecret)

namespace {

// The begin and end calls make the four values one D-Bus structure; without them they would go out
// as four separate values.
QDBusArgument& operator<<(QDBusArgument& arg, const KeyringSecret& s)
{
    arg.beginStructure();
    arg << s.session << s.parameters << s.value << s.contentType;
    arg.endStructure();
    return arg;
}

// Reads the fields in the order the writer above puts them.
const QDBusArgument& operator>>(const QDBusArgument& arg, KeyringSecret& s)
{
    arg.beginStructure();
    arg >> s.session >> s.parameters >> s.value >> s.contentType;
    arg.endStructure();
    return arg;
}

using KeyringSecrets = QMap<QDBusObjectPath, KeyringSecret>;
using KeyringAttributes = QMap<QString, QString>;

// Used both for the store in the child process and for the "server" attribute of seeded items. If
// the two differed, the child's search would not find the item stored in advance.
const QString kKeyringService = QStringLiteral("corvanta-keyring-test");
const QString kSecretsRoot = QStringLiteral("/org/freedesktop/secrets");
const QString kCollectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString kPromptPath = QStringLiteral("/org/freedesktop/secrets/prompt/p1");
const QString kSessionPath = QStringLiteral("/org/freedesktop/secrets/session/s1");

// A secret service (org.freedesktop.secrets) with one collection, "login", the default one.
// Creating the collection or unlocking it goes through a prompt that waits for answerPrompt().
class FakeSecretService : public QDBusVirtualObject {
public:
    // Searches compare the attributes; the secret itself is handed out only by GetSecrets.
    struct Item {
        KeyringAttributes attributes;
        QByteArray secret;
    };

    FakeSecretService(QDBusConnection connection, bool collectionExists, bool locked)
        : m_connection(std::move(connection))
        , m_collectionExists(collectionExists)
        , m_locked(locked)
    {
        // QtDBus can marshal these types only once they are registered, so it happens before the
        // object is put on a bus. Repeating it for each fake does no harm.
        qDBusRegisterMetaType<KeyringSecret>();
        qDBusRegisterMetaType<KeyringSecrets>();
        qDBusRegisterMetaType<KeyringAttributes>();
    }

    // An item as QtKeychain stores it: the key as "user", the service as "server".
    void addItem(const QString& key, const QByteArray& secret)
    {
        // A search must find every attribute it asks for with an equal value, so a seeded item
        // needs the full set that QtKeychain uses.
        const KeyringAttributes attributes{{QStringLiteral("user"), key},
                                           {QStringLiteral("server"), kKeyringService},
                                           {QStringLiteral("type"), QStringLiteral("plaintext")},
                                           {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}};
        // The counter goes up before use, so the first item is at .../login/i1. CreateItem draws
        // on the same counter, which keeps a new item from taking the path of a seeded one.
        m_items.insert(QStringLiteral("%1/i%2").arg(kCollectionPath).arg(++m_serial), Item{attributes, secret});
    }

    // The secret stored under a QtKeychain key, if any.
    std::optional<QByteArray> secretOf(const QString& key) const
    {
        // Compares only the "user" attribute and returns the first hit in path order. No value
        // means there is no such item, which differs from an item with an empty secret.
        for (const Item& item : m_items)
            if (item.attributes.value(QStringLiteral("user")) == key)
                return item.secret;
        return std::nullopt;
    }
    int itemCount() const { return int(m_items.size()); }
    // Stays true once the client has called Prompt, even after the answer.
    bool promptShown() const { return m_promptShown; }
    const QStringList& calls() const { return m_calls; }

    // The user answers the keyring's dialog: a password (it goes on) or Cancel.
    void answerPrompt(bool cancel)
    {
        // The result keeps its type when the dialog is dismissed: "/" or an empty list.
        QVariant result;
        // The collection or lock state changes before the signal goes out, so whatever the client
        // calls on hearing it already meets the new state.
        if (m_pendingPrompt == Pending::create) {
            m_collectionExists = !cancel;
            const QDBusObjectPath created(cancel ? QStringLiteral("/") : kCollectionPath);
            // Completed carries a boolean and a variant. The QDBusVariant wrapper makes the second
            // argument a variant on the wire rather than a bare object path.
            result = QVariant::fromValue(QDBusVariant(QVariant::fromValue(created)));
        } else {
            // Accepting opens the keyring and cancelling leaves it locked. The reply names the
            // objects that the Unlock call asked for, kept in m_unlocking until now.
            m_locked = cancel;
            const QList<QDBusObjectPath> unlocked = cancel ? QList<QDBusObjectPath>() : m_unlocking;
            result = QVariant::fromValue(QDBusVariant(QVariant::fromValue(unlocked)));
        }
        m_pendingPrompt = Pending::none;
        // The signal comes from the prompt's own path, the one handed to the client by
        // CreateCollection or Unlock.
        QDBusMessage completed = QDBusMessage::createSignal(
            kPromptPath, QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Completed"));
        completed << cancel << result;
        m_connection.send(completed);
    }

    QString introspect(const QString&) const override { return QString(); }

    // Serves the root and the paths below it, choosing by member name and looking at the path only
    // where the answer depends on it. Each branch sends a reply or an error and returns true,
    // which tells QtDBus that the message was handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QString path = message.path();
        const QList<QVariant> args = message.arguments();
        // Recorded before any branch, so a failing test can print the calls in order, including
        // those answered with an error.
        m_calls << member;
        auto reply = [&](const QList<QVariant>& values) {
            connection.send(message.createReply(values));
            return true;
        };
        auto fail = [&](const char* name, const char* text) {
            connection.send(message.createErrorReply(QString::fromLatin1(name), QString::fromLatin1(text)));
            return true;
        };
        // An object path can't be empty, so "/" stands for "no object" or "no prompt needed" in
        // the replies below.
        const auto path0 = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
        const auto prompt = QVariant::fromValue(QDBusObjectPath(kPromptPath));

        // The interface argument is not looked at; a path other than the root and the collection
        // gets an empty map.
        if (member == QLatin1String("GetAll")) {
            QVariantMap properties;
            if (path == kSecretsRoot) {
                QList<QDBusObjectPath> collections;
                if (m_collectionExists)
                    collections << QDBusObjectPath(kCollectionPath);
                properties.insert(QStringLiteral("Collections"), QVariant::fromValue(collections));
            } else if (path == kCollectionPath) {
                properties.insert(QStringLiteral("Locked"), m_locked);
                properties.insert(QStringLiteral("Label"), QStringLiteral("Login"));
            }
            return reply({properties});
        }
        if (member == QLatin1String("OpenSession")) {
            // Only the plain session is offered, so secrets arrive unencrypted and can be compared
            // byte for byte. libsecret asks for an encrypted session first and goes on to plain
            // after NotSupported.
            if (args.value(0).toString() != QLatin1String("plain"))
                return fail("org.freedesktop.DBus.Error.NotSupported", "plain only");
            // The plain algorithm has no output of its own, but the reply still needs a variant in
            // front of the session path.
            return reply({QVariant::fromValue(QDBusVariant(QString())),
                          QVariant::fromValue(QDBusObjectPath(kSessionPath))});
        }
        if (member == QLatin1String("ReadAlias")) {
            return reply({m_collectionExists ? QVariant::fromValue(QDBusObjectPath(kCollectionPath)) : path0});
        }
        if (member == QLatin1String("CreateCollection")) {
            // Nothing is created yet: the reply gives no collection, only a prompt, and the
            // collection appears when answerPrompt(false) is called.
            m_pendingPrompt = Pending::create;
            return reply({path0, prompt});
        }
        if (member == QLatin1String("SearchItems")) {
            const auto wanted = qdbus_cast<KeyringAttributes>(args.value(0));
            QList<QDBusObjectPath> found;
            for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
                if (matches(it->attributes, wanted))
                    found << QDBusObjectPath(it.key());
            const QList<QDBusObjectPath> none;
            // The reply holds the unlocked matches first and the locked ones second. With the
            // collection locked, the same items move to the second list, which tells the client to
            // unlock before it asks for secrets.
            return m_locked ? reply({QVariant::fromValue(none), QVariant::fromValue(found)})
                            : reply({QVariant::fromValue(found), QVariant::fromValue(none)});
        }
        if (member == QLatin1String("Unlock")) {
            const auto objects = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            // Already open: the objects come straight back with no prompt. Otherwise the list of
            // unlocked objects is empty and the prompt decides.
            if (!m_locked)
                return reply({QVariant::fromValue(objects), path0});
            m_pendingPrompt = Pending::unlock;
            m_unlocking = objects;
            return reply({QVariant::fromValue(QList<QDBusObjectPath>()), prompt});
        }
        if (member == QLatin1String("GetSecrets")) {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(args.value(0));
            KeyringSecrets secrets;
            for (const QDBusObjectPath& p : paths)
                if (m_items.contains(p.path()) && !m_locked)
                    secrets.insert(p, KeyringSecret{QDBusObjectPath(kSessionPath), QByteArray(),
                                                    m_items.value(p.path()).secret,
                                                    QStringLiteral("text/plain")});
            return reply({QVariant::fromValue(secrets)});
        }
        if (member == QLatin1String("CreateItem")) {
            // libsecret writes to the default alias first, then to the collection it creates.
            const bool collection = path == kCollectionPath ||
                                    path == QLatin1String("/org/freedesktop/secrets/aliases/default");
            // Tested before the lock, as a missing collection has to answer NoSuchObject: that is
            // what makes libsecret create one.
            if (!m_collectionExists || !collection)
                return fail("org.freedesktop.Secret.Error.NoSuchObject", "no such collection");
            if (m_locked)
                return fail("org.freedesktop.Secret.Error.IsLocked", "the collection is locked");
            const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0));
            // The attributes are a map inside the properties map, so they are still in wire form
            // after the first cast and need one of their own.
            const auto attributes = qdbus_cast<KeyringAttributes>(
                properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
            const auto secret = qdbus_cast<KeyringSecret>(args.value(1));
            // An item with equal attributes is overwritten in place, whatever the call says about
            // replacing. Writing a key twice therefore leaves one item, which the item counts at
            // the end rely on.
            for (auto it = m_items.begin(); it != m_items.end(); ++it) {
                if (it->attributes == attributes) {
                    it->secret = secret.value;
                    return reply({QVariant::fromValue(QDBusObjectPath(it.key())), path0});
                }
            }
            const QString itemPath = QStringLiteral("%1/i%2").arg(kCollectionPath).arg(++m_serial);
            m_items.insert(itemPath, Item{attributes, secret.value});
            return reply({QVariant::fromValue(QDBusObjectPath(itemPath)), path0});
        }
        if (member == QLatin1String("Delete")) {
            m_items.remove(path);
            return reply({path0});
        }
        if (member == QLatin1String("Prompt")) {
            // Prompt is answered at once, but Completed is not sent. That gap is what holds the
            // client past its time-out.
            m_promptShown = true; // the dialog is up; its answer waits for answerPrompt()
            return reply({});
        }
        if (member == QLatin1String("Dismiss"))
            return reply({});
        return fail("org.freedesktop.DBus.Error.UnknownMethod", "not in the fake");
    }

private:
    // Tells answerPrompt() which result to build. There is room for one prompt at a time: a later
    // request replaces an earlier one.
    enum class Pending { none, create, unlock };

    // Extra attributes on the item don't matter, and an empty search matches any item. A missing
    // attribute reads as an empty string, so it equals a wanted empty value.
    static bool matches(const KeyringAttributes& have, const KeyringAttributes& wanted)
    {
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            if (have.value(it.key()) != it.value())
                return false;
        return true;
    }

    QDBusConnection m_connection;
    bool m_collectionExists;
    bool m_locked;
    Pending m_pendingPrompt = Pending::none;
    bool m_promptShown = false;
    QList<QDBusObjectPath> m_unlocking;
    // Keyed by the item's object path, the same path that GetSecrets and Delete receive.
    QMap<QString, Item> m_items;
    int m_serial = 0;
    QStringList m_calls;
};

void sayToParent(const char* line)
{
    std::printf("%s\n", line);
    // The child's stdout is a pipe, so it is buffered in blocks. Without the flush the parent
    // would not see TIMED_OUT while it waits to answer the prompt.
    std::fflush(stdout);
}

} // namespace

// Run in a child process by the tests below, on their private bus: one sign-in's writes (or a
// restore's read) against the held prompt, then what follows its late answer.
TEST(SecretStoreKeyringChild, RunsAgainstTheHeldPrompt)
{
    // Set only by the parent test. In an ordinary run of the whole binary this test skips itself.
    const QString step = qEnvironmentVariable("CORVANTA_KEYRING_STEP");
    if (step.isEmpty())
        GTEST_SKIP() << "runs only as the child of SecretStoreKeyringTest";
    const QString expect = qEnvironmentVariable("CORVANTA_KEYRING_EXPECT");
    testutil::LogCapture log;
    KeychainSecretStore store(kKeyringService, 1500);
    const QString user = QStringLiteral(R"({"username":"mario"})");
    if (step == QLatin1String("write")) {
        // This write meets the held prompt and ends up in memory. The next one is made while the
        // store already uses memory, so both values have to reach the keyring after a late yes.
        testutil::run(store.write(QStringLiteral("jwt_token"), QStringLiteral("tok-late")));
        ASSERT_TRUE(store.usingMemory());
        testutil::run(store.write(QStringLiteral("user_data"), user));
    } else {
        // The item is in the keyring from the start, but it is locked and the prompt is
        // unanswered, so the read gives no value.
        EXPECT_EQ(testutil::run(store.read(QStringLiteral("jwt_token"))), std::nullopt);
        ASSERT_TRUE(store.usingMemory());
    }
    // The parent answers the prompt after it sees this line, so it must come after the check that
    // the store fell back to memory; sent earlier, the answer might not be late.
    sayToParent("TIMED_OUT");
    if (expect == QLatin1String("keyring")) {
        // The late answer brings the store back to the keyring, with what memory held.
        ASSERT_TRUE(testutil::waitUntil([&] { return !store.usingMemory(); }, 20000))
            << log.lines().join(QLatin1Char('\n')).toStdString();
        if (step == QLatin1String("write")) {
            EXPECT_EQ(testutil::run(store.read(QStringLiteral("jwt_token"))), QStringLiteral("tok-late"));
        } else {
            // The value the first read missed is now found. The write that follows goes to the
            // keyring and brings its count from one item to two.
            EXPECT_EQ(testutil::run(store.read(QStringLiteral("jwt_token"))), QStringLiteral("tok-stored"));
            testutil::run(store.write(QStringLiteral("user_data"), user));
        }
        EXPECT_EQ(testutil::run(store.read(QStringLiteral("user_data"))), user);
        EXPECT_FALSE(store.usingMemory());
    } else {
        // A cancelled dialog: the answer is dropped, the session stays in memory.
        ASSERT_TRUE(testutil::waitUntil([&] { return log.contains("the keyring answered late:"); }, 20000))
            << log.lines().join(QLatin1Char('\n')).toStdString();
        // The wait above watches the log because usingMemory() is true before and after a
        // cancelled prompt and so can't show that the answer arrived.
        EXPECT_TRUE(store.usingMemory());
        if (step == QLatin1String("write")) {
            // Only the write step put a token in memory; after a cancelled restore there is none
            // to look for.
            EXPECT_EQ(testutil::run(store.read(QStringLiteral("jwt_token"))), QStringLiteral("tok-late"));
        }
        // Must stay out of the keyring: the parent expects 0 items after a cancelled creation and
        // 1, the seeded one, after a cancelled unlock.
        testutil::run(store.write(QStringLiteral("user_data"), user));
        EXPECT_EQ(testutil::run(store.read(QStringLiteral("user_data"))), user);
    }
    // A failed ASSERT returns before this point, so the parent takes the line as proof that the
    // child ran to the end. The exit code covers failed EXPECTs.
    sayToParent("CHILD_DONE");
}

TEST(SecretStoreKeyringTest, AnswerAfterTheTimeOutIsAppliedOrDropped)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // QtKeychain reaches the secret service through libsecret, which it opens at run time.
    if (!QLibrary(QStringLiteral("secret-1"), 0).load())
        GTEST_SKIP() << "libsecret is not installed (scripts/common.sh installs it)";
    struct Case {
        const char* label;
        const char* step;       // "write": a sign-in; "read": a restore
        bool collectionExists;  // false: the keyring asks to be created
        bool locked;            // true: the keyring asks to be unlocked
        bool cancel;            // the user's answer to the dialog
        const char* expect;     // "keyring" or "memory"
        int items;              // items in the keyring at the end
    };
    // The counts follow from the steps: created, jwt_token and user_data make 2; creation
    // cancelled, 0; unlocked, the seeded token and user_data make 2; unlock cancelled, the seeded
    // token alone makes 1.
    const Case cases[] = {
        {"keyring created after the time-out", "write", false, false, false, "keyring", 2},
        {"keyring creation cancelled", "write", false, false, true, "memory", 0},
        {"keyring unlocked after the time-out", "read", true, true, false, "keyring", 2},
        {"unlock cancelled", "read", true, true, true, "memory", 1},
    };
    // Each case on a bus of its own, all at once: every child waits out the store's time-out.
    struct Run {
        // Members are destroyed in reverse order: first the child, then the fake, and the bus they
        // both talk over last. Keep the bus declared before them.
        const Case* tc = nullptr;
        std::unique_ptr<testutil::PrivateBus> bus;
        QString connectionName;
        std::unique_ptr<FakeSecretService> fake;
        std::unique_ptr<QProcess> child;
        QByteArray output;
        // readAll() empties the process's buffer, so the output is gathered here. A marker that
        // arrives in two pieces is still found, and failure messages can print the whole text.
        QByteArray readChild()
        {
            output += child->readAll();
            return output;
        }
    };
    std::vector<Run> runs;
    for (const Case& tc : cases) {
        Run r;
        r.tc = &tc;
        r.bus = std::make_unique<testutil::PrivateBus>();
        ASSERT_FALSE(r.bus->address().isEmpty()) << tc.label;
        // Connection names are shared across the process, so each run needs its own; the index
        // gives 0 to 3.
        r.connectionName = QStringLiteral("corvanta-fake-secrets-%1").arg(runs.size());
        QDBusConnection connection = QDBusConnection::connectToBus(r.bus->address(), r.connectionName);
        ASSERT_TRUE(connection.isConnected()) << connection.lastError().message().toStdString();
        r.fake = std::make_unique<FakeSecretService>(connection, tc.collectionExists, tc.locked);
        // Seeded before the child starts, so its first search already finds the item, locked.
        if (QLatin1String(tc.step) == QLatin1String("read"))
            r.fake->addItem(QStringLiteral("jwt_token"), "tok-stored");
        // SubPath sends messages for the collection, prompt, session and item paths to the same
        // object. The object is registered before the service name, and both before the child
        // starts, so the child finds a service that can answer.
        ASSERT_TRUE(connection.registerVirtualObject(kSecretsRoot, r.fake.get(), QDBusConnection::SubPath));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.secrets")));

        r.child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in the child's environment alone, so its libraries connect to this run's bus while
        // the parent's own session bus stays as it was.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), r.bus->address());
        env.insert(QStringLiteral("CORVANTA_KEYRING_STEP"), QString::fromLatin1(tc.step));
        env.insert(QStringLiteral("CORVANTA_KEYRING_EXPECT"), QString::fromLatin1(tc.expect));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // QtKeychain picks KWallet on a KDE desktop: the secret service is the one served here.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DESKTOP_SESSION"));
        // With inherited shard settings, gtest could assign the one selected test to another
        // shard; the child would then run nothing and still exit with 0.
        env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
        env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
        r.child->setProcessEnvironment(env);
        // gtest failures and log lines on stderr land in the same output as the markers, so the
        // parent can print them together.
        r.child->setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test binary again. The filter picks the child test alone, which also
        // keeps the child from starting children of its own.
        r.child->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=SecretStoreKeyringChild.RunsAgainstTheHeldPrompt")});
        ASSERT_TRUE(r.child->waitForStarted(10000)) << tc.label;
        // Moving a Run moves only its pointers, so the fake registered on the bus keeps its
        // address when the vector grows.
        runs.push_back(std::move(r));
    }

    // The dialog is up and the store has given up waiting for it: now the user answers.
    for (Run& r : runs) {
        SCOPED_TRACE(r.tc->label);
        // Both conditions are needed: TIMED_OUT makes the answer a late one, and promptShown()
        // means the client has asked for the prompt and a request is pending.
        ASSERT_TRUE(testutil::waitUntil(
            [&] { return r.readChild().contains("TIMED_OUT") && r.fake->promptShown(); }, 30000))
            << r.output.toStdString() << r.fake->calls().join(QLatin1Char(' ')).toStdString();
        r.fake->answerPrompt(r.tc->cancel);
    }

    for (Run& r : runs) {
        SCOPED_TRACE(r.tc->label);
        ASSERT_TRUE(testutil::waitUntil([&] { return r.child->state() == QProcess::NotRunning; }, 30000));
        // Picks up what the child wrote between the last read and its exit, CHILD_DONE included.
        r.readChild();
        EXPECT_EQ(r.child->exitStatus(), QProcess::NormalExit) << "the client crashed:\n" << r.output.toStdString();
        EXPECT_EQ(r.child->exitCode(), 0) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains("CHILD_DONE"))
            << r.output.toStdString() << r.fake->calls().join(QLatin1Char(' ')).toStdString();
        // Looks into the fake itself rather than asking the store, so values that only ever lived
        // in the child's memory don't count.
        EXPECT_EQ(r.fake->itemCount(), r.tc->items) << r.fake->calls().join(QLatin1Char(' ')).toStdString();
        if (QLatin1String(r.tc->expect) == QLatin1String("keyring")) {
            // secretOf() gives an optional; a missing item has no value and so never equals the
            // expected bytes.
            EXPECT_EQ(r.fake->secretOf(QStringLiteral("user_data")), QByteArray(R"({"username":"mario"})"));
            EXPECT_EQ(r.fake->secretOf(QStringLiteral("jwt_token")),
                      QByteArray(QLatin1String(r.tc->step) == QLatin1String("write") ? "tok-late" : "tok-stored"));
        }
    }
    for (Run& r : runs) {
        {
            // This handle lives in a block of its own so that it is gone before the name is
            // disconnected. The fake holds another copy of the connection, released when the run
            // is destroyed.
            QDBusConnection connection(r.connectionName);
            connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
            // UnregisterTree also takes away the paths below the root, so no further message is
            // passed to the fake before it is destroyed.
            connection.unregisterObject(kSecretsRoot, QDBusConnection::UnregisterTree);
        }
        QDBusConnection::disconnectFromBus(r.connectionName);
    }
}
