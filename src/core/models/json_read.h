#pragma once

#include "core/models/model_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Key-by-key readers for backend records. `model` names the record in error messages. A value
// of the wrong JSON type throws ModelError; null counts as absent everywhere.
namespace jsonread {

inline bool isAbsent(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined();
}

[[noreturn]] void typeError(const char* model, QLatin1StringView key, const char* expected);

std::optional<QString> optText(const QJsonValue& v, const char* model, QLatin1StringView key);
inline std::optional<QString> optText(const QJsonObject& o, QLatin1StringView key,
                                      const char* model)
{
    return optText(o.value(key), model, key);
}
inline QString text(const QJsonObject& o, QLatin1StringView key, const QString& fallback,
                    const char* model)
{
    return optText(o, key, model).value_or(fallback);
}

// The one checked reading of an integer: a JSON number that is whole and within qint64 (a
// double with no fraction counts); nothing for anything else, never undefined behaviour.
// Never throws.
std::optional<qint64> wholeNumber(const QJsonValue& v);
// A JSON number truncated toward zero, when the result fits qint64; nothing otherwise.
// Never throws.
std::optional<qint64> truncatedWhole(const QJsonValue& v);

// A JSON integer (a double with no fraction counts as one).
std::optional<qint64> optWhole(const QJsonValue& v, const char* model, QLatin1StringView key);
inline std::optional<qint64> optWhole(const QJsonObject& o, QLatin1StringView key,
                                      const char* model)
{
    return optWhole(o.value(key), model, key);
}
// An integer in int range; anything past it is a type error too.
std::optional<int> optInt(const QJsonValue& v, const char* model, QLatin1StringView key);
inline int whole(const QJsonObject& o, QLatin1StringView key, int fallback, const char* model)
{
    return optInt(o.value(key), model, key).value_or(fallback);
}

// Any JSON number; a numeric string is a type error.
std::optional<double> optNumber(const QJsonValue& v, const char* model, QLatin1StringView key);
inline std::optional<double> optNumber(const QJsonObject& o, QLatin1StringView key,
                                       const char* model)
{
    return optNumber(o.value(key), model, key);
}

bool flag(const QJsonValue& v, const char* model, QLatin1StringView key);
inline bool flag(const QJsonObject& o, QLatin1StringView key, const char* model)
{
    return flag(o.value(key), model, key);
}

// A JSON number, or a string holding a finite decimal number ("72.5"); nothing otherwise.
// Never throws.
std::optional<double> lenientDecimal(const QJsonValue& v);

// The value's text whatever its type (numeric ids arrive as numbers); nothing for null.
std::optional<QString> idText(const QJsonValue& v);

// A map, or nothing for null/absent; anything else throws.
std::optional<QJsonObject> optObject(const QJsonValue& v, const char* model,
                                     QLatin1StringView key);
// An array, empty for null/absent; anything else throws.
QJsonArray array(const QJsonValue& v, const char* model, QLatin1StringView key);

// The day key of a backend date: "yyyy-MM-dd" as is, a full time (no zone means UTC) as its
// local day. "" stays "". Throws for any other text.
QString dayKeyOf(const QString& text, const char* model, QLatin1StringView key);

void logSkipped(const char* model, qsizetype index, const QString& why);

// Reads each map of the array with `read`; an entry that is not a map or fails to read is
// skipped and logged, so one bad entry never loses the rest of the list.
template <typename T, typename Read>
QList<T> modelList(const QJsonArray& items, const char* model, Read read)
{
    QList<T> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        if (!item.isObject()) {
            logSkipped(model, i, QStringLiteral("not a map"));
            continue;
        }
        try {
            out.append(read(item.toObject()));
        } catch (const ModelError& e) {
            logSkipped(model, i, QString::fromUtf8(e.what()));
        }
    }
    return out;
}

} // namespace jsonread
