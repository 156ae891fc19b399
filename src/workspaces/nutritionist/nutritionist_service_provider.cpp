#include "workspaces/nutritionist/nutritionist_service_provider.h"
#include "core/platform/provider_container.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "workspaces/nutritionist/nutritionist_service.h"

const Provider<NutritionistService> nutritionistServiceProvider{
    QStringLiteral("nutritionistServiceProvider"), [](ProviderContainer& c) {
        return std::make_shared<NutritionistService>(c.read(apiClientProvider));
    }};
