/*
 * Declares the widget for a workout in progress. It keeps one WorkoutRun next to the model,
 * delegate and cards that display it, and the model and delegate read exercises straight from that
 * run instead of holding copies. Work that may have to wait is declared as QCoro tasks, so such a
 * call can hand control back before it has finished.
 */
#pragma once

#include "core/utils/ordered_json.h"
#include "features/workouts/active/exercise_video_view.h"
#include "features/workouts/active/workout_run.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CardioBlock;
class CurrentExerciseCard;
class ExerciseCardDelegate;
class ExerciseListModel;
class ProviderContainer;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class WorkoutCompletePage;

// The active workout: co-op tabs, header with the elapsed clock, video panel, cardio inputs,
// progress, the exercise cards and the action button that walks through the workout.
class ActiveWorkoutScreen : public QWidget {
    Q_OBJECT
public:
    // trainerComplete may be left empty, and calling an empty std::function throws
    // std::bad_function_call, so test it first.
    struct Args {
        WorkoutRun::Args run;
        // The trainer's completion request (POST "/api/trainer/schedule/complete"); the trainer
        // workspace hands it in.
        std::function<QCoro::Task<>(OJson body)> trainerComplete;
    };
    static constexpr int kSnackMs = 4000;

    ActiveWorkoutScreen(ProviderContainer& container, Args args, QWidget* parent = nullptr);
    ~ActiveWorkoutScreen() override;

    // A bare pointer that starts as null. Unlike the QPointer members, it is not cleared if the
    // run is destroyed.
    WorkoutRun* run() const { return m_run; }
    QString actionText() const;
    bool isFinishing() const { return m_finishing; }
    const std::optional<QJsonArray>& library() const { return m_library; }
    bool videoExpanded() const { return m_videoExpanded; }
    ExerciseVideoView* videoView() const;

    // The action button's tap.
    void triggerAction();
    // QCoro tasks start running at the call and return at their first suspension. Code that
    // depends on the outcome has to co_await the task.
    QCoro::Task<> finishWorkout();
    QCoro::Task<> showSwapDialog(int position);
    QCoro::Task<> confirmExitWorkout();

Q_SIGNALS:
    void finished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void refresh();
    void refreshList();
    void refreshVideo();
    void placeActionButton();
    QCoro::Task<> prefetchLibrary();
    QCoro::Task<> syncVideoIds();
    QCoro::Task<> skipRestFromAction();
    void onPartnerCompleted();
    void showCompletionPage(bool isTrainer);
    void showCoopCompletion();
    void leaveTo(const QString& location);
    void snack(const QString& text, bool failure = false);
    void scrollByCollapsedExercise();
    QString apiBase() const;
    QString storageBase() const;

    // Held by reference, so the container must outlive the screen.
    ProviderContainer& m_container;
    Args m_args;
    WorkoutRun* m_run = nullptr;
    // No value and an empty array are different states: the optional starts unset, while an empty
    // array is a library with no entries.
    std::optional<QJsonArray> m_library;
    bool m_finishing = false;
    bool m_videoExpanded = false;
    bool m_leaving = false;

    QStackedWidget* m_body = nullptr;
    QWidget* m_coopBar = nullptr;
    QPushButton* m_tabOwn = nullptr;
    QPushButton* m_tabPartner = nullptr;
    QWidget* m_runningHeader = nullptr;
    QWidget* m_doneHeader = nullptr;
    QLabel* m_clock = nullptr;
    QToolButton* m_videoButton = nullptr;
    QWidget* m_videoPanel = nullptr;
    QWidget* m_videoBox = nullptr;
    // QPointer turns null when the view is destroyed, so check it before use.
    QPointer<ExerciseVideoView> m_video;
    QVariantAnimation* m_videoAnim = nullptr;
    CardioBlock* m_cardio = nullptr;
    QLabel* m_progress = nullptr;
    QListView* m_list = nullptr;
    ExerciseListModel* m_model = nullptr;
    ExerciseCardDelegate* m_delegate = nullptr;
    QPointer<CurrentExerciseCard> m_card;
    QString m_listShape;
    QPushButton* m_action = nullptr;
    QPointer<WorkoutCompletePage> m_completePage;
};
