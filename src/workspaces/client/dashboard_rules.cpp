/*
 * Derives the texts the cards print from JSON and plain numbers, without shared state, so the
 * functions can be called in any order. Sets, reps and workout ids pass through one conversion to
 * text first, which lets a number and its written form count as equal. Missing or unusable input
 * gives an empty string rather than an error.
 */
#include "workspaces/client/dashboard_rules.h"

#include "core/utils/count_text.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTextBoundaryFinder>

namespace dashboard {

namespace {

// 4.0 gives "4", 2.5 gives "2.5" and " 12 " gives "12"; any other JSON type gives "".
QString dashboardValueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    return QString();
}

bool dashboardPresent(const QString& s)
{
    return !s.isEmpty() && s != QLatin1String("0");
}

} // namespace

QString cutTitle(const QString& title, int max)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    int count = 0;
    qsizetype cut = -1;
    for (qsizetype pos = finder.toNextBoundary(); pos != -1; pos = finder.toNextBoundary()) {
        ++count;
        // The cut is only remembered here, since the title may end at this very cluster. With max
        // 3, "abc" stays whole and "abcd" becomes "abc…" at the fourth. max must be at least 1, or
        // no cut is ever set.
        if (count == max)
            cut = pos;
        if (count > max)
            return title.left(cut) + QStringLiteral("…");
    }
    return title;
}

QString repsLabel(const QJsonObject& exercise)
{
    const QString sets = dashboardValueText(exercise.value(QLatin1String("sets")));
    const QString reps = dashboardValueText(exercise.value(QLatin1String("reps")));
    const bool hasSets = dashboardPresent(sets);
    const bool hasReps = dashboardPresent(reps);
    if (hasSets && hasReps)
        return sets + QStringLiteral(" × ") + reps;
    if (hasReps)
        return reps;
    if (hasSets)
        return sets + QStringLiteral(" serie");
    return QString();
}

int streakWeeks(int streakDays)
{
    return streakDays / 7;
}

QString nextGoalText(int weeks)
{
    int goal = weeks + 4;
    // The goal must be strictly greater: 4 weeks aim at 8 and leave 4, 5 weeks leave 3.
    for (int g : {2, 4, 8, 12, 16, 24, 36, 52})
        if (g > weeks) {
            goal = g;
            break;
        }
    return quantityText(goal - weeks, QStringLiteral("SETTIMANA"), QStringLiteral("SETTIMANE"));
}

QString nextWorkoutName(const QJsonObject& workoutsData, int weekday)
{
    QList<QJsonObject> workouts;
    for (const QJsonValue& v : workoutsData.value(QLatin1String("workouts")).toArray())
        if (v.isObject())
            workouts << v.toObject();
    QList<QJsonObject> splits;
    for (const QJsonValue& v : workoutsData.value(QLatin1String("splits")).toArray())
        if (v.isObject())
            splits << v.toObject();
    if (workouts.isEmpty() || splits.isEmpty())
        return QString();
    QJsonObject split = splits.first();
    for (const QJsonObject& s : splits)
        if (s.value(QLatin1String("is_active")) == QJsonValue(true)) {
            split = s;
            break;
        }
    QList<QJsonObject> days;
    for (const QJsonValue& v : split.value(QLatin1String("days")).toArray())
        if (v.isObject())
            days << v.toObject();
    if (days.isEmpty())
        return QString();
    const int n = int(days.size());
    for (int i = 1; i <= 7; ++i) {
        // The days repeat when the split has fewer than seven: with 3 days, Friday (5) starts at
        // index 5 % 3 = 2. With 7 days, Monday starts at index 1, Tuesday, and ends at index 0.
        const QJsonObject& day = days.at((weekday - 1 + i) % n);
        const QJsonValue id = day.value(QLatin1String("workout_id"));
        if (id.isUndefined() || id.isNull())
            continue;
        // Ids are compared as text, so 7 matches "7".
        const QString idText = dashboardValueText(id);
        for (const QJsonObject& w : workouts) {
            if (dashboardValueText(w.value(QLatin1String("id"))) != idText)
                continue;
            const QString title = w.value(QLatin1String("title")).toString();
            if (!title.isEmpty())
                return title;
            // A matching workout without a title ends the search for this day only; the next day
            // is tried.
            break;
        }
    }
    return QString();
}

bool isCompleted(const QJsonObject& workout)
{
    return workout.value(QLatin1String("completed")) == QJsonValue(true);
}

} // namespace dashboard
