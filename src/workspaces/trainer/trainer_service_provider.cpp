#include "workspaces/trainer/trainer_service_provider.h"
#include "core/platform/provider_container.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "workspaces/trainer/trainer_service.h"

const Provider<TrainerService> trainerServiceProvider{
    QStringLiteral("trainerServiceProvider"), [](ProviderContainer& c) {
        return std::make_shared<TrainerService>(c.read(apiClientProvider));
    }};
