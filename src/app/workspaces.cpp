#include "app/workspaces.h"

#include "workspaces/client/client_workspace.h"
#include "workspaces/front_desk/front_desk_workspace.h"
#include "workspaces/nutritionist/nutritionist_workspace.h"
#include "workspaces/owner/owner_workspace.h"
#include "workspaces/trainer/trainer_workspace.h"

void registerWorkspaces(ProviderContainer& container)
{
    WorkspaceRegistry& registry = *container.read(workspaceRegistryProvider);
    registry.add(clientWorkspace());
    registry.add(trainerWorkspace());
    registry.add(ownerWorkspace());
    registry.add(frontDeskWorkspace());
    registry.add(nutritionistWorkspace());
}
