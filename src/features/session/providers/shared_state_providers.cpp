/*
 * Holds small pieces of state shared between screens and carries out a manual refresh. The refresh
 * combines a counter, for listeners that reload by themselves, with a list of provider names taken
 * from the role's workspace, which are invalidated one by one.
 */
#include "features/session/providers/shared_state_providers.h"

#include "core/state/core_providers.h"
#include "core/state/workspace_registry.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"

const StateProvider<int> manualRefreshTickProvider{QStringLiteral("manualRefreshTickProvider"),
                                                    [](ProviderContainer&) { return 0; }};
const StateProvider<bool> communityProfileOpenProvider{
    QStringLiteral("communityProfileOpenProvider"), [](ProviderContainer&) { return false; }};

QStringList refreshProvidersFor(ProviderContainer& container, std::optional<Role> role)
{
    return container.read(workspaceRegistryProvider)->forRole(role).refreshProviders;
}

void refreshCurrentRoleData(ProviderContainer& container)
{
    // The tick rises before the role's providers are invalidated. Adding one makes every refresh a
    // real change, for instance 4 to 5, where setting a flag to true twice would not be.
    container.set(manualRefreshTickProvider, container.get(manualRefreshTickProvider) + 1);
    const std::optional<Role> role = container.read(authProvider)->state().role();
    for (const QString& name : refreshProvidersFor(container, role))
        container.invalidate(name);
}
