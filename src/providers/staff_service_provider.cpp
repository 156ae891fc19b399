/*
 * Builds the StaffService in the container, passing it the API client read from apiClientProvider.
 */
#include "providers/staff_service_provider.h"

#include "providers/session_providers.h"
#include "services/api_client.h"
#include "services/staff_service.h"

const Provider<StaffService> staffServiceProvider{
    QStringLiteral("staffServiceProvider"),
    [](ProviderContainer& c) { return std::make_shared<StaffService>(c.read(apiClientProvider)); }};
