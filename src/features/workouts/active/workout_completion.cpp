/*
 * Builds the JSON bodies that report a finished trainer or co-op workout. Both body functions run
 * their exercise lists through buildExercisePayload, which copies a few fields of each exercise
 * and rewrites its set entries so that reps is a plain number in text form. The functions keep no
 * state; date and key are passed in, with localDate and timedKey to make them.
 */
#include "features/workouts/active/workout_completion.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace workoutcompletion {

QString sanitizeRepsForBackend(const QJsonValue& reps)
{
    if (reps.isNull() || reps.isUndefined())
        return QStringLiteral("0");
    QString text;
    if (reps.isString())
        text = reps.toString();
    else if (reps.isDouble())
        text = QString::number(reps.toDouble(), 'f', reps.toDouble() == qint64(reps.toDouble()) ? 0 : 6);
    else if (reps.isBool())
        text = reps.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    text = text.trimmed();
    if (text.isEmpty())
        return QStringLiteral("0");
    static const QRegularExpression wholeRe(QStringLiteral("^([+-]?)(\\d+)$"));
    if (const auto m = wholeRe.match(text); m.hasMatch()) {
        QString digits = m.captured(2);
        // Stops at one digit, so "000" becomes "0". A plus sign is dropped and a minus kept except
        // before zero: "+08" gives "8", "-08" gives "-8" and "-0" gives "0".
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        const bool negative = m.captured(1) == QLatin1String("-") && digits != QLatin1String("0");
        return negative ? QLatin1Char('-') + digits : digits;
    }
    // Reached by text that is not a bare number; "10 reps" gives "10", and "max" has no digit and
    // gives "0".
    static const QRegularExpression digitsRe(QStringLiteral("\\d+"));
    if (const auto m = digitsRe.match(text); m.hasMatch())
        return m.captured(0);
    return QStringLiteral("0");
}

namespace {

OJson completionEntryOf(const QJsonObject& entry)
{
    static const QStringList leading = {QStringLiteral("reps"), QStringLiteral("weight"),
                                        QStringLiteral("duration"), QStringLiteral("distance"),
                                        QStringLiteral("completed")};
    OJson out = OJson::object();
    // Set even when the entry has no reps, which then go out as "0"; the other leading keys are
    // written only if present. mid(1) below skips reps so that the raw value does not overwrite
    // this one.
    out.set(QStringLiteral("reps"), sanitizeRepsForBackend(entry.value(QStringLiteral("reps"))));
    for (const QString& key : leading.mid(1))
        if (entry.contains(key))
            out.set(key, OJson(entry.value(key)));
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (!leading.contains(it.key()))
            out.set(it.key(), OJson(it.value()));
    return out;
}

OJson heldValue(const QJsonObject& exercise, const QString& key)
{
    // A missing key yields a default OJson instead of being left out, so each record carries the
    // same four keys.
    return exercise.contains(key) ? OJson(exercise.value(key)) : OJson();
}

} // namespace

OJson buildExercisePayload(const QList<QJsonObject>& exercises)
{
    OJson records = OJson::array();
    for (const QJsonObject& ex : exercises) {
        OJson performance = OJson::array();
        // An entry that is not an object passes through unchanged.
        for (const QJsonValue& v : ex.value(QStringLiteral("performance")).toArray())
            performance.append(v.isObject() ? completionEntryOf(v.toObject()) : OJson(v));
        OJson record = OJson::object();
        record.set(QStringLiteral("name"), heldValue(ex, QStringLiteral("name")));
        record.set(QStringLiteral("sets"), heldValue(ex, QStringLiteral("sets")));
        record.set(QStringLiteral("reps"), heldValue(ex, QStringLiteral("reps")));
        record.set(QStringLiteral("performance"), performance);
        records.append(record);
    }
    return records;
}

QString localDate(const QDateTime& utc)
{
    // Converted before the date is taken: 23:30 UTC is already the next day in a zone two hours
    // ahead.
    return utc.toLocalTime().date().toString(Qt::ISODate);
}

QString timedKey(const QString& date, qint64 epochMs)
{
    // Equal arguments give an equal key, so a repeat of the same request has to reuse the same
    // epochMs.
    return date + QLatin1Char('-') + QString::number(epochMs);
}

OJson trainerBody(const QString& date, const QList<QJsonObject>& exercises, const QString& key)
{
    return OJson::object({{QStringLiteral("date"), date},
                          {QStringLiteral("exercises"), buildExercisePayload(exercises)},
                          {QStringLiteral("idempotency_key"), key}});
}

// Both lists have the same type, so swapping own and partner would compile and credit each person
// with the other's sets.
OJson coopBody(const QString& date, const QString& partnerId, const QList<QJsonObject>& own,
               const QList<QJsonObject>& partner, const QString& key)
{
    return OJson::object({{QStringLiteral("date"), date},
                          {QStringLiteral("partner_id"), partnerId},
                          {QStringLiteral("exercises"), buildExercisePayload(own)},
                          {QStringLiteral("partner_exercises"), buildExercisePayload(partner)},
                          {QStringLiteral("idempotency_key"), key}});
}

} // namespace workoutcompletion
