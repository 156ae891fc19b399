#pragma once

#include <QColor>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The nutritionist's agenda: dates, labels and the day's list.
namespace nutriagenda {

QString weekdayName(int index);     // 0 = "Lunedì" … 6 = "Domenica"
QString shortWeekdayName(int index); // "Lun" …
QString monthAbbreviation(int month); // 1 = "Gen" …

// The Monday of date's week and date's index in it (0 = Monday).
QDate weekStartOf(const QDate& date);
int dayIndexOf(const QDate& date);
// "2025-03-07": the form of an appointment's date and of a booking's.
QString dateKey(const QDate& date);
// "3 – 9 Mar 2025" within one month, else "28 Apr – 4 Mag".
QString weekLabel(const QDate& weekStart);
// "Venerdì 7 Mar".
QString dayHeading(const QDate& date);
// "Venerdì 7 Mar 2025".
QString bookingDateText(const QDate& date);

// The appointments of a day as listed: that exact date key, not canceled ("canceled" or
// "cancelled"), ascending by start time as text (none first).
QList<QJsonObject> dayAppointments(const QJsonArray& all, const QDate& day);

// A card's status word and colour: "Completato" green, else "Prenotato" primary.
QString statusWord(const QJsonObject& appointment);
QColor statusColor(const QJsonObject& appointment);
// The name shown ("Consulenza" without one) and its initial ("?" for an empty name).
QString clientName(const QJsonObject& appointment);
QString initialOf(const QString& name);

// A time as a picker reads it: the hour before the first ":" (fallbackHour when unreadable),
// the minute after it up to any further ":" (0 when none or unreadable).
struct PickerTime {
    int hour = 9;
    int minute = 0;
};
PickerTime pickerTimeOf(const QString& text, int fallbackHour = 9);
// "09:05".
QString hhmm(int hour, int minute);

} // namespace nutriagenda
