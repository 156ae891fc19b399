#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/owner/dashboard/owner_dashboard_data.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class OwnerDashboardLiveRefresh;
class PullRefreshArea;
class QLabel;
class QPushButton;
class QStackedWidget;
class TimerSource;

// Where the dashboard's live-refresh timers come from (tests hand in a manual source).
extern const Provider<TimerSource> ownerDashboardTimersProvider;

// Chooses the active gym before the first load: a stored id none of the owner's gyms has is
// dropped (an owner without gyms keeps his), none becomes the default gym; the result goes to
// the API client ("X-Gym-Id" and the response cache's gym scope).
std::optional<QString> syncOwnerGymContext(ProviderContainer& container);

// The owner's first branch: the figures of the dashboard bundle, reloaded on every new bundle
// and live on inserts of clients, subscriptions and appointments.
class OwnerDashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit OwnerDashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~OwnerDashboardScreen() override;

    const OwnerDashboardState& state() const { return m_state; }
    // "loading", "error" or "content".
    QString shownView() const;
    // The active gym's name from the owner's gyms, else the settings' name.
    QString gymTitle() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* revenueLabel() const { return m_revenue; }
    QLabel* membersLabel() const { return m_members; }
    QLabel* subscriptionsLabel() const { return m_subscriptions; }
    QPushButton* retryButton() const { return m_retry; }
    OwnerDashboardLiveRefresh* live() const { return m_live.get(); }
    // The trend card (only with a revenue history); tapping it opens the history sheet.
    QWidget* trendCard() const { return m_trendCard; }
    void openRevenueHistory();
    PullRefreshArea* pullArea() const { return m_pull; }

    // Reads the bundle again (invalidating it first when forced).
    void loadAll(bool forceRefresh);

private:
    void start();
    void render();

    ProviderContainer& m_container;
    OwnerDashboardState m_state;
    std::unique_ptr<OwnerDashboardLiveRefresh> m_live;
    QStackedWidget* m_views;
    QLabel* m_title;
    QLabel* m_revenue;
    QLabel* m_members;
    QLabel* m_subscriptions;
    QPushButton* m_retry;
    PullRefreshArea* m_pull;
    class QVBoxLayout* m_trendHost;
    QPointer<QWidget> m_trendCard;
    bool m_listening = false;
};
