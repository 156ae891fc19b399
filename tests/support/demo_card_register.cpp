/*
 * Brings a card register's member rows into line with the cards held in the members' records. For
 * a member found in the hash, demoCardRegister rewrites the card count and, where the register
 * showed no card, builds a summary from the record's last card. The helpers work out the card's
 * and the insurance's state from the record's fields and the given day, so the result doesn't
 * depend on the clock.
 */
#include "support/demo_card_register.h"

#include <QJsonValue>

namespace standin {

namespace {

// Gives number and string ids one text form, the form the hash keys must have for the lookup to
// succeed.
QString registerIdText(const QJsonValue& v)
{
    return v.isString() ? v.toString() : QString::number(v.toInteger());
}

// The register's state of a card: the record's own words, else what its end date says.
QString registerCardStatus(const QJsonObject& card, const QDate& today)
{
    // The written status wins over the date, but just for pending and expired: a card marked valid
    // whose end date has passed still falls through to the date tests.
    const QString status = card.value(QLatin1String("status")).toString().toLower();
    if (status.contains(QLatin1String("emettere")) || status == QLatin1String("pending"))
        return QStringLiteral("pending");
    if (status.contains(QLatin1String("scadut")) || status == QLatin1String("expired"))
        return QStringLiteral("expired");
    // The first ten characters are the yyyy-MM-dd part, so a timestamp parses as well. A missing
    // or unreadable date is invalid, skips both tests and leaves the card "valid".
    const QDate end = QDate::fromString(
        card.value(QLatin1String("expiry_date")).toString().left(10), Qt::ISODate);
    if (end.isValid() && end < today)
        return QStringLiteral("expired");
    // From today up to 30 days ahead counts as expiring; 31 days ahead is "valid".
    if (end.isValid() && today.daysTo(end) <= 30)
        return QStringLiteral("expiring");
    return QStringLiteral("valid");
}

// Without a policy the insurance is "missing" whatever its date says. With one, it is valid
// through its last day, and also when no date can be read.
QString registerInsuranceStatus(const QJsonObject& card, const QDate& today)
{
    if (card.value(QLatin1String("insurance_policy")).toString().isEmpty())
        return QStringLiteral("missing");
    const QDate end = QDate::fromString(
        card.value(QLatin1String("insurance_expiry")).toString().left(10), Qt::ISODate);
    return end.isValid() && end < today ? QStringLiteral("expired") : QStringLiteral("valid");
}

QJsonObject registerSummary(const QJsonObject& card, const QDate& today)
{
    QJsonObject summary;
    summary.insert(QStringLiteral("status"), registerCardStatus(card, today));
    for (const char* key : {"eps_name", "eps_code", "season", "expiry_date", "discipline"})
        summary.insert(QLatin1String(key), card.value(QLatin1String(key)).toString());
    summary.insert(QStringLiteral("insurance_status"), registerInsuranceStatus(card, today));
    return summary;
}

} // namespace

QJsonObject demoCardRegister(QJsonObject answer, const QHash<QString, QJsonArray>& cardsByMember,
                             const QDate& today)
{
    QJsonArray members = answer.value(QLatin1String("members")).toArray();
    for (qsizetype i = 0; i < members.size(); ++i) {
        QJsonObject member = members.at(i).toObject();
        const auto cards =
            cardsByMember.constFind(registerIdText(member.value(QLatin1String("id"))));
        // A member without an entry in the hash keeps his row untouched, unlike one whose entry is
        // an empty list, whose count becomes 0.
        if (cards == cardsByMember.constEnd())
            continue;
        member.insert(QStringLiteral("tessera_count"), int(cards->size()));
        const QJsonObject shown = member.value(QLatin1String("tessera")).toObject();
        const bool none = shown.isEmpty() || shown.value(QLatin1String("status")).toString() ==
                                                 QLatin1String("missing");
        // A summary that shows a card is left alone. The last element is taken as the latest, so
        // the lists must be ordered oldest first.
        if (none && !cards->isEmpty())
            member.insert(QStringLiteral("tessera"),
                          registerSummary(cards->last().toObject(), today));
        members.replace(i, member);
    }
    answer.insert(QStringLiteral("members"), members);
    return answer;
}

} // namespace standin
