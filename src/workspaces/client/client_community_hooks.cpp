/*
 * Fills in the community feature's hooks with answers that only the client role can give.
 * Installing writes into the shared inset function and ComposerSources object held by the
 * container; the community code calls them later, so data is read at call time, not at
 * installation.
 */
#include "workspaces/client/client_community_hooks.h"

#include "core/platform/provider_container.h"
#include "core/state/workspace_registry.h"
#include "features/community/community_provider.h"
#include "features/community/create_post_sheet.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_ops_provider.h"
#include "workspaces/client/app_bottom_nav.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/home_screen.h"

namespace {

QCoro::Task<QJsonObject> composerClientWorkouts(ProviderContainer& ref)
{
    // The local shared_ptr lives in the coroutine frame and keeps the service alive until the
    // request ends.
    const std::shared_ptr<ClientWorkoutOps> ops = ref.read(clientWorkoutOpsProvider);
    co_return co_await ops->getClientWorkouts();
}

} // namespace

void installClientCommunityHooks(ProviderContainer& container)
{
    // Other shells may have put theirs in before: a screen outside the client's home asks them.
    CommunityBottomInset& inset = *container.read(communityBottomInsetProvider);
    // The previous function is copied into other before the assignment replaces it.
    inset = [other = inset](const QWidget* context) {
        for (const QWidget* w = context; w; w = w->parentWidget())
            if (const auto* home = qobject_cast<const HomeScreen*>(w))
                return home->bottomNav() && !home->bottomNav()->isHidden() ? AppBottomNav::heightOf(home->bottomNav())
                                                                            : 0;
        return other ? other(context) : 0;
    };
    ComposerSources& sources = *container.read(composerSourcesProvider);
    sources.clientWorkouts = composerClientWorkouts;
    sources.profilePicture = [](ProviderContainer& ref) -> std::optional<QString> {
        // No loaded data and no picture both give nullopt.
        const std::optional<ClientProfile> data = loadedValue(ref, clientDataProvider);
        return data ? data->profilePicture : std::nullopt;
    };
}
