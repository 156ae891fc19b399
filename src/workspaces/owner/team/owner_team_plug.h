#pragma once

#include "workspaces/owner/dashboard/owner_dashboard_zones.h"

// The team zone in the dashboard's slot: fed by the screen's state, reloading through it,
// carrying out the pending banner's approvals, its "+ Nuovo" chip in the section's header.
OwnerDashboardZoneWidgets makeOwnerTeamZoneWidgets(OwnerDashboardScreen& screen);
