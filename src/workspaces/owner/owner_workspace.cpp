/*
 * Builds the registry entry for the owner role: its pages, its start address and the callbacks the
 * app runs for it. Prefetching, the person's name and the person's state all rest on
 * ownerDashboardBundleProvider, so one loaded bundle serves the three of them.
 */
#include "workspaces/owner/owner_workspace.h"

#include "core/platform/route_helpers.h"
#include "features/community/community_screen.h"
#include "features/community/post_by_id_page.h"
#include "features/profiles/profile_routes.h"
#include "features/live/role_shell_route.h"
#include "workspaces/owner/crm/owner_crm_screen.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/facilities/owner_facilities_screen.h"
#include "workspaces/owner/owner_provider.h"
#include "workspaces/owner/profile/owner_profile_screen.h"
#include "workspaces/owner/settings/owner_settings_screen.h"
#include "workspaces/owner/shell/owner_home_screen.h"

namespace {

// Five pages live inside the shell, and settings stands beside it as a route of its own. The page
// builders capture the container by reference and run later, so the container must outlive the
// routes.
QList<RouteNode> ownerRoutes(ProviderContainer& c)
{
    return {
        roleShellRoute<OwnerHomeScreen>(
            c, {{RouteNode::pageRoute(QStringLiteral("/owner"),
                                      [&c](const RouteState&) { return new OwnerDashboardScreen(c); })},
                {RouteNode::pageRoute(QStringLiteral("/owner/crm"),
                                      [&c](const RouteState&) { return new OwnerCrmScreen(c, false); })},
                {RouteNode::pageRoute(QStringLiteral("/owner/facilities"),
                                      [&c](const RouteState&) { return new OwnerFacilitiesScreen(c); })},
                {RouteNode::pageRoute(QStringLiteral("/owner/community"),
                                      [&c](const RouteState&) { return new CommunityScreen(c); })},
                {RouteNode::pageRoute(QStringLiteral("/owner/profile"),
                                      [&c](const RouteState&) { return new OwnerProfileScreen(c); },
                                      {gymProfileChild(c)})}}),
        RouteNode::pageRoute(QStringLiteral("/owner/settings"),
                             [&c](const RouteState& s) {
                                 // An address ending in ?section=x passes "x" to the screen.
                                 return new OwnerSettingsScreen(c, s.queryValue(QStringLiteral("section")));
                             }),
    };
}

} // namespace

WorkspaceEntry ownerWorkspace()
{
    WorkspaceEntry w;
    w.role = Role::owner;
    // Must stay equal to the path of the shell's first page in ownerRoutes.
    w.home = QStringLiteral("/owner");
    w.routes = ownerRoutes;
    w.prefetch = [](ProviderContainer& c) { return prefetchRead(c, ownerDashboardBundleProvider); };
    // Gives an empty string until the bundle is loaded. If owner_data is missing or not an object,
    // toObject() yields an empty object, so the name also ends up empty instead of failing.
    w.personName = [](ProviderContainer& c) {
        const std::optional<QJsonObject> bundle = loadedValue(c, ownerDashboardBundleProvider);
        if (!bundle)
            return QString();
        const QJsonValue name = bundle->value(QLatin1String("owner_data")).toObject().value(QLatin1String("name"));
        return name.isString() ? name.toString().trimmed() : QString();
    };
    // The return type is spelled out so that the provider's state pointer is returned as its base
    // type.
    w.personState = [](ProviderContainer& c) -> AsyncStateBase* {
        return c.existingState(ownerDashboardBundleProvider);
    };
    // These names are plain text, so the compiler does not notice when a provider is renamed;
    // change them together.
    w.refreshProviders = {QStringLiteral("ownerDashboardBundleProvider"),
                          QStringLiteral("ownerCrmBundleProvider"),
                          QStringLiteral("ownerFacilitiesBundleProvider"),
                          QStringLiteral("ownerSettingsBundleProvider")};
    return w;
}
