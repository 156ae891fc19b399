#pragma once

#include "core/net/api_client.h"
#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// Shared by the role services: body shape checks, 404-means-nothing lookups, file helpers,
// request-body builders.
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
// The content type an uploaded picture is sent with, by its extension: png, webp, gif, else
// jpeg.
QString imageContentType(const QString& ext);
// A decimal in its shortest form that reads back the same, always with a fraction ("70.0").
QString decimalText(double value);

// A file the backend sent as raw bytes, with the name it is saved under.
struct FileDownload {
    QByteArray bytes;
    QString fileName;
};

// The file name a Content-Disposition header suggests ("filename*" before "filename"), cut
// down to a plain name: no folders, no control characters, no leading dots. "" when the
// header names none.
QString dispositionFileName(const QByteArray& header);

// The maps of list; an entry that is not a map is skipped and logged ("[Models] skipped ..."),
// so one bad record does not empty the whole list.
QJsonArray mapsOf(const QJsonArray& list, const char* what);

// "data:image/png;base64,..." or "data:image/jpeg;base64,...": PNG when the bytes carry the PNG
// signature or, for bytes that are neither PNG nor JPEG, when the name ends in ".png"; JPEG
// otherwise. Empty bytes throw std::invalid_argument.
QString imageDataUrl(const QByteArray& bytes, const QString& fileName = {});
// Throws std::invalid_argument unless text is a Base64 data URL with a MIME type and a payload.
void requireDataUrl(const QString& text, const char* what);

// The listed keys of map, in that order; a key that is absent throws std::invalid_argument.
OJson orderedMap(const QJsonObject& map, const QStringList& keys);
// orderedMap of every element; an element that is not a map throws std::invalid_argument.
OJson orderedList(const QJsonArray& list, const QStringList& keys);
// The caller's body when it is a JSON object; anything else throws std::invalid_argument,
// so a wrong body never reaches the backend.
OJson objectBody(OJson body, const char* operation);

} // namespace service
