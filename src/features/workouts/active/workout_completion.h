#pragma once

#include "core/utils/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

// The completion body of a finished workout.
namespace workoutcompletion {

// "0" for nothing or no digit; a whole number without leading zeros; else the first run of
// digits ("8-12" gives "8").
QString sanitizeRepsForBackend(const QJsonValue& reps);
// One record per exercise: name, sets, reps as held, and every set entry with its reps
// sanitised (entry keys reps, weight, duration, distance, completed first).
OJson buildExercisePayload(const QList<QJsonObject>& exercises);
// The device's local date, "YYYY-MM-DD".
QString localDate(const QDateTime& utc);
// The co-op and trainer key: the date, "-", the epoch milliseconds.
QString timedKey(const QString& date, qint64 epochMs);

OJson trainerBody(const QString& date, const QList<QJsonObject>& exercises, const QString& key);
OJson coopBody(const QString& date, const QString& partnerId, const QList<QJsonObject>& own,
               const QList<QJsonObject>& partner, const QString& key);

} // namespace workoutcompletion
