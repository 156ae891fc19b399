#pragma once

#include <QJsonObject>
#include <QString>

// The dashboard cards' rules, apart from their widgets.
namespace dashboard {

// The first max characters a reader sees (grapheme clusters: a surrogate pair or a letter
// with its combining marks is never split), then "…"; a title that fits stays whole.
QString cutTitle(const QString& title, int max = 28);
// "4 × 10", "12", "3 serie" or "" from an exercise's "sets" and "reps" (numbers or texts; ""
// and "0" count as absent).
QString repsLabel(const QJsonObject& exercise);
// The streak in whole weeks (days / 7, towards zero).
int streakWeeks(int streakDays);
// "N SETTIMANE" to the next goal of 2, 4, 8, 12, 16, 24, 36, 52 weeks; weeks + 4 from 52 on.
QString nextGoalText(int weeks);
// The title of the next scheduled workout of the active split (else the first), looking from
// tomorrow's day (weekday 1 Monday .. 7 Sunday) round to today; "" when there is none.
QString nextWorkoutName(const QJsonObject& workoutsData, int weekday);
// "completed" only when it is the JSON value true.
bool isCompleted(const QJsonObject& workout);

} // namespace dashboard
