// The files that hold members' data are the user's alone: the local store, the response cache
// (and the side files SQLite makes beside them) and the settings file, 0600 in 0700 folders,
// also those an older build left readable by everyone.
#include "core/config/app_settings.h"
#include "core/net/cache_scope.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/store/document_store.h"
#include "core/store/persistent_cache.h"
#include "support/file_modes.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testutil::fileMode;

void makeReadableByAll(const QString& path, mode_t mode)
{
    ASSERT_TRUE(testutil::setFileMode(path, mode)) << path.toStdString();
}

struct StoreFiles {
    QString localDb;        // the local documents and the offline queue
    QString responseCache;
    QString settings;
};

StoreFiles filesIn(const QTemporaryDir& root)
{
    return {root.filePath(QStringLiteral("share/Corvanta/corvanta.db")),
            root.filePath(QStringLiteral("cache/Corvanta/response_cache.db")),
            root.filePath(QStringLiteral("config/Corvanta/Corvanta.ini"))};
}

// Opens the three stores, writes to each and checks every file and folder while they are open.
void openWriteAndCheck(const StoreFiles& f)
{
    DocumentStore docs(f.localDb);
    docs.openBox(QStringLiteral("db_messages"));
    docs.put(QStringLiteral("db_messages"), QStringLiteral("m1"),
             QJsonObject{{QStringLiteral("content"), QStringLiteral("Ciao Marta, a domani")}});

    auto scope = std::make_shared<CacheScope>();
    PersistentCache cache(f.responseCache, scope);
    testutil::run(cache.write(QStringLiteral("/api/client/data"),
                              QJsonObject{{QStringLiteral("name"), QStringLiteral("Marta Rossi")}}));
    testutil::run(cache.flush());

    auto settings = AppSettings::openFile(f.settings);
    settings->prefs().setValue(QStringLiteral("biometric_asked"), true);
    settings->prefs().sync();

    for (const QString& db : {f.localDb, f.responseCache}) {
        SCOPED_TRACE(db.toStdString());
        EXPECT_EQ(fileMode(db), QStringLiteral("0600"));
        EXPECT_EQ(fileMode(QFileInfo(db).absolutePath()), QStringLiteral("0700"));
        // WAL mode: both side files exist while the store is open.
        EXPECT_EQ(fileMode(db + QStringLiteral("-wal")), QStringLiteral("0600"));
        EXPECT_EQ(fileMode(db + QStringLiteral("-shm")), QStringLiteral("0600"));
    }
    EXPECT_EQ(fileMode(f.settings), QStringLiteral("0600"));
    EXPECT_EQ(fileMode(QFileInfo(f.settings).absolutePath()), QStringLiteral("0700"));
    EXPECT_TRUE(QFile(f.settings).open(QIODevice::ReadOnly));
    EXPECT_TRUE(QFile(f.settings).size() > 0);
}

} // namespace

TEST(StoreFileModes, NewStoresAreTheOwnersAlone)
{
    testutil::ScopedUmask umask;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    openWriteAndCheck(filesIn(root));

    // A store in a folder that is not the application's own: its file is closed, the folder
    // is left as it is.
    const QString shared = root.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    makeReadableByAll(shared, 0755);
    {
        DocumentStore docs(QDir(shared).filePath(QStringLiteral("tool.db")));
        EXPECT_EQ(fileMode(QDir(shared).filePath(QStringLiteral("tool.db"))), QStringLiteral("0600"));
    }
    EXPECT_EQ(fileMode(shared), QStringLiteral("0755"));
}

TEST(StoreFileModes, ReadableFilesOfAnOlderRunAreTightenedAtStart)
{
    testutil::ScopedUmask umask;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const AppPaths paths{root.filePath(QStringLiteral("share/Corvanta")),
                         root.filePath(QStringLiteral("cache/Corvanta"))};
    // The settings file of this user (the test process's own home).
    const QString settingsFile =
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvanta"),
                  QStringLiteral("Corvanta"))
            .fileName();
    ASSERT_TRUE(settingsFile.startsWith(QDir::homePath())) << settingsFile.toStdString();
    const QString localDb = QDir(paths.dataDir).filePath(QStringLiteral("corvanta.db"));
    const QString responseCache = QDir(paths.cacheDir).filePath(QStringLiteral("response_cache.db"));
    {
        // What an older build left: everything readable, and a run still holding the stores
        // open (its WAL and shared-memory files on disk).
        DocumentStore oldDocs(localDb);
        oldDocs.openBox(QStringLiteral("db_messages"));
        oldDocs.put(QStringLiteral("db_messages"), QStringLiteral("m0"),
                    QJsonObject{{QStringLiteral("content"), QStringLiteral("vecchio")}});
        PersistentCache oldCache(responseCache, std::make_shared<CacheScope>());
        testutil::run(oldCache.write(QStringLiteral("/api/client/data"), QJsonObject{}));
        testutil::run(oldCache.flush());
        for (const QString& db : {localDb, responseCache}) {
            for (const char* suffix : {"", "-wal", "-shm"})
                makeReadableByAll(db + QLatin1String(suffix), 0644);
            makeReadableByAll(QFileInfo(db).absolutePath(), 0755);
        }
        QFile journal(localDb + QStringLiteral("-journal")); // a journal of a rollback-mode run
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.close();
        makeReadableByAll(journal.fileName(), 0644);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile).absolutePath()));
        QFile ini(settingsFile);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[api]\nbase_url=http://127.0.0.1:9\n");
        ini.close();
        makeReadableByAll(settingsFile, 0644);
        makeReadableByAll(QFileInfo(settingsFile).absolutePath(), 0755);

        // The next start opens the stores through their providers and the default settings.
        ProviderContainer c;
        c.overrideWith(appPathsProvider, std::make_shared<AppPaths>(paths));
        auto docs = c.read(documentStoreProvider);
        ASSERT_TRUE(docs);
        docs->openBox(QStringLiteral("db_messages"));
        docs->put(QStringLiteral("db_messages"), QStringLiteral("m1"),
                  QJsonObject{{QStringLiteral("content"), QStringLiteral("Ciao Marta")}});
        auto cache = c.read(persistentCacheProvider);
        testutil::run(cache->write(QStringLiteral("/api/client/data"),
                                   QJsonObject{{QStringLiteral("name"), QStringLiteral("Marta Rossi")}}));
        testutil::run(cache->flush());
        auto settings = AppSettings::openDefault();
        EXPECT_EQ(settings->apiBaseUrl(), QStringLiteral("http://127.0.0.1:9"));
        settings->prefs().setValue(QStringLiteral("biometric_asked"), true);
        settings->prefs().sync();

        for (const QString& db : {localDb, responseCache}) {
            SCOPED_TRACE(db.toStdString());
            for (const char* suffix : {"", "-wal", "-shm"})
                EXPECT_EQ(fileMode(db + QLatin1String(suffix)), QStringLiteral("0600")) << suffix;
            EXPECT_EQ(fileMode(QFileInfo(db).absolutePath()), QStringLiteral("0700"));
        }
        EXPECT_EQ(fileMode(localDb + QStringLiteral("-journal")), QStringLiteral("0600"));
        EXPECT_EQ(fileMode(settingsFile), QStringLiteral("0600"));
        EXPECT_EQ(fileMode(QFileInfo(settingsFile).absolutePath()), QStringLiteral("0700"));
    }
    // Closed again: the files stay the owner's.
    EXPECT_EQ(fileMode(localDb), QStringLiteral("0600"));
    EXPECT_EQ(fileMode(responseCache), QStringLiteral("0600"));
    EXPECT_EQ(fileMode(settingsFile), QStringLiteral("0600"));
    QFile::remove(settingsFile);
}
