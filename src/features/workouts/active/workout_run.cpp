/*
 * Holds the state of a workout in progress: the exercises with their set entries, the position in
 * them, the elapsed clock and the rest countdown. In co-op mode a second list with its own
 * position belongs to the partner, and the shown tab decides which one the set operations work on.
 * Changes are announced through changed(), mostly after the state is updated. Times are worked out
 * from the injected clock, and the timers only trigger a new look at it. Finishing takes two
 * separate calls: stopForCompletion ends the timers and setCompleted locks the sets against
 * editing.
 */
#include "features/workouts/active/workout_run.h"

#include "core/platform/clock.h"
#include "features/live/websocket_service.h"
#include "features/workouts/active/rest_notifications.h"
#include "features/workouts/active/video_matching.h"

#include <QDebug>
#include <QRegularExpression>

#include <cmath>

namespace workoutrun {

int wholeNumber(const QJsonValue& value, int fallback)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Cut towards zero, so 3.9 gives 3 and -2.7 gives -2. The clamp to a million either way
        // keeps the conversion to int in range; the string branch does the same.
        return std::isfinite(d) ? int(std::trunc(std::clamp(d, -1e6, 1e6))) : fallback;
    }
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return int(std::trunc(std::clamp(d, -1e6, 1e6)));
    }
    return fallback;
}

int plannedSets(const QJsonObject& exercise)
{
    // A missing or unreadable count means 3 sets, and a negative one means none.
    return std::max(0, wholeNumber(exercise.value(QStringLiteral("sets")), 3));
}

QJsonObject newSetEntry()
{
    // The values are empty strings rather than absent keys; completeWithCarryOver treats empty
    // text as not filled in.
    return QJsonObject{{QStringLiteral("reps"), QString()},
                       {QStringLiteral("weight"), QString()},
                       {QStringLiteral("duration"), QString()},
                       {QStringLiteral("distance"), QString()},
                       {QStringLiteral("completed"), false}};
}

QJsonArray entriesOf(const QJsonObject& exercise)
{
    return exercise.value(QStringLiteral("performance")).toArray();
}

int completedEntries(const QJsonObject& exercise)
{
    int n = 0;
    for (const QJsonValue& v : entriesOf(exercise))
        n += v.toObject().value(QStringLiteral("completed")).toBool() ? 1 : 0;
    return n;
}

bool exerciseDone(const QJsonObject& exercise)
{
    // An exercise without entries counts as done, since 0 equals 0.
    return completedEntries(exercise) == entriesOf(exercise).size();
}

int firstOpenSet(const QJsonObject& exercise)
{
    const QJsonArray entries = entriesOf(exercise);
    for (int i = 0; i < entries.size(); ++i)
        if (!entries[i].toObject().value(QStringLiteral("completed")).toBool())
            return i;
    return -1;
}

bool isCardio(const QString& name)
{
    static const char* const words[] = {
        "run",     "running",   "sprint",     "jog",         "jogging",   "bike",
        "cycling", "cycle",     "hiit",       "cardio",      "treadmill", "elliptical",
        "stairmaster", "stepper", "rowing",   "rower",       "jump rope", "jumping",
        "swimming", "swim",     "walk",       "walking"};
    const QString lower = name.toLower();
    for (const char* w : words)
        if (lower.contains(QLatin1String(w)))
            return true;
    return false;
}

QString formatElapsed(qint64 ms)
{
    const qint64 totalSeconds = std::max<qint64>(0, ms / 1000);
    const qint64 h = totalSeconds / 3600;
    // For 3725 s, h is 1, m is 62 - 60 = 2 and sec is 5, shown as "1:02:05"; 65 s gives "01:05".
    // Negative input shows "00:00".
    const qint64 m = totalSeconds / 60 - 60 * h;
    const qint64 sec = totalSeconds - 60 * (totalSeconds / 60);
    const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    const QString ss = QStringLiteral("%1").arg(sec, 2, 10, QLatin1Char('0'));
    if (h >= 1)
        return QStringLiteral("%1:%2:%3").arg(h).arg(mm, ss);
    return mm + QLatin1Char(':') + ss;
}

} // namespace workoutrun

using namespace workoutrun;

namespace {

const QString kRunKeyCompleted = QStringLiteral("completed");
const QString kRunKeyPerformance = QStringLiteral("performance");

QList<QJsonObject> freshPartnerCopies(const QList<QJsonObject>& own)
{
    QList<QJsonObject> copies;
    // Taken by value, so the own list stays untouched. The entries are always new, which means the
    // partner starts with nothing completed even if the own exercise had stored progress.
    for (QJsonObject ex : own) {
        QJsonArray entries;
        for (int i = 0; i < plannedSets(ex); ++i)
            entries.append(newSetEntry());
        ex.insert(kRunKeyPerformance, entries);
        copies.append(ex);
    }
    return copies;
}

} // namespace

WorkoutRun::WorkoutRun(Args args, std::shared_ptr<Clock> clock, std::shared_ptr<TimerSource> timers,
                       std::shared_ptr<RestNotifications> notifications, QObject* parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_clock(std::move(clock))
    , m_timers(std::move(timers))
    , m_notifications(std::move(notifications))
{
    initWorkout();
}

WorkoutRun::~WorkoutRun()
{
    // The timers go first, as their callbacks capture this. Both notifications are cancelled as
    // well, so that none outlives the workout.
    m_restTimer.reset();
    m_clockTimer.reset();
    m_notifications->cancelRestTimer();
    m_notifications->cancelScheduledRestComplete();
}

QString WorkoutRun::partnerLabel() const
{
    const QString name = m_args.partnerName.value_or(QString());
    return name.isEmpty() ? QStringLiteral("Partner") : name;
}

void WorkoutRun::initWorkout()
{
    qDebug().noquote() << "########## _initWorkout CALLED ##########";
    const QJsonArray source = m_args.workout.value(QStringLiteral("exercises")).toArray();
    // Only a JSON true counts; a 1 or the text "true" does not.
    m_completed = m_args.workout.value(kRunKeyCompleted) == QJsonValue(true);
    for (const QJsonValue& v : source) {
        QJsonObject ex = v.toObject();
        const QJsonValue stored = ex.value(kRunKeyPerformance);
        // Stored entries are kept, so a workout opened again resumes with its progress; a missing
        // or empty list is filled with blank planned sets.
        if (!(stored.isArray() && !stored.toArray().isEmpty())) {
            QJsonArray entries;
            for (int i = 0; i < plannedSets(ex); ++i)
                entries.append(newSetEntry());
            ex.insert(kRunKeyPerformance, entries);
        }
        m_exercises.append(ex);
    }
    qDebug().noquote() << "########## EXERCISES FROM SERVER: " << m_exercises.size()
                       << " ##########";
    for (const QJsonObject& ex : std::as_const(m_exercises))
        qDebug().noquote() << "########## " << videomatch::fieldText(ex.value("name"))
                           << " -> video_id=" << videomatch::fieldText(ex.value("video_id"))
                           << " ##########";
    // Comes after the loop above, because the copies are made from the finished own list.
    if (isCoopMode())
        m_partnerExercises = freshPartnerCopies(m_exercises);
    // A completed workout is only shown: it gets no start time and no clock timer.
    if (m_completed)
        return;
    m_startedAt = m_clock->nowUtc();
    m_clockTimer = m_timers->repeating(std::chrono::seconds(1), [this] { clockTick(); });
    // Places the run on the first open set of the first exercise that has one. If nothing is open,
    // the position keeps its initial value.
    for (int e = 0; e < m_exercises.size(); ++e) {
        const int open = firstOpenSet(m_exercises[e]);
        if (open >= 0) {
            m_activeExercise = e;
            m_activeSet = open;
            break;
        }
    }
}

void WorkoutRun::clockTick()
{
    if (!m_startedAt)
        return;
    // Computed from the start time instead of counting ticks, so late or missed ticks lose no
    // time.
    m_elapsedMs = m_startedAt->msecsTo(m_clock->nowUtc());
    Q_EMIT changed();
}

const QList<QJsonObject>& WorkoutRun::shownList() const
{
    return onPartnerTab() ? m_partnerExercises : m_exercises;
}

// The writable twin of shownList(); both must choose by the same condition, as must the index
// getters, or a position would be applied to the wrong list.
QList<QJsonObject>& WorkoutRun::shownListRef()
{
    return onPartnerTab() ? m_partnerExercises : m_exercises;
}

int WorkoutRun::currentExerciseIndex() const
{
    return onPartnerTab() ? m_partnerExercise : m_activeExercise;
}

int WorkoutRun::currentSetIndex() const
{
    return onPartnerTab() ? m_partnerSet : m_activeSet;
}

int& WorkoutRun::currentSetRef()
{
    return onPartnerTab() ? m_partnerSet : m_activeSet;
}

int WorkoutRun::shownExerciseIndex() const
{
    const int n = int(shownList().size());
    if (n == 0)
        return -1;
    // Clamped for display only; the stored index is not changed, and action() tests the unclamped
    // one.
    return std::clamp(currentExerciseIndex(), 0, n - 1);
}

int WorkoutRun::totalSets() const
{
    int n = 0;
    for (const QJsonObject& ex : shownList())
        n += int(entriesOf(ex).size());
    return n;
}

int WorkoutRun::completedSets() const
{
    int n = 0;
    for (const QJsonObject& ex : shownList())
        n += completedEntries(ex);
    return n;
}

int WorkoutRun::progressPercent() const
{
    const int total = totalSets();
    if (total < 1)
        return 0;
    // Rounded to the nearest percent: 5 of 12 sets is 41.67 and shows as 42.
    return std::min(100, int(std::lround(100.0 * completedSets() / total)));
}

WorkoutRun::Action WorkoutRun::action() const
{
    const QList<QJsonObject>& list = shownList();
    const int e = currentExerciseIndex();
    if (m_completed || e < 0 || e >= list.size())
        return Action::none;
    // Tested before the done checks, so a running rest takes precedence over moving on or
    // finishing.
    if (m_resting)
        return Action::resting;
    const bool done = exerciseDone(list[e]);
    // Looks at the last exercise alone; open sets in earlier exercises do not hold this back.
    if (done && e == list.size() - 1)
        return Action::finish;
    if (done)
        return Action::nextExercise;
    return Action::completeSet;
}

// Marks a set as completed and fills what was left blank. Only the nearest earlier completed set
// is used, and typed text stays: if set 1 was 10 reps at 40 and set 2 has just the weight 45, set
// 2 becomes 10 reps at 45. The index is not checked here, so callers must pass a valid one.
void WorkoutRun::completeWithCarryOver(QJsonObject& exercise, int i)
{
    QJsonArray entries = entriesOf(exercise);
    QJsonObject entry = entries[i].toObject();
    static const QString keys[] = {QStringLiteral("reps"), QStringLiteral("weight"),
                                   QStringLiteral("duration"), QStringLiteral("distance")};
    for (int j = i - 1; j >= 0; --j) {
        const QJsonObject earlier = entries[j].toObject();
        if (!earlier.value(kRunKeyCompleted).toBool())
            continue;
        for (const QString& key : keys)
            if (videomatch::fieldText(entry.value(key)).isEmpty())
                entry.insert(key, earlier.value(key));
        break;
    }
    // With no earlier reps to copy, the exercise's target is used if it is a bare number: "12" is
    // taken, "8-12" leaves the field empty.
    if (videomatch::fieldText(entry.value(QStringLiteral("reps"))).isEmpty()) {
        static const QRegularExpression wholeRe(QStringLiteral("^\\d+$"));
        const QString target = videomatch::fieldText(exercise.value(QStringLiteral("reps")));
        if (wholeRe.match(target).hasMatch())
            entry.insert(QStringLiteral("reps"), target);
    }
    entry.insert(kRunKeyCompleted, true);
    entries[i] = entry;
    // The Qt JSON values above are copies, so entry and array must both be written back for the
    // change to stick.
    exercise.insert(kRunKeyPerformance, entries);
}

void WorkoutRun::toggleActiveSet()
{
    if (m_completed)
        return;
    QList<QJsonObject>& list = shownListRef();
    const int e = currentExerciseIndex();
    const int s = currentSetIndex();
    if (e < 0 || e >= list.size() || s < 0 || s >= entriesOf(list[e]).size())
        return;
    QJsonArray entries = entriesOf(list[e]);
    QJsonObject entry = entries[s].toObject();
    // A second press reopens the set. Its values stay, the position does not move and no rest
    // starts.
    if (entry.value(kRunKeyCompleted).toBool()) {
        entry.insert(kRunKeyCompleted, false);
        entries[s] = entry;
        list[e].insert(kRunKeyPerformance, entries);
        Q_EMIT changed();
        return;
    }
    completeWithCarryOver(list[e], s);
    const int open = firstOpenSet(list[e]);
    // The first open set may lie before the one just completed. When none is left the position
    // stays, and action() offers the next exercise or the finish.
    if (open >= 0)
        currentSetRef() = open;
    const bool workoutDone = exerciseDone(list[e]) && e == list.size() - 1;
    // Copied before the signal, because list refers to a member that a connected slot could
    // change. workoutDone is computed beforehand for the same reason.
    const QJsonObject exercise = list[e];
    Q_EMIT changed();
    if (!workoutDone)
        startRestIfConfigured(exercise);
}

void WorkoutRun::toggleSetAt(int p, int i)
{
    if (m_completed)
        return;
    QList<QJsonObject>& list = shownListRef();
    if (p < 0 || p >= list.size() || i < 0 || i >= entriesOf(list[p]).size())
        return;
    QJsonArray entries = entriesOf(list[p]);
    QJsonObject entry = entries[i].toObject();
    if (entry.value(kRunKeyCompleted).toBool()) {
        entry.insert(kRunKeyCompleted, false);
        entries[i] = entry;
        list[p].insert(kRunKeyPerformance, entries);
        Q_EMIT changed();
        return;
    }
    completeWithCarryOver(list[p], i);
    // Must be read before the position moves below. Completing any other set leaves the position
    // alone and starts no rest.
    const bool wasCurrent = p == currentExerciseIndex() && i == currentSetIndex();
    int restSeconds = 0;
    if (wasCurrent) {
        const int open = firstOpenSet(list[p]);
        // Unlike toggleActiveSet, this path rests only when the current set was the exercise's
        // last open one and another exercise follows. The duration is read before the signal and
        // used after it.
        if (open >= 0)
            currentSetRef() = open;
        else if (p != list.size() - 1)
            restSeconds = wholeNumber(list[p].value(QStringLiteral("rest")), 0);
    }
    Q_EMIT changed();
    if (restSeconds > 0)
        startRestTimer(restSeconds);
}

void WorkoutRun::switchExercise(int p)
{
    if (m_completed || p < 0 || p >= shownList().size())
        return;
    // An exercise with no open set gives -1, which becomes its first set.
    const int open = std::max(0, firstOpenSet(shownList()[p]));
    if (onPartnerTab()) {
        m_partnerExercise = p;
        m_partnerSet = open;
    } else {
        m_activeExercise = p;
        m_activeSet = open;
    }
    Q_EMIT changed();
}

bool WorkoutRun::nextExercise()
{
    const int e = currentExerciseIndex();
    // At the last exercise nothing changes and no signal is sent; the false tells the caller so.
    if (e + 1 >= shownList().size())
        return false;
    if (onPartnerTab()) {
        m_partnerExercise = e + 1;
        m_partnerSet = 0;
    } else {
        m_activeExercise = e + 1;
        m_activeSet = 0;
    }
    Q_EMIT changed();
    return true;
}

void WorkoutRun::switchCoopTab(int tab)
{
    // Each list keeps its own position, so going back to a tab continues where it was left.
    if (!isCoopMode() || (tab != 0 && tab != 1) || tab == m_coopTab)
        return;
    m_coopTab = tab;
    Q_EMIT changed();
}

void WorkoutRun::setEntryText(int p, int i, const QString& key, const QString& text)
{
    QList<QJsonObject>& list = shownListRef();
    if (m_completed || p < 0 || p >= list.size())
        return;
    QJsonArray entries = entriesOf(list[p]);
    if (i < 0 || i >= entries.size() || !entries[i].isObject())
        return;
    QJsonObject entry = entries[i].toObject();
    // Unchanged text sends no signal, which stops a loop when a listener to changed() writes the
    // same text back.
    if (entry.value(key) == QJsonValue(text))
        return;
    entry.insert(key, text);
    entries[i] = entry;
    list[p].insert(kRunKeyPerformance, entries);
    Q_EMIT changed();
}

void WorkoutRun::replaceExercise(int p, const QJsonObject& record)
{
    QList<QJsonObject>& list = shownListRef();
    if (m_completed || p < 0 || p >= list.size())
        return;
    // The record is taken as it is, including its set entries; one without any would count as done
    // at once. The position is not adjusted.
    list[p] = record;
    Q_EMIT changed();
}

void WorkoutRun::startRestIfConfigured(const QJsonObject& exercise)
{
    // A missing, unreadable, zero or negative rest means no countdown.
    const int seconds = wholeNumber(exercise.value(QStringLiteral("rest")), 0);
    if (seconds > 0)
        startRestTimer(seconds);
}

void WorkoutRun::startRestTimer(int seconds)
{
    // Drops a countdown still running, so that two timers never tick for one rest.
    m_restTimer.reset();
    QString name;
    if (m_activeExercise >= 0 && m_activeExercise < m_exercises.size())
        name = videomatch::fieldText(m_exercises[m_activeExercise].value(QStringLiteral("name")));
    if (name.isEmpty())
        name = QStringLiteral("Esercizio");
    const QDateTime end = m_clock->nowUtc().addSecs(seconds);
    // The end is stored as a point in time, and later ticks measure against it, so the countdown
    // stays right after a pause of the app.
    m_restEndsAt = end;
    m_resting = true;
    m_restSecondsLeft = seconds;
    Q_EMIT changed();
    m_notifications->showRestTimer(end, name);
    m_notifications->scheduleRestComplete(end, name);
    m_restTimer = m_timers->repeating(std::chrono::seconds(1), [this] { restTick(); });
}

int WorkoutRun::secondsLeft() const
{
    if (!m_restEndsAt)
        return 0;
    // Whole seconds, cut towards zero: 1900 ms gives 1 and 900 ms gives 0, so a rest ends once
    // less than a full second remains. Past the end the result can be negative.
    return int(m_clock->nowUtc().msecsTo(*m_restEndsAt) / 1000);
}

void WorkoutRun::clearRest()
{
    m_resting = false;
    m_restSecondsLeft = 0;
    m_restEndsAt.reset();
}

void WorkoutRun::restTick()
{
    const int left = secondsLeft();
    if (left > 0) {
        // Ticks may fall twice within the same second; the signal goes out only when the shown
        // number changes.
        if (left != m_restSecondsLeft) {
            m_restSecondsLeft = left;
            Q_EMIT changed();
        }
        return;
    }
    m_restTimer.reset();
    clearRest();
    Q_EMIT changed();
    // The scheduled completion notice is left alone here, because the rest ran to its end.
    // skipRest cancels it too, as it would otherwise announce a rest that was cut short.
    m_notifications->cancelRestTimer();
}

void WorkoutRun::skipRest()
{
    m_restTimer.reset();
    clearRest();
    Q_EMIT changed();
    m_notifications->cancelRestTimer();
    m_notifications->cancelScheduledRestComplete();
}

void WorkoutRun::handleResumed()
{
    // Brings the countdown up to date at once instead of waiting for the next tick; without a
    // running rest there is nothing to do.
    if (!m_resting || !m_restEndsAt)
        return;
    const int left = secondsLeft();
    // Ends the rest the same way restTick does, again leaving the scheduled notice in place.
    if (left < 1) {
        m_restTimer.reset();
        clearRest();
        Q_EMIT changed();
        m_notifications->cancelRestTimer();
    } else if (left != m_restSecondsLeft) {
        m_restSecondsLeft = left;
        Q_EMIT changed();
    }
}

void WorkoutRun::stopForCompletion()
{
    // The elapsed time stays at its last tick from here on. No signal is sent and m_completed is
    // untouched, so the caller has to announce the new state, for example through setCompleted.
    m_clockTimer.reset();
    m_restTimer.reset();
    clearRest();
    m_notifications->cancelRestTimer();
    m_notifications->cancelScheduledRestComplete();
}

void WorkoutRun::setCompleted(bool completed)
{
    if (m_completed == completed)
        return;
    // Changes the flag alone; the timers are the business of stopForCompletion.
    m_completed = completed;
    Q_EMIT changed();
}

void WorkoutRun::fillVideos(const QJsonArray& library)
{
    // Works on the own list and sends no signal; setVideosReady is what tells listeners.
    videomatch::fillVideoFields(m_exercises, library);
}

void WorkoutRun::setVideosReady()
{
    m_videosReady = true;
    Q_EMIT changed();
}
