#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/owner/dashboard/owner_dashboard_data.h"
#include "workspaces/owner/dashboard/owner_dashboard_layout.h"
#include "workspaces/owner/dashboard/owner_dashboard_zones.h"

#include <QCoroTask>
#include <QMap>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class OwnerDashboardLiveRefresh;
class OwnerOperationsZone;
class OwnerPendingBanner;
class OwnerZoneSection;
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
// and live on inserts of clients, subscriptions and appointments. Wide (a window above 1024):
// Operazioni and Team side by side, then Prodotti and Automazione; narrow: the four one under
// the other, Team collapsible.
class OwnerDashboardScreen : public QWidget {
    Q_OBJECT
public:

    explicit OwnerDashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~OwnerDashboardScreen() override;

    ProviderContainer& container() const { return m_container; }
    const OwnerDashboardState& state() const { return m_state; }
    // "loading", "error" or "content".
    QString shownView() const;
    bool isWideLayout() const { return m_wide; }
    // The active gym's name (the selected gym, else the first) from the owner's gyms, else the
    // settings' name.
    QString gymTitle() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* captionLabel() const { return m_caption; }
    QLabel* revenueLabel() const;
    QLabel* membersLabel() const;
    QLabel* subscriptionsLabel() const;
    QPushButton* retryButton() const { return m_retry; }
    OwnerDashboardLiveRefresh* live() const { return m_live.get(); }
    OwnerOperationsZone* operationsZone() const { return m_operations; }
    OwnerZoneSection* zoneSection(OwnerDashboardZone zone) const;
    // The slot of the onboarding checklist (shown while steps remain).
    QWidget* checklistSlot() const { return m_checklist; }
    OwnerPendingBanner* pendingBanner() const { return m_pending; }
    // The trend card (only with a revenue history); tapping it opens the history sheet.
    QWidget* trendCard() const;
    void openRevenueHistory();
    void openCurrentMonth();
    PullRefreshArea* pullArea() const { return m_pull; }

    // Reads the bundle again (invalidating it first when forced).
    void loadAll(bool forceRefresh);
    // A bundle the provider delivered: committed whole (or not at all), the page shown again.
    void applyBundle(const QJsonObject& bundle);

    // The pending banner's buttons. The team zone carries out the approval and the rejection:
    // it connects to the two signals below.
    void approveTrainer(const QString& id);
    void rejectTrainer(const QString& id, const QString& username);
    // An approved or rejected professional leaves the banner and the zones' pending lists.
    void dropPendingTrainer(const QString& id);

Q_SIGNALS:
    // A new bundle was committed (or a reload failed): the zones read state().data() again.
    void stateChanged();
    void approveTrainerRequested(const QString& id);
    void rejectTrainerRequested(const QString& id, const QString& username);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void start();
    void render();
    void arrange(bool wide);
    // Makes the pending zones whose header has come into the view.
    void buildZonesInView();
    void onBundleCommitted();
    QCoro::Task<> maybeOfferWelcomeSheet();
    OwnerZoneSection* addZone(OwnerDashboardZone zone, const QColor& colour, const QString& icon,
                              const QString& subtitle, const QString& title);

    ProviderContainer& m_container;
    OwnerDashboardState m_state;
    std::unique_ptr<OwnerDashboardLiveRefresh> m_live;
    QStackedWidget* m_views;
    QPushButton* m_retry;
    PullRefreshArea* m_pull;
    QWidget* m_content;
    class QVBoxLayout* m_contentCol;
    QLabel* m_caption;
    QLabel* m_title;
    class QVBoxLayout* m_pendingHost;
    QPointer<OwnerPendingBanner> m_pending;
    QList<QVariantMap> m_pendingShown;
    QWidget* m_checklist;
    QWidget* m_zonesHost;
    OwnerOperationsZone* m_operations = nullptr;
    QMap<OwnerDashboardZone, OwnerZoneSection*> m_zones;
    bool m_wide = false;
    bool m_arranged = false;
    bool m_listening = false;
    bool m_welcomeOffered = false;
    bool m_zoneCheckQueued = false;
};
