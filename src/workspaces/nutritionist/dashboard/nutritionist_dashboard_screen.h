#pragma once

#include "core/platform/provider_container.h"
#include "workspaces/nutritionist/dashboard/nutritionist_client_rows.h"
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_state.h"
// Complete: the inline QPointer accessors below need the page class.
#include "workspaces/nutritionist/dashboard/nutritionist_dashboard_widgets.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class ArmedTimer;
class IconsaxIcon;
class ListFrame;
class NutritionistClientPage;
class NutritionistClientPanel;
class NutritionistPlanner;
class NutritionistStatPill;
class NutritionistViewPill;
class PullRefreshArea;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class TimerSource;

// Where the dashboard's message timer comes from (tests hand in a manual source).
extern const Provider<TimerSource> nutritionistDashboardTimersProvider;

// The nutritionist's clients: four stat pills that filter, a name search, the rows; above 1024
// the list beside the selected client's detail (or the diet standards), else the list alone
// and the client in a page over it.
class NutritionistDashboardScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToastMs = 2000;
    static constexpr int kPanelWide = 300;
    static constexpr int kPanelCollapsed = 56;

    explicit NutritionistDashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~NutritionistDashboardScreen() override;

    const NutritionistDashboardState& state() const { return m_state; }
    ProviderContainer& container() const { return m_container; }
    // The diet planner over the stored keys, opened on first use; one for the panel and the
    // standards view.
    NutritionistPlanner* planner();
    bool isWide() const;

    // The rows after the stat filter and the search, in the backend's order.
    QList<NutritionistClientRow> filteredClients() const;
    void tapStatPill(const QString& key);
    void setSearchText(const QString& text);
    void setCollapsed(bool collapsed);
    void setMainView(const QString& key);
    // Loads and shows a client; a later selection wins over this one's answers.
    QCoro::Task<> selectClient(QString clientId);
    void clearSelection();
    QCoro::Task<> openChatWithClient(NutritionistClientRow row);
    // The dashboard's message: 2 s each, one after the other; nothing once the page is gone.
    void toast(const QString& message);
    QStringList pendingToasts() const { return m_toasts; }
    // The dashboard's labelled input on one of its text fields.
    QWidget* field(const QString& label, QLineEdit* edit, QWidget* parent);
    // The dashboard's text fields: the notes editor (2), the food search (1) and the custom food
    // form (6); each made on first use, null past the last.
    static constexpr int kTextFields = 9;
    QLineEdit* textField(int i) const;

    // The narrow page's parts (statPill, searchEdit, narrowList, nameLabel, pullArea) are null
    // until the window has first been narrow with the data shown.
    NutritionistStatPill* statPill(const QString& key, bool wide) const;
    QLineEdit* searchEdit(bool wide) const { return wide ? m_wideSearch : m_narrowSearch; }
    ListFrame* wideList() const { return m_wideList; }
    ListFrame* narrowList() const { return m_narrowList; }
    QListView* collapsedList() const { return m_collapsedList; }
    QWidget* leftPanel() const { return m_leftPanel; }
    QPushButton* collapseButton() const { return m_collapseButton; }
    QWidget* noClientSelected() const { return m_noClient; }
    QWidget* detailArea() const;
    NutritionistClientPanel* clientPanel() const { return m_panel; }
    class NutritionistStandardsView* standardsView() const { return m_standards; }
    NutritionistViewPill* viewPill(const QString& key) const;
    QLabel* errorLabel() const { return m_error; }
    QStackedWidget* pages() const { return m_pages; }
    PullRefreshArea* pullArea() const { return m_pull; }
    NutritionistClientPage* clientPage() const { return m_clientPage; }
    int clientPagesOpened() const { return m_pagesOpened; }
    QLabel* nameLabel(bool wide) const { return wide ? m_wideName : m_narrowName; }

    // The client panel's state changes, each followed by a redraw of what shows it.
    void toggleSection(const QString& key);
    // Sets the period (also the current one) and reads both charts again.
    void setChartPeriod(const QString& period);
    void setWeightTab(const QString& tab);
    void setEditingNoteId(std::optional<QString> id);
    // Both charts' reads for the selected client and period; answers for a client or period no
    // longer shown are dropped, failures change nothing.
    QCoro::Task<> loadChartData();

Q_SIGNALS:
    // After a client's answers arrived: the charts load for him.
    void chartsRequested(const QString& clientId);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The client panel, built on first use.
    NutritionistClientPanel* panel();
    QWidget* buildHeader(bool wide, QWidget* parent);
    QLineEdit* buildSearchBar(QWidget* parent);
    QWidget* buildNarrow();
    // The narrow page, made and brought up to date the first time it is needed.
    QWidget* narrowPage();
    QWidget* buildWide();
    QWidget* buildLeftPanel(QWidget* parent);
    QWidget* buildMainViewToggle(QWidget* parent);
    void wireRows(ListFrame* frame, QListView* view);
    void onData(const AsyncValue<QJsonObject>& v);
    void refreshRows();
    void refreshLeftStack();
    void refreshStandards();
    void refreshPills();
    void refreshPage();
    void refreshDetail();
    void refreshNarrowHeight();
    void loadCharts();
    void returnPanel();
    void openClientPage(const QString& clientId);
    void showNextToast();
    QCoro::Task<> pullToRefresh();

    ProviderContainer& m_container;
    NutritionistDashboardState m_state;
    AsyncValue<QJsonObject> m_value;
    QList<NutritionistClientRow> m_rows;
    NutritionistClientModel* m_model;
    quint64 m_selection = 0;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_toastTimer;
    QStringList m_toasts;
    mutable std::array<QPointer<QLineEdit>, kTextFields> m_textFields;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_error = nullptr;
    PullRefreshArea* m_pull = nullptr; // the narrow page
    QWidget* m_widePage = nullptr;
    QLabel* m_wideName = nullptr;
    QLabel* m_narrowName = nullptr;
    QList<NutritionistStatPill*> m_widePills;
    QList<NutritionistStatPill*> m_narrowPills;
    QLineEdit* m_wideSearch = nullptr;
    QLineEdit* m_narrowSearch = nullptr;
    ListFrame* m_wideList = nullptr;
    ListFrame* m_narrowList = nullptr;
    QListView* m_collapsedList = nullptr;
    IconsaxIcon* m_emptyIcon = nullptr;
    QWidget* m_leftPanel = nullptr;
    QVariantAnimation* m_panelAnim = nullptr;
    QPushButton* m_collapseButton = nullptr;
    QStackedWidget* m_leftStack = nullptr;
    QStackedWidget* m_mainStack = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QWidget* m_noClient = nullptr;
    QWidget* m_detailShimmer = nullptr;
    NutritionistClientPanel* m_panel = nullptr;
    class QHBoxLayout* m_panelRow = nullptr;
    class NutritionistStandardsView* m_standards = nullptr;
    QList<NutritionistViewPill*> m_viewPills;
    QPointer<NutritionistClientPage> m_clientPage;
    int m_pagesOpened = 0;
    NutritionistPlanner* m_planner = nullptr;
};
