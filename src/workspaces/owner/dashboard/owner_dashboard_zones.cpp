/*
 * Decides which widgets fill a dashboard slot. The plugged-in zones are asked first and win when
 * they bring a body; otherwise the switch builds the team zone or hands back an empty pair of
 * pointers, which tells the caller that nothing was made here.
 */
#include "workspaces/owner/dashboard/owner_dashboard_zones.h"

#include "core/theme/theme.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/onboarding/owner_dashboard_plug.h"
#include "workspaces/owner/team/owner_team_plug.h"

#include <QLabel>

OwnerDashboardZoneWidgets makeOwnerDashboardZone(OwnerDashboardZone zone,
                                                 OwnerDashboardScreen& screen)
{
    if (OwnerDashboardZoneWidgets plugged = ownerPlugZoneWidgets(zone, screen); plugged.body)
        return plugged; // the checklist, Prodotti and Automazione
    OwnerDashboardZoneWidgets parts;
    // Without a default branch, a compiler that checks enum switches can point out an enumerator
    // added later.
    switch (zone) {
    case OwnerDashboardZone::operations:
        break; // built by the screen itself
    case OwnerDashboardZone::products:
        break; // the products zone: plans and offers
    case OwnerDashboardZone::team:
        return makeOwnerTeamZoneWidgets(
            screen); // the team zone, with its "+ Nuovo" chip as trailing
    case OwnerDashboardZone::automation:
        break; // the automation zone
    case OwnerDashboardZone::checklist:
        break; // the onboarding checklist
    }
    return parts;
}

// The label is made without a parent, so the caller must place or delete it. HexArgb keeps the
// alpha in the colour strings; a plain name() would turn the faint whites opaque.
QWidget* makeOwnerZonePlaceholder(const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("ownerZonePlaceholder"));
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(72);
    l->setAttribute(Qt::WA_StyledBackground);
    l->setStyleSheet(QStringLiteral("QLabel#ownerZonePlaceholder { color: %1; background: %2; border: 1px solid %3;"
                                    " border-radius: 12px; }")
                         .arg(AppColors::textSecondary.name(QColor::HexArgb),
                              AppColors::white(0.03).name(QColor::HexArgb),
                              AppColors::white(0.06).name(QColor::HexArgb)));
    return l;
}
