/*
 * Defines the session's TrainerService provider through apiServiceProvider, giving it its own
 * variable name as text.
 */
#include "workspaces/trainer/trainer_service_provider.h"

#include "core/state/api_service_provider.h"
#include "workspaces/trainer/trainer_service.h"

const Provider<TrainerService> trainerServiceProvider =
    apiServiceProvider<TrainerService>("trainerServiceProvider");
