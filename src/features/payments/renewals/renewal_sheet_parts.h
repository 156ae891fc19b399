/*
 * Reads plan fields out of loosely typed JSON, giving a fallback for a missing or oddly typed
 * name, price or currency instead of failing.
 */
#pragma once

// Plan readers and texts the renewal sheet's files share.

#include "core/theme/theme.h"
#include "features/payments/renewals/renewal_format.h"

#include <QColor>
#include <QJsonObject>
#include <QLabel>
#include <QString>

inline QString renewalPlanId(const QJsonObject& plan)
{
    const QJsonValue id = plan.value(QLatin1String("id"));
    // Printing the double directly would turn 1234567 into "1.23457e+06"; going through qint64
    // keeps every digit.
    if (id.isDouble())
        return QString::number(qint64(id.toDouble()));
    return id.toVariant().toString();
}

inline QString renewalPlanName(const QJsonObject& plan)
{
    const QJsonValue name = plan.value(QLatin1String("name"));
    return name.isString() ? name.toString() : QString();
}

inline double renewalPlanPrice(const QJsonObject& plan)
{
    const QJsonValue price = plan.value(QLatin1String("price"));
    if (price.isDouble())
        return price.toDouble();
    // Text is parsed with a dot as decimal separator, so "49.90" gives 49.9 and unreadable text
    // gives 0.
    if (price.isString())
        return price.toString().toDouble();
    return 0;
}

inline QString renewalPlanCurrency(const QJsonObject& plan)
{
    const QString c = plan.value(QLatin1String("currency")).toString();
    return c.isEmpty() ? QStringLiteral("eur") : c;
}

inline QString renewalPriceOf(const QJsonObject& plan)
{
    return renewalfmt::priceLabel(plan.value(QLatin1String("price")),
                                  plan.value(QLatin1String("currency")));
}
