#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ArmedTimer;
class Clock;
class RestNotifications;
class TimerSource;

// Reading exercise maps and their set entries.
namespace workoutrun {
// A number's whole part; a text holding a number counts; anything else gives fallback.
int wholeNumber(const QJsonValue& value, int fallback);
// The sets an exercise is given (3 when absent).
int plannedSets(const QJsonObject& exercise);
// The five keys of a new set entry: reps, weight, duration, distance as "", completed false.
QJsonObject newSetEntry();
QJsonArray entriesOf(const QJsonObject& exercise);
int completedEntries(const QJsonObject& exercise);
// Every set entry completed (none at all counts as done). The cards, the progress and the
// main action all count this way, so they agree.
bool exerciseDone(const QJsonObject& exercise);
// The first set entry not completed; -1 when none.
int firstOpenSet(const QJsonObject& exercise);
// Cardio by a word anywhere in the lower-cased name ("Crunch" holds "run").
bool isCardio(const QString& name);
// 07:05, 59:59, 1:00:00.
QString formatElapsed(qint64 ms);
} // namespace workoutrun

// The state of one workout being run: set logging, the rest countdown, the elapsed clock and
// the co-op partner's copy. Widgets read it and call its operations; changed() asks them to
// redraw.
class WorkoutRun : public QObject {
    Q_OBJECT
public:
    struct Args {
        QJsonObject workout;
        std::optional<QString> partnerId;   // present: co-op mode
        std::optional<QString> partnerName;
        bool trainerMode = false;
    };
    enum class Action { none, resting, finish, nextExercise, completeSet };
    static constexpr int kQuickSkipSeconds = 20;

    WorkoutRun(Args args, std::shared_ptr<Clock> clock, std::shared_ptr<TimerSource> timers,
               std::shared_ptr<RestNotifications> notifications, QObject* parent = nullptr);
    // Stops both timers and withdraws both rest notifications: nothing rings for a workout
    // that was left.
    ~WorkoutRun() override;

    const Args& args() const { return m_args; }
    bool isCoopMode() const { return m_args.partnerId.has_value(); }
    QString partnerLabel() const;

    const QList<QJsonObject>& exercises() const { return m_exercises; }
    const QList<QJsonObject>& partnerExercises() const { return m_partnerExercises; }
    // The list shown and edited: the partner's on the partner's tab, else the user's own.
    const QList<QJsonObject>& shownList() const;
    bool onPartnerTab() const { return isCoopMode() && m_coopTab == 1; }
    int coopTab() const { return m_coopTab; }
    int currentExerciseIndex() const;
    int currentSetIndex() const;
    // The current exercise index clamped into the shown list (-1 for an empty list).
    int shownExerciseIndex() const;
    int activeExerciseIndex() const { return m_activeExercise; }
    int activeSetIndex() const { return m_activeSet; }
    int partnerExerciseIndex() const { return m_partnerExercise; }
    int partnerSetIndex() const { return m_partnerSet; }

    bool isCompleted() const { return m_completed; }
    bool isResting() const { return m_resting; }
    int restSecondsLeft() const { return m_restSecondsLeft; }
    std::optional<QDateTime> restEndsAt() const { return m_restEndsAt; }
    bool clockRunning() const { return m_clockTimer != nullptr; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    bool videosReady() const { return m_videosReady; }

    int totalSets() const;
    int completedSets() const;
    // Rounded half away from zero; never above 100.
    int progressPercent() const;
    Action action() const;

    // The main action on an open set: completes it (values carried over), or reopens it.
    void toggleActiveSet();
    // The circle of set i of exercise p on the shown list.
    void toggleSetAt(int p, int i);
    void switchExercise(int p);
    // "Prossimo esercizio": true when it moved.
    bool nextExercise();
    void switchCoopTab(int tab);
    void setEntryText(int p, int i, const QString& key, const QString& text);
    // Replaces exercise p of the shown list (a swap); the current indices stay.
    void replaceExercise(int p, const QJsonObject& record);

    void startRestTimer(int seconds);
    void startRestIfConfigured(const QJsonObject& exercise);
    void skipRest();
    // The application came back to the foreground.
    void handleResumed();

    // The completion's first steps: both timers stopped, the rest notifications withdrawn.
    void stopForCompletion();
    void setCompleted(bool completed);
    void fillVideos(const QJsonArray& library);
    void setVideosReady();

    // The key and date of this run's completion: made at the first attempt, reused by every
    // retry so that the backend records the workout once.
    std::optional<QString> completionKey;
    std::optional<QString> completionDate;

Q_SIGNALS:
    void changed();

private:
    QList<QJsonObject>& shownListRef();
    int& currentSetRef();
    void initWorkout();
    void clockTick();
    void restTick();
    void clearRest();
    int secondsLeft() const;
    // Completes set i of list[p], carrying values over from the nearest completed earlier set.
    static void completeWithCarryOver(QJsonObject& exercise, int i);

    Args m_args;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<RestNotifications> m_notifications;
    QList<QJsonObject> m_exercises;
    QList<QJsonObject> m_partnerExercises;
    int m_activeExercise = 0;
    int m_activeSet = 0;
    int m_partnerExercise = 0;
    int m_partnerSet = 0;
    int m_coopTab = 0;
    bool m_completed = false;
    bool m_resting = false;
    int m_restSecondsLeft = 0;
    bool m_videosReady = false;
    std::optional<QDateTime> m_restEndsAt;
    std::optional<QDateTime> m_startedAt;
    qint64 m_elapsedMs = 0;
    std::unique_ptr<ArmedTimer> m_restTimer;
    std::unique_ptr<ArmedTimer> m_clockTimer;
};
