#pragma once

#include "services/api_client.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <stdexcept>

// Shared by the role services: body shape checks, 404-means-nothing lookups, file helpers.
namespace service {

// A body (or a part of it) of another shape than the operation expects.
class ShapeError : public std::runtime_error {
public:
    explicit ShapeError(const QString& what);
    // The text a screen shows.
    static QString userMessage() { return QStringLiteral("Risposta del server non valida"); }
};

QJsonObject asMap(const QJsonValue& body, const char* what = "body");
QJsonArray asList(const QJsonValue& body, const char* what = "body");
// A list whose every element is a map.
QJsonArray asListOfMaps(const QJsonValue& body, const char* what = "body");
// A key that must be present (and not null).
QJsonValue required(const QJsonObject& map, const QString& key);
// The value of key as a list of maps; an absent or null key gives an empty list.
QJsonArray listUnder(const QJsonObject& map, const QString& key);
// The body itself when it is a list, else the list under key of the map ("items" style).
QJsonArray listOrUnder(const QJsonValue& body, const QString& key);

// Runs a lookup; HTTP 404 gives nothing, every other failure passes through.
template <typename T> QCoro::Task<std::optional<T>> nothingOn404(QCoro::Task<T> lookup)
{
    try {
        T value = co_await std::move(lookup);
        co_return std::optional<T>(std::move(value));
    } catch (const ApiError& e) {
        if (e.statusCode() == 404)
            co_return std::nullopt;
        throw;
    }
}

// The text after the last "." of a file name, lower-cased; fallback when there is none.
QString extensionOf(const QString& fileName, const QString& fallback);
// A decimal in its shortest form that reads back the same, always with a fraction ("70.0").
QString decimalText(double value);

} // namespace service
