#pragma once

#include "core/utils/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The workout builder's and the split editor's rules that need no widget: the exercises of a
// workout as the builder and the edit sheet hold them, their request bodies, the reorder rule
// and the weekly schedule's reading and writing.
namespace trainerworkouts {

// A text that reads as a whole number of at least minimum; nothing otherwise (the value the
// input edits then stays as it was).
std::optional<int> wholeAtLeast(const QString& text, int minimum);

// One exercise of the builder.
struct BuilderExercise {
    QString exerciseId;
    QString name;
    QString muscle;
    QList<int> setReps;
    int rest = 60;
    // Stored reps that are not a number ("AMRAP"): shown as text and sent back as they came,
    // with the stored set_reps when there was one.
    QString repsText;
    QJsonValue storedSetReps = QJsonValue(QJsonValue::Undefined);

    static BuilderExercise make(QString id, QString name, QString muscle, int sets = 3, int reps = 10, int rest = 60);
    int reps() const { return setReps.isEmpty() ? 10 : setReps.first(); }
    bool fixedReps() const { return !repsText.isEmpty(); }
};

// What a drop of a library row adds: its "id", "name" and muscle, 3 sets of 10, 60 s.
BuilderExercise droppedExercise(const QJsonObject& payload);
// A stored exercise of a workout: a stored set_reps of whole numbers gives the sets and their
// own reps; else "sets" copies of "reps".
BuilderExercise storedBuilderExercise(const QJsonObject& stored);
OJson builderExerciseBody(const BuilderExercise& exercise);
OJson builderWorkoutBody(const QString& title, const QString& duration, const QString& difficulty,
                         const QList<BuilderExercise>& exercises);

// Where a card released at newIndex lands: one less when it comes from above.
int movedIndex(int oldIndex, int newIndex);
// The identities that restart a card and its set inputs.
QString builderCardKey(const BuilderExercise& exercise, int index);

// One row of the mobile edit sheet.
struct EditExercise {
    QString exerciseId;
    QString name;
    QString muscle;
    int sets = 3;
    int reps = 10;
    int rest = 60;
    QString repsText;
    // The stored per-set reps, sent back while sets and reps are left as they came.
    QList<int> setReps;
    QJsonValue storedSetReps = QJsonValue(QJsonValue::Undefined);

    static EditExercise fromMap(const QJsonObject& stored);
    OJson toMap() const;
};
OJson editWorkoutBody(const QString& title, const QString& duration, const QString& difficulty,
                      const QList<EditExercise>& exercises);
OJson createWorkoutBody(const QString& title, const QString& duration, const QString& difficulty);

// The difficulty levels: value, label.
QList<QPair<QString, QString>> difficultyLevels();

// A split's days: day number to workout id; a rest day has no entry.
using DayMap = QMap<int, QString>;
inline constexpr char kRestChoice[] = "__rest__";
// A day value: a number, or an English or Italian day name (lower-cased, then trimmed).
std::optional<int> scheduleDay(const QJsonValue& value);
// A workout id of a schedule; nothing for a rest day (null, "", "rest").
std::optional<QString> scheduleWorkoutId(const QJsonValue& value);
// The map or the list form; anything else is seven rest days. A schedule numbered 0 to 6
// (a day 0 and no day 7) is read one day later, so that 0 is Monday.
DayMap parseSchedule(const QJsonValue& schedule);
// The keys "1" to "7", a workout id or null.
OJson writeSchedule(const DayMap& days);
OJson splitBody(const QString& name, const QString& description, const DayMap& days);
// A day's title: the first workout whose id matches, its title; else the id itself.
QString dayTitle(const std::optional<QString>& id, const QList<QJsonObject>& workouts);

} // namespace trainerworkouts
