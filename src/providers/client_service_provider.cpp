/*
 * Builds the ClientService inside the container, giving it the API client that apiClientProvider
 * yields at that moment.
 */
#include "providers/client_service_provider.h"

#include "providers/session_providers.h"
#include "services/api_client.h"
#include "services/client_service.h"

const Provider<ClientService> clientServiceProvider{
    QStringLiteral("clientServiceProvider"), [](ProviderContainer& c) {
        return std::make_shared<ClientService>(c.read(apiClientProvider));
    }};
