#include "workspaces/owner/dashboard/owner_dashboard_screen.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/supabase.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "features/live/websocket_service.h"
#include "features/session/providers/gym_provider.h"
#include "kit/pull_refresh_area.h"
#include "workspaces/owner/dashboard/owner_dashboard_live.h"
#include "workspaces/owner/dashboard/owner_revenue_chart.h"
#include "workspaces/owner/dashboard/owner_revenue_history.h"
#include "workspaces/owner/owner_provider.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

const Provider<TimerSource> ownerDashboardTimersProvider{
    QStringLiteral("ownerDashboardTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

std::optional<QString> syncOwnerGymContext(ProviderContainer& container)
{
    std::optional<QString> active = container.get(activeGymIdProvider);
    const QList<GymInfo> gyms = container.get(ownerGymsProvider);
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
    container.read(apiClientProvider)->setActiveGymId(active);
    return active;
}

namespace {

// A card that reports a tap anywhere on it.
class OwnerTrendCard : public QWidget {
public:
    OwnerTrendCard(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("ownerTrendCard"));
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QWidget#ownerTrendCard { background: %1; border: 1px solid %2;"
                                     " border-radius: 16px; }")
                          .arg(AppColors::white(0.04).name(QColor::HexArgb),
                               AppColors::white(0.08).name(QColor::HexArgb)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QLabel* ownerDashboardFigure(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 22px; font-weight: 700;").arg(AppColors::white(1.0).name()));
    return l;
}

} // namespace

OwnerDashboardScreen::OwnerDashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("OwnerDashboardScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    m_views = new QStackedWidget(this);
    root->addWidget(m_views);

    auto* loading = new QLabel(QStringLiteral("Caricamento…"), m_views);
    loading->setObjectName(QStringLiteral("ownerDashboardLoading"));
    loading->setAlignment(Qt::AlignCenter);
    m_views->addWidget(loading);

    auto* error = new QWidget(m_views);
    auto* errorCol = new QVBoxLayout(error);
    errorCol->addStretch(1);
    auto* errorText = new QLabel(QStringLiteral("Impossibile caricare la dashboard"), error);
    errorText->setObjectName(QStringLiteral("ownerDashboardError"));
    errorText->setAlignment(Qt::AlignCenter);
    errorCol->addWidget(errorText);
    m_retry = new QPushButton(QStringLiteral("Riprova"), error);
    m_retry->setObjectName(QStringLiteral("ownerDashboardRetry"));
    errorCol->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorCol->addStretch(1);
    m_views->addWidget(error);

    // The figures scroll in a pull-to-refresh area; a pull reads the bundle again.
    m_pull = new PullRefreshArea(m_views);
    m_pull->setObjectName(QStringLiteral("ownerDashboardPull"));
    m_pull->setWidgetResizable(true);
    m_pull->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(m_pull);
    auto* col = new QVBoxLayout(content);
    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("ownerDashboardTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 800;"));
    col->addWidget(m_title);
    m_revenue = ownerDashboardFigure(QStringLiteral("ownerDashboardRevenue"), content);
    m_members = ownerDashboardFigure(QStringLiteral("ownerDashboardMembers"), content);
    m_subscriptions = ownerDashboardFigure(QStringLiteral("ownerDashboardSubscriptions"), content);
    col->addWidget(m_revenue);
    col->addWidget(m_members);
    col->addWidget(m_subscriptions);
    m_trendHost = new QVBoxLayout;
    col->addLayout(m_trendHost);
    col->addStretch(1);
    m_pull->setWidget(content);
    m_views->addWidget(m_pull);

    QPointer<OwnerDashboardScreen> self = this;
    connect(m_pull, &PullRefreshArea::refreshRequested, this, [self] {
        if (self) {
            self->m_pull->setRefreshing(true);
            self->loadAll(true);
        }
    });
    connect(m_retry, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        self->m_state.markLoading();
        self->render();
        self->loadAll(true);
    });

    // The live channel at once; the gym and the first load after the constructor returns.
    m_live = std::make_unique<OwnerDashboardLiveRefresh>(
        container.read(clockProvider), container.read(ownerDashboardTimersProvider),
        [self] {
            if (self)
                self->m_container.invalidate(ownerDashboardBundleProvider);
        },
        [self] { return self && self->isVisible(); });
    m_live->subscribe(supabaseOrNull(container));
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

void OwnerDashboardScreen::start()
{
    syncOwnerGymContext(m_container);
    loadAll(false);
}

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
                              if (v.hasError()) {
                                  // The last good values stay; without any, the page offers "Riprova".
                                  self->m_state.markFailed();
                              } else if (v.hasValue() && !v.isLoading() && !v.isRefreshing) {
                                  self->m_state.commitBundle(*v.value);
                              } else {
                                  return;
                              }
                              self->m_pull->setRefreshing(false);
                              self->render();
                          }));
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
    const std::optional<QString> active = m_container.get(activeGymIdProvider);
    if (active)
        for (const GymInfo& g : m_container.get(ownerGymsProvider))
            if (g.id == *active && !g.name.isEmpty())
                return g.name;
    return m_state.data().gymName;
}

void OwnerDashboardScreen::render()
{
    if (!m_state.hasData()) {
        m_views->setCurrentIndex(m_state.firstLoadFailed() ? 1 : 0);
        return;
    }
    const OwnerDashboardData& d = m_state.data();
    m_title->setText(gymTitle());
    m_revenue->setText(QStringLiteral("Ricavi del mese: ") + formatMoney(d.monthlyRevenue, MoneyStyle::wholeEuros));
    m_members->setText(QStringLiteral("Clienti attivi: %1").arg(d.activeMembers));
    m_subscriptions->setText(QStringLiteral("Abbonamenti attivi: %1").arg(d.activeSubscriptions));
    // The trend card follows the history of the bundle shown.
    if (m_trendCard)
        m_trendCard->deleteLater();
    m_trendCard = nullptr;
    if (!d.revenueHistory.isEmpty()) {
        QPointer<OwnerDashboardScreen> self = this;
        auto* card = new OwnerTrendCard([self] { if (self) self->openRevenueHistory(); }, this);
        auto* cardCol = new QVBoxLayout(card);
        cardCol->setContentsMargins(16, 12, 16, 12);
        auto* chart = new OwnerRevenueTrendChart(d.revenueHistory, card);
        chart->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        cardCol->addWidget(chart);
        auto* details = new QLabel(QStringLiteral("Dettagli ›"), card);
        details->setObjectName(QStringLiteral("ownerTrendDetails"));
        details->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(AppColors::primary.name()));
        cardCol->addWidget(details, 0, Qt::AlignRight);
        m_trendHost->addWidget(card);
        m_trendCard = card;
    }
    m_views->setCurrentIndex(2);
}

void OwnerDashboardScreen::openRevenueHistory()
{
    showOwnerRevenueHistorySheet(this, m_state.data().revenueHistory);
}
