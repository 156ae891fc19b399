/*
 * Reads the loosely typed maps behind the team zone and derives what its widgets show: texts,
 * numbers, role labels, commission matches and totals, invitation messages and error texts. The
 * map readers at the top treat a missing key and a null alike, and the helpers below build on
 * them, so absent figures count as 0 and absent texts as empty. The functions keep no state beyond
 * one constant list of periods.
 */
#include "workspaces/owner/team/owner_team_rules.h"

#include "core/net/user_error_text.h"
#include "core/net/api_client.h"
#include "core/theme/team_palette.h"
#include "core/theme/theme.h"

#include <cmath>

namespace {

bool ownerTeamIsNull(const QVariant& v)
{
    // A missing key arrives as an invalid variant, and a JSON null can arrive as a variant of type
    // Nullptr; both count as absent.
    return !v.isValid() || v.isNull() || v.metaType().id() == QMetaType::Nullptr;
}

} // namespace

QString ownerTeamText(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    if (ownerTeamIsNull(v))
        return {};
    if (v.metaType().id() == QMetaType::Double) {
        const double d = v.toDouble();
        // Whole doubles are written without exponent or decimals, so an id held as the number 12.0
        // becomes "12" and matches an id held as text. The bound lies just under 2^53, up to which
        // doubles hold every integer exactly.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        // 17 significant digits are enough to tell any two doubles apart.
        return QString::number(d, 'g', 17);
    }
    return v.toString();
}

bool ownerTeamHasNumber(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    if (ownerTeamIsNull(v))
        return false;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Numeric text such as "12.5" counts as a number too; infinities and NaN do not, which keeps
    // them out of sums and rounding.
    return ok && std::isfinite(d);
}

double ownerTeamNumber(const QVariantMap& map, const QString& key)
{
    return ownerTeamHasNumber(map, key) ? map.value(key).toDouble() : 0.0;
}

std::optional<QVariantMap> ownerCommissionFor(const QVariantMap& professional,
                                              const QList<QVariantMap>& commissions)
{
    const QString id = ownerTeamText(professional, QStringLiteral("id"));
    // Each row is tried on both keys before the next one, so the first match in list order wins,
    // whichever key it matched on.
    for (const QVariantMap& row : commissions)
        if (ownerTeamText(row, QStringLiteral("trainer_id")) == id
            || ownerTeamText(row, QStringLiteral("id")) == id)
            return row;
    return std::nullopt;
}

QString ownerCommissionTrainerId(const QVariantMap& row)
{
    // The test is for null, not for emptiness: an empty trainer_id is returned as it is, without
    // falling back to id.
    if (!ownerTeamIsNull(row.value(QStringLiteral("trainer_id"))))
        return ownerTeamText(row, QStringLiteral("trainer_id"));
    return ownerTeamText(row, QStringLiteral("id"));
}

QString ownerCommissionTrainerName(const QVariantMap& row)
{
    if (!ownerTeamIsNull(row.value(QStringLiteral("trainer_name"))))
        return ownerTeamText(row, QStringLiteral("trainer_name"));
    return ownerTeamText(row, QStringLiteral("username"));
}

QString ownerTeamInitial(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

OwnerRoleBadgeLook ownerRoleBadge(const QString& role)
{
    // Matches parts of the text, case-sensitively, and the order counts: a role containing both
    // "nutri" and "both" gets the nutritionist look.
    if (role.contains(QLatin1String("nutri")))
        return {QStringLiteral("Nutrizionista"), TeamPalette::nutritionist};
    if (role.contains(QLatin1String("both")))
        return {QStringLiteral("Trainer+Nutri"), AppColors::primary};
    return {QStringLiteral("Trainer"), AppColors::primary};
}

// Compares the whole key, unlike ownerRoleBadge; any unknown role reads as "Trainer".
QString ownerRoleLabel(const QString& role)
{
    if (role == QLatin1String("nutritionist"))
        return QStringLiteral("Nutrizionista");
    if (role == QLatin1String("staff"))
        return QStringLiteral("Staff");
    return QStringLiteral("Trainer");
}

QString ownerBadgeRoleOf(const QVariantMap& professional)
{
    for (const char* key : {"sub_role", "role"}) {
        const QString v = ownerTeamText(professional, QString::fromLatin1(key));
        // An empty sub_role falls through to role, just like a missing one.
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("trainer");
}

const QList<OwnerCommissionPeriod>& ownerCommissionPeriods()
{
    static const QList<OwnerCommissionPeriod> periods{
        {QStringLiteral("month"), QStringLiteral("Questo mese")},
        {QStringLiteral("last_month"), QStringLiteral("Mese scorso")},
        {QStringLiteral("year"), QStringLiteral("Quest'anno")},
        {QStringLiteral("all"), QStringLiteral("Sempre")},
    };
    return periods;
}

double ownerCommissionsTotalDue(const QList<QVariantMap>& rows)
{
    double sum = 0.0;
    for (const QVariantMap& r : rows)
        sum += ownerTeamNumber(r, QStringLiteral("commission_due"));
    return sum;
}

// Ignores outer spaces and accepts 0 and 100 themselves. " 12.5 " gives 12.5; "12,5" fails the
// parse, which expects a point in every locale; "120" parses but fails the range check. On failure
// the reason goes to why, if given; on success why is left untouched.
std::optional<double> ownerParseCommissionRate(const QString& text, QString* why)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double rate = t.toDouble(&ok);
    if (t.isEmpty() || !ok || !std::isfinite(rate)) {
        if (why)
            *why = QStringLiteral("Commissione non valida: scrivi un numero con il punto (es. 12.5)");
        return std::nullopt;
    }
    if (rate < 0.0 || rate > 100.0) {
        if (why)
            *why = QStringLiteral("La commissione deve essere tra 0 e 100");
        return std::nullopt;
    }
    return rate;
}

QString ownerInviteRoleWord(const QString& roleKey)
{
    return roleKey == QLatin1String("trainer") ? QStringLiteral("Trainer") : QStringLiteral("Staff");
}

QString ownerInviteShareText(const QString& name, const QString& roleKey, const QString& code)
{
    QString s = QStringLiteral("Ciao");
    if (!name.isEmpty())
        s += QLatin1Char(' ') + name;
    // The exclamation mark closes the greeting, so it reads "Ciao Anna!" with a name and "Ciao!"
    // without one.
    s += QStringLiteral("! Ti invito ad unirti alla nostra palestra come ");
    s += ownerInviteRoleWord(roleKey);
    s += QStringLiteral(" su Corvanta. Scarica l'app, vai a \"Registrati\" e inserisci questo codice invito: ");
    s += code;
    return s;
}

// Leaves the same characters unescaped as JavaScript's encodeURIComponent; a space becomes %20 and
// "&" becomes %26.
QByteArray ownerEncodeUriComponent(const QString& text)
{
    // Unreserved characters (letters, digits, - . _ ~) stay by default.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

QUrl ownerWhatsAppShareUrl(const QString& text)
{
    // The text is already percent-encoded, so the URL is built from encoded bytes; an "&" in a
    // name stays %26 and does not end the text parameter.
    return QUrl::fromEncoded(QByteArrayLiteral("https://wa.me/?text=") + ownerEncodeUriComponent(text),
                             QUrl::StrictMode);
}

QString ownerTeamErrorText(std::exception_ptr error)
{
    try {
        // error must hold an exception, since rethrowing a null exception_ptr is undefined
        // behaviour.
        std::rethrow_exception(error);
    } catch (...) {
        return kindMessage(std::current_exception(), "[OwnerTeam]");
    }
}
