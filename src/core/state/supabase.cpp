/*
 * Hands out the container's hosted database client, which counts as available only once it is
 * initialised. initSupabase does that from the settings and has to come first; until then
 * supabase() throws and supabaseOrNull() returns nullptr.
 */
#include "core/state/supabase.h"

#include "core/config/app_settings.h"
#include "core/platform/hosted_db.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"

#include <stdexcept>

HostedDbClient& supabase(ProviderContainer& container)
{
    HostedDbClient* db = supabaseOrNull(container);
    if (!db)
        throw std::logic_error("Supabase not initialized");
    return *db;
}

HostedDbClient* supabaseOrNull(ProviderContainer& container)
{
    // The container keeps the object alive, so a plain pointer outlives this call.
    const auto db = container.read(hostedDbProvider);
    return db && db->isInitialized() ? db.get() : nullptr;
}

QCoro::Task<> initSupabase(ProviderContainer& container)
{
    const auto settings = container.read(appSettingsProvider);
    const QString url = settings->hostedDbUrl();
    const QString key = settings->hostedDbClientKey();
    container.read(hostedDbProvider)->initialize(url, key);
    // Nothing is awaited, but co_return makes this a coroutine, so an exception above travels in
    // the task.
    co_return;
}
