#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The desk reads every record value as text: a string as it is, a number in its shortest
// form (whole numbers without a decimal point), a boolean as "true"/"false"; absent and null
// give none.
std::optional<QString> deskValueText(const QJsonValue& value);
inline std::optional<QString> deskField(const QJsonObject& record, QLatin1String key)
{
    return deskValueText(record.value(key));
}
// The same with a default for none.
inline QString deskFieldOr(const QJsonObject& record, QLatin1String key, const QString& fallback)
{
    return deskField(record, key).value_or(fallback);
}
