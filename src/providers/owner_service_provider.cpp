/*
 * Builds the OwnerService in the container from the API client that the session providers define.
 */
#include "providers/owner_service_provider.h"

#include "providers/session_providers.h"
#include "services/api_client.h"
#include "services/owner_service.h"

const Provider<OwnerService> ownerServiceProvider{
    QStringLiteral("ownerServiceProvider"),
    [](ProviderContainer& c) { return std::make_shared<OwnerService>(c.read(apiClientProvider)); }};
