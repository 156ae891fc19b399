/*
 * Turns the workouts record, a JSON object, into the texts, colours and ordered lists shown for
 * workouts, splits and exercises. No function keeps state between calls; the two day-name tables
 * are constants. A workout's id is compared in its valueText form, so 12 and "12" are the same id,
 * and a missing field reads as "" rather than failing. A stored split passes through
 * editorSchedule into the editor's seven slots, and scheduleRecord turns those slots back into key
 * and id pairs.
 */
#include "features/workouts/list/workout_list_logic.h"

#include "core/net/user_error_text.h"
#include "core/net/api_client.h"
#include "core/theme/theme.h"
#include "core/theme/workout_list_palette.h"
#include "core/utils/exception_text.h"

#include <algorithm>
#include <cmath>

namespace workoutlist {

QString valueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The finite and size checks come before the cast, because converting a double outside
        // qint64's range is undefined. Below 9e15 a double still holds whole numbers exactly, so
        // 80.0 gives "80", while 82.5 falls through to the next return and gives "82.5".
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    return {};
}

QList<QJsonObject> mapsOf(const QJsonValue& list)
{
    // toArray gives an empty array for a value that is absent or not a list, so callers can pass a
    // field without checking it first.
    QList<QJsonObject> out;
    for (const QJsonValue& v : list.toArray())
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

QString queryOf(const QString& text)
{
    return text.trimmed().toLower();
}

// The query must already be lower case, as queryOf leaves it, because only the title is lowered
// here. A title that is missing or not a string reads as "" and matches just the empty query.
bool matchesSearch(const QJsonObject& workout, const QString& query)
{
    if (query.isEmpty())
        return true;
    return workout.value(QStringLiteral("title")).toString().toLower().contains(query);
}

// An absent, null or empty id becomes nullopt, so callers never compare a workout's missing id
// with an empty one and mark it as today's.
std::optional<QString> todayWorkoutId(const QJsonObject& record)
{
    const QString id = valueText(record.value(QStringLiteral("today_workout_id")));
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

QList<QJsonObject> visibleWorkouts(const QJsonObject& record, const QString& query)
{
    QList<QJsonObject> all = mapsOf(record.value(QStringLiteral("workouts")));
    if (const auto today = todayWorkoutId(record)) {
        // Moves today's workout to the front without disturbing the rest: ids 1, 2, 3 with today 3
        // become 3, 1, 2. An id that matches no workout leaves the order as it was. The search
        // runs afterwards, so today's workout is filtered like the others.
        std::stable_partition(all.begin(), all.end(), [&](const QJsonObject& w) {
            return valueText(w.value(QStringLiteral("id"))) == *today;
        });
    }
    QList<QJsonObject> kept;
    for (const QJsonObject& w : all)
        if (matchesSearch(w, query))
            kept.append(w);
    return kept;
}

// A number such as 45 gives "45 min", while "45 min" or "45 minuti" already holds the unit and
// stays as it is.
QString durationLabel(const QJsonValue& duration)
{
    const QString text = valueText(duration);
    if (text.isEmpty())
        return QStringLiteral("— min");
    if (text.contains(QStringLiteral("min")))
        return text;
    return text + QStringLiteral(" min");
}

namespace {

// Finds the words anywhere inside the text, so stems such as "gamb" match "gambe". The text must
// be lowered by the caller, and the words are written in lower case.
bool workoutWordsMatch(const QString& lower, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return lower.contains(QLatin1String(w)); });
}

} // namespace

DifficultyLook difficultyColors(const QString& difficulty)
{
    const QString d = difficulty.toLower();
    // The pill's fill is the text colour at 0.15 opacity, so one palette entry sets both.
    auto tinted = [](const QColor& c) { return DifficultyLook{c, AppColors::withOpacity(c, 0.15)}; };
    if (workoutWordsMatch(d, {"principiante", "easy", "facile"}))
        return tinted(WorkoutListPalette::green);
    if (workoutWordsMatch(d, {"elite", "avanzato", "expert"}))
        return tinted(WorkoutListPalette::purple);
    if (workoutWordsMatch(d, {"intermedio", "medio"}))
        return tinted(WorkoutListPalette::yellow);
    return {WorkoutListPalette::neutralText, AppColors::white(0.06)};
}

// The order of the tests decides titles that name several groups: "Petto e spalle" is blue because
// the chest words are tried before the shoulder words. A title with no known word gets orange, the
// same colour as legs.
QColor muscleGroupColor(const QString& title)
{
    const QString t = title.toLower();
    if (workoutWordsMatch(t, {"gamb", "leg", "quadricip", "glute"}))
        return WorkoutListPalette::orange;
    if (workoutWordsMatch(t, {"petto", "chest"}))
        return WorkoutListPalette::blue;
    if (workoutWordsMatch(t, {"schiena", "dorso", "back", "lat"}))
        return WorkoutListPalette::green;
    if (workoutWordsMatch(t, {"spalle", "shoulder", "deltoid"}))
        return WorkoutListPalette::purple;
    if (workoutWordsMatch(t, {"bicip", "tricip", "braccia", "arm"}))
        return WorkoutListPalette::cyan;
    if (workoutWordsMatch(t, {"core", "addom", "abs"}))
        return WorkoutListPalette::yellow;
    if (workoutWordsMatch(t, {"cardio", "hiit"}))
        return WorkoutListPalette::red;
    return WorkoutListPalette::orange;
}

// ---- Splits

const std::array<QString, kDays>& shortDayNames()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::array<QString, kDays> names{
        QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mer"), QStringLiteral("Gio"),
        QStringLiteral("Ven"), QStringLiteral("Sab"), QStringLiteral("Dom")};
    return names;
}

// Uses the same indices as shortDayNames: 0 is Monday and 6 is Sunday.
const std::array<QString, kDays>& longDayNames()
{
    static const std::array<QString, kDays> names{
        QStringLiteral("Lunedì"),  QStringLiteral("Martedì"), QStringLiteral("Mercoledì"),
        QStringLiteral("Giovedì"), QStringLiteral("Venerdì"), QStringLiteral("Sabato"),
        QStringLiteral("Domenica")};
    return names;
}

QJsonObject scheduleOf(const QJsonObject& split)
{
    return split.value(QStringLiteral("schedule")).toObject();
}

bool isPlannedValue(const QJsonValue& v)
{
    return !valueText(v).isEmpty();
}

// {"0": "12", "1": null, "3": ""} gives 1, since null and empty text count as rest days.
int daysPerWeek(const QJsonObject& split)
{
    const QJsonObject schedule = scheduleOf(split);
    return int(std::count_if(schedule.begin(), schedule.end(),
                             [](const QJsonValue& v) { return isPlannedValue(v); }));
}

// Collects the lower-case titles of the planned workouts first, then looks for type words across
// all of them. An id without a matching workout, or a workout without a title, adds nothing.
QString splitTypeLabel(const QJsonObject& split, const QList<QJsonObject>& workouts)
{
    QStringList titles;
    const QJsonObject schedule = scheduleOf(split);
    for (auto it = schedule.begin(); it != schedule.end(); ++it) {
        if (!it.value().isString())
            continue;
        const QString id = it.value().toString();
        for (const QJsonObject& w : workouts) {
            if (valueText(w.value(QStringLiteral("id"))) == id) {
                const QString title = w.value(QStringLiteral("title")).toString().toLower();
                if (!title.isEmpty())
                    titles.append(title);
                // Ids are expected to be unique; with duplicates the first workout in the list
                // supplies the title.
                break;
            }
        }
    }
    auto any = [&](std::initializer_list<const char*> words) {
        return std::any_of(titles.begin(), titles.end(),
                           [&](const QString& t) { return workoutWordsMatch(t, words); });
    };
    // The tests run in order and the first hit wins: titles "Push A" and "Upper B" together give
    // "Push/Pull/Legs".
    if (any({"push"}))
        return QStringLiteral("Push/Pull/Legs");
    if (any({"full"}))
        return QStringLiteral("Full Body");
    if (any({"upper", "lower"}))
        return QStringLiteral("Upper/Lower");
    return QStringLiteral("Custom");
}

DaySchedule editorSchedule(const std::optional<QJsonObject>& existing)
{
    DaySchedule days;
    // Without an existing split the schedule is empty, so all seven days start as rest days.
    const QJsonObject schedule = existing ? scheduleOf(*existing) : QJsonObject();
    for (int i = 0; i < kDays; ++i) {
        // Only the keys "0" to "6" are read, and an absent key reads as "" and leaves its day
        // unset. A numeric id is kept as text from here on.
        const QString text = valueText(schedule.value(QString::number(i)));
        if (!text.isEmpty())
            days[size_t(i)] = text;
    }
    return days;
}

// A list of pairs keeps the days in index order. Days 0 and 3 planned give two pairs, with keys
// "0" and "3"; rest days are left out rather than sent empty.
QList<QPair<QString, QString>> scheduleRecord(const DaySchedule& days)
{
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < kDays; ++i)
        if (days[size_t(i)] && !days[size_t(i)]->isEmpty())
            out.append({QString::number(i), *days[size_t(i)]});
    return out;
}

// ---- Preview

namespace {

QJsonArray performanceOf(const QJsonObject& exercise)
{
    return exercise.value(QStringLiteral("performance")).toArray();
}

// The first of keys that is present (not null), as text; fallback otherwise.
QString previewField(const QJsonObject& o, std::initializer_list<const char*> keys,
                     const QString& fallback)
{
    for (const char* k : keys) {
        const QJsonValue v = o.value(QLatin1String(k));
        // Presence decides, not content: {"reps": ""} returns "" and does not go on to
        // "target_reps".
        if (!v.isUndefined() && !v.isNull())
            return valueText(v);
    }
    return fallback;
}

} // namespace

// One exercise with a record is enough to make the whole workout count as completed.
bool isCompletedReview(const QJsonObject& workout)
{
    for (const QJsonObject& e : mapsOf(workout.value(QStringLiteral("exercises"))))
        if (!performanceOf(e).isEmpty())
            return true;
    return false;
}

QString exerciseName(const QJsonObject& exercise)
{
    return previewField(exercise, {"name", "exercise_name"}, QStringLiteral("Esercizio"));
}

// In a completed review an exercise with three records reads "3 serie svolte", but one without
// records still gets its planned line. Planned values that are absent or null fall back to 3 sets,
// 10 reps and 60 seconds.
QString exerciseDetailLine(const QJsonObject& exercise, bool completedReview)
{
    QString line;
    const QJsonArray performance = performanceOf(exercise);
    if (completedReview && !performance.isEmpty()) {
        line = QString::number(performance.size()) + QStringLiteral(" serie svolte");
    } else {
        line = previewField(exercise, {"sets"}, QStringLiteral("3")) + QStringLiteral(" serie × ")
            + previewField(exercise, {"reps", "target_reps"}, QStringLiteral("10"))
            + QStringLiteral(" rep  •  ")
            + previewField(exercise, {"rest", "rest_seconds"}, QStringLiteral("60"))
            + QStringLiteral("s riposo");
    }
    const QString muscle = valueText(exercise.value(QStringLiteral("muscle_group")));
    if (!muscle.isEmpty())
        line += QStringLiteral("  •  ") + muscle;
    return line;
}

QStringList performanceLines(const QJsonObject& exercise)
{
    QStringList lines;
    const QJsonArray performance = performanceOf(exercise);
    for (int i = 0; i < performance.size(); ++i) {
        if (!performance[i].isObject()) {
            // The empty line keeps the result aligned with the records, so lines[i] belongs to
            // performance[i] and the later sets keep their numbers.
            lines.append(QString());
            continue;
        }
        const QJsonObject record = performance[i].toObject();
        const QString weight = valueText(record.value(QStringLiteral("weight")));
        const QString reps = valueText(record.value(QStringLiteral("reps")));
        const QString rpe = valueText(record.value(QStringLiteral("rpe")));
        QStringList parts;
        // A weight of 0 is left out, as is an RPE of 0 below, whereas 0 reps are shown. Weight 80
        // and reps 10 in the first record give the parts "80kg" and "× 10".
        if (!weight.isEmpty() && weight != QLatin1String("0"))
            parts.append(weight + QStringLiteral("kg"));
        if (!reps.isEmpty())
            parts.append(QStringLiteral("× ") + reps);
        if (!rpe.isEmpty() && rpe != QLatin1String("0"))
            parts.append(QStringLiteral("  ·  RPE ") + rpe);
        QString line = QStringLiteral("Set ") + QString::number(i + 1);
        if (!parts.isEmpty())
            line += QStringLiteral("   ") + parts.join(QLatin1Char(' '));
        lines.append(line);
    }
    return lines;
}

// The pointer must hold an exception, because rethrowing a null one is undefined. The catch takes
// whatever type was thrown, so nothing leaves the function from the rethrow.
QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return userMessage(std::current_exception(), "[Workouts]");
    }
}

} // namespace workoutlist
