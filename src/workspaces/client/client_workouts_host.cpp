#include "workspaces/client/client_workouts_host.h"

#include "core/platform/provider_container.h"
#include "workspaces/client/client_provider.h"

WorkoutsHost clientWorkoutsHost()
{
    WorkoutsHost h;
    h.workouts = &clientWorkoutsProvider;
    h.invalidateProfile = [](ProviderContainer& c) { c.invalidate(clientDataProvider); };
    return h;
}
