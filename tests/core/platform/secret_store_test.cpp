/*
 * Drives a memory store and a keychain store through writes, reads and removals, waiting for each
 * asynchronous call with testutil::run. The memory store is checked against a table of steps. The
 * keychain store runs in a temporary home whose session bus address leads nowhere, once with the
 * keyring module and once without. After the store is gone, the files under that home, the
 * QSettings file and the captured log are searched for the token.
 */
#include "core/platform/secret_store.h"

#include "core/platform/keyring_module.h"
#include "core/platform/module_folder.h"

#include "support/log_capture.h"
#include "support/wait.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets environment variables for the test's lifetime and puts the old values back.
class EnvOverride {
public:
    void set(const char* name, const QByteArray& value)
    {
        // The old state is read before qputenv replaces it. wasSet is kept apart from the value
        // because qgetenv returns empty bytes both for an unset variable and for an empty one.
        m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
    ~EnvOverride()
    {
        // Newest first: if a name was set twice, its first saved entry is restored last, so the
        // value from before the test wins.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive this object; the callers pass string
        // literals.
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> m_saved;
};

// The files under dir whose bytes contain the needle.
QStringList filesContaining(const QString& dir, const QByteArray& needle)
{
    QStringList found;
    // Without Hidden the walk would pass over dot files and dot folders, where programs often keep
    // their data.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A file that can't be opened counts as not containing the needle.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            found << f.fileName();
    }
    return found;
}

} // namespace

TEST(SecretStoreTest, MemoryStoreReadsWritesAndRemoves)
{
    enum class Op { Write, Remove };
    struct Step {
        Op op;
        const char* key;
        // Null for Remove, which reads only the key.
        const char* value;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        std::optional<QString> token;   // what "jwt_token" reads afterwards
        std::optional<QString> user;    // what "user_data" reads afterwards
    };
    // An absent key reads as nullopt, while a key written with empty text reads as an engaged
    // optional. QString() equals any empty string, so that row checks presence and not null
    // against empty.
    const std::vector<Case> cases = {
        {"nothing written", {}, std::nullopt, std::nullopt},
        {"written", {{Op::Write, "jwt_token", "t1"}}, QStringLiteral("t1"), std::nullopt},
        {"overwritten", {{Op::Write, "jwt_token", "t1"}, {Op::Write, "jwt_token", "t2"}},
         QStringLiteral("t2"), std::nullopt},
        {"empty text is a value", {{Op::Write, "jwt_token", ""}}, QString(), std::nullopt},
        {"removed", {{Op::Write, "jwt_token", "t1"}, {Op::Write, "user_data", "{}"},
                     {Op::Remove, "jwt_token", nullptr}},
         std::nullopt, QStringLiteral("{}")},
        {"removing a missing key", {{Op::Remove, "jwt_token", nullptr}}, std::nullopt, std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        // A new store for each row, so no key carries over from the row before.
        MemorySecretStore store;
        for (const Step& step : tc.steps) {
            if (step.op == Op::Write)
                testutil::run(store.write(QString::fromLatin1(step.key), QString::fromLatin1(step.value)));
            else
                testutil::run(store.remove(QString::fromLatin1(step.key)));
        }
        const auto token = testutil::run(store.read(QStringLiteral("jwt_token")));
        EXPECT_EQ(token, tc.token);
        EXPECT_EQ(testutil::run(store.read(QStringLiteral("user_data"))), tc.user);
    }
}

// Without a keyring (no secret service on the bus, or the keyring module missing beside the
// program) the store keeps the secrets in memory only, says so once, and never writes or logs
// them.
TEST(SecretStoreTest, KeychainWithoutKeyringKeepsSecretsInMemoryOnly)
{
    struct Case {
        const char* name;
        bool moduleMissing;
        const char* warning; // what the one warning names
    };
    const std::vector<Case> cases{
        {"no secret service", false, "keyring unavailable"},
        {"no keyring module", true, "no keyring module"},
    };
    // Taken before the loop changes the folder, because the setting outlives a single case.
    const QString realFolder = moduleFolder();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Declared before env, so the variables are put back before the folder they point to is
        // deleted.
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString service = QStringLiteral("corvanta-secret-store-test");
        EnvOverride env;
        env.set("HOME", home.path().toUtf8());
        env.set("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
        env.set("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
        env.set("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
        // No session bus: no secret service and no wallet can answer.
        env.set("DBUS_SESSION_BUS_ADDRESS",
                (QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus")).toUtf8());
        // A folder without the module (the home itself).
        setModuleFolder(tc.moduleMissing ? home.path() : realFolder);
        // Proves the setup: the first case must find the module and fail later, at the bus, while
        // the second must fail to find it at all.
        EXPECT_EQ(keyringModule() == nullptr, tc.moduleMissing);

        const QByteArray token = "tok-4f1c9a7e-never-in-the-clear";
        // The token is repeated inside the user data, so one search for it would reveal either
        // secret.
        const QByteArray user = R"({"username":"mario","token":"tok-4f1c9a7e-never-in-the-clear"})";
        testutil::LogCapture log;
        {
            // The inner scope destroys the store before the searches below, so anything it wrote
            // while closing would be found too.
            KeychainSecretStore store(service, 1500);
            // Creating the store does not yet switch it to memory; the first write, which meets
            // the missing keyring, does.
            EXPECT_FALSE(store.usingMemory());

            testutil::run(store.write(QStringLiteral("jwt_token"), QString::fromUtf8(token)));
            EXPECT_TRUE(store.usingMemory());
            testutil::run(store.write(QStringLiteral("user_data"), QString::fromUtf8(user)));
            EXPECT_EQ(testutil::run(store.read(QStringLiteral("jwt_token"))), QString::fromUtf8(token));
            EXPECT_EQ(testutil::run(store.read(QStringLiteral("user_data"))), QString::fromUtf8(user));
            EXPECT_EQ(testutil::run(store.read(QStringLiteral("missing"))), std::nullopt);
            testutil::run(store.remove(QStringLiteral("jwt_token")));
            // Removal works on the memory copy too, and takes away only the named key: user_data
            // still reads back.
            EXPECT_EQ(testutil::run(store.read(QStringLiteral("jwt_token"))), std::nullopt);
            EXPECT_EQ(testutil::run(store.read(QStringLiteral("user_data"))), QString::fromUtf8(user));
        }
        setModuleFolder(realFolder);

        EXPECT_EQ(filesContaining(home.path(), token), QStringList());
        // QtKeychain's plaintext fallback would use QSettings under the service's name.
        const QString fallbackFile = QSettings(service).fileName();
        QFile fallback(fallbackFile);
        // The file need not exist. If it can't be opened there is nothing to search and the check
        // passes.
        if (fallback.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(fallback.readAll().contains(token)) << fallbackFile.toStdString();
        }
        int warnings = 0;
        for (const QString& line : log.lines()) {
            EXPECT_FALSE(line.contains(QString::fromUtf8(token))) << line.toStdString();
            // Eight store calls were made, yet one such line is allowed. In the second case that
            // same line must also contain "no keyring module"; in the first the inner check
            // repeats the condition.
            if (line.contains(QLatin1String("keyring unavailable")))
                ++warnings;
            if (line.contains(QLatin1String("keyring unavailable")))
                EXPECT_TRUE(line.contains(QLatin1String(tc.warning))) << line.toStdString();
        }
        EXPECT_EQ(warnings, 1) << log.lines().join('\n').toStdString();
    }
}
