/*
 * Holds the state and the widgets of a panel that shows one client at a time. The loads and the
 * note and split actions are coroutines, so another client can be set while an earlier load is
 * still waiting. Results are kept here as JSON next to loading flags, and the build methods make
 * widgets from JSON objects. The public getters let other code read that state and reach some of
 * the child widgets.
 */
#pragma once

#include "core/models/trainer_models.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// Forward declarations are enough, since the class uses these types through pointers and
// shared_ptr; code that calls into them needs their own headers.
class Clock;
class ClientNotesModel;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class TrainerService;

// The right-hand column of the trainer's clients dashboard: one client's workouts and split,
// progress charts and the trainer's notes. Every answer carries the generation of the client
// it was asked for; an answer for an earlier client is dropped.
class ClientWorkoutLogPanel : public QWidget {
    Q_OBJECT
public:
    enum Tab { workoutsTab = 0, strengthTab = 1, notesTab = 2 };

    ClientWorkoutLogPanel(TrainerClient client, std::shared_ptr<TrainerService> service,
                          std::function<void()> onClose, std::shared_ptr<const Clock> clock = {},
                          QWidget* parent = nullptr);
    ~ClientWorkoutLogPanel() override;

    // Another client: clears what was shown and loads again; the same id changes nothing.
    void setClient(const TrainerClient& client);
    // A reference to the member, not a copy: a caller that needs this client after the next
    // setClient() has to copy it first.
    const TrainerClient& client() const { return m_client; }

    QTabBar* tabBar() const { return m_tabBar; }
    QLineEdit* noteEdit() const { return m_noteEdit; }
    QToolButton* sendButton() const { return m_sendButton; }
    QListView* notesView() const { return m_notesView; }
    ClientNotesModel* notesModel() const { return m_notesModel; }

    bool loadingSplit() const { return m_loadingSplit; }
    bool loadingWorkouts() const { return m_loadingWorkouts; }
    bool loadingProgress() const { return m_loadingProgress; }
    bool loadingNotes() const { return m_loadingNotes; }
    bool savingNote() const { return m_savingNote; }
    bool isTabLoading(Tab tab) const;
    // The optional starts empty while loadingSplit() starts true, so emptiness alone does not mean
    // that the client has no split; read the flag first.
    const std::optional<QJsonObject>& assignedSplit() const { return m_assignedSplit; }
    const QJsonArray& workoutLog() const { return m_workoutLog; }
    const QJsonArray& notes() const { return m_notes; }
    const QJsonObject& weightHistory() const { return m_weightHistory; }
    bool historyExpanded() const { return m_historyExpanded; }
    bool splitExpanded() const { return m_splitExpanded; }
    const QSet<QString>& expandedDays() const { return m_expandedDays; }

    // The user's actions, as the buttons start them.
    QCoro::Task<> saveNote();
    QCoro::Task<> deleteNote(int row);
    QCoro::Task<> openAssignSplitSheet();
    void toggleHistory();
    void toggleSplit();
    void toggleDay(const QString& dayName);

Q_SIGNALS:
    // After every change of what a tab shows.
    void stateChanged();

private:
    QCoro::Task<> loadAll();
    QCoro::Task<> loadWorkouts();
    QCoro::Task<> loadNotes();
    QCoro::Task<> loadAssignedSplit();
    QCoro::Task<> loadStrength();
    void start(QCoro::Task<> task);

    void buildHeader(QVBoxLayout* layout);
    void refresh();
    void rebuildWorkoutsTab();
    void rebuildStrengthTab();
    void refreshNotesTab();
    QWidget* buildNoSplitCard();
    QWidget* buildAssignedSplitSection();
    QWidget* buildSplitDayCard(const QJsonObject& day);
    QWidget* buildHistorySection();
    QWidget* buildDayCard(const QJsonObject& session);
    QWidget* buildExerciseTile(const QJsonObject& exercise);
    QDateTime now() const;
    void snack(const QString& text, bool isError);

    TrainerClient m_client;
    std::shared_ptr<TrainerService> m_service;
    std::function<void()> m_onClose;
    std::shared_ptr<const Clock> m_clock;
    // The member can move on while a load is suspended, so the number to compare with has to be
    // copied before the first co_await.
    quint64 m_generation = 0;

    std::optional<QJsonObject> m_assignedSplit;
    // The loading flags start true, so a panel that has no answer yet reads as loading and not as
    // a client without data.
    bool m_loadingSplit = true;
    QJsonArray m_workoutLog;
    bool m_loadingWorkouts = true;
    bool m_historyExpanded = false;
    bool m_splitExpanded = true;
    // Keyed by the day's name alone, so two days with the same name open and close together.
    QSet<QString> m_expandedDays;
    QJsonObject m_weightHistory;
    QJsonObject m_strengthProgress;
    QJsonObject m_dietConsistency;
    QJsonObject m_weekStreak;
    // One flag serves the four progress objects above; there is no way to tell from it which of
    // them has arrived.
    bool m_loadingProgress = true;
    QJsonArray m_notes;
    bool m_loadingNotes = true;
    bool m_savingNote = false;

    // Plain pointers that start null and own nothing: the objects need a Qt parent to be freed
    // with the panel.
    QLabel* m_nameLabel = nullptr;
    QWidget* m_avatarSlot = nullptr;
    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_tabs = nullptr;
    QStackedWidget* m_workoutsStack = nullptr;
    QStackedWidget* m_strengthStack = nullptr;
    QStackedWidget* m_notesStack = nullptr;
    QWidget* m_workoutsContent = nullptr;
    QWidget* m_strengthContent = nullptr;
    QLineEdit* m_noteEdit = nullptr;
    QToolButton* m_sendButton = nullptr;
    QListView* m_notesView = nullptr;
    ClientNotesModel* m_notesModel = nullptr;
    QWidget* m_notesEmpty = nullptr;
};
