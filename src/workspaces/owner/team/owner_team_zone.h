#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/owner/dashboard/owner_dashboard_data.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppSheet;
class OverlayHost;
class OwnerCommissionLoads;
class OwnerInviteStaffDialog;
class OwnerTeamListModel;
class QLabel;
class QListView;
class QPushButton;

// The outermost overlay above widget (the window's root, where dialogs open); the nearest one
// (a branch's own, where sheets open) is OverlayHost::of.
OverlayHost* ownerRootOverlayOf(QWidget* widget);

// The dashboard's zone "Team": the gym's professionals with their revenue and commission, the
// detail sheet of each, "Gestione Team" with approvals and the gym code, the commission sheet
// and the invitation of staff and trainers. Fed by the dashboard's bundle (setData); after a
// write that changes the team it asks the dashboard to reload, forced.
class OwnerTeamZone : public QWidget {
    Q_OBJECT
public:
    OwnerTeamZone(ProviderContainer& container, bool collapsible, QWidget* parent = nullptr);
    ~OwnerTeamZone() override;

    void setData(const OwnerDashboardData& data);
    // How the dashboard loads its bundle (forceRefresh); unset, the bundle provider is invalidated.
    void setReload(std::function<void(bool forceRefresh)> reload);
    // The coach-aware opener of "+ Nuovo"; unset, the invitation dialog opens directly.
    void setInviteOpener(std::function<void()> opener);

    // Coach hooks: nothing, 0 (the header) or 1 (the "+ Nuovo" chip).
    std::optional<int> coachStep() const { return m_coachStep; }
    void setCoachStep(std::optional<int> step);
    QWidget* headerAnchor() const { return m_header; }
    QWidget* newChipAnchor() const { return m_newChip; }

    // Inside the dashboard's own zone section: that header replaces the zone's, and the
    // section's "+ Nuovo" slot takes the chip (returned, for the header's trailing place).
    QWidget* useSectionHeader(QWidget* sectionHeader);
    // The zone was opened (a collapsible section expanded): the coach moves on from its header.
    void noteExpanded();

    bool isCollapsible() const { return m_collapsible; }
    bool isCollapsed() const { return m_collapsed; }
    // A tap on the collapsible header.
    void toggleCollapsed();

    // The approval operations; the dashboard's pending banner calls them too.
    void approveTrainer(const QString& id);
    void rejectTrainer(const QString& id, const QString& name);

    void openTrainerDetail(int row);
    void openTeamManagement();
    void openCommissions();
    void openInviteDialog();
    QCoro::Task<> openChatWithTrainer(QString id, QString name, std::optional<QString> picture);

    QListView* listView() const { return m_list; }
    OwnerTeamListModel* model() const { return m_model; }
    QLabel* emptyLabel() const { return m_empty; }
    QPushButton* commissionsLink() const { return m_commissionsLink; }
    QPushButton* seeAllLink() const { return m_seeAll; }
    QWidget* body() const { return m_body; }
    OwnerCommissionLoads* commissionLoads() const { return m_loads; }
    const OwnerDashboardData& data() const { return m_data; }

Q_SIGNALS:
    void coachStepChanged(std::optional<int> step);
    // The backend approved or rejected that pending professional.
    void trainerAnswered(const QString& id);
    // The dashboard scrolls this into view (400 ms, alignment 0.2).
    void scrollIntoViewRequested(QWidget* target, int durationMs, qreal alignment);

private:
    QWidget* buildHeader();
    void refreshList();
    void reloadForced();
    void markAnswered(const QString& id);
    QCoro::Task<> approveTask(QString id);
    QCoro::Task<> rejectTask(QString id, QString name);
    QCoro::Task<> teamManagementTask();
    QCoro::Task<> commissionsTask();
    QCoro::Task<> createAccountTask(QPointer<AppSheet> dialog, QPointer<OwnerInviteStaffDialog> form,
                                    QString name, QString role);
    QCoro::Task<> createCodeTask(QPointer<AppSheet> dialog, QPointer<OwnerInviteStaffDialog> form,
                                 QString name, QString role);
    void snack(const QString& text, int ms = 4000);

    ProviderContainer& m_container;
    const bool m_collapsible;
    bool m_collapsed = false;
    std::optional<int> m_coachStep;
    OwnerDashboardData m_data;
    std::function<void(bool)> m_reload;
    std::function<void()> m_inviteOpener;
    QWidget* m_header = nullptr;
    QWidget* m_newChip = nullptr;
    QLabel* m_arrow = nullptr;
    QWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_commissionsLink = nullptr;
    QPushButton* m_seeAll = nullptr;
    OwnerTeamListModel* m_model = nullptr;
    OwnerCommissionLoads* m_loads = nullptr;
    bool m_commissionsOpening = false;
    bool m_teamOpening = false;
};
