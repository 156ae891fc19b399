#pragma once

#include "core/platform/provider_decl.h"

class DocumentStore;
class LocalDb;
class SyncQueue;
class Connectivity;
class ServerReachability;
class ServerRecovery;
class OfflineMutations;

// The local store file; when the data folder cannot be written, a store in memory for the run
// (null only when even that fails: the local copies and the offline queue are then
// unavailable, and everything else goes on).
extern const Provider<DocumentStore> documentStoreProvider;
extern const Provider<LocalDb> localDbProvider;
extern const Provider<Connectivity> connectivityProvider;
// The system's connectivity, offline too while the backend does not answer: what the offline
// banner shows and the queue drains on.
extern const Provider<ServerReachability> serverReachabilityProvider;
// Loads again what failed during an outage once the backend answers (made with the API client).
extern const Provider<ServerRecovery> serverRecoveryProvider;
extern const Provider<SyncQueue> syncQueueProvider;
extern const Provider<OfflineMutations> offlineMutationsProvider;
