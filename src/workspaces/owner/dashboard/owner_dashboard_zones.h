#pragma once

#include <QString>

class OwnerDashboardScreen;
class QWidget;

// The dashboard's zones and the onboarding checklist. Each has a slot on the page; what fills
// it comes from makeOwnerDashboardZone.
enum class OwnerDashboardZone { operations, products, team, automation, checklist };

// What a zone brings: its body and, for the Team zone, the header's "+ Nuovo" chip.
struct OwnerDashboardZoneWidgets {
    QWidget* body = nullptr;
    QWidget* trailing = nullptr;
};

// The plug-in point of the zones built beside the layout: one line per zone in
// owner_dashboard_zones.cpp returns its widget, built over the screen (read
// screen.state().data() and follow OwnerDashboardScreen::stateChanged; reload with
// screen.loadAll). A zone that returns no body gets a placeholder.
OwnerDashboardZoneWidgets makeOwnerDashboardZone(OwnerDashboardZone zone,
                                                 OwnerDashboardScreen& screen);

// The placeholder of a zone not built yet.
QWidget* makeOwnerZonePlaceholder(const QString& text);
