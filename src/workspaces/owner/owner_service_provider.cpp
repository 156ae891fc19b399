#include "workspaces/owner/owner_service_provider.h"
#include "core/platform/provider_container.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "workspaces/owner/owner_service.h"

const Provider<OwnerService> ownerServiceProvider{
    QStringLiteral("ownerServiceProvider"),
    [](ProviderContainer& c) { return std::make_shared<OwnerService>(c.read(apiClientProvider)); }};
