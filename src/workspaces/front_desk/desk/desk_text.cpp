/*
 * Turns a JSON value into display text; arrays and objects give none, like null.
 */
#include "workspaces/front_desk/desk/desk_text.h"

#include <cmath>

std::optional<QString> deskValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Below 9.0e15, under 2^53, whole doubles convert to qint64 exactly: 3.0 becomes "3".
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}
