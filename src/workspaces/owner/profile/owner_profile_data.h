#pragma once

#include "core/models/user.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// What the owner profile reads of the dashboard bundle and the session, and the texts and
// files of its exports.
namespace ownerprofile {

struct Counts {
    int members = 0;
    int trainers = 0;
};
// "stats"."total_members" (truncated), else the length of "members", else 0; the trainers the
// same with "active_trainers" and "trainers". No bundle: 0 and 0.
Counts counts(const std::optional<QJsonObject>& bundle);
// The bundle's "gym_name", else its "settings"."gym_name", else the first gym's name; none
// when nothing names the gym.
std::optional<QString> gymName(const std::optional<QJsonObject>& bundle, const QList<GymInfo>& gyms);
// The avatar's letter: the username's first in capitals, "?" for none.
QString avatarLetter(const QString& username);

// value as JSON text indented by two spaces at every level, UTF-8, texts unescaped beyond what
// JSON requires.
QByteArray indentedJson(const QJsonValue& value);
// "corvanta-export-<yyyy-MM-dd>.json".
QString exportFileName(QDate day);

// The membership-card export's choices: label and code.
struct Choice {
    const char* label;
    const char* code;
};
const QList<Choice>& epsBodies();
const QList<Choice>& cardFilters();
// The snackbar after the CSV was saved, plain (incomplete below 1) or the warning.
QString csvSavedText(int rows, int incomplete, const QString& epsCode);

} // namespace ownerprofile
