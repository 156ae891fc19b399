#include "workspaces/front_desk/staff_service_provider.h"
#include "core/platform/provider_container.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "workspaces/front_desk/staff_service.h"

const Provider<StaffService> staffServiceProvider{
    QStringLiteral("staffServiceProvider"),
    [](ProviderContainer& c) { return std::make_shared<StaffService>(c.read(apiClientProvider)); }};
