#include "app/workspaces.h"

#include "core/platform/provider_container.h"
#include "features/chat/chat_page.h"
#include "features/live/intent_sheets.h"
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
    // Every role opens the chat through the intent sheets.
    installChatSheet(container, *container.read(intentSheetsProvider));
}
