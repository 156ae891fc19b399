/*
 * Checks what StorageService keeps, caches and removes. The token and user go through a secret
 * store, wrapped here so that calls can be counted, and the biometric flags go through a QSettings
 * file in a temporary directory. The tests act on the service, then look at the stores beneath it
 * or build a second service over them, which has no memory of the first. Signing out must empty
 * the session but leave the cache owner.
 */
#include "core/net/storage_service.h"

#include "core/platform/secret_store.h"
#include "support/wait.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts what reaches the store beneath.
class CountingSecretStore : public SecretStore {
public:
    // Not a coroutine itself: the count rises at the call, and the inner store's task is handed
    // back for the caller to await.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        return m_inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        return m_inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        removed << key;
        return m_inner.remove(key);
    }

    // These count calls, including those a test makes directly on the store, so a test that
    // compares them must reckon with its own.
    int reads = 0;
    int writes = 0;
    // Keys in the order of the calls, repeats included, so a test can compare the exact sequence.
    QStringList removed;

private:
    MemorySecretStore m_inner;
};

// Fills nested and optional parts too, such as a gym whose last field is empty. Two calls give
// equal users, so a test can save one and compare with another.
User sampleUser()
{
    User u;
    u.id = QStringLiteral("42");
    u.username = QStringLiteral("mario");
    u.email = QStringLiteral("mario@example.it");
    u.role = QStringLiteral("owner");
    u.token = QStringLiteral("tok-1");
    u.supabaseToken = QStringLiteral("sb-1");
    u.gyms = {GymInfo{QStringLiteral("7"), QStringLiteral("Fit Roma"), std::nullopt}};
    u.emailVerified = true;
    return u;
}

// googletest builds a new fixture for each test, so the stores start empty. They are held by
// shared pointer so that a test can reach beneath the service or hand the same stores to a second
// one.
class StorageServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with a
        // null m_storage.
        ASSERT_TRUE(m_dir.isValid());
        m_secrets = std::make_shared<CountingSecretStore>();
        m_prefs = std::make_shared<QSettings>(iniPath(), QSettings::IniFormat);
        m_storage = std::make_unique<StorageService>(m_secrets, m_prefs);
    }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("prefs.ini")); }

    // Declared first and so destroyed last: the QSettings object, which writes pending changes
    // when destroyed, is gone before the directory is deleted.
    QTemporaryDir m_dir;
    std::shared_ptr<CountingSecretStore> m_secrets;
    std::shared_ptr<QSettings> m_prefs;
    std::unique_ptr<StorageService> m_storage;
};

} // namespace

TEST_F(StorageServiceTest, SavesAndReadsTokenAndUser)
{
    EXPECT_EQ(testutil::run(m_storage->getToken()), std::nullopt);
    EXPECT_EQ(testutil::run(m_storage->getUser()), std::nullopt);

    testutil::run(m_storage->saveToken(QStringLiteral("tok-1")));
    testutil::run(m_storage->saveUser(sampleUser()));
    EXPECT_EQ(testutil::run(m_storage->getToken()), QStringLiteral("tok-1"));
    EXPECT_EQ(testutil::run(m_storage->getUser()), sampleUser());
    // Under the keys another run reads.
    EXPECT_EQ(testutil::run(m_secrets->read(QStringLiteral("jwt_token"))), QStringLiteral("tok-1"));
    // The stored text must equal toJsonText() exactly, so this check also fixes the format.
    EXPECT_EQ(testutil::run(m_secrets->read(QStringLiteral("user_data"))),
              QString::fromUtf8(sampleUser().toJsonText()));

    // A second service over the same stores (a restart) sees the session.
    StorageService restarted(m_secrets, m_prefs);
    EXPECT_EQ(testutil::run(restarted.getToken()), QStringLiteral("tok-1"));
    EXPECT_EQ(testutil::run(restarted.getUser()), sampleUser());
}

TEST_F(StorageServiceTest, DamagedStoredUserReadsAsNone)
{
    // In turn: empty text, broken JSON, an array, a null and a bare string where an object is
    // needed, then a missing role, a numeric role, a missing token, gyms as an object, and a flag
    // given as text.
    const std::vector<const char*> damaged = {
        "",
        "not json {",
        R"([{"id":"1","username":"a","role":"client","token":"t"}])",
        "null",
        R"("text")",
        R"({"id":"1","username":"a","token":"t"})",
        R"({"id":"1","username":"a","role":3,"token":"t"})",
        R"({"id":"1","username":"a","role":"client"})",
        R"({"id":"1","username":"a","role":"client","token":"t","gyms":{"id":1}})",
        R"({"id":"1","username":"a","role":"client","token":"t","email_verified":"yes"})",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // Written straight to the store, because saveUser() takes a User and could not produce
        // these texts.
        testutil::run(m_secrets->write(QStringLiteral("user_data"), QString::fromUtf8(text)));
        std::optional<User> user;
        // If getUser() throws, user stays empty and only this check fails, so a throw is told
        // apart from a wrong value.
        EXPECT_NO_THROW(user = testutil::run(m_storage->getUser()));
        EXPECT_EQ(user, std::nullopt);
    }
}

TEST_F(StorageServiceTest, ClearAllRemovesTheSessionAndTheBiometricFlags)
{
    testutil::run(m_storage->saveToken(QStringLiteral("tok-1")));
    testutil::run(m_storage->saveUser(sampleUser()));
    m_storage->setBiometricEnabled(true);
    m_storage->markBiometricAsked();
    m_storage->setCacheOwnerId(QStringLiteral("42"));

    testutil::run(m_storage->clearAll());
    // The comparison is ordered: token first, then user, and no other key.
    EXPECT_EQ(m_secrets->removed, QStringList({QStringLiteral("jwt_token"), QStringLiteral("user_data")}));
    EXPECT_EQ(testutil::run(m_storage->getToken()), std::nullopt);
    EXPECT_EQ(testutil::run(m_storage->getUser()), std::nullopt);
    EXPECT_FALSE(m_storage->isBiometricEnabled());
    EXPECT_FALSE(m_storage->wasBiometricAsked());
    // The keys themselves must be gone. The getters above could not show this, since a stored
    // false reads the same as a missing key.
    EXPECT_FALSE(m_prefs->contains(QStringLiteral("biometric_enabled")));
    EXPECT_FALSE(m_prefs->contains(QStringLiteral("biometric_asked")));
    // The owner of the disk caches survives a sign-out (his queued writes wait for him).
    EXPECT_EQ(m_storage->cacheOwnerId(), QStringLiteral("42"));
    // And a new service (a restart) agrees: nothing came back from a cache.
    StorageService restarted(m_secrets, m_prefs);
    EXPECT_EQ(testutil::run(restarted.getToken()), std::nullopt);
}

TEST_F(StorageServiceTest, BiometricFlagsAndCacheOwner)
{
    EXPECT_FALSE(m_storage->isBiometricEnabled());
    EXPECT_FALSE(m_storage->wasBiometricAsked());
    EXPECT_EQ(m_storage->cacheOwnerId(), std::nullopt);

    // The steps run in order on one service, and the expected values are the whole state after a
    // step, not just what it changed. Moving or adding a step therefore alters what the later ones
    // must expect.
    struct Step {
        const char* label;
        std::function<void(StorageService&)> act;
        bool enabled;
        bool asked;
        std::optional<QString> owner;
    };
    const std::vector<Step> steps = {
        {"enabled", [](StorageService& s) { s.setBiometricEnabled(true); }, true, false, std::nullopt},
        {"asked", [](StorageService& s) { s.markBiometricAsked(); }, true, true, std::nullopt},
        {"disabled", [](StorageService& s) { s.setBiometricEnabled(false); }, false, true, std::nullopt},
        {"owner set", [](StorageService& s) { s.setCacheOwnerId(QStringLiteral("42")); }, false, true,
         QStringLiteral("42")},
        {"reset", [](StorageService& s) { s.setBiometricEnabled(true); s.resetBiometricPrefs(); }, false,
         false, QStringLiteral("42")},
        {"owner cleared", [](StorageService& s) { s.setCacheOwnerId(std::nullopt); }, false, false,
         std::nullopt},
        {"empty owner clears", [](StorageService& s) {
             // An owner is set first so that the null string has something to clear; the step
             // before already left none, and the check would pass without any clearing.
             s.setCacheOwnerId(QStringLiteral("7"));
             s.setCacheOwnerId(QString());
         }, false, false, std::nullopt},
        {"enabled again", [](StorageService& s) { s.setBiometricEnabled(true); s.markBiometricAsked(); },
         true, true, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.act(*m_storage);
        EXPECT_EQ(m_storage->isBiometricEnabled(), step.enabled);
        EXPECT_EQ(m_storage->wasBiometricAsked(), step.asked);
        EXPECT_EQ(m_storage->cacheOwnerId(), step.owner);
    }
    // The flags are on disk: a fresh QSettings on the same file reads them.
    m_prefs->sync();
    // The last step left both flags on. Since they read as false when absent, true here shows that
    // they were written; sync() comes first because QSettings may delay its writes.
    StorageService restarted(m_secrets, std::make_shared<QSettings>(iniPath(), QSettings::IniFormat));
    EXPECT_TRUE(restarted.isBiometricEnabled());
    EXPECT_TRUE(restarted.wasBiometricAsked());
}

TEST_F(StorageServiceTest, TokenIsReadFromTheStoreOnceThenCached)
{
    // Goes round the service, so the store has a token that the service has not cached yet.
    testutil::run(m_secrets->write(QStringLiteral("jwt_token"), QStringLiteral("stored")));
    EXPECT_EQ(testutil::run(m_storage->getToken()), QStringLiteral("stored"));
    EXPECT_EQ(testutil::run(m_storage->getToken()), QStringLiteral("stored"));
    EXPECT_EQ(m_secrets->reads, 1);

    testutil::run(m_storage->saveToken(QStringLiteral("fresh")));
    EXPECT_EQ(testutil::run(m_storage->getToken()), QStringLiteral("fresh"));
    // Still one read: saveToken() replaced the cached value, so "fresh" came from memory and not
    // from the store.
    EXPECT_EQ(m_secrets->reads, 1);
    EXPECT_EQ(m_secrets->writes, 2);   // the test's own write and saveToken's

    // A service that never saw a token reads the store once, also when there is none.
    auto counting = std::make_shared<CountingSecretStore>();
    // Uses a store of its own whose counter starts at 0; m_secrets already stands at one read and
    // holds a token.
    StorageService none(counting, m_prefs);
    EXPECT_EQ(testutil::run(none.getToken()), std::nullopt);
    EXPECT_EQ(testutil::run(none.getToken()), std::nullopt);
    EXPECT_EQ(counting->reads, 1);
}
