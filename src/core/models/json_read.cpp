/*
 * Turns single JSON values into typed C++ values, with one shared rule for absence and one error
 * type. The opt readers test for the wanted type, then for absence, and throw ModelError for the
 * rest. The integer readers build on each other: optInt narrows optWhole, which relies on
 * wholeNumber, so the range checks stay in one place. The lenient readers return nothing instead
 * of throwing. No state is kept between calls.
 */
#include "core/models/json_read.h"

#include "core/utils/server_time.h"

#include <QDate>
#include <QDebug>
#include <QJsonDocument>
#include <QVariant>

#include <cmath>
#include <limits>

namespace jsonread {

namespace {

const char* typeName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return "a flag";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a text";
    case QJsonValue::Array:
        return "a list";
    case QJsonValue::Object:
        return "a map";
    // Undefined lands here too, though the readers return early for both and do not report them.
    default:
        return "null";
    }
}

[[noreturn]] void wrongType(const char* model, QLatin1StringView key, const char* expected,
                            const QJsonValue& found)
{
    // The key is copied by pointer and size because a string view need not end in a zero byte.
    throw ModelError(std::string(model) + ": \"" + std::string(key.data(), key.size())
                     + "\" is " + typeName(found) + ", not " + expected);
}

} // namespace

void typeError(const char* model, QLatin1StringView key, const char* expected)
{
    throw ModelError(std::string(model) + ": \"" + std::string(key.data(), key.size())
                     + "\" is not " + expected);
}

std::optional<QString> optText(const QJsonValue& v, const char* model, QLatin1StringView key)
{
    if (v.isString())
        return v.toString();
    if (isAbsent(v))
        return std::nullopt;
    // No return follows because wrongType is declared noreturn; it must keep throwing, or control
    // would run off the end of this function.
    wrongType(model, key, "a text", v);
}

std::optional<qint64> wholeNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    // Integers parse as qint64 inside QJsonValue; read them so to keep every digit. A double
    // is converted only when it is whole and inside the range (a cast would be undefined).
    const QVariant held = v.toVariant();
    if (held.typeId() == QMetaType::LongLong)
        return held.toLongLong();
    const double d = v.toDouble();
    // 3.0 passes and gives 3, while 3.5 gives nothing. Infinity equals its own truncation, hence
    // the separate finite test.
    if (!std::isfinite(d) || d != std::trunc(d))
        return std::nullopt;
    // 2^63 is exact as a double; every whole double below it fits.
    constexpr double kLimit = 9223372036854775808.0;
    // The bounds are uneven on purpose: -2^63 is the smallest qint64 and fits, while 2^63 is one
    // past the largest.
    if (d >= kLimit || d < -kLimit)
        return std::nullopt;
    return qint64(d);
}

std::optional<qint64> truncatedWhole(const QJsonValue& v)
{
    // Whole numbers are answered first, so a large integer never passes through a double, which
    // cannot hold every integer above 2^53. Only fractions go on: 3.7 gives 3 and -3.7 gives -3.
    if (const std::optional<qint64> n = wholeNumber(v))
        return n;
    if (!v.isDouble())
        return std::nullopt;
    QJsonValue whole(std::trunc(v.toDouble()));
    return wholeNumber(whole);
}

std::optional<qint64> optWhole(const QJsonValue& v, const char* model, QLatin1StringView key)
{
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isDouble())
        wrongType(model, key, "a whole number", v);
    if (const std::optional<qint64> n = wholeNumber(v))
        return n;
    // Reached by a number with a fraction or out of range. Naming the found type would say only "a
    // number", so this message gives the requirement alone.
    typeError(model, key, "a whole number in range");
}

std::optional<int> optInt(const QJsonValue& v, const char* model, QLatin1StringView key)
{
    const std::optional<qint64> n = optWhole(v, model, key);
    if (!n)
        return std::nullopt;
    // Checked before the cast, so 3000000000 throws instead of turning into another number.
    if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        typeError(model, key, "a whole number in range");
    return int(*n);
}

std::optional<double> optNumber(const QJsonValue& v, const char* model, QLatin1StringView key)
{
    if (v.isDouble())
        return v.toDouble();
    if (isAbsent(v))
        return std::nullopt;
    wrongType(model, key, "a number", v);
}

bool flag(const QJsonValue& v, const char* model, QLatin1StringView key)
{
    if (v.isBool())
        return v.toBool();
    if (isAbsent(v))
        return false;
    wrongType(model, key, "a flag", v);
}

std::optional<double> lenientDecimal(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    if (!v.isString())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QString> idText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        if (const std::optional<qint64> n = wholeNumber(v))
            return QString::number(*n);
        // Seventeen significant digits are enough to tell any two doubles apart, so different
        // fractional ids keep different texts.
        return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return std::nullopt;
    }
}

std::optional<QJsonObject> optObject(const QJsonValue& v, const char* model,
                                     QLatin1StringView key)
{
    if (v.isObject())
        return v.toObject();
    if (isAbsent(v))
        return std::nullopt;
    wrongType(model, key, "a map", v);
}

QJsonArray array(const QJsonValue& v, const char* model, QLatin1StringView key)
{
    if (v.isArray())
        return v.toArray();
    if (isAbsent(v))
        return {};
    wrongType(model, key, "a list", v);
}

namespace {

// "yyyy-MM-dd" naming a day of the calendar, read in place (a record holds hundreds of them).
bool isDayText(const QString& text)
{
    // The length is tested first, which makes the fixed indexes here and in the loop valid.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return false;
    int field[3] = {0, 0, 0};
    for (qsizetype i = 0, f = 0; i < 10; ++i) {
        // A dash moves on to the next field: "2024-02-30" fills 2024, 2 and 30, and QDate then
        // rejects it as no real day.
        if (i == 4 || i == 7) {
            ++f;
            continue;
        }
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        field[f] = field[f] * 10 + (c - u'0');
    }
    return QDate(field[0], field[1], field[2]).isValid();
}

} // namespace

QString dayKeyOf(const QString& text, const char* model, QLatin1StringView key)
{
    if (text.isEmpty())
        return text;
    // Ten characters are only ever tried as a plain day. If that fails, control skips the time
    // branch and reaches the throw, so "2024-13-01" is an error.
    if (text.size() == 10) {
        if (isDayText(text))
            return text;
    } else if (const std::optional<QDateTime> time = parseServerTime(text)) {
        // A full time names the day where the user is, not the UTC day.
        return time->date().toString(Qt::ISODate);
    }
    // Only the first 40 characters are quoted, which keeps a long bad value from filling the
    // message.
    throw ModelError(std::string(model) + ": \"" + std::string(key.data(), key.size())
                     + "\" is not a date: " + text.left(40).toStdString());
}

void logSkipped(const char* model, qsizetype index, const QString& why)
{
    qDebug().noquote() << "[Models] skipped" << model << "entry" << index << "-" << why;
}

} // namespace jsonread
