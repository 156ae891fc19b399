/*
 * Converts a workout between the backend's JSON and the draft the builder edits. Reading is
 * tolerant: missing or unusable values fall back to defaults and list entries that are not objects
 * are skipped. Writing goes from exercisesJson() through each entry's toJson(), while
 * durationText() puts back the unit that fromExisting() removed.
 */
#include "features/workouts/builder/workout_draft.h"

#include "features/workouts/builder/exercise_search.h"

#include <QJsonArray>

#include <cmath>

using exercisesearch::textOf;

namespace {

// Accepts numbers and numeric text and cuts off the fraction: 3.7 and "3.7" both give 3. Anything
// else, such as "8-10", null or a missing key, gives the fallback.
int draftWholeNumber(const QJsonValue& v, int fallback)
{
    if (v.isDouble())
        return int(std::trunc(v.toDouble()));
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return int(std::trunc(d));
    }
    return fallback;
}

} // namespace

bool ExerciseEntry::isCardio() const
{
    return exercisesearch::isCardio(name, type);
}

ExerciseEntry ExerciseEntry::fromLibraryItem(const QJsonObject& item)
{
    ExerciseEntry e;
    e.name = textOf(item.value(QStringLiteral("name")));
    e.muscle = textOf(item.value(QStringLiteral("muscle")));
    e.type = textOf(item.value(QStringLiteral("type")));
    const QJsonValue video = item.value(QStringLiteral("video_id"));
    // videoId stays unset when the key is missing or null; toJson() then writes an empty string.
    if (!video.isUndefined() && !video.isNull())
        e.videoId = textOf(video);
    return e;
}

ExerciseEntry ExerciseEntry::fromSaved(const QJsonObject& exercise)
{
    ExerciseEntry e = fromLibraryItem(exercise);
    e.sets = draftWholeNumber(exercise.value(QStringLiteral("sets")), 3);
    const QJsonValue reps = exercise.value(QStringLiteral("reps"));
    // Reps stay text, so a range such as "8-12" survives where a whole number would lose it.
    e.reps = reps.isUndefined() || reps.isNull() ? QStringLiteral("10") : textOf(reps);
    e.rest = draftWholeNumber(exercise.value(QStringLiteral("rest")), 60);
    e.durationMin = draftWholeNumber(exercise.value(QStringLiteral("duration_min")), 20);
    for (const QJsonValue& alt : exercise.value(QStringLiteral("alternatives")).toArray())
        if (alt.isObject())
            e.alternatives << OJson(alt);
    return e;
}

OJson ExerciseEntry::alternativeOf(const QJsonObject& item)
{
    QString muscle = textOf(item.value(QStringLiteral("muscle_group")));
    // The test is for the key, not its value: a muscle_group that is present but empty is kept and
    // does not fall back to muscle.
    if (!item.contains(QStringLiteral("muscle_group")))
        muscle = textOf(item.value(QStringLiteral("muscle")));
    return OJson::object({{QStringLiteral("name"), textOf(item.value(QStringLiteral("name")))},
                          {QStringLiteral("muscle"), muscle},
                          {QStringLiteral("type"), textOf(item.value(QStringLiteral("type")))},
                          {QStringLiteral("video_id"),
                           textOf(item.value(QStringLiteral("video_id")))}});
}

OJson ExerciseEntry::toJson() const
{
    OJson alts = OJson::array();
    for (const OJson& a : alternatives)
        alts.append(a);
    OJson o = OJson::object({{QStringLiteral("name"), name},
                             {QStringLiteral("muscle"), muscle},
                             {QStringLiteral("type"), type},
                             {QStringLiteral("video_id"), videoId.value_or(QString())}});
    // Writes either the duration or sets, reps and rest, never both, so the values of the other
    // kind are not saved.
    if (isCardio()) {
        o.set(QStringLiteral("duration_min"), durationMin);
    } else {
        o.set(QStringLiteral("sets"), sets);
        o.set(QStringLiteral("reps"), reps);
        o.set(QStringLiteral("rest"), rest);
    }
    o.set(QStringLiteral("alternatives"), std::move(alts));
    return o;
}

WorkoutDraft WorkoutDraft::fromExisting(const std::optional<QJsonObject>& existing)
{
    WorkoutDraft d;
    if (!existing)
        return d;
    d.title = textOf(existing->value(QStringLiteral("title")));
    const QJsonValue duration = existing->value(QStringLiteral("duration"));
    // "45 min" becomes "45"; left in, the unit would be doubled by durationText() on the next
    // save.
    if (!duration.isUndefined() && !duration.isNull())
        d.duration = textOf(duration).remove(QStringLiteral(" min"));
    const QJsonValue difficulty = existing->value(QStringLiteral("difficulty"));
    if (!difficulty.isUndefined() && !difficulty.isNull())
        d.difficulty = textOf(difficulty);
    for (const QJsonValue& v : existing->value(QStringLiteral("exercises")).toArray())
        if (v.isObject())
            d.exercises << ExerciseEntry::fromSaved(v.toObject());
    return d;
}

OJson WorkoutDraft::exercisesJson() const
{
    OJson list = OJson::array();
    for (const ExerciseEntry& e : exercises)
        list.append(e.toJson());
    return list;
}

QString WorkoutDraft::durationText() const
{
    return duration.trimmed() + QStringLiteral(" min");
}

// Here to is a gap counted before the removal, so it may equal the list's size. Moving A in A, B,
// C, D from 0 to 3 takes A out, lowers to to 2 and gives B, C, A, D. Indexes out of range change
// nothing.
void WorkoutDraft::moveExercise(int from, int to)
{
    if (from < 0 || from >= exercises.size() || to < 0 || to > exercises.size())
        return;
    ExerciseEntry e = exercises.takeAt(from);
    if (to > from)
        --to;
    exercises.insert(to, std::move(e));
}
