#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Dates and times shown to the user, in Italian and in local time. Times from the backend come
// in through parseServerTime; "today" comes from the caller's Clock (pass clock.nowUtc()).
enum class DateStyle {
    longDate,  // "5 gennaio 2026"
    shortDate, // "5 gen 2026"
    numeric,   // "05/01/2026"
    dayMonth   // "5 gennaio"
};

// "gennaio" … "dicembre" for 1 … 12; empty outside.
QString italianMonthName(int month);
// "gen" … "dic".
QString italianMonthShort(int month);
// "lunedì" … "domenica" for Qt's 1 … 7.
QString italianWeekdayName(int weekday);

// Empty for an invalid date.
QString formatDate(const QDate& date, DateStyle style = DateStyle::longDate);
// The local date and "HH:mm": "5 gennaio 2026, 09:30". Empty for an invalid time.
QString formatDateTime(const QDateTime& time, DateStyle style = DateStyle::longDate);
// "Oggi, 09:30", "Ieri, 09:30", "Domani, 09:30", otherwise formatDateTime's short form; days
// are counted in local time against now.
QString formatRelativeDateTime(const QDateTime& time, const QDateTime& now);

// A backend timestamp shown as formatDateTime; empty for an unreadable text.
QString formatServerDateTime(const QString& text, DateStyle style = DateStyle::longDate);
// A backend timestamp's local date; empty for an unreadable text.
QString formatServerDate(const QString& text, DateStyle style = DateStyle::longDate);
