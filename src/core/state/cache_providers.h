#pragma once

#include "core/platform/provider_decl.h"

class ApiClient;
class AppLifecycle;
class Clock;
class ColdBootTracker;
class PersistentCache;
class SwrRegistry;

// The time every staleness compares against (tests put a ManualClock in).
extern const Provider<Clock> clockProvider;
// The application's lifecycle state, resumed at start.
extern const Provider<AppLifecycle> appLifecycleProvider;
// The response cache in the cache folder's "response_cache.db".
extern const Provider<PersistentCache> persistentCacheProvider;
extern const Provider<ColdBootTracker> coldBootTrackerProvider;
extern const Provider<SwrRegistry> swrRegistryProvider;

// Runs when the API client is made: puts the response cache's hook on it and registers the
// cache and the cold-boot tracker with the session's disk caches. Once per client.
void installResponseCache(ProviderContainer& container, ApiClient& client);
