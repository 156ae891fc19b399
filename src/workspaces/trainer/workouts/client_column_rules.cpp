/*
 * Turns client, workout and split data into the Italian texts and JSON bodies of the client
 * column, without touching widgets or the network. The functions keep no state, so the same input
 * gives the same result, apart from localDay, which also depends on the machine's time zone. For a
 * drop the order matters: acceptsPayload decides whether a card may land, and only then do
 * payloadLabel and dropBody read it, since both treat whatever is not a split as a workout.
 */
#include "workspaces/trainer/workouts/client_column_rules.h"

#include "core/utils/date_format.h"
#include "workspaces/trainer/workouts/workouts_rules.h"

#include <QLocale>

#include <cmath>

namespace clientcolumn {

namespace tw = trainerworkouts;

StatusLine statusLine(const TrainerClient& client)
{
    // A split wins over counted workouts: a client with a split and three upcoming workouts shows
    // only the split, with its expiry when there is one. An empty split name counts as no split.
    if (client.assignedSplit && !client.assignedSplit->isEmpty()) {
        QString text = *client.assignedSplit;
        if (client.planExpiry)
            text += QStringLiteral(" · scade ") + shownDate(*client.planExpiry);
        return {StatusLine::Kind::split, text};
    }
    // One gives "1 allenamento", three give "3 allenamenti"; zero or less falls through to the
    // faint text.
    if (client.upcomingWorkouts >= 1)
        return {StatusLine::Kind::workouts,
                QString::number(client.upcomingWorkouts) +
                    (client.upcomingWorkouts == 1 ? QStringLiteral(" allenamento") : QStringLiteral(" allenamenti"))};
    return {StatusLine::Kind::none, QStringLiteral("Nessun programma")};
}

QString avatarLetter(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

bool clientMatches(const QString& lowerName, const QString& search)
{
    // Only the search is lower-cased here. The caller must pass a name already in lower case:
    // "Anna" as it stands would not match the search "Anna", which becomes "anna".
    return search.isEmpty() || lowerName.contains(search.toLower());
}

bool acceptsPayload(const QJsonObject& payload)
{
    const QJsonValue type = payload.value(QLatin1String("type"));
    return type.isString() && (type.toString() == QLatin1String("workout") || type.toString() == QLatin1String("split"));
}

QString payloadLabel(const QJsonObject& payload)
{
    const bool split = payload.value(QLatin1String("type")).toString() == QLatin1String("split");
    return tw::valueText(payload.value(split ? QLatin1String("name") : QLatin1String("title")));
}

QString localDay(const QDateTime& nowUtc)
{
    // The zone is applied before the time is cut off. At 23:30 UTC in a zone two hours ahead it is
    // already 01:30 of the next day, and that day is the one returned.
    return nowUtc.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

OJson dropBody(const QJsonObject& payload, const QString& clientId, const QString& today)
{
    OJson body = OJson::object();
    if (payload.value(QLatin1String("type")).toString() == QLatin1String("split")) {
        body.set(QStringLiteral("split_id"), OJson(payload.value(QLatin1String("id"))));
        body.set(QStringLiteral("client_id"), clientId);
        return body;
    }
    // Reached for any type other than "split", so the payload must have passed acceptsPayload
    // first. The id keeps its JSON type, number or string.
    body.set(QStringLiteral("workout_id"), OJson(payload.value(QLatin1String("id"))));
    body.set(QStringLiteral("client_id"), clientId);
    body.set(QStringLiteral("date"), today);
    return body;
}

OJson sheetAssignBody(const QJsonValue& workoutId, const QString& clientId, const QString& startDate)
{
    OJson body = OJson::object();
    body.set(QStringLiteral("workout_id"), OJson(workoutId));
    body.set(QStringLiteral("client_id"), clientId);
    body.set(QStringLiteral("start_date"), startDate);
    return body;
}

OJson splitAssignBody(const QJsonValue& splitId, const QString& clientId)
{
    OJson body = OJson::object();
    body.set(QStringLiteral("split_id"), OJson(splitId));
    body.set(QStringLiteral("client_id"), clientId);
    return body;
}

QString assignedText(const QString& label, const QString& clientName)
{
    return label + QStringLiteral(" assegnato a ") + clientName;
}

bool isAtRisk(const QString& status)
{
    return status == QLatin1String("A Rischio") || status == QLatin1String("at_risk");
}

QString goalLabel(const QString& goal)
{
    if (goal == QLatin1String("lose_weight"))
        return QStringLiteral("Perdere peso");
    if (goal == QLatin1String("build_muscle"))
        return QStringLiteral("Massa");
    if (goal == QLatin1String("stay_active"))
        return QStringLiteral("Forma");
    if (goal == QLatin1String("sport"))
        return QStringLiteral("Sport");
    // A goal code without a translation is shown as it came, so a new one stays visible instead of
    // vanishing.
    return goal;
}

QString genderLabel(const QString& gender)
{
    if (gender == QLatin1String("male"))
        return QStringLiteral("M");
    if (gender == QLatin1String("female"))
        return QStringLiteral("F");
    if (gender == QLatin1String("other"))
        return QStringLiteral("-");
    return gender;
}

QString weightLabel(double kg)
{
    QString text = QString::number(kg, 'g', QLocale::FloatingPointShortest);
    // The shortest form of 72 is "72", which gets ".0"; 72.25 already has its point. The test for
    // 'e' keeps an exponent form such as "1e+06" from becoming "1e+06.0".
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text + QStringLiteral(" kg");
}

QString heightLabel(double cm)
{
    // llround takes halves away from zero, so 164.5 reads "165 cm".
    return QString::number(qint64(std::llround(cm))) + QStringLiteral(" cm");
}

QList<QPair<QString, QString>> bodyData(const TrainerClient& client)
{
    QList<QPair<QString, QString>> out;
    // Height and gender alone do not open the box: a client who has just those two gets an empty
    // list.
    if (!client.weight && !client.fitnessGoal)
        return out;
    if (client.fitnessGoal)
        out.append({QStringLiteral("Obiettivo"), goalLabel(*client.fitnessGoal)});
    if (client.weight)
        out.append({QStringLiteral("Peso"), weightLabel(*client.weight)});
    if (client.heightCm)
        out.append({QStringLiteral("Altezza"), heightLabel(*client.heightCm)});
    if (client.gender)
        out.append({QStringLiteral("Genere"), genderLabel(*client.gender)});
    return out;
}

QString splitDaysLine(const QJsonObject& split)
{
    if (!tw::holds(split, QStringLiteral("days_per_week")))
        return {};
    return tw::valueText(split.value(QLatin1String("days_per_week"))) + QStringLiteral(" giorni/sett.");
}

} // namespace clientcolumn
