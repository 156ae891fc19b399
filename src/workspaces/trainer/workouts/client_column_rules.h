#pragma once

#include "core/models/trainer_models.h"
#include "core/utils/ordered_json.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The rules of the workouts page's client column that need no widget: the card's status line,
// the drops a card takes, the assignment bodies and the client modal's texts.
namespace clientcolumn {

// The card's line under the name: the split badge, the count of upcoming workouts, or the
// faint "Nessun programma".
struct StatusLine {
    enum class Kind { split, workouts, none };
    Kind kind = Kind::none;
    QString text;
};
StatusLine statusLine(const TrainerClient& client);

// The avatar's letter: the name's first in upper case, "?" for an empty name.
QString avatarLetter(const QString& name);
// An empty search shows everyone; else the lower-cased name contains the lower-cased search.
bool clientMatches(const QString& lowerName, const QString& search);

// Only workout and split cards assign: nothing else lights a card.
bool acceptsPayload(const QJsonObject& payload);
// The dragged card's label: a workout's title, a split's name.
QString payloadLabel(const QJsonObject& payload);

// The local calendar day of now as "yyyy-MM-dd".
QString localDay(const QDateTime& nowUtc);
// The bodies of a drop (a workout gets today's "date"), and of the assign-workout sheet (its
// "start_date" exactly as typed).
OJson dropBody(const QJsonObject& payload, const QString& clientId, const QString& today);
OJson sheetAssignBody(const QJsonValue& workoutId, const QString& clientId, const QString& startDate);
OJson splitAssignBody(const QJsonValue& splitId, const QString& clientId);
// "PPL assegnato a Anna".
QString assignedText(const QString& label, const QString& clientName);

// The client modal.
bool isAtRisk(const QString& status);
QString goalLabel(const QString& goal);
QString genderLabel(const QString& gender);
// 72 reads "72.0 kg", 72.25 "72.25 kg".
QString weightLabel(double kg);
// Rounded to the whole centimetre: "165 cm".
QString heightLabel(double cm);
// The body-data box: shown only with a weight or a goal; its pairs in order, each when held.
QList<QPair<QString, QString>> bodyData(const TrainerClient& client);

// A split picker row: its name ("Split" without one) and "4 giorni/sett." when the split says.
QString splitDaysLine(const QJsonObject& split);

} // namespace clientcolumn
