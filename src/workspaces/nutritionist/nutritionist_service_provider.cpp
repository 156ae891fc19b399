/*
 * Defines the session's NutritionistService provider through the shared factory, passing the
 * variable's own name as text.
 */
#include "workspaces/nutritionist/nutritionist_service_provider.h"

#include "core/state/api_service_provider.h"
#include "workspaces/nutritionist/nutritionist_service.h"

const Provider<NutritionistService> nutritionistServiceProvider =
    apiServiceProvider<NutritionistService>("nutritionistServiceProvider");
