#pragma once

#include "core/platform/provider_decl.h"

class NutritionistService;

// The one NutritionistService of the session, on the API client read once from apiClientProvider.
extern const Provider<NutritionistService> nutritionistServiceProvider;
