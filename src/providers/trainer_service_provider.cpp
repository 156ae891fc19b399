/*
 * Builds the TrainerService when the container asks for it, on the API client from the session
 * providers.
 */
#include "providers/trainer_service_provider.h"

#include "providers/session_providers.h"
#include "services/api_client.h"
#include "services/trainer_service.h"

const Provider<TrainerService> trainerServiceProvider{
    QStringLiteral("trainerServiceProvider"), [](ProviderContainer& c) {
        return std::make_shared<TrainerService>(c.read(apiClientProvider));
    }};
