#pragma once

#include "core/models/trainer_models.h"
#include "core/platform/provider_container.h"
#include "workspaces/trainer/client_panel/client_workout_log_panel.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppSheet;
class ArmedTimer;
class ClientListModel;
class ClientWorkoutLogPanel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class TimerSource;

// Where the wide list's tap timer comes from (tests hand in a manual source).
extern const Provider<TimerSource> trainerDashboardTimersProvider;

// The trainer's clients: a single list with chips up to 1024 wide (the direct hires included),
// above it the searchable list beside the selected client's panel.
class TrainerDashboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit TrainerDashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~TrainerDashboardScreen() override;

    bool isWide() const;
    QString searchText() const { return m_search; }
    QString filterKey() const { return m_filterKey; }
    void setFilterKey(const QString& key);
    std::optional<TrainerClient> selected() const { return m_selected; }
    void selectClient(const TrainerClient& client);
    void clearSelection();
    // A single tap waits this long for a second one before it selects.
    bool selectionPending() const;
    // The action dialog of a client (full record, agenda, chat).
    AppSheet* showClientActionModal(const TrainerClient& client);
    AppSheet* showFilterSheet();
    QCoro::Task<> openChatWithClient(TrainerClient client);

    // The narrow page's parts (searchEdit(false), chip, narrowView, narrowEmpty) are null until
    // the window has first been narrow with the data shown.
    QLineEdit* searchEdit(bool wide) const { return wide ? m_wideSearch : m_narrowSearch; }
    QPushButton* chip(const QString& key) const;
    QPushButton* filterButton() const { return m_filterButton; }
    QListView* narrowView() const { return m_narrowView; }
    QListView* wideView() const { return m_wideView; }
    ClientListModel* narrowModel() const { return m_narrowModel; }
    ClientListModel* wideModel() const { return m_wideModel; }
    QLabel* narrowEmpty() const { return m_narrowEmpty; }
    QLabel* wideEmpty() const { return m_wideEmpty; }
    QLabel* errorLabel() const { return m_error; }
    ClientWorkoutLogPanel* panel() const { return m_panel; }
    QWidget* placeholder() const { return m_placeholder; }
    QStackedWidget* pages() const { return m_pages; }
    QList<QLabel*> statChips() const { return m_statChips; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QWidget* buildNarrow();
    // The narrow page, made and brought up to date the first time it is needed.
    QWidget* narrowPage();
    QWidget* buildWide();
    QCoro::Task<> loadDirectHire();
    void onData(const AsyncValue<TrainerProfile>& v);
    void onSearch(const QString& text);
    void refreshLists();
    void refreshPage();

    ProviderContainer& m_container;
    AsyncValue<TrainerProfile> m_value;
    QJsonArray m_directRows;
    QString m_search;
    QString m_filterKey = QStringLiteral("all");
    std::optional<TrainerClient> m_selected;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_widePage = nullptr;
    QWidget* m_narrowPage = nullptr;
    QLabel* m_error = nullptr;
    QLineEdit* m_narrowSearch = nullptr;
    QLineEdit* m_wideSearch = nullptr;
    QList<QPushButton*> m_chips;
    QPushButton* m_filterButton = nullptr;
    QListView* m_narrowView = nullptr;
    QListView* m_wideView = nullptr;
    ClientListModel* m_narrowModel = nullptr;
    ClientListModel* m_wideModel = nullptr;
    QLabel* m_narrowEmpty = nullptr;
    QLabel* m_wideEmpty = nullptr;
    QStackedWidget* m_narrowListStack = nullptr;
    QStackedWidget* m_wideListStack = nullptr;
    QStackedWidget* m_rightStack = nullptr;
    QWidget* m_placeholder = nullptr;
    QPointer<ClientWorkoutLogPanel> m_panel;
    QList<QLabel*> m_statChips;
    std::shared_ptr<TimerSource> m_timers;
    int m_clickIntervalMs = 0;
    std::unique_ptr<ArmedTimer> m_clickTimer;
    std::optional<TrainerClient> m_pendingClick;
};
