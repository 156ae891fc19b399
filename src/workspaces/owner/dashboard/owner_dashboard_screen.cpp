/*
 * Builds the owner's dashboard page and keeps it in step with one data bundle. The constructor
 * lays out the loading, error and content views and opens the live channel; start() then settles
 * the active gym and loadAll() begins watching the bundle provider. Pulls, retries and live
 * changes only invalidate that provider, and the result comes back through the one watcher into
 * m_state, from which render() picks the view and fills it. Apart from this, arrange() places the
 * zones for narrow or wide windows, and the content's move and resize events decide when the lower
 * zones get their bodies.
 */
#include "workspaces/owner/dashboard/owner_dashboard_screen.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/supabase.h"
#include "core/theme/owner_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "features/live/websocket_service.h"
#include "features/session/providers/gym_provider.h"
#include "kit/layout_breakpoint.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_live.h"
#include "workspaces/owner/dashboard/owner_dashboard_tour.h"
#include "workspaces/owner/dashboard/owner_operations_zone.h"
#include "workspaces/owner/dashboard/owner_revenue_chart.h"
#include "workspaces/owner/dashboard/owner_revenue_history.h"
#include "workspaces/owner/owner_provider.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// The screen's constructor passes this timer source to the live refresh, which arms its trailing
// timer from it.
const Provider<TimerSource> ownerDashboardTimersProvider{
    QStringLiteral("ownerDashboardTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

// Settles which gym is active and tells the API client. A stored id that is not among the owner's
// gyms is cleared, then the default gym takes its place if there is one. With gyms A and B, a
// stored C and default A, the result is A; without a default the client is given no gym.
std::optional<QString> syncOwnerGymContext(ProviderContainer& container)
{
    std::optional<QString> active = container.get(activeGymIdProvider);
    const QList<GymInfo> gyms = container.get(ownerGymsProvider);
    // An empty gym list proves nothing about the stored id, so the id is kept in that case.
    if (active && !gyms.isEmpty()
        && std::none_of(gyms.cbegin(), gyms.cend(), [&active](const GymInfo& g) { return g.id == *active; })) {
        active.reset();
        container.set(activeGymIdProvider, active);
    }
    if (!active) {
        const std::optional<QString> fallback = container.get(defaultGymIdProvider);
        if (fallback) {
            active = fallback;
            container.set(activeGymIdProvider, active);
        }
    }
    // Runs even when the id did not change, so the client's gym matches the provider after each
    // call.
    container.read(apiClientProvider)->setActiveGymId(active);
    return active;
}

OwnerDashboardScreen::OwnerDashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("OwnerDashboardScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, OwnerPalette::page);
    setPalette(pal);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget(this);
    root->addWidget(m_views);

    // The order of the addWidget calls on m_views matters: render() and shownView() use the
    // indexes 0 for loading, 1 for error and 2 for content.
    m_views->addWidget(new OwnerDashboardShimmer(m_views));

    auto* error = new QWidget(m_views);
    auto* errorCol = new QVBoxLayout(error);
    errorCol->addStretch(1);
    auto* errorText = new QLabel(QStringLiteral("Impossibile caricare la dashboard"), error);
    errorText->setObjectName(QStringLiteral("ownerDashboardError"));
    errorText->setAlignment(Qt::AlignCenter);
    errorCol->addWidget(errorText);
    m_retry = new QPushButton(QStringLiteral("Riprova"), error);
    m_retry->setObjectName(QStringLiteral("ownerDashboardRetry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                          " border-radius: 12px; padding: 10px 24px; font-weight: 700; }")
                               .arg(AppColors::primary.name()));
    errorCol->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorCol->addStretch(1);
    m_views->addWidget(error);

    // The page scrolls in a pull-to-refresh area that can always be pulled; a pull reads the
    // bundle again, forced.
    m_pull = ownerPullArea(QStringLiteral("ownerDashboardPull"), m_views);
    m_content = new QWidget(m_pull);
    m_content->setObjectName(QStringLiteral("ownerDashboardContent"));
    m_contentCol = new QVBoxLayout(m_content);
    m_contentCol->setSpacing(0);
    // arrange() finds the two gaps by position in this column: the caption is item 0, its gap 1,
    // the title 2 and its gap 3. An item inserted above the pending host would shift them.
    m_caption = new QLabel(QStringLiteral("Dashboard"), m_content);
    m_caption->setObjectName(QStringLiteral("ownerDashboardCaption"));
    QFont captionFont = AppTheme::font(11, 600);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    m_caption->setFont(captionFont);
    QPalette captionPal = m_caption->palette();
    captionPal.setColor(QPalette::WindowText, AppColors::textSecondary);
    m_caption->setPalette(captionPal);
    m_contentCol->addWidget(m_caption);
    m_contentCol->addSpacing(4);
    m_title = new OwnerGymTitle(m_content);
    m_title->setObjectName(QStringLiteral("ownerDashboardTitle"));
    m_contentCol->addWidget(m_title);
    m_contentCol->addSpacing(24);
    m_pendingHost = new QVBoxLayout;
    m_pendingHost->setContentsMargins(0, 0, 0, 0);
    m_contentCol->addLayout(m_pendingHost);
    m_checklist = new QWidget(m_content);
    m_checklist->setObjectName(QStringLiteral("ownerChecklistSlot"));
    auto* checklistCol = new QVBoxLayout(m_checklist);
    checklistCol->setContentsMargins(0, 0, 0, 20);
    {
        // The checklist has no zone section around it, so only its body is used. The slot stays
        // hidden until render() finds unfinished steps.
        OwnerDashboardZoneWidgets parts =
            makeOwnerDashboardZone(OwnerDashboardZone::checklist, *this);
        if (parts.body)
            checklistCol->addWidget(parts.body);
    }
    m_checklist->hide();
    m_contentCol->addWidget(m_checklist);
    m_zonesHost = new QWidget(m_content);
    m_zonesHost->setObjectName(QStringLiteral("ownerDashboardZones"));
    m_contentCol->addWidget(m_zonesHost);
    m_contentCol->addStretch(1);
    m_pull->setWidget(m_content);
    m_views->addWidget(m_pull);
    // The content moves when scrolled and resizes when laid out: both can bring a zone near.
    m_content->installEventFilter(this);

    QPointer<OwnerDashboardScreen> self = this;
    OwnerZoneSection* ops = addZone(OwnerDashboardZone::operations, OwnerPalette::rise, QStringLiteral("money"),
                                    QStringLiteral("Ricavi e metriche aziendali"), QStringLiteral("Operazioni"));
    // The operations body is made here rather than in addZone(), because it needs the two
    // callbacks and m_operations must be set before render() or the label getters use it.
    m_operations = new OwnerOperationsZone([self] { if (self) self->openCurrentMonth(); },
                                           [self] { if (self) self->openRevenueHistory(); });
    ops->setBody(m_operations);
    addZone(OwnerDashboardZone::products, OwnerPalette::violet, QStringLiteral("inventory"),
            QStringLiteral("Piani e offerte promozionali"), QStringLiteral("Prodotti"))
        ->setCollapsible(true);
    addZone(OwnerDashboardZone::team, AppColors::primary, QStringLiteral("people"),
            QStringLiteral("I tuoi trainer e staff"), QStringLiteral("Team"));
    addZone(OwnerDashboardZone::automation, OwnerPalette::automation, QStringLiteral("bolt"),
            QStringLiteral("Comunicazione automatica ai clienti"), QStringLiteral("Automazione"))
        ->setCollapsible(true);

    connect(m_pull, &PullRefreshArea::refreshRequested, this, [self] {
        if (self) {
            // The indicator stays on until the watcher in loadAll() delivers a finished bundle or
            // an error; both paths switch it off.
            self->m_pull->setRefreshing(true);
            self->loadAll(true);
        }
    });
    connect(m_retry, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // Marking the state as loading before render() takes the page off the error view while the
        // new read runs.
        self->m_state.markLoading();
        self->render();
        self->loadAll(true);
    });

    // The live channel at once; the gym and the first load after the constructor returns.
    m_live = std::make_unique<OwnerDashboardLiveRefresh>(
        container.read(clockProvider), container.read(ownerDashboardTimersProvider),
        [self] {
            // Nothing is loaded directly here: the watcher set up by loadAll() receives the bundle
            // that follows.
            if (self)
                self->m_container.invalidate(ownerDashboardBundleProvider);
        },
        [self] { return self && self->isVisible(); });
    // The result is not needed: without a client the page still loads and can be pulled, it just
    // gets no live changes.
    m_live->subscribe(supabaseOrNull(container));
    // Gives the zones a first, narrow layout; resizeEvent() switches to the wide one when the
    // window calls for it.
    arrange(false);
    render();
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->start();
    });
}

OwnerDashboardScreen::~OwnerDashboardScreen()
{
    if (m_live)
        m_live->dispose();
}

// Creates a zone's section, registers it in m_zones and gives it a body now or a maker for later.
// The operations section is returned without a body, and the caller must set one.
OwnerZoneSection* OwnerDashboardScreen::addZone(OwnerDashboardZone zone, const QColor& colour, const QString& icon,
                                                const QString& subtitle, const QString& title)
{
    auto* section = new OwnerZoneSection(colour, icon, subtitle, title, m_zonesHost);
    m_zones.insert(zone, section);
    if (zone == OwnerDashboardZone::operations)
        return section;
    // For a zone made later, the trailing element appears in the header only when this runs,
    // together with the body. A zone that supplies no body gets a placeholder, such as "Team — in
    // arrivo".
    auto make = [this, zone, title, section]() -> QWidget* {
        OwnerDashboardZoneWidgets parts = makeOwnerDashboardZone(zone, *this);
        if (parts.trailing)
            section->header()->setTrailing(parts.trailing);
        return parts.body ? parts.body : makeOwnerZonePlaceholder(title + QStringLiteral(" — in arrivo"));
    };
    // Prodotti and Automazione sit below the fold: made when they come near the view.
    if (zone == OwnerDashboardZone::products || zone == OwnerDashboardZone::automation)
        section->setBodyMaker(make);
    else
        section->setBody(make());
    return section;
}

OwnerZoneSection* OwnerDashboardScreen::zoneSection(OwnerDashboardZone zone) const
{
    return m_zones.value(zone, nullptr);
}

// Switches between the narrow single column and the wide form, where operations and team share a
// row at a stretch of 2 to 1. It returns early when the form is unchanged, so a plain resize does
// not rebuild the layout.
void OwnerDashboardScreen::arrange(bool wide)
{
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    const int margin = wide ? 32 : 16;
    m_contentCol->setContentsMargins(margin, margin, margin, margin);
    m_caption->setVisible(wide);
    m_title->setAlignment(wide ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    // Title spacing: 24 under the name when wide, 20 when narrow.
    if (QSpacerItem* gap = m_contentCol->itemAt(3)->spacerItem())
        gap->changeSize(0, wide ? 24 : 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (QSpacerItem* gap = m_contentCol->itemAt(1)->spacerItem())
        gap->changeSize(0, wide ? 4 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Changing a spacer's size does not tell its layout, so the column has to be invalidated by
    // hand.
    m_contentCol->invalidate();
    // The zones move to their places; they keep their state.
    delete m_zonesHost->layout();
    OwnerZoneSection* ops = m_zones.value(OwnerDashboardZone::operations);
    OwnerZoneSection* products = m_zones.value(OwnerDashboardZone::products);
    OwnerZoneSection* team = m_zones.value(OwnerDashboardZone::team);
    OwnerZoneSection* automation = m_zones.value(OwnerDashboardZone::automation);
    auto* col = new QVBoxLayout(m_zonesHost);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(24);
    if (wide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(24);
        row->addWidget(ops, 2, Qt::AlignTop);
        row->addWidget(team, 1, Qt::AlignTop);
        col->addLayout(row);
        col->addWidget(products);
        col->addWidget(automation);
    } else {
        col->addWidget(ops);
        col->addWidget(products);
        col->addWidget(team);
        col->addWidget(automation);
    }
    // Only the narrow form lets the team zone collapse; beside operations in the wide row it stays
    // open.
    team->setCollapsible(!wide);
    col->activate();
}

// Queues one zone check for a whole run of move, resize and show events, and passes the event on
// unconsumed.
bool OwnerDashboardScreen::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_content && !m_zoneCheckQueued
        && (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)) {
        // Once the layouts have placed the zones.
        m_zoneCheckQueued = true;
        QPointer<OwnerDashboardScreen> self = this;
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            // Cleared before the check runs, so that a body made there, which resizes the content,
            // can queue another check for the zones it pushed or pulled.
            self->m_zoneCheckQueued = false;
            self->buildZonesInView();
        });
    }
    return QWidget::eventFilter(watched, e);
}

void OwnerDashboardScreen::buildZonesInView()
{
    // Positions mean little while the content is hidden; its Show event queues a new check.
    if (!m_content->isVisible())
        return;
    // A zone is made as its header comes into the view (a short lead below its bottom edge).
    const QWidget* view = m_pull->viewport();
    // With a view 800 high the reach is 848: a header at 840 gets its body, one at 848 waits.
    // Headers scrolled off above the top have negative positions and count as reached.
    const int reach = view->height() + 48;
    for (OwnerZoneSection* section : std::as_const(m_zones)) {
        // A collapsed zone is passed over even when in view, so its body is not made just by
        // scrolling past it.
        if (!section->bodyPending() || !section->bodyShown())
            continue;
        const int top = section->mapTo(view, QPoint(0, 0)).y();
        if (top < reach)
            section->ensureBody();
    }
}

void OwnerDashboardScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    arrange(layoutbreakpoint::isDesktop(this));
}

void OwnerDashboardScreen::start()
{
    // The gym must be on the API client before the bundle is watched.
    syncOwnerGymContext(m_container);
    loadAll(false);
}

// The first call installs the watcher. Later calls add none: with forceRefresh they only
// invalidate the provider, and without it they do nothing.
void OwnerDashboardScreen::loadAll(bool forceRefresh)
{
    if (forceRefresh)
        m_container.invalidate(ownerDashboardBundleProvider);
    if (m_listening)
        return; // the listener below takes every new bundle
    m_listening = true;
    QPointer<OwnerDashboardScreen> self = this;
    m_container.watch(ownerDashboardBundleProvider, this,
                      std::function<void(const AsyncValue<QJsonObject>&)>(
                          [self](const AsyncValue<QJsonObject>& v) {
                              if (!self)
                                  return;
                              // The error is tested first. A value that is still loading or
                              // refreshing is ignored, because it would commit the old bundle
                              // again and stop the pull indicator before the new one arrived.
                              if (v.hasError()) {
                                  // The last good values stay; without any, the page offers "Riprova".
                                  self->m_state.markFailed();
                                  self->m_pull->setRefreshing(false);
                                  self->render();
                              } else if (v.hasValue() && !v.isLoading() && !v.isRefreshing) {
                                  self->applyBundle(*v.value);
                              }
                          }));
}

void OwnerDashboardScreen::applyBundle(const QJsonObject& bundle)
{
    // The page is rendered even when the state does not commit the bundle; only the tour and the
    // welcome offer depend on the commit.
    const bool committed = m_state.commitBundle(bundle);
    m_pull->setRefreshing(false);
    render();
    if (committed)
        onBundleCommitted();
}

void OwnerDashboardScreen::onBundleCommitted()
{
    const OwnerDashboardData& d = m_state.data();
    // The tour learns the current steps before the welcome offer asks it whether to start.
    m_container.read(ownerDashboardTourProvider)->syncSteps(d.stepIds(), d.doneStepIds());
    fireAndForget(maybeOfferWelcomeSheet(), "[OwnerDashboard]");
}

// Waits for the tour's hydration, then offers the welcome sheet at most once per screen. The page
// can be destroyed during the wait, so after it members are reached only through self, while the
// shared pointer keeps the tour alive. If the page is hidden or the tour declines, the flag stays
// unset and the next committed bundle tries again.
QCoro::Task<> OwnerDashboardScreen::maybeOfferWelcomeSheet()
{
    if (m_welcomeOffered)
        co_return;
    QPointer<OwnerDashboardScreen> self = this;
    const std::shared_ptr<OwnerDashboardTour> tour = m_container.read(ownerDashboardTourProvider);
    co_await tour->hydration();
    // A load that finished meanwhile may have offered it already.
    if (!self || self->m_welcomeOffered || !self->isVisible() || !tour->shouldAutoStart())
        co_return;
    // Set before the timer is queued, so another coroutine resuming from the same wait stops at
    // the check above.
    self->m_welcomeOffered = true;
    QTimer::singleShot(0, self, [self, tour] {
        if (self && self->isVisible())
            tour->showWelcomeSheet(self);
    });
}

void OwnerDashboardScreen::approveTrainer(const QString& id)
{
    // Only passes the request on. The card stays until dropPendingTrainer() or a new bundle
    // changes the pending list.
    Q_EMIT approveTrainerRequested(id);
}

void OwnerDashboardScreen::rejectTrainer(const QString& id, const QString& username)
{
    Q_EMIT rejectTrainerRequested(id, username);
}

void OwnerDashboardScreen::dropPendingTrainer(const QString& id)
{
    // If this changes the list, render() sees that it differs from m_pendingShown and rebuilds the
    // banner, or removes it when nobody is left.
    m_state.dropPendingTrainer(id);
    if (m_state.hasData())
        render();
}

QString OwnerDashboardScreen::shownView() const
{
    switch (m_views->currentIndex()) {
    case 0:
        return QStringLiteral("loading");
    case 1:
        return QStringLiteral("error");
    default:
        return QStringLiteral("content");
    }
}

QString OwnerDashboardScreen::gymTitle() const
{
    const QList<GymInfo> gyms = m_container.get(ownerGymsProvider);
    if (!gyms.isEmpty()) {
        const std::optional<QString> active = m_container.get(activeGymIdProvider);
        // The first gym is the fallback when no gym is active or the active id is not listed. If
        // the chosen gym has an empty name, or there are no gyms, the bundle's own gym name is
        // used.
        const GymInfo* chosen = &gyms.first();
        if (active)
            for (const GymInfo& g : gyms)
                if (g.id == *active) {
                    chosen = &g;
                    break;
                }
        if (!chosen->name.isEmpty())
            return chosen->name;
    }
    return m_state.data().gymName;
}

QLabel* OwnerDashboardScreen::revenueLabel() const
{
    // m_operations exists from the constructor on, so this and the getters below work before any
    // bundle has arrived.
    return m_operations->revenueLabel();
}

QLabel* OwnerDashboardScreen::membersLabel() const
{
    return m_operations->membersLabel();
}

QLabel* OwnerDashboardScreen::subscriptionsLabel() const
{
    return m_operations->subscriptionsLabel();
}

QWidget* OwnerDashboardScreen::trendCard() const
{
    return m_operations->trendCard();
}

// Brings the views in line with m_state. Once there is data the content view stays, even after a
// failed reload; the error view is only for a first load that failed. stateChanged is emitted only
// when content was rendered.
void OwnerDashboardScreen::render()
{
    if (!m_state.hasData()) {
        m_views->setCurrentIndex(m_state.firstLoadFailed() ? 1 : 0);
        return;
    }
    // The page shows before its values change, so every size change reaches the layouts.
    m_views->setCurrentIndex(2);
    const OwnerDashboardData& d = m_state.data();
    m_title->setText(gymTitle());
    // The banner is built again only when the pending list changed.
    if (d.pendingTrainers != m_pendingShown || (!m_pending && !d.pendingTrainers.isEmpty())) {
        m_pendingShown = d.pendingTrainers;
        // Deletion is deferred because a handler of approveTrainerRequested may call
        // dropPendingTrainer() directly, and then this banner's own callback is still running.
        if (m_pending)
            m_pending->deleteLater();
        m_pending = nullptr;
        if (!d.pendingTrainers.isEmpty()) {
            QPointer<OwnerDashboardScreen> self = this;
            m_pending = new OwnerPendingBanner(
                d.pendingTrainers, [self](const QString& id) { if (self) self->approveTrainer(id); },
                [self](const QString& id, const QString& username) {
                    if (self)
                        self->rejectTrainer(id, username);
                },
                m_content);
            m_pending->setContentsMargins(0, 0, 0, 20);
            m_pendingHost->addWidget(m_pending);
            m_pending->show(); // now, not on the layout's queued show
        }
    }
    // Shown at 3 of 5 steps, hidden at 5 of 5 or when the bundle lists no steps.
    m_checklist->setVisible(!d.steps.isEmpty() && d.stepsCompleted < d.stepsTotal);
    m_operations->setData(d);
    Q_EMIT stateChanged();
}

void OwnerDashboardScreen::openRevenueHistory()
{
    // Opens on the figures already held in m_state; no new load is started for the sheet.
    showOwnerRevenueHistorySheet(this, m_state.data().revenueHistory);
}

void OwnerDashboardScreen::openCurrentMonth()
{
    showOwnerCurrentMonthSheet(this, m_state.data());
}
