/*
 * Assembles the WorkspaceEntry through which the app runs the nutritionist role. The entry holds
 * the role, its home path, a function that builds the routes, and callbacks that take the provider
 * container when called. Prefetch, person name and person state all work on
 * nutritionistDataProvider, so the three have to change together.
 */
#include "workspaces/nutritionist/nutritionist_workspace.h"

#include "core/platform/route_helpers.h"
#include "features/community/community_screen.h"
#include "features/community/post_by_id_page.h"
#include "features/live/role_shell_route.h"
#include "workspaces/nutritionist/nutritionist_provider.h"
#include "workspaces/nutritionist/agenda/nutritionist_schedule_screen.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_screen.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"
#include "workspaces/nutritionist/settings/nutritionist_settings_screen.h"
#include "workspaces/nutritionist/shell/nutritionist_home_screen.h"

namespace {

// Wraps the four pages in one role shell. The page builders capture the container by reference and
// run later, on navigation, so the container must outlive the returned routes.
QList<RouteNode> nutritionistRoutes(ProviderContainer& c)
{
    return {
        roleShellRoute<NutritionistHomeScreen>(
            c, {{RouteNode::pageRoute(QStringLiteral("/nutritionist"),
                                     [&c](const RouteState&) { return new NutritionistDashboardScreen(c); })},
                {RouteNode::pageRoute(QStringLiteral("/nutritionist/schedule"),
                                     [&c](const RouteState&) { return new NutritionistScheduleScreen(c); })},
                {RouteNode::pageRoute(QStringLiteral("/nutritionist/community"),
                                      [&c](const RouteState&) { return new CommunityScreen(c); })},
                {RouteNode::pageRoute(QStringLiteral("/nutritionist/settings"),
                                     [&c](const RouteState&) { return new NutritionistSettingsScreen(c); })}}),
    };
}

} // namespace

WorkspaceEntry nutritionistWorkspace()
{
    WorkspaceEntry w;
    w.role = Role::nutritionist;
    // Has to equal the path of one of the routes above; here it is the dashboard's.
    w.home = QStringLiteral("/nutritionist");
    w.routes = nutritionistRoutes;
    w.prefetch = [](ProviderContainer& c) { return prefetchRead(c, nutritionistDataProvider); };
    // Gives an empty string while the data is not loaded, or when name is missing or not a string.
    // Otherwise surrounding spaces are cut, so " Anna " becomes "Anna".
    w.personName = [](ProviderContainer& c) {
        const std::optional<QJsonObject> data = loadedValue(c, nutritionistDataProvider);
        const QJsonValue name = data ? data->value(QLatin1String("name")) : QJsonValue();
        return name.isString() ? name.toString().trimmed() : QString();
    };
    w.personState = [](ProviderContainer& c) -> AsyncStateBase* {
        return c.existingState(nutritionistDataProvider);
    };
    // Providers are listed by name as text, so the compiler does not notice when one is renamed;
    // change the string here as well.
    w.refreshProviders = {QStringLiteral("nutritionistDataProvider"),
                          QStringLiteral("nutritionistAppointmentsProvider"),
                          QStringLiteral("nutritionistAvailabilityProvider"),
                          QStringLiteral("nutritionistSessionRateProvider"),
                          QStringLiteral("nutritionistNotesProvider")};
    return w;
}
