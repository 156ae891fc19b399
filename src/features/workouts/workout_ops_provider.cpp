#include "features/workouts/workout_ops_provider.h"
#include "core/platform/provider_container.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"
#include "features/workouts/client_workout_ops.h"

const Provider<ClientWorkoutOps> clientWorkoutOpsProvider{
    QStringLiteral("clientWorkoutOpsProvider"),
    [](ProviderContainer& c) { return std::make_shared<ClientWorkoutOps>(c.read(apiClientProvider)); }};
