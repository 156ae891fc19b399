#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The list rules of the staff documents screen, shared by its narrow and desktop layouts.
namespace staffdocs {

enum class Mode { documents, subscriptions };

// name, else username, else "?".
QString displayName(const QJsonObject& row);
// The display name's first character in capitals, "?" for none.
QString initialOf(const QString& displayName);
// The row's certificate map, none for a missing or null one.
std::optional<QJsonObject> certificateOf(const QJsonObject& row);
QString certText(const QJsonObject& cert, const char* key);

// Smaller first: pending -1, rejected 0, expired 1, expiring 2, none 3, anything else 4.
int certPriority(const std::optional<QJsonObject>& cert);
// The documents filter ("pending", "missing", "valid", "expiring", "expired"; empty: none).
bool passesDocFilter(const QJsonObject& row, const QString& filter);
// From 2 characters: the lower-cased text (not trimmed) in name or username.
bool matchesSearch(const QJsonObject& row, const QString& search);
// A row with its name and username in lower case, read once for every keystroke after.
struct SearchEntry {
    QJsonObject row;
    QString name;
    QString username;
};
SearchEntry searchEntry(const QJsonObject& row);
bool matchesSearch(const SearchEntry& entry, const QString& lowerSearch);

// Every member in exactly one group, over the whole list.
struct DocCounts {
    int pending = 0;
    int missing = 0;
    int expired = 0;
    int expiring = 0;
    int valid = 0;
};
DocCounts docCounts(const QJsonArray& members);

// The list shown: copied, by certificate priority, filtered, searched.
QList<QJsonObject> prepareDocuments(const QJsonArray& members, const QString& filter, const QString& search);

// Every map of every list under "buckets", in the answer's order, with "bucket" set to its key.
QList<QJsonObject> flattenBuckets(const QJsonObject& answer);
// The integer part of counts[key], 0 when missing.
int bucketCount(const QJsonObject& answer, const QString& key);
// Flattened, filtered by bucket, by rank ("expiring", "expired", the rest) then days_remaining
// (missing: 9999), searched.
QList<QJsonObject> prepareSubscriptions(const QJsonObject& answer, const QString& filter, const QString& search);

// "1 certificato da verificare", "3 abbonamenti in scadenza".
QString pendingBannerText(int count);
QString expiringBannerText(int count);

// A cell of the desktop table: its text and colour.
struct Cell {
    QString text;
    QColor colour;
};
// The desktop's documents row follows the narrow one: a rejected certificate keeps its file.
bool holdsCertificate(const QJsonObject& row);
Cell docFileCell(const QJsonObject& row);
Cell docExpiryCell(const QJsonObject& row);
// "missing", "pending", "rejected" or the certificate's status.
QString docStatusKey(const QJsonObject& row);
// The desktop pill of a status key: label and colour.
Cell docStatusPill(const QString& key);
// The desktop's SCADENZA of a subscription row.
Cell subEndCell(const QJsonObject& row);

} // namespace staffdocs
