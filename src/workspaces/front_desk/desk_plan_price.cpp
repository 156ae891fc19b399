/*
 * Turns a plan's JSON into its length in months and a price text per "mese", "anno" or, for other
 * lengths, "3 mesi".
 */
#include "workspaces/front_desk/desk_plan_price.h"

#include "core/utils/money_format.h"

#include <QJsonValue>

namespace deskplan {

namespace {

// Accepts numbers and numeric text, so 29.9 and " 29.90 " are equal; anything else counts as 0.
double deskPlanNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

} // namespace

int months(const QJsonObject& plan)
{
    const int stated = int(deskPlanNumber(plan.value(QLatin1String("duration_months"))));
    // A positive stated duration wins over the interval. int() cuts fractions, so 0.5 falls
    // through to it. Unknown intervals count as one month.
    if (stated > 0)
        return stated;
    const QString interval = plan.value(QLatin1String("billing_interval")).toString();
    if (interval == QLatin1String("year"))
        return 12;
    if (interval == QLatin1String("quarter"))
        return 3;
    return 1;
}

QString priceText(const QJsonObject& plan)
{
    const int n = months(plan);
    QString period;
    if (n == 1)
        period = QStringLiteral("mese");
    else if (n == 12)
        period = QStringLiteral("anno");
    else
        period = QStringLiteral("%1 mesi").arg(n);
    // Two decimals, or none for whole euros: never "€29.9".
    return formatMoney(deskPlanNumber(plan.value(QLatin1String("price"))), MoneyStyle::euroPointAdaptive)
        + QLatin1Char('/') + period;
}

} // namespace deskplan
