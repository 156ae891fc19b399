#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <optional>

// What the workout list, the splits and the preview read from the workouts record, free of
// widgets.
namespace workoutlist {

// A JSON value as text: a text as it is, a whole number by its digits, a bool as true/false,
// anything else (null, absent, a list or a map) "".
QString valueText(const QJsonValue& v);

// The map entries of a JSON list (other entries are skipped).
QList<QJsonObject> mapsOf(const QJsonValue& list);

// The search query: trimmed, lower case.
QString queryOf(const QString& text);
// An empty query keeps everything; otherwise the lower-case title holds the query.
bool matchesSearch(const QJsonObject& workout, const QString& query);

// Today's workout first (the others keep their order), then the search.
QList<QJsonObject> visibleWorkouts(const QJsonObject& record, const QString& query);
std::optional<QString> todayWorkoutId(const QJsonObject& record);

// "— min" without a duration; a text holding "min" unchanged; otherwise " min" appended.
QString durationLabel(const QJsonValue& duration);

struct DifficultyLook {
    QColor text;
    QColor fill;
};
DifficultyLook difficultyColors(const QString& difficulty);
// From the title's words, first matching row wins.
QColor muscleGroupColor(const QString& title);

// ---- Splits

inline constexpr int kDays = 7;
const std::array<QString, kDays>& shortDayNames();
const std::array<QString, kDays>& longDayNames();

// The schedule of a split ({} when absent or not a map).
QJsonObject scheduleOf(const QJsonObject& split);
// Whether a schedule value names a workout: present with a non-empty text form.
bool isPlannedValue(const QJsonValue& v);
// Planned entries of the schedule, whatever their keys.
int daysPerWeek(const QJsonObject& split);
// "Push/Pull/Legs", "Full Body", "Upper/Lower" or "Custom" from the planned workouts' titles.
QString splitTypeLabel(const QJsonObject& split, const QList<QJsonObject>& workouts);

// The editor's seven days ("0".."6"): the workout id planned, or nothing for a rest day.
using DaySchedule = std::array<std::optional<QString>, kDays>;
DaySchedule editorSchedule(const std::optional<QJsonObject>& existing);
// The record sent: the planned days only, keys "0".."6" in order.
QList<QPair<QString, QString>> scheduleRecord(const DaySchedule& days);

// ---- Preview

// True when some exercise carries at least one performance record.
bool isCompletedReview(const QJsonObject& workout);
// "4 × 10 rep  •  60s riposo" and its siblings: the detail line of one exercise tile.
QString exerciseDetailLine(const QJsonObject& exercise, bool completedReview);
// "Set 1  80kg × 10  ·  RPE 8": one line per performance record (a non-map entry gives "").
QStringList performanceLines(const QJsonObject& exercise);
QString exerciseName(const QJsonObject& exercise);

// The text a failed request shows after "Errore: ".
QString errorText(const std::exception_ptr& error);

} // namespace workoutlist
