#include "core/state/offline_providers.h"

#include "core/config/private_files.h"
#include "core/net/server_reachability.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/server_recovery.h"
#include "core/state/startup_gate.h"
#include "core/state/store_warmup.h"
#include "core/store/document_store.h"
#include "core/store/local_db.h"
#include "core/store/offline_mutations.h"
#include "core/store/sync_queue.h"

#include <QDebug>
#include <QDir>

namespace {

QString storeFileIn(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("corvanta.db"));
}

} // namespace

const Provider<DocumentStore> documentStoreProvider{
    QStringLiteral("documentStoreProvider"),
    [](ProviderContainer& c) -> std::shared_ptr<DocumentStore> {
        const QString dir = c.read(appPathsProvider)->dataDir;
        privatefiles::makeOwnFolder(dir); // members' data: the user's alone
        // The driver the start-up readied on its own thread (nothing to wait for otherwise).
        storewarmup::join();
        try {
            return std::make_shared<DocumentStore>(storeFileIn(dir));
        } catch (const std::exception& e) {
            // An unwritable data folder: the local copies live in memory for this run; the
            // offline queue refuses writes until it finds the folder writable.
            qDebug().noquote() << QStringLiteral("[LocalDb] data folder not writable (%1) — "
                                                 "keeping local data in memory for this run")
                                      .arg(QString::fromUtf8(e.what()));
        }
        try {
            return std::make_shared<DocumentStore>(QString::fromLatin1(DocumentStore::kInMemory));
        } catch (const std::exception& e) {
            qDebug() << "[LocalDb] store unavailable:" << e.what();
            return nullptr;
        }
    }};

namespace {

// The system's watch, made once the start-up gate opens (it connects to the system bus);
// until then it reports what the system watch reports before its first answer: online.
class DeferredConnectivity : public Connectivity {
public:
    DeferredConnectivity()
    {
        StartupGate::run(this, [this] {
            const QStringList before = kinds();
            m_system = new SystemConnectivity(this);
            connect(m_system, &Connectivity::changed, this, &Connectivity::changed);
            if (const QStringList now = kinds(); now != before)
                Q_EMIT changed(now);
        });
    }
    QStringList kinds() const override
    {
        return m_system ? m_system->kinds() : Connectivity::kinds();
    }

private:
    SystemConnectivity* m_system = nullptr;
};

} // namespace

// The store file is opened by its first user, not when these are made.
const Provider<LocalDb> localDbProvider{
    QStringLiteral("localDbProvider"), [](ProviderContainer& c) {
        ProviderContainer* container = &c;
        return std::make_shared<LocalDb>(
            std::function<std::shared_ptr<DocumentStore>()>([container] {
                return container->read(documentStoreProvider);
            }));
    }};

const Provider<Connectivity> connectivityProvider{
    QStringLiteral("connectivityProvider"),
    [](ProviderContainer&) -> std::shared_ptr<Connectivity> {
        return std::make_shared<DeferredConnectivity>();
    }};

const Provider<ServerReachability> serverReachabilityProvider{
    QStringLiteral("serverReachabilityProvider"), [](ProviderContainer& c) {
        return std::make_shared<ServerReachability>(c.read(connectivityProvider));
    }};

const Provider<ServerRecovery> serverRecoveryProvider{
    QStringLiteral("serverRecoveryProvider"), [](ProviderContainer& c) {
        return std::make_shared<ServerRecovery>(c, c.read(serverReachabilityProvider),
                                                c.read(syncQueueProvider));
    }};

const Provider<SyncQueue> syncQueueProvider{
    QStringLiteral("syncQueueProvider"), [](ProviderContainer& c) {
        ProviderContainer* container = &c;
        auto queue = std::make_shared<SyncQueue>(
            std::function<std::shared_ptr<DocumentStore>()>(
                [container] { return container->read(documentStoreProvider); }),
            c.read(clockProvider));
        // The local copies stay in memory for the run; the queue's writes go to the file as
        // soon as it can be written.
        queue->openOnDisk =
            [dir = c.read(appPathsProvider)->dataDir]() -> std::shared_ptr<DocumentStore> {
            if (!privatefiles::makeOwnFolder(dir))
                return nullptr;
            try {
                return std::make_shared<DocumentStore>(storeFileIn(dir));
            } catch (const std::exception&) {
                return nullptr;
            }
        };
        return queue;
    }};

const Provider<OfflineMutations> offlineMutationsProvider{
    QStringLiteral("offlineMutationsProvider"), [](ProviderContainer& c) {
        return std::make_shared<OfflineMutations>(c.read(apiClientProvider), c.read(syncQueueProvider));
    }};
