/*
 * Connects the owner dashboard screen to its onboarding and to the products and automation zones.
 * A single plug per screen, found or created on request, builds each zone's body the first time it
 * is asked for and keeps it. Once the event loop turns, it gives the coaches getters for the
 * widgets they point at. State changes of the screen are passed on to the bodies made so far and
 * to the onboarding, and the onboarding's scroll requests move the page.
 */
#include "workspaces/owner/onboarding/owner_dashboard_plug.h"
#include "workspaces/owner/offers/owner_offers.h"

#include "core/platform/provider_container.h"
#include "kit/pull_refresh_area.h"
#include "workspaces/owner/automation/owner_automation_zone.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"
#include "workspaces/owner/onboarding/owner_onboarding.h"
#include "workspaces/owner/products/owner_plans.h"
#include "workspaces/owner/products/owner_products_frame.h"

#include <QCoreApplication>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

namespace {

// The reload callback holds a guarded pointer, so a zone calling it after the screen is gone does
// nothing. The container is a plain pointer without such a guard.
OwnerZoneContext dashboardPlugContext(OwnerDashboardScreen& screen)
{
    QPointer<OwnerDashboardScreen> guard = &screen;
    OwnerZoneContext c;
    c.container = &screen.container();
    c.reload = [guard](bool force) {
        if (guard)
            guard->loadAll(force);
    };
    return c;
}

// Makes target's body and every open zone above it still waiting for its own: one made later,
// as the scroll brings it in, would push the target down out of the view.
void ownerPlugMakeThrough(OwnerDashboardScreen& screen, OwnerZoneSection* target)
{
    const QWidget* content = screen.pullArea() ? screen.pullArea()->widget() : nullptr;
    if (content && content->isAncestorOf(target)) {
        // Positions are compared in the scrolled content's coordinates, so the current scroll
        // offset does not matter.
        const int targetY = target->mapTo(content, QPoint(0, 0)).y();
        for (const OwnerDashboardZone zone :
             {OwnerDashboardZone::operations, OwnerDashboardZone::products,
              OwnerDashboardZone::team, OwnerDashboardZone::automation}) {
            OwnerZoneSection* s = screen.zoneSection(zone);
            // A collapsed zone is skipped since its body is not shown and cannot push the target
            // down; zones below the target cannot either.
            if (s && s != target && s->bodyPending() && s->bodyShown() &&
                content->isAncestorOf(s) && s->mapTo(content, QPoint(0, 0)).y() < targetY)
                s->ensureBody();
        }
    }
    // The target gets its body even when it is not inside the scrolled content.
    target->ensureBody();
}

} // namespace

// Operations and team get empty parts: this plug makes no body for them.
OwnerDashboardZoneWidgets ownerPlugZoneWidgets(OwnerDashboardZone zone,
                                               OwnerDashboardScreen& screen)
{
    OwnerDashboardPlug* plug = OwnerDashboardPlug::of(screen);
    OwnerDashboardZoneWidgets parts;
    switch (zone) {
    case OwnerDashboardZone::checklist:
        parts.body = plug->onboarding()->checklist();
        break;
    case OwnerDashboardZone::products:
        parts.body = plug->makeProducts();
        break;
    case OwnerDashboardZone::automation:
        parts.body = plug->makeAutomation();
        break;
    case OwnerDashboardZone::operations:
    case OwnerDashboardZone::team:
        break;
    }
    return parts;
}

// The plug is a direct child of the screen, so later calls find the same one and it is destroyed
// with the screen.
OwnerDashboardPlug* OwnerDashboardPlug::of(OwnerDashboardScreen& screen)
{
    if (auto* plug = screen.findChild<OwnerDashboardPlug*>(QString(), Qt::FindDirectChildrenOnly))
        return plug;
    return new OwnerDashboardPlug(screen);
}

OwnerDashboardPlug::OwnerDashboardPlug(OwnerDashboardScreen& screen)
    : QObject(&screen)
    , m_screen(&screen)
{
    m_onboarding = new OwnerOnboarding(&screen, dashboardPlugContext(screen));
    QPointer<OwnerDashboardPlug> self = this;
    connect(&screen, &OwnerDashboardScreen::stateChanged, this, [self] {
        if (self)
            self->apply();
    });
    connect(m_onboarding, &OwnerOnboarding::scrollRequested, this,
            [self](QWidget* target, qreal fraction, int ms) {
                if (self)
                    self->scrollTo(target, fraction, ms);
            });
    // The sections exist once the screen's constructor has returned.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->wire();
    });
}

// Builds the products body once, with its plans and offers; later calls return the same widget. It
// has no parent here, so the caller has to place it.
QWidget* OwnerDashboardPlug::makeProducts()
{
    if (!m_products && m_screen) {
        m_products = new OwnerProductsZone;
        // The zone's section has a header of its own, so the body's is switched off.
        m_products->setHeaderShown(false);
        m_plans = new OwnerPlans(m_products, dashboardPlugContext(*m_screen));
        m_offers = OwnerOffers::attach(m_products, dashboardPlugContext(*m_screen), m_screen);
        QPointer<OwnerOnboarding> on = m_onboarding;
        QPointer<OwnerPlans> plans = m_plans;
        // The request for a new plan goes to the onboarding together with the function that opens
        // the modal, so a running coach can be dealt with first. Both pointers are guarded because
        // the callback is stored in the zone.
        m_products->setOnNewPlan([on, plans] {
            auto open = [plans] {
                if (plans)
                    plans->showPlanModal();
            };
            if (on)
                on->openFromCoach(OwnerCoach::products, open);
        });
        // Data that came before this body was made found nothing to fill, so the current state is
        // applied now.
        applyProducts();
    }
    return m_products;
}

// Follows the same pattern as makeProducts: built once, without a parent, and filled at once from
// the current state.
QWidget* OwnerDashboardPlug::makeAutomation()
{
    if (!m_automation && m_screen) {
        m_automation = new OwnerAutomationZone(dashboardPlugContext(*m_screen));
        m_automation->setHeaderShown(false);
        QPointer<OwnerOnboarding> on = m_onboarding;
        QPointer<OwnerAutomationZone> zone = m_automation;
        m_automation->setOnCreate([on, zone] {
            if (!on || !zone)
                return;
            // The button's callback cannot wait for a coroutine, so the task is started and left
            // to run. The zone is checked again inside, since it may be gone by the time the
            // builder is to open.
            fireAndForget(on->openAutomationBuilderFromCoach([zone](bool runTour) -> QCoro::Task<> {
                              if (zone)
                                  co_await zone->openAutomationBuilder(runTour);
                          }),
                          "[OwnerDashboard]");
        });
        applyAutomation();
    }
    return m_automation;
}

// Hands the onboarding functions rather than widgets: each looks its section up again when called,
// so a section or body made or removed later is still handled.
void OwnerDashboardPlug::wire()
{
    if (!m_screen)
        return;
    QPointer<OwnerDashboardScreen> screen = m_screen;
    QPointer<OwnerDashboardPlug> self = this;
    auto headerOf = [screen](OwnerDashboardZone zone) {
        return [screen, zone]() -> QWidget* {
            OwnerZoneSection* s = screen ? screen->zoneSection(zone) : nullptr;
            return s ? static_cast<QWidget*>(s->header()) : nullptr;
        };
    };
    // A coach aiming at Prodotti or Automazione has the zone made first (the page settles
    // before the coach measures and scrolls).
    auto madeHeaderOf = [screen](OwnerDashboardZone zone) {
        return [screen, zone]() -> QWidget* {
            OwnerZoneSection* s = screen ? screen->zoneSection(zone) : nullptr;
            if (!s)
                return nullptr;
            // A collapsed zone returns its header without making the body, as the header can be
            // pointed at either way.
            if (s->bodyShown())
                ownerPlugMakeThrough(*screen, s);
            return s->header();
        };
    };
    auto made = [screen](OwnerDashboardZone zone) {
        if (OwnerZoneSection* s = screen ? screen->zoneSection(zone) : nullptr)
            ownerPlugMakeThrough(*screen, s);
    };
    // A missing section counts as not collapsed.
    auto collapsedOf = [screen](OwnerDashboardZone zone) {
        return [screen, zone] {
            OwnerZoneSection* s = screen ? screen->zoneSection(zone) : nullptr;
            return s && !s->bodyShown();
        };
    };
    QPointer<OwnerOnboarding> on = m_onboarding;
    // Tells the onboarding when the user folds or unfolds a zone. The connection has the
    // onboarding as its context, so it ends with it.
    auto follow = [&](OwnerDashboardZone zone, OwnerCoach coach) {
        if (OwnerZoneSection* s = m_screen->zoneSection(zone))
            connect(s, &OwnerZoneSection::collapsedChanged, m_onboarding, [on, coach](bool collapsed) {
                if (on)
                    on->zoneToggled(coach, collapsed);
            });
    };
    m_onboarding->setZone(OwnerCoach::products,
                          {madeHeaderOf(OwnerDashboardZone::products),
                           [self, made]() -> QWidget* {
                               // This comes before m_products is read, because that field stays
                               // null until makeProducts has run.
                               made(OwnerDashboardZone::products);
                               return self && self->m_products ? self->m_products->plansSection()->chip() : nullptr;
                           },
                           collapsedOf(OwnerDashboardZone::products)});
    follow(OwnerDashboardZone::products, OwnerCoach::products);
    m_onboarding->setZone(OwnerCoach::automation,
                          {madeHeaderOf(OwnerDashboardZone::automation),
                           [self, made]() -> QWidget* {
                               made(OwnerDashboardZone::automation);
                               return self && self->m_automation ? self->m_automation->createChip() : nullptr;
                           },
                           collapsedOf(OwnerDashboardZone::automation)});
    follow(OwnerDashboardZone::automation, OwnerCoach::automation);
    // The team zone uses the plain header getter, which makes no body.
    m_onboarding->useNamedTeamZone(headerOf(OwnerDashboardZone::team));
    follow(OwnerDashboardZone::team, OwnerCoach::team);
    // State that arrived before the wiring is applied again, now that the onboarding knows its
    // zones.
    apply();
}

// Plans and offers are checked separately, so this can run before the body exists and then does
// nothing.
void OwnerDashboardPlug::applyProducts()
{
    if (!m_screen || !m_screen->state().hasData())
        return;
    const OwnerDashboardData& d = m_screen->state().data();
    if (m_plans)
        m_plans->setPlans(d.plans, d.defaultIvaRate, d.pricesIncludeIva);
    if (m_offers)
        m_offers->setData(d.offers, d.plans, d.trainers);
}

void OwnerDashboardPlug::applyAutomation()
{
    if (!m_screen || !m_screen->state().hasData())
        return;
    const OwnerDashboardData& d = m_screen->state().data();
    if (m_automation)
        m_automation->setData(d.templates, d.messageLog, d.activityFeed);
}

void OwnerDashboardPlug::apply()
{
    if (!m_screen)
        return;
    const OwnerDashboardState& state = m_screen->state();
    // Missing data counts as loading too, even when the state itself is not loading.
    m_onboarding->setLoading(state.isLoading() || !state.hasData());
    if (!state.hasData())
        return;
    applyProducts();
    applyAutomation();
    m_onboarding->setData(state.data());
}

// Scrolls so that the target's top lands at the given fraction of the viewport's height. A target
// outside the scrolled content is ignored, since its position there would mean nothing.
void OwnerDashboardPlug::scrollTo(QWidget* target, qreal fraction, int ms)
{
    PullRefreshArea* area = m_screen ? m_screen->pullArea() : nullptr;
    if (!area || !target || !area->widget() || !area->widget()->isAncestorOf(target))
        return;
    // A zone made for this aim has grown the page; the scroll range follows once its layout
    // request is handled, which is now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int y = target->mapTo(area->widget(), QPoint(0, 0)).y();
    QScrollBar* bar = area->verticalScrollBar();
    // With y 1200, fraction 0.2 and a viewport of 600, the aim is 1200 - 120 = 1080; if the bar
    // ends at 900, it stops there.
    const int to = std::clamp(int(y - fraction * area->viewport()->height()), bar->minimum(), bar->maximum());
    // No start value is set, so the animation begins at the bar's current position. It deletes
    // itself when done, and the bar owns it in case the bar goes first.
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setEndValue(to);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
