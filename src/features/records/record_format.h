#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The client record's pure helpers: the text form of a value, the label-value rows of its plain
// blocks, the euro format, the date shortening and the badge tables. No request, no state.
namespace clientrecord {

struct RecordRow {
    QString label;
    QString value;
    bool operator==(const RecordRow&) const = default;
};
using RecordRows = QList<RecordRow>;
using Candidates = QList<std::pair<QString, QJsonValue>>;

// A pill: its label and colour (the icon a glyph).
struct RecordBadge {
    QString label;
    QColor color;
    QString glyph;
};

// Text as a value shows: texts unchanged, numbers in their shortest form, true/false, a list
// as "[a, b]"; null and missing give "".
QString textOf(const QJsonValue& v);
// textOf of key, or fallback when the key is missing or null.
QString textAt(const QJsonObject& block, const char* key, const QString& fallback = {});
// The number a value holds (a number, or a text that spells one), else nothing.
std::optional<double> numberOf(const QJsonValue& v);
// A block's object (missing, null or no object: empty).
QJsonObject objectAt(const QJsonObject& details, const char* key);
QJsonArray listAt(const QJsonObject& details, const char* key);
// The key is there with a value other than null.
bool present(const QJsonObject& details, const char* key);

// Drops null values and values blank once trimmed; keeps the others trimmed, in order.
RecordRows rows(const Candidates& candidates);
// The non-blank values trimmed and joined; null when none is left.
QJsonValue joinNonNull(const QList<QJsonValue>& values, const QString& separator);
// "€ 1234,50", "€ -10,00"; nothing for null or a value that spells no number.
std::optional<QString> money(const QJsonValue& v);
// The first ten characters of an ISO-8601 timestamp; any other text unchanged.
QString cleanDate(const QString& text);
// A name made safe to go into a file name: path separators, "..", ":" and control characters
// are taken out.
QString fileNamePart(const QString& name);
// An object with one value that is not null, not blank and not false.
bool hasAny(const QJsonValue& v);

RecordRows anagraficaRows(const QJsonObject& block);
RecordRows fiscalRows(const QJsonObject& block);
RecordRows documentRows(const QJsonObject& block);
RecordRows guardianRows(const QJsonObject& block);
RecordRows walletRows(const QJsonObject& block);
RecordRows crmRows(const QJsonObject& block);
RecordRows crmExtraRows(const QJsonObject& block);

// The engagement badge; nothing without a status.
std::optional<RecordBadge> churnBadge(const QJsonObject& churn);
// First and last word's first grapheme, upper-cased; "?" for a blank name.
QString initials(const QString& displayName);

RecordBadge subscriptionStatus(const QString& status);
// Appointment statuses are compared lower-cased.
RecordBadge appointmentStatus(const QString& status);
// Lesson statuses exactly; no badge for "confirmed" and an empty one.
std::optional<RecordBadge> lessonStatus(const QString& status);
// Whole euros: "€ 46".
std::optional<QString> wholeEuros(const QJsonValue& v);

std::optional<QString> kg(const QJsonValue& v);
std::optional<QString> cm(const QJsonValue& v);
std::optional<QString> pct(const QJsonValue& v);
QString consentLabel(const QString& key);

// A medical visibility flag: primary, else fallback when missing or null; only true counts.
bool medicalFlag(const QJsonObject& details, const char* primary, const char* fallback);
// The keys of the object at path (member names from the top) in the order the JSON text gives
// them (a QJsonObject sorts its keys); empty when the text has no object there.
QStringList keyOrderAt(const QByteArray& json, const QStringList& path);

// A number of a block, 0 when missing or not a number.
double countAt(const QJsonObject& block, const char* key);

} // namespace clientrecord
