#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// Helpers for lists of maps that feed the desk's data sets and for files sent inside JSON bodies.
namespace service {

// The maps of list; an entry that is not a map is skipped and logged ("[Models] skipped ..."),
// so one bad record does not empty the whole list.
QJsonArray mapsOf(const QJsonArray& list, const char* what);

// "data:image/png;base64,..." or "data:image/jpeg;base64,...": PNG when the bytes carry the PNG
// signature or, for bytes that are neither PNG nor JPEG, when the name ends in ".png"; JPEG
// otherwise. Empty bytes throw std::invalid_argument.
QString imageDataUrl(const QByteArray& bytes, const QString& fileName = {});
// Throws std::invalid_argument unless text is a Base64 data URL with a MIME type and a payload.
void requireDataUrl(const QString& text, const char* what);

} // namespace service
