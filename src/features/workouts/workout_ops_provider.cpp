/*
 * Defines the one shared provider through which ClientWorkoutOps is obtained, built by
 * apiServiceProvider.
 */
#include "features/workouts/workout_ops_provider.h"

#include "core/state/api_service_provider.h"
#include "features/workouts/client_workout_ops.h"

const Provider<ClientWorkoutOps> clientWorkoutOpsProvider =
    apiServiceProvider<ClientWorkoutOps>("clientWorkoutOpsProvider");
