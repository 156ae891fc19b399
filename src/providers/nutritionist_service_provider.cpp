/*
 * Builds the NutritionistService on demand inside the container, with the API client read from
 * apiClientProvider as its one dependency.
 */
#include "providers/nutritionist_service_provider.h"

#include "providers/session_providers.h"
#include "services/api_client.h"
#include "services/nutritionist_service.h"

const Provider<NutritionistService> nutritionistServiceProvider{
    QStringLiteral("nutritionistServiceProvider"), [](ProviderContainer& c) {
        return std::make_shared<NutritionistService>(c.read(apiClientProvider));
    }};
