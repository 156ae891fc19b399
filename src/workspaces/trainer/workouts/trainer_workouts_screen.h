/*
 * Declares the widget that shows a trainer's exercise library, workouts, splits and clients and
 * hosts the workout builder. The wide and the narrow layout have their own search fields, models
 * and views (the m_d and m_m members), while the search texts, the chosen muscle, the builder mode
 * and the id under edit exist once, on the page. Data enters through onData() and onExercises() as
 * AsyncValue, and saving and deleting return tasks that can finish after the call. A change to
 * what one layout shows usually concerns its twin as well.
 */
#pragma once

#include "core/models/trainer_models.h"
#include "core/platform/provider_container.h"
#include "workspaces/trainer/workouts/workout_builder_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

// These types appear below only behind pointers, so their names are enough here; an inline
// accessor that called into one of them would need its header.
class AppSheet;
class ClientDropList;
class ExerciseLibraryModel;
class PayloadListView;
class PlanCardModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVariantAnimation;
class WorkoutBuilderPanel;

// The trainer's workouts page: wider than 1024 three columns (exercise library, workouts and
// splits or the builder, clients), else the tabs "Esercizi", "Workout", "Split". The searches,
// the builder mode and the builder's data belong to the page and survive a change of layout.
class TrainerWorkoutsScreen : public QWidget {
    Q_OBJECT
public:
    // The values count on from 0, so errorPage is 1 and contentPage is 2; a page put in between
    // shifts the later numbers for code that uses them as indexes.
    enum Page { shimmerPage = 0, errorPage, contentPage };
    static constexpr int kCentreTransitionMs = 300;

    explicit TrainerWorkoutsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~TrainerWorkoutsScreen() override;

    bool isDesktop() const { return m_desktop; }
    QStackedWidget* pages() const { return m_pages; }
    QLabel* errorLabel() const { return m_error; }

    // The page's state.
    QString exerciseSearch() const { return m_exerciseSearch; }
    QString workoutSearch() const { return m_workoutSearch; }
    QString clientSearch() const { return m_clientSearch; }
    bool isBuilderMode() const { return m_builderMode; }
    // An empty optional and an empty string are different answers: the first means that no workout
    // id is held at all.
    std::optional<QString> editingWorkoutId() const { return m_editingWorkoutId; }
    QString builderTitle() const;
    // Returned by reference, so a caller sees later edits through it; copy the list to keep a
    // snapshot while rows are added or removed.
    const QList<trainerworkouts::BuilderExercise>& builderExercises() const;
    void enterBuilderMode();
    void exitBuilderMode();
    void enterEditMode(const QJsonObject& workout);
    void addBuilderExercise(const QJsonObject& exercise);
    void setBuilderTitle(const QString& title);
    // Creates or updates the builder's workout; on success the builder closes.
    QCoro::Task<> saveWorkout();
    // Invalidates the trainer data: the lists follow the new answer.
    void refresh();

    // The desktop columns.
    QLineEdit* desktopExerciseSearchField() const { return m_dExerciseSearch; }
    QLineEdit* desktopWorkoutSearchField() const { return m_dWorkoutSearch; }
    QLineEdit* clientSearchField() const;
    ClientDropList* clientColumn() const { return m_clientColumn; }
    ExerciseLibraryModel* desktopLibrary() const { return m_dLibrary; }
    PayloadListView* desktopLibraryView() const { return m_dLibraryView; }
    QList<QPushButton*> muscleChipButtons() const;
    QString selectedMuscle() const { return m_selectedMuscle; }
    void selectMuscle(const QString& muscle);
    QLabel* desktopLibraryEmpty() const { return m_dLibraryEmpty; }
    QPushButton* exerciseAddButton() const { return m_dExerciseAdd; }
    QPushButton* centrePlusButton() const { return m_centrePlus; }
    int centreTab() const { return m_centreTab; }
    void setCentreTab(int index);
    PlanCardModel* desktopWorkouts() const { return m_dWorkouts; }
    PlanCardModel* desktopSplits() const { return m_dSplits; }
    PayloadListView* desktopWorkoutView() const { return m_dWorkoutView; }
    PayloadListView* desktopSplitView() const { return m_dSplitView; }
    WorkoutBuilderPanel* builder() const { return m_builder; }
    QStackedWidget* centreStack() const { return m_centre; }
    QVariantAnimation* centreTransition() const { return m_transition; }
    QStringList clientNames() const;

    // The mobile tabs.
    int mobileTab() const { return m_mobileTab; }
    void setMobileTab(int index);
    QLineEdit* mobileExerciseSearchField() const { return m_mExerciseSearch; }
    QLineEdit* mobileWorkoutSearchField() const { return m_mWorkoutSearch; }
    ExerciseLibraryModel* mobileLibrary() const { return m_mLibrary; }
    PayloadListView* mobileLibraryView() const { return m_mLibraryView; }
    PlanCardModel* mobileWorkouts() const { return m_mWorkouts; }
    PlanCardModel* mobileSplits() const { return m_mSplits; }
    PayloadListView* mobileWorkoutView() const { return m_mWorkoutView; }
    PayloadListView* mobileSplitView() const { return m_mSplitView; }
    QPushButton* mobileExerciseAddButton() const { return m_mExerciseAdd; }
    QPushButton* mobileWorkoutAddButton() const { return m_mWorkoutAdd; }

    // The action sheets of a card; a record without an id offers no edit nor delete.
    AppSheet* showAssignModal(const QJsonObject& workout);
    AppSheet* showWorkoutActions(const QJsonObject& workout, bool mobile);
    AppSheet* showSplitActions(const QJsonObject& split);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildDesktop();
    QWidget* buildMobile();
    QWidget* buildCentreList(QWidget* parent);
    void chooseLayout();
    void onData(const AsyncValue<TrainerProfile>& value);
    // Separate from onData(): the profile and the exercise list are two AsyncValues, so one may
    // still be loading or have failed while the other is ready.
    void onExercises(const AsyncValue<QJsonArray>& value);
    void rebuildChips();
    void refreshClients();
    void setExerciseSearch(const QString& text);
    void setWorkoutSearch(const QString& text);
    void syncFields();
    void animateCentre();
    void openExercise(const QJsonObject& exercise);
    // Returned by value, so the caller's list stays as it was when m_workouts changes.
    QList<QJsonObject> workoutMaps() const;
    // The id is taken by value because a coroutine frame copies its parameters: a reference could
    // dangle once the task is suspended and whatever supplied the string is gone. A caller that
    // needs to know when the deletion has finished must await the task.
    QCoro::Task<> deleteRecord(bool split, QString id);

    // A reference, not owned: the container must outlive the page, and the member cannot be bound
    // to another one later.
    ProviderContainer& m_container;
    bool m_desktop = false;
    // Starts at -1, which no page of a stacked widget can have as its index, whereas 0 would look
    // like a layout already chosen.
    int m_layout = -1;
    QString m_exerciseSearch;
    QString m_workoutSearch;
    QString m_clientSearch;
    QString m_selectedMuscle;
    bool m_builderMode = false;
    std::optional<QString> m_editingWorkoutId;
    int m_centreTab = 0;
    int m_mobileTab = 0;
    QList<TrainerClient> m_clients;
    QList<QJsonObject> m_workouts;

    // Null until the page is built; the accessors above hand these pointers out unchecked.
    QStackedWidget* m_pages = nullptr;
    QLabel* m_error = nullptr;
    QStackedWidget* m_layouts = nullptr;
    // desktop
    QLineEdit* m_dExerciseSearch = nullptr;
    QLineEdit* m_dWorkoutSearch = nullptr;
    ExerciseLibraryModel* m_dLibrary = nullptr;
    PayloadListView* m_dLibraryView = nullptr;
    QStackedWidget* m_dLibraryStack = nullptr;
    QLabel* m_dLibraryEmpty = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QWidget* m_chipHost = nullptr;
    QPushButton* m_dExerciseAdd = nullptr;
    QPushButton* m_centrePlus = nullptr;
    QList<QPushButton*> m_centreTabs;
    QStackedWidget* m_centrePages = nullptr;
    QStackedWidget* m_centre = nullptr;
    QVariantAnimation* m_transition = nullptr;
    // Unlike the raw pointers around it, this one turns null by itself when the label is
    // destroyed, so testing it tells whether the label still exists.
    QPointer<QLabel> m_outgoing;
    PlanCardModel* m_dWorkouts = nullptr;
    PlanCardModel* m_dSplits = nullptr;
    PayloadListView* m_dWorkoutView = nullptr;
    PayloadListView* m_dSplitView = nullptr;
    QStackedWidget* m_dWorkoutStack = nullptr;
    QStackedWidget* m_dSplitStack = nullptr;
    WorkoutBuilderPanel* m_builder = nullptr;
    ClientDropList* m_clientColumn = nullptr;
    // mobile
    QList<QPushButton*> m_mobileTabs;
    QStackedWidget* m_mobilePages = nullptr;
    QLineEdit* m_mExerciseSearch = nullptr;
    QLineEdit* m_mWorkoutSearch = nullptr;
    ExerciseLibraryModel* m_mLibrary = nullptr;
    PayloadListView* m_mLibraryView = nullptr;
    QStackedWidget* m_mLibraryStack = nullptr;
    PlanCardModel* m_mWorkouts = nullptr;
    PlanCardModel* m_mSplits = nullptr;
    PayloadListView* m_mWorkoutView = nullptr;
    PayloadListView* m_mSplitView = nullptr;
    QStackedWidget* m_mWorkoutStack = nullptr;
    QStackedWidget* m_mSplitStack = nullptr;
    QPushButton* m_mExerciseAdd = nullptr;
    QPushButton* m_mWorkoutAdd = nullptr;
};
