#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

// Filling missing exercise videos from the gym's library, and the URL a video id plays from.
namespace videomatch {

// Name -> value in library order; a later equal name replaces the value in the earlier place.
using NameTable = QList<QPair<QString, QString>>;

// A video field "counts" when its text is neither empty nor "null".
bool counts(const QJsonValue& value);
QString fieldText(const QJsonValue& value);

// Lower-cased words split at single blanks, abbreviations expanded, one verb ending and one
// final letter stripped.
QSet<QString> normalizeTokens(const QString& name);
// The id of the entry sharing the most words (at least 2; the first of equals wins).
std::optional<QString> fuzzyMatchVideo(const QString& name, const NameTable& idTable);

NameTable urlTable(const QJsonArray& library);
NameTable idTable(const QJsonArray& library);

// Fills each exercise's missing video_url (exact name) or video_id (exact, then fuzzy name);
// a video field that counts is never replaced.
void fillVideoFields(QList<QJsonObject>& exercises, const QJsonArray& library);

// "" for nothing; a full URL unchanged; "/path" on the API base; otherwise the storage's
// public videos folder with ".mp4".
QString exerciseVideoUrl(const std::optional<QString>& idOrPath, const QString& apiBaseUrl,
                         const QString& storageBaseUrl);
// What an exercise plays: its video_url, else the URL of its video_id.
QString playbackUrl(const QJsonObject& exercise, const QString& apiBaseUrl,
                    const QString& storageBaseUrl);

} // namespace videomatch
