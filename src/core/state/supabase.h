#pragma once

#include <QCoroTask>

class HostedDbClient;
class ProviderContainer;

// The container's hosted database client once initialised; throws
// std::logic_error("Supabase not initialized") before.
HostedDbClient& supabase(ProviderContainer& container);
// The same, or nullptr before initialisation.
HostedDbClient* supabaseOrNull(ProviderContainer& container);

// Initialises the hosted database client from the settings' hosted_db/url and
// hosted_db/client_key; throws std::invalid_argument when they do not make a client.
QCoro::Task<> initSupabase(ProviderContainer& container);
