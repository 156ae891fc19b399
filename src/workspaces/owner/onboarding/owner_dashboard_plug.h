#pragma once

#include "workspaces/owner/dashboard/owner_dashboard_zones.h"
#include "workspaces/owner/automation/owner_automation_zone.h"
#include "workspaces/owner/offers/owner_offers.h"

#include <QObject>
#include <QPointer>

class OwnerDashboardScreen;
class OwnerOffers;
class OwnerOnboarding;
class OwnerPlans;
class OwnerProductsZone;

// What this code puts in the dashboard's slots: the checklist, the body of Prodotti (the plans
// and the offers) and the body of Automazione. Other zones get nothing.
// Once the page is built the coaches aim at the sections' headers and buttons (a coach aiming
// at a zone not made yet has it made), the zones follow
// every new bundle and the coaches' scrolls move the dashboard's scroll area.
OwnerDashboardZoneWidgets ownerPlugZoneWidgets(OwnerDashboardZone zone,
                                               OwnerDashboardScreen& screen);

// The zones put in one screen's slots.
class OwnerDashboardPlug : public QObject {
    Q_OBJECT
public:
    explicit OwnerDashboardPlug(OwnerDashboardScreen& screen);
    // The screen's plug; made on first use.
    static OwnerDashboardPlug* of(OwnerDashboardScreen& screen);
    OwnerOnboarding* onboarding() const { return m_onboarding; }
    OwnerProductsZone* products() const { return m_products; }
    OwnerPlans* plans() const { return m_plans; }
    OwnerOffers* offers() const { return m_offers.data(); }
    OwnerAutomationZone* automation() const { return m_automation; }
    // The zones' bodies, made when the dashboard's section first needs them; each takes the
    // bundle already read.
    QWidget* makeProducts();
    QWidget* makeAutomation();

private:
    void wire();
    void apply();
    void applyProducts();
    void applyAutomation();
    void scrollTo(QWidget* target, qreal fraction, int ms);

    QPointer<OwnerDashboardScreen> m_screen;
    OwnerOnboarding* m_onboarding;
    QPointer<OwnerProductsZone> m_products;
    OwnerPlans* m_plans = nullptr;
    QPointer<OwnerOffers> m_offers;
    QPointer<OwnerAutomationZone> m_automation;
};
