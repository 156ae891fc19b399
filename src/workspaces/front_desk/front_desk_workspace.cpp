/*
 * Builds the entry that describes the staff role's workspace: its routes, what to prefetch, whose
 * name to show and which providers a refresh covers. The entry stores functions that take the
 * provider container when called, so building it reads nothing. The gym info provider serves three
 * of them: the prefetch loads it, and the person's name and state are looked up from it.
 */
#include "workspaces/front_desk/front_desk_workspace.h"

#include "core/platform/route_helpers.h"
#include "features/live/role_shell_route.h"
#include "workspaces/front_desk/documents/staff_documents_screen.h"
#include "workspaces/front_desk/members/staff_dashboard_screen.h"
#include "workspaces/front_desk/settings/staff_settings_screen.h"
#include "workspaces/front_desk/shell/staff_home_screen.h"
#include "workspaces/front_desk/staff_provider.h"

namespace {

// The three pages sit as separate branches inside one shell. Their builders hold the container by
// reference, so it must outlive the routes.
QList<RouteNode> frontDeskRoutes(ProviderContainer& c)
{
    // The workspace's home is the bare "/staff", which has no page of its own; this redirect sends
    // it to the members.
    return {
        RouteNode::redirectRoute(QStringLiteral("/staff"),
                                 [](const RouteState&) { return QStringLiteral("/staff/members"); }),
        roleShellRoute<StaffHomeScreen>(c, {{RouteNode::pageRoute(QStringLiteral("/staff/members"),
                                                                   [&c](const RouteState&) {
                                                                       return new StaffDashboardScreen(c);
                                                                   })},
                                            {RouteNode::pageRoute(QStringLiteral("/staff/documents"),
                                                                   [&c](const RouteState&) {
                                                                       return new StaffDocumentsScreen(c);
                                                                   })},
                                            {RouteNode::pageRoute(QStringLiteral("/staff/settings"),
                                                                   [&c](const RouteState&) {
                                                                       return new StaffSettingsScreen(c);
                                                                   })}}),
    };
}

// The day's check-ins and the desk's own details (the name the title bar shows), side by side.
QCoro::Task<> prefetchDesk(ProviderContainer& c)
{
    // A QCoro task starts running when it is called, so this read is already under way while the
    // check-ins are awaited below. Awaiting it here would put the two one after the other.
    QCoro::Task<> details = prefetchRead(c, staffGymInfoProvider);
    co_await prefetchRead(c, staffCheckinsProvider);
    co_await details;
}

} // namespace

WorkspaceEntry frontDeskWorkspace()
{
    WorkspaceEntry w;
    w.role = Role::staff;
    w.home = QStringLiteral("/staff");
    w.routes = frontDeskRoutes;
    w.prefetch = prefetchDesk;
    w.personName = [](ProviderContainer& c) {
        const std::optional<QJsonObject> details = loadedValue(c, staffGymInfoProvider);
        // Details not loaded, a missing key and a value that is not a string all end as an empty
        // name. A value of "  Anna " gives "Anna".
        const QJsonValue name =
            details ? details->value(QLatin1String("staff_name")) : QJsonValue();
        return name.isString() ? name.toString().trimmed() : QString();
    };
    w.personState = [](ProviderContainer& c) -> AsyncStateBase* {
        return c.existingState(staffGymInfoProvider);
    };
    // Providers are given by name here, as plain strings, so the compiler does not notice when one
    // is renamed.
    w.refreshProviders = {QStringLiteral("staffGymInfoProvider"),
                          QStringLiteral("staffMembersProvider"),
                          QStringLiteral("staffCheckinsProvider"),
                          QStringLiteral("staffAppointmentsProvider"),
                          QStringLiteral("staffTrainersProvider"),
                          QStringLiteral("staffSubscriptionPlansProvider"),
                          QStringLiteral("staffPendingTransfersProvider")};
    return w;
}
