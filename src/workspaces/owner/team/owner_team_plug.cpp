/*
 * Builds the team zone and wires it to the dashboard both ways: the screen's data and approval
 * requests flow in, while reloads and answered trainers flow back.
 */
#include "workspaces/owner/team/owner_team_plug.h"

#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/team/owner_team_zone.h"

#include <QPointer>

OwnerDashboardZoneWidgets makeOwnerTeamZoneWidgets(OwnerDashboardScreen& screen)
{
    auto* zone = new OwnerTeamZone(screen.container(), false);
    // The reload callback is stored in the zone, so it holds a guarded pointer and does nothing
    // once the screen is gone.
    QPointer<OwnerDashboardScreen> dashboard = &screen;
    zone->setReload([dashboard](bool forceRefresh) {
        if (dashboard)
            dashboard->loadAll(forceRefresh);
    });
    // Data loaded before the connection below would otherwise not show until the next
    // stateChanged.
    if (screen.state().hasData())
        zone->setData(screen.state().data());
    // The zone is the connection's context, so its raw pointer is not used after it is destroyed.
    QObject::connect(&screen, &OwnerDashboardScreen::stateChanged, zone, [zone, dashboard] {
        if (dashboard && dashboard->state().hasData())
            zone->setData(dashboard->state().data());
    });
    QObject::connect(&screen, &OwnerDashboardScreen::approveTrainerRequested, zone, &OwnerTeamZone::approveTrainer);
    QObject::connect(&screen, &OwnerDashboardScreen::rejectTrainerRequested, zone, &OwnerTeamZone::rejectTrainer);
    QObject::connect(zone, &OwnerTeamZone::trainerAnswered, &screen, &OwnerDashboardScreen::dropPendingTrainer);

    OwnerDashboardZoneWidgets parts;
    parts.body = zone;
    if (OwnerZoneSection* section = screen.zoneSection(OwnerDashboardZone::team)) {
        parts.trailing = zone->useSectionHeader(section->header());
        QObject::connect(section, &OwnerZoneSection::collapsedChanged, zone, [zone](bool collapsed) {
            if (!collapsed)
                zone->noteExpanded();
        });
    }
    return parts;
}
