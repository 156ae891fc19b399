#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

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
// A date as the backend writes it, the way every screen shows one: a day ("2027-02-01") is
// "1 feb 2027", a timestamp its local day; a text that is no such date is returned as it is.
QString shownDate(const QString& text, DateStyle style = DateStyle::shortDate);
// A day the user typed, the Italian way ("12/05/1994", "1/2/2027") or the backend's
// ("1994-05-12"); nothing for any other text.
std::optional<QDate> readShownDate(const QString& text);
