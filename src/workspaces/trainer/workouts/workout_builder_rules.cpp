/*
 * Turns stored or dropped JSON into workout exercises and weekly schedules, and turns those back
 * into the JSON bodies to be saved. Reading is lenient: numbers may come as text, ids and muscles
 * under either of two keys, and unusable counts fall back to defaults. There are two exercise
 * forms: BuilderExercise keeps reps per set, while EditExercise keeps one set count and one reps
 * value beside the stored list. Both carry reps that are text, with their stored set_reps, through
 * to the saved body unchanged. Schedules pass through a DayMap in which Monday is 1 and a rest day
 * has no entry.
 */
#include "workspaces/trainer/workouts/workout_builder_rules.h"

#include "workspaces/trainer/workouts/workouts_rules.h"

#include <QJsonArray>

#include <cmath>

namespace trainerworkouts {

namespace {

// A stored count: a number's whole part, or a text of a whole number.
std::optional<int> storedWhole(const QJsonValue& value)
{
    // Truncates toward zero, so 10.9 gives 10 and -2.5 gives -2.
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return int(std::trunc(value.toDouble()));
    if (value.isString()) {
        bool ok = false;
        // The whole text must be an integer: " 12 " gives 12, while "8-10" and "10.5" give nothing
        // and leave the caller to choose a default.
        const int n = value.toString().trimmed().toInt(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QString storedExerciseId(const QJsonObject& stored)
{
    if (holds(stored, QStringLiteral("exercise_id")))
        return valueText(stored.value(QLatin1String("exercise_id")));
    return valueText(stored.value(QLatin1String("id")));
}

QString storedMuscle(const QJsonObject& stored)
{
    if (holds(stored, QStringLiteral("muscle_group")))
        return valueText(stored.value(QLatin1String("muscle_group")));
    return valueText(stored.value(QLatin1String("muscle")));
}

// A stored set_reps made only of whole numbers (at least one).
std::optional<QList<int>> storedSetRepsOf(const QJsonObject& stored)
{
    const QJsonValue v = stored.value(QLatin1String("set_reps"));
    if (!v.isArray() || v.toArray().isEmpty())
        return std::nullopt;
    QList<int> out;
    for (const QJsonValue& r : v.toArray()) {
        // Unlike a single count, a number held as text is refused here. One bad entry rejects the
        // whole list, so a caller never gets fewer sets than were stored: [12, "10"] gives
        // nothing, [12, 10.5] gives [12, 10].
        const auto n = r.isDouble() ? storedWhole(r) : std::nullopt;
        if (!n)
            return std::nullopt;
        out << *n;
    }
    return out;
}

// Reps stored as a text that is no number.
QString repsTextOf(const QJsonObject& stored)
{
    const QJsonValue v = stored.value(QLatin1String("reps"));
    // A text such as "8-10" is kept untrimmed, while "12" yields an empty result because it is
    // read as a number instead.
    if (v.isString() && !v.toString().isEmpty() && !storedWhole(v))
        return v.toString();
    return {};
}

OJson intList(const QList<int>& values)
{
    OJson out = OJson::array();
    for (int v : values)
        out.append(v);
    return out;
}

} // namespace

std::optional<int> wholeAtLeast(const QString& text, int minimum)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Empty or non-integer text and values under the minimum give the same empty result: with a
    // minimum of 1, "0", "" and "8.5" are all refused.
    if (!ok || n < minimum)
        return std::nullopt;
    return n;
}

BuilderExercise BuilderExercise::make(QString id, QString name, QString muscle, int sets, int reps, int rest)
{
    BuilderExercise e;
    e.exerciseId = std::move(id);
    e.name = std::move(name);
    e.muscle = std::move(muscle);
    // The set count is not held separately; it is the length of setReps. 3 sets of 10 become [10,
    // 10, 10], and a count of 0 or less leaves the list empty.
    for (int i = 0; i < sets; ++i)
        e.setReps << reps;
    e.rest = rest;
    return e;
}

BuilderExercise droppedExercise(const QJsonObject& payload)
{
    return BuilderExercise::make(valueText(payload.value(QLatin1String("id"))), valueText(payload.value(QLatin1String("name"))),
                                 muscleOf(payload));
}

BuilderExercise storedBuilderExercise(const QJsonObject& stored)
{
    // The defaults of 3 sets, 10 reps and 60 rest also apply to values that are present but
    // unreadable. Reps of "8-10" thus put 10 in every set, while the text itself is kept in
    // repsText below.
    const int sets = storedWhole(stored.value(QLatin1String("sets"))).value_or(3);
    const int reps = storedWhole(stored.value(QLatin1String("reps"))).value_or(10);
    const int rest = storedWhole(stored.value(QLatin1String("rest"))).value_or(60);
    // At least one set is made even when the stored count is 0 or negative.
    BuilderExercise e = BuilderExercise::make(storedExerciseId(stored), valueText(stored.value(QLatin1String("name"))),
                                              storedMuscle(stored), qMax(sets, 1), reps, rest);
    // Must be set before fixedReps() is asked, since it decides which way set_reps is read.
    e.repsText = repsTextOf(stored);
    if (e.fixedReps()) {
        // The raw value is taken without checking its shape, so that saving can return it as it
        // came. Testing for the key keeps a stored null apart from a missing one.
        if (stored.contains(QLatin1String("set_reps")))
            e.storedSetReps = stored.value(QLatin1String("set_reps"));
    } else if (const auto own = storedSetRepsOf(stored)) {
        // A valid list overrides the stored set count: sets 4 with set_reps [12, 10, 8] gives
        // three sets.
        e.setReps = *own;
    }
    return e;
}

OJson builderExerciseBody(const BuilderExercise& e)
{
    // The muscle is not part of the saved body, and sets follows the current length of setReps, so
    // added or removed sets are counted.
    OJson o = OJson::object({{QStringLiteral("exercise_id"), e.exerciseId},
                             {QStringLiteral("name"), e.name},
                             {QStringLiteral("sets"), e.setReps.size()}});
    if (e.fixedReps()) {
        o.set(QStringLiteral("reps"), e.repsText);
        o.set(QStringLiteral("rest"), e.rest);
        if (!e.storedSetReps.isUndefined())
            o.set(QStringLiteral("set_reps"), OJson(e.storedSetReps));
        return o;
    }
    o.set(QStringLiteral("reps"), e.reps());
    o.set(QStringLiteral("rest"), e.rest);
    o.set(QStringLiteral("set_reps"), intList(e.setReps));
    return o;
}

OJson builderWorkoutBody(const QString& title, const QString& duration, const QString& difficulty,
                         const QList<BuilderExercise>& exercises)
{
    OJson list = OJson::array();
    for (const BuilderExercise& e : exercises)
        list.append(builderExerciseBody(e));
    return OJson::object({{QStringLiteral("title"), title},
                          {QStringLiteral("duration"), duration},
                          {QStringLiteral("difficulty"), difficulty},
                          {QStringLiteral("exercises"), list}});
}

// Converts a gap, counted while the moved row is still in place, into the row's final index.
// Taking out row 1 shifts later rows up, so a drop at gap 3 ends at 2; moving row 3 to gap 1 ends
// at 1. Gaps 1 and 2 both leave row 1 where it is.
int movedIndex(int oldIndex, int newIndex)
{
    return oldIndex < newIndex ? newIndex - 1 : newIndex;
}

// The index tells apart two cards of the same exercise, as in "42_0_60" and "42_1_60". The key
// therefore changes when the row moves or its rest is edited.
QString builderCardKey(const BuilderExercise& exercise, int index)
{
    return exercise.exerciseId + QLatin1Char('_') + QString::number(index) + QLatin1Char('_') + QString::number(exercise.rest);
}

EditExercise EditExercise::fromMap(const QJsonObject& stored)
{
    EditExercise e;
    e.exerciseId = storedExerciseId(stored);
    e.name = valueText(stored.value(QLatin1String("name")));
    e.muscle = storedMuscle(stored);
    e.sets = storedWhole(stored.value(QLatin1String("sets"))).value_or(3);
    e.reps = storedWhole(stored.value(QLatin1String("reps"))).value_or(10);
    e.rest = storedWhole(stored.value(QLatin1String("rest"))).value_or(60);
    e.repsText = repsTextOf(stored);
    if (e.repsText.isEmpty()) {
        if (const auto own = storedSetRepsOf(stored)) {
            e.setReps = *own;
            // The list wins over the stored sets and reps, so the single values agree with it:
            // [12, 10, 8] gives sets 3 and reps 12. toMap() relies on this agreement to recognise
            // an exercise that was not edited.
            e.sets = int(own->size());
            e.reps = own->first();
        }
    } else if (stored.contains(QLatin1String("set_reps"))) {
        e.storedSetReps = stored.value(QLatin1String("set_reps"));
    }
    return e;
}

OJson EditExercise::toMap() const
{
    OJson o = OJson::object({{QStringLiteral("exercise_id"), exerciseId},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("sets"), sets}});
    if (!repsText.isEmpty())
        o.set(QStringLiteral("reps"), repsText);
    else
        o.set(QStringLiteral("reps"), reps);
    o.set(QStringLiteral("rest"), rest);
    if (!repsText.isEmpty() && !storedSetReps.isUndefined()) {
        o.set(QStringLiteral("set_reps"), OJson(storedSetReps));
    } else if (!setReps.isEmpty()) {
        // Untouched per-set reps go back as they came; changed sets or reps give that many
        // copies of the reps.
        const bool same = setReps.size() == sets && setReps.first() == reps;
        // From [12, 10, 8], sets 3 and reps 12 write the list back as it was, while sets 4 writes
        // [12, 12, 12, 12]. An exercise stored without a usable list gets no set_reps at all.
        o.set(QStringLiteral("set_reps"), intList(same ? setReps : QList<int>(sets, reps)));
    }
    return o;
}

OJson editWorkoutBody(const QString& title, const QString& duration, const QString& difficulty,
                      const QList<EditExercise>& exercises)
{
    OJson list = OJson::array();
    for (const EditExercise& e : exercises)
        list.append(e.toMap());
    return OJson::object({{QStringLiteral("title"), title},
                          {QStringLiteral("duration"), duration},
                          {QStringLiteral("difficulty"), difficulty},
                          {QStringLiteral("exercises"), list}});
}

OJson createWorkoutBody(const QString& title, const QString& duration, const QString& difficulty)
{
    return editWorkoutBody(title, duration, difficulty, {});
}

// Each pair holds the value first and its Italian label second.
QList<QPair<QString, QString>> difficultyLevels()
{
    return {{QStringLiteral("beginner"), QStringLiteral("Principiante")},
            {QStringLiteral("intermediate"), QStringLiteral("Intermedio")},
            {QStringLiteral("advanced"), QStringLiteral("Avanzato")}};
}

std::optional<int> scheduleDay(const QJsonValue& value)
{
    const QString text = valueText(value).toLower().trimmed();
    bool ok = false;
    const int n = text.toInt(&ok);
    // A number is returned without a range check, so 0 and 7 both get through and parseSchedule()
    // can tell which day the count starts from.
    if (ok)
        return n;
    static const QList<QStringList> names{
        {QStringLiteral("monday"), QStringLiteral("lunedì"), QStringLiteral("lunedi")},
        {QStringLiteral("tuesday"), QStringLiteral("martedì"), QStringLiteral("martedi")},
        {QStringLiteral("wednesday"), QStringLiteral("mercoledì"), QStringLiteral("mercoledi")},
        {QStringLiteral("thursday"), QStringLiteral("giovedì"), QStringLiteral("giovedi")},
        {QStringLiteral("friday"), QStringLiteral("venerdì"), QStringLiteral("venerdi")},
        {QStringLiteral("saturday"), QStringLiteral("sabato")},
        {QStringLiteral("sunday"), QStringLiteral("domenica")}};
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).contains(text))
            return i + 1;
    return std::nullopt;
}

std::optional<QString> scheduleWorkoutId(const QJsonValue& value)
{
    const QString id = valueText(value);
    // An empty id and the exact, case-sensitive word "rest" both mean a rest day.
    if (id.isEmpty() || id == QLatin1String("rest"))
        return std::nullopt;
    return id;
}

DayMap parseSchedule(const QJsonValue& schedule)
{
    struct Entry {
        QJsonValue day;
        QJsonValue workout;
    };
    // Both accepted shapes, an object keyed by day and an array of objects with day and
    // workout_id, are brought to one list, because the days have to be gone through twice.
    QList<Entry> entries;
    if (schedule.isObject()) {
        const QJsonObject map = schedule.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            entries.append({QJsonValue(it.key()), it.value()});
    } else if (schedule.isArray()) {
        for (const QJsonValue& v : schedule.toArray())
            if (v.isObject())
                entries.append({v.toObject().value(QLatin1String("day")), v.toObject().value(QLatin1String("workout_id"))});
    }
    // A day 0 and no day 7: the days count from 0.
    bool zero = false;
    bool seven = false;
    for (const Entry& e : entries) {
        const auto day = scheduleDay(e.day);
        zero = zero || day == 0;
        seven = seven || day == 7;
    }
    // The base can be known only after all entries are seen, rest days included. Days 0 and 3
    // become 1 and 4; days 1 and 3 without a 0 stay as they are.
    const bool fromZero = zero && !seven;
    DayMap days;
    for (const Entry& e : entries) {
        auto day = scheduleDay(e.day);
        if (!day)
            continue;
        bool numeric = false;
        valueText(e.day).trimmed().toInt(&numeric);
        // Only days given as numbers shift; a named day already counts from Monday as 1.
        if (fromZero && numeric)
            *day += 1;
        // The last entry for a day wins, so a later rest entry clears a workout set earlier for
        // the same day.
        if (const auto id = scheduleWorkoutId(e.workout))
            days.insert(*day, *id);
        else
            days.remove(*day);
    }
    return days;
}

OJson writeSchedule(const DayMap& days)
{
    OJson out = OJson::object();
    // All seven keys are written, with null for a rest day. As "7" is always among them,
    // parseSchedule() never takes this output as counting from 0.
    for (int d = 1; d <= 7; ++d)
        out.set(QString::number(d), days.contains(d) ? OJson(days.value(d)) : OJson(nullptr));
    return out;
}

OJson splitBody(const QString& name, const QString& description, const DayMap& days)
{
    return OJson::object({{QStringLiteral("name"), name},
                          {QStringLiteral("description"), description},
                          {QStringLiteral("days_per_week"), 7},
                          {QStringLiteral("schedule"), writeSchedule(days)}});
}

// Falls back to the id itself when no workout has it or the matching one has an empty title, so an
// assigned day is not shown as a rest day.
QString dayTitle(const std::optional<QString>& id, const QList<QJsonObject>& workouts)
{
    if (!id)
        return QStringLiteral("— Riposo —");
    for (const QJsonObject& w : workouts)
        if (valueText(w.value(QLatin1String("id"))) == *id) {
            const QString title = valueText(w.value(QLatin1String("title")));
            return title.isEmpty() ? *id : title;
        }
    return *id;
}

} // namespace trainerworkouts
