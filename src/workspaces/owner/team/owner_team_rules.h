#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <exception>
#include <optional>

// A map value as text: "" when missing or null, whole numbers without decimals.
QString ownerTeamText(const QVariantMap& map, const QString& key);
// A map value as a number: 0 when missing, null, not a number or not finite.
double ownerTeamNumber(const QVariantMap& map, const QString& key);
bool ownerTeamHasNumber(const QVariantMap& map, const QString& key);

// The first commission row whose trainer_id or id equals the professional's id, compared as
// texts (a missing value is ""); none when no row matches.
std::optional<QVariantMap> ownerCommissionFor(const QVariantMap& professional,
                                              const QList<QVariantMap>& commissions);
// A commission row's professional: trainer_id, else id; trainer_name, else username.
QString ownerCommissionTrainerId(const QVariantMap& row);
QString ownerCommissionTrainerName(const QVariantMap& row);

// The first character of a name in upper case, "?" for an empty name.
QString ownerTeamInitial(const QString& name);

// The badge of a role text: "nutri" in it gives "Nutrizionista", else "both" gives
// "Trainer+Nutri", anything else "Trainer".
struct OwnerRoleBadgeLook {
    QString text;
    QColor colour;
};
OwnerRoleBadgeLook ownerRoleBadge(const QString& role);
// The detail sheet's label: "nutritionist" → "Nutrizionista", "staff" → "Staff", else "Trainer".
QString ownerRoleLabel(const QString& role);
// The badge's role of a professional: sub_role, else role, else "trainer".
QString ownerBadgeRoleOf(const QVariantMap& professional);

// The commission sheet's periods in chip order.
struct OwnerCommissionPeriod {
    QString key;
    QString chip;
};
const QList<OwnerCommissionPeriod>& ownerCommissionPeriods();
// Sum of commission_due over the rows (a missing value counts 0).
double ownerCommissionsTotalDue(const QList<QVariantMap>& rows);

// A typed rate: a decimal with a point, blanks around it allowed, from 0 to 100. Nothing, and
// why in *why, for anything else.
std::optional<double> ownerParseCommissionRate(const QString& text, QString* why);

// The invitation's role word: "Trainer" for "trainer", "Staff" for any other key.
QString ownerInviteRoleWord(const QString& roleKey);
// The message an invitation code is shared with.
QString ownerInviteShareText(const QString& name, const QString& roleKey, const QString& code);
// Percent-encoding as a URI component: letters, digits and - _ . ! ~ * ' ( ) stay.
QByteArray ownerEncodeUriComponent(const QString& text);
// WhatsApp's public share link carrying the encoded text.
QUrl ownerWhatsAppShareUrl(const QString& text);

// A failure's text form: an Italian sentence of its kind (never the answer's detail).
QString ownerTeamErrorText(std::exception_ptr error);
