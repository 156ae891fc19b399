#pragma once

#include "features/workouts/list/workouts_host.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class ProviderContainer;
class PrimaryButton;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class SplitCardModel;
class WorkoutCardModel;

// The client's workouts and splits: the tabs "Workout" and "Split", the search, today's workout
// first, and each card's activate, edit, share and delete.
class WorkoutListView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSnackMs = 4000;
    enum Tab { workoutTab = 0, splitTab = 1 };

    WorkoutListView(ProviderContainer& container, WorkoutsHost host,
                    std::optional<QString> partnerId = {}, QWidget* parent = nullptr);

    int currentTab() const { return m_tab; }
    void setTab(int tab);
    QString query() const { return m_query; }
    // Whether a workouts record is shown (not the loading or the error).
    bool hasRecord() const { return m_record.has_value(); }
    WorkoutCardModel* workoutModel() const { return m_workoutModel; }
    SplitCardModel* splitModel() const { return m_splitModel; }
    QListView* workoutList() const { return m_workoutList; }
    QListView* splitList() const { return m_splitList; }
    // The card menu open now, if any.
    QMenu* openMenu() const { return m_menu; }
    // Ids whose activate or delete request runs now: their menu entries are disabled.
    bool isActivating(const QString& id) const { return m_activating.contains(id); }
    bool isDeleting(const QString& id) const { return m_deleting.contains(id); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void setQuery(const QString& text);
    void handleCreate();
    void openBuilder(const std::optional<QJsonObject>& existing);
    void openSplitEditorFor(const std::optional<QJsonObject>& existing);
    QList<QJsonObject> currentWorkouts() const;
    void showWorkoutMenu(int row, const QPoint& at);
    void showSplitMenu(int row, const QPoint& at);
    void snack(const QString& text, bool isError = false);
    bool hasGym() const;
    QCoro::Task<> activateWorkout(QString id);
    QCoro::Task<> deleteWorkout(QString id);
    QCoro::Task<> shareWorkout(QJsonObject workout);
    QCoro::Task<> deleteSplit(QString id);
    QCoro::Task<> shareSplit(QJsonObject split);
    // The share sheet and its snackbar for a workout or a split.
    QCoro::Task<> shareItem(QJsonObject item, bool isSplit);

    ProviderContainer& m_container;
    WorkoutsHost m_host;
    std::optional<QString> m_partnerId;
    int m_tab = workoutTab;
    QString m_query;
    std::optional<QJsonObject> m_record;   // the last record shown
    QSet<QString> m_activating;
    QSet<QString> m_deleting;
    QPointer<QMenu> m_menu;

    QList<QPushButton*> m_tabs;
    QLineEdit* m_search;
    QStackedWidget* m_body;        // loading, error, workouts, splits
    QLabel* m_error;
    QStackedWidget* m_workoutsPage; // empty state, no match, list
    QStackedWidget* m_splitsPage;   // empty state, list
    WorkoutCardModel* m_workoutModel;
    SplitCardModel* m_splitModel;
    QListView* m_workoutList;
    QListView* m_splitList;
    PrimaryButton* m_splitEmptyButton;
    QLabel* m_splitEmptyHint;
    PrimaryButton* m_create;
};
