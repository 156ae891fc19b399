#pragma once

#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What the facilities page reads from its records and sends back, as pure functions.
namespace facilities {

// An id in its text form: a string as it is, a whole number without decimals ("7"), else "".
QString idText(const QJsonValue& id);

// The elements of bundle[key] as maps; an absent or null key is an empty list. Anything else
// (a list with a non-map element, a value that is no list) is nothing.
std::optional<QList<QJsonObject>> mapsOf(const QJsonObject& bundle, const QString& key);
std::optional<QList<QJsonObject>> mapsOf(const QJsonArray& list);

// "slot_duration" as whole minutes (a decimal cut), 60 when absent or not a number.
int slotMinutes(const QJsonObject& facility);
// "90min · €12.50 · Max 4"; a price of 0 (or none) is "Gratuito"; no capacity, no " · Max".
QString facilitySummary(const QJsonObject& facility);
// "<date> <start_time> - <end_time> · <client_name>", a missing value as "".
QString bookingLine(const QJsonObject& booking);

// The time field's rule for every edit: digits only, at most four; three or four digits are
// hours capped at 23, ":", then the rest (two of them minutes capped at 59).
QString timeInputRule(const QString& text);
// What a time field becomes on leaving it ("9" -> "09:00", "12:3" -> "12:03"); nothing when
// the text holds no digit or colon.
std::optional<QString> completeTime(const QString& text);

// Weekday keys, Monday first, and their Italian labels.
const QStringList& weekdayKeys();
const QStringList& weekdayLabels();

struct DayHours {
    QString open;
    QString close;
    bool operator==(const DayHours&) const = default;
};
using WeekHours = QMap<QString, DayHours>;

// The week of a facility by weekday: a later slot of a day replaces an earlier one;
// non-map elements are skipped.
WeekHours hoursFromSlots(const QJsonArray& week);
// The week to save: one slot per day whose two trimmed times are both non-empty, in weekday
// order. hours holds the texts of the fields by weekday key.
OJson slotsToSave(const WeekHours& hours);
// The week that the week just sent describe.
WeekHours hoursOfSaved(const OJson& week);

// A facility as typed in its sheet.
struct FacilityForm {
    QString name;
    QString slot;
    QString price;
    QString capacity;
};
// The body to send, or the field refused and why (nothing is sent then).
struct FacilityBody {
    std::optional<OJson> body;
    QString refusedField; // "slot", "price" or "capacity"
    QString message;
};
// An empty slot length is 60, an empty price 0 (free), an empty capacity leaves the key out;
// "12,50" is 12.5; letters, a decimal slot or capacity, zero or less are refused.
FacilityBody facilityBody(const FacilityForm& form, const QString& activityTypeId);

} // namespace facilities
