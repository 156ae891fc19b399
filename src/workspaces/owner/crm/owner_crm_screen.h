#pragma once

#include "core/platform/provider_decl.h"
#include "kit/in_screen_spotlight.h"
#include "workspaces/owner/crm/owner_crm_data.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class CrmChipRow;
class CrmDocsSection;
class CrmListSection;
class CrmRingChart;
class CrmStageCard;

class OwnerLiveRefresh;
class PullRefreshArea;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The owner's client management ("/owner/crm"): the pipeline of new, active, at-risk and
// churning members with the engagement rate, and four tabs (clients, memberships, medical
// certificates, membership cards). Follows new clients and memberships live on "owner-crm";
// wide (a window above 1024) the header offers the front desk's join QR, QR reader, renewals
// and registration. A five-step tour explains it when opened from the onboarding checklist.
class OwnerCrmScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "owner-crm";
    static constexpr int kTourSteps = 5;

    OwnerCrmScreen(ProviderContainer& container, bool startTour, QWidget* parent = nullptr);
    ~OwnerCrmScreen() override;

    bool startTour() const { return m_startTour; }
    // "loading" until the first bundle load ends (either way), then "content".
    QString shownView() const;
    bool isWideLayout() const { return m_wide; }
    const OwnerCrmBundle& data() const { return m_data; }
    QString activeTab() const { return m_tab; }
    std::optional<QString> selectedStage() const { return m_stage; }
    std::optional<QString> selectedBucket() const { return m_bucket; }
    bool stageListLoading() const { return m_stageLoading; }
    bool bucketListLoading() const { return m_bucketLoading; }
    std::optional<QString> lastGymId() const { return m_lastGymId; }
    OwnerLiveRefresh* live() const { return m_live.get(); }

    // Reads the bundle again (invalidating it first when forced).
    void loadAll(bool forceRefresh);
    void selectTab(const QString& key);
    // Select a stage or a bucket (again: clear it); a group the screen does not hold is fetched.
    QCoro::Task<> onPipTileTap(QString key);
    QCoro::Task<> onAbbTileTap(QString key);
    void showClientDetail(const QJsonObject& client);
    QCoro::Task<> openChatWithClient(QJsonObject client);
    QCoro::Task<> openWhatsApp(QString phone, QString message);
    void openSubscription(const QJsonObject& row);

    int tourStep() const { return m_tourStep; }
    InScreenSpotlight* spotlight() const { return m_spotlight; }
    void advanceCrmTour();
    void finishCrmTour();

    // Parts the tests and the tour reach.
    QLabel* engagementLabel() const { return m_engagement; }
    QWidget* titleRow() const { return m_titleRow; }
    QWidget* stageBlock() const { return m_stageBlock; }
    CrmStageCard* stageCard(const QString& key) const;
    CrmRingChart* ringChart() const { return m_ring; }
    CrmChipRow* stageChips() const { return m_stageChips; }
    CrmChipRow* bucketChips() const { return m_bucketChips; }
    CrmListSection* clientsSection() const { return m_clients; }
    CrmListSection* membershipsSection() const { return m_memberships; }
    CrmDocsSection* certificatesSection() const { return m_certificates; }
    CrmDocsSection* cardsSection() const { return m_cards; }
    QWidget* tabBar() const { return m_tabBar; }
    QPushButton* tabButton(const QString& key) const { return m_tabButtons.value(key); }
    QWidget* tabPage(const QString& key) const { return m_tabPages.value(key); }
    QToolButton* joinQrButton() const { return m_joinQr; }
    QToolButton* scanQrButton() const { return m_scanQr; }
    QToolButton* renewalsButton() const { return m_renewals; }
    QPushButton* registerButton() const { return m_register; }
    QLabel* titleLabel() const;
    PullRefreshArea* pullArea() const { return m_pull; }

Q_SIGNALS:
    // A bundle was committed or a group list arrived.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void start();
    void syncGymContext();
    void subscribeToChanges();
    void onGymChanged(const std::optional<QString>& gym);
    void applyBundle(const QJsonObject& bundle);
    void render();
    void arrange(bool wide);
    void buildHeader(QVBoxLayout* col, QWidget* content);
    void buildPipeline(QVBoxLayout* col, QWidget* content);
    void buildTabs(QVBoxLayout* col, QWidget* content);
    void showTourStep();
    QCoro::Task<> runHeaderAction(int which);
    QCoro::Task<> fetchGroup(bool stage, QString key);
    void snack(const QString& text);

    ProviderContainer& m_container;
    bool m_startTour;
    bool m_loading = true;
    bool m_listening = false;
    bool m_wide = false;
    bool m_arranged = false;
    OwnerCrmBundle m_data;
    QString m_tab = QStringLiteral("clienti");
    std::optional<QString> m_stage;
    std::optional<QString> m_bucket;
    bool m_stageLoading = false;
    bool m_bucketLoading = false;
    QHash<QString, QString> m_stageErrors;
    QHash<QString, QString> m_bucketErrors;
    std::optional<QString> m_lastGymId;
    std::unique_ptr<OwnerLiveRefresh> m_live;
    int m_tourStep = -1;
    QPointer<InScreenSpotlight> m_spotlight;
    bool m_tourReported = false;

    QStackedWidget* m_views = nullptr;
    PullRefreshArea* m_pull = nullptr;
    QWidget* m_wideHeader = nullptr;
    QWidget* m_narrowHeader = nullptr;
    QLabel* m_wideTitle = nullptr;
    QLabel* m_narrowTitle = nullptr;
    QToolButton* m_joinQr = nullptr;
    QToolButton* m_scanQr = nullptr;
    QToolButton* m_renewals = nullptr;
    QPushButton* m_register = nullptr;
    QWidget* m_titleRow = nullptr;
    QLabel* m_engagement = nullptr;
    QWidget* m_stageBlock = nullptr;
    QGridLayout* m_stageGrid = nullptr;
    QList<CrmStageCard*> m_stageCards;
    CrmRingChart* m_ring = nullptr;
    QWidget* m_tabBar = nullptr;
    QHash<QString, QPushButton*> m_tabButtons;
    QStackedWidget* m_tabStack = nullptr;
    QHash<QString, QWidget*> m_tabPages;
    CrmChipRow* m_stageChips = nullptr;
    CrmChipRow* m_bucketChips = nullptr;
    CrmListSection* m_clients = nullptr;
    CrmListSection* m_memberships = nullptr;
    CrmDocsSection* m_certificates = nullptr;
    CrmDocsSection* m_cards = nullptr;
};
