/*
 * Checks decoded JSON bodies before they are used and formats small values. The shape checks build
 * on each other: listOrUnder() goes through asMap() and listUnder() to asListOfMaps(), so a wrong
 * shape at any level ends in a ShapeError naming the part. The functions keep no state.
 */
#include "services/service_support.h"

#include <charconv>

namespace service {

ShapeError::ShapeError(const QString& what)
    : std::runtime_error("unexpected response shape: " + what.toStdString())
{
}

QJsonObject asMap(const QJsonValue& body, const char* what)
{
    if (!body.isObject())
        throw ShapeError(QStringLiteral("%1 is not a map").arg(QLatin1String(what)));
    return body.toObject();
}

QJsonArray asList(const QJsonValue& body, const char* what)
{
    if (!body.isArray())
        throw ShapeError(QStringLiteral("%1 is not a list").arg(QLatin1String(what)));
    return body.toArray();
}

QJsonArray asListOfMaps(const QJsonValue& body, const char* what)
{
    const QJsonArray list = asList(body, what);
    for (const QJsonValue& v : list)
        if (!v.isObject())
            throw ShapeError(QStringLiteral("%1 holds a non-map").arg(QLatin1String(what)));
    return list;
}

QJsonValue required(const QJsonObject& map, const QString& key)
{
    const QJsonValue v = map.value(key);
    // Only absence and null are refused; false, 0 and "" pass.
    if (v.isUndefined() || v.isNull())
        throw ShapeError(QStringLiteral("\"%1\" is missing").arg(key));
    return v;
}

QJsonArray listUnder(const QJsonObject& map, const QString& key)
{
    const QJsonValue v = map.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    return asListOfMaps(v, "list");
}

QJsonArray listOrUnder(const QJsonValue& body, const QString& key)
{
    if (body.isArray())
        return asListOfMaps(body);
    return listUnder(asMap(body), key);
}

QString extensionOf(const QString& fileName, const QString& fallback)
{
    // "a.tar.GZ" gives "gz", while "notes" and "notes." give the fallback.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName.size() - 1)
        return fallback;
    return fileName.mid(dot + 1).toLower();
}

QString decimalText(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    QString s = QString::fromLatin1(buf, int(res.ptr - buf));
    // 70 is written as "70" and becomes "70.0". The letters keep "1e+30", "nan" and "inf" from
    // getting a fraction.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('n')) &&
        !s.contains(QLatin1Char('i')))
        s += QStringLiteral(".0");
    return s;
}

} // namespace service
