#pragma once

#include <functional>

class ProviderContainer;

// What a dashboard zone needs of the dashboard: the providers and the bundle reload
// (`forceRefresh` drops the cached bundle and reads it again).
struct OwnerZoneContext {
    ProviderContainer* container = nullptr;
    std::function<void(bool forceRefresh)> reload;
};
