/*
 * Turns dates and appointment JSON into the Italian labels, day lists and times that the agenda
 * shows. The functions are free and change no shared state, so they can be called in any order.
 * Weekday indices start at 0 on Monday while QDate counts from 1, and dayIndexOf and weekStartOf
 * make that shift for the rest. Bad input is not reported: indices are clamped and missing JSON
 * fields lead to a fallback.
 */
#include "workspaces/nutritionist/agenda/nutritionist_agenda_rules.h"

#include "core/theme/theme.h"

#include <algorithm>

namespace nutriagenda {

namespace {

// These names contain "ì", so weekdayName decodes them as UTF-8; the two short tables below are
// plain ASCII, for which Latin-1 decoding is enough.
const char* const kNutriWeekdays[] = {"Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato", "Domenica"};
const char* const kNutriShortWeekdays[] = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};
const char* const kNutriMonths[] = {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu", "Lug", "Ago", "Set", "Ott", "Nov", "Dic"};
const QColor kNutriCompleted = AppColors::success;

bool isCanceled(const QJsonObject& a)
{
    const QString s = a.value(QLatin1String("status")).toString();
    return s == QLatin1String("canceled") || s == QLatin1String("cancelled");
}

} // namespace

QString weekdayName(int index)
{
    return QString::fromUtf8(kNutriWeekdays[std::clamp(index, 0, 6)]);
}

QString shortWeekdayName(int index)
{
    return QString::fromLatin1(kNutriShortWeekdays[std::clamp(index, 0, 6)]);
}

QString monthAbbreviation(int month)
{
    // Month 0, which an invalid QDate returns, is clamped to 1 and reads "Gen" instead of indexing
    // before the table.
    return QString::fromLatin1(kNutriMonths[std::clamp(month, 1, 12) - 1]);
}

QDate weekStartOf(const QDate& date)
{
    // Friday 7 March 2025 has dayOfWeek 5, so 4 days are taken off, giving Monday 3 March; a
    // Monday is returned unchanged.
    return date.addDays(-(date.dayOfWeek() - 1));
}

int dayIndexOf(const QDate& date)
{
    return date.dayOfWeek() - 1;
}

QString dateKey(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString weekLabel(const QDate& weekStart)
{
    const QDate end = weekStart.addDays(6);
    const QString dash = QStringLiteral(" \u2013 ");
    if (weekStart.month() == end.month() && weekStart.year() == end.year())
        return QString::number(weekStart.day()) + dash + QString::number(end.day()) + QLatin1Char(' ')
               + monthAbbreviation(end.month()) + QLatin1Char(' ') + QString::number(end.year());
    // A week across the new year comes here too and shows no year: "29 Dic – 4 Gen".
    return QString::number(weekStart.day()) + QLatin1Char(' ') + monthAbbreviation(weekStart.month()) + dash
           + QString::number(end.day()) + QLatin1Char(' ') + monthAbbreviation(end.month());
}

QString dayHeading(const QDate& date)
{
    return weekdayName(dayIndexOf(date)) + QLatin1Char(' ') + QString::number(date.day()) + QLatin1Char(' ')
           + monthAbbreviation(date.month());
}

QString bookingDateText(const QDate& date)
{
    return dayHeading(date) + QLatin1Char(' ') + QString::number(date.year());
}

QList<QJsonObject> dayAppointments(const QJsonArray& all, const QDate& day)
{
    const QString key = dateKey(day);
    QList<QJsonObject> out;
    for (const QJsonValue& v : all) {
        const QJsonObject a = v.toObject();
        // Dates are compared as text, so a value with a time after the date does not match.
        if (a.value(QLatin1String("date")).toString() == key && !isCanceled(a))
            out << a;
    }
    // Text order equals time order only for zero-padded times: "09:00" sorts before "10:00", but
    // "9:00" after it. Equal times keep their order from the input.
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject& x, const QJsonObject& y) {
        return x.value(QLatin1String("start_time")).toString() < y.value(QLatin1String("start_time")).toString();
    });
    return out;
}

QString statusWord(const QJsonObject& a)
{
    // Any other status, even a missing one, counts as booked. statusColor makes the same test, so
    // change both together.
    return a.value(QLatin1String("status")).toString() == QLatin1String("completed") ? QStringLiteral("Completato")
                                                                                      : QStringLiteral("Prenotato");
}

QColor statusColor(const QJsonObject& a)
{
    return a.value(QLatin1String("status")).toString() == QLatin1String("completed") ? kNutriCompleted
                                                                                      : AppColors::primary;
}

QString clientName(const QJsonObject& a)
{
    const QJsonValue v = a.value(QLatin1String("client_name"));
    // An empty string is still a string and is returned as it is; initialOf then gives "?".
    return v.isString() ? v.toString() : QStringLiteral("Consulenza");
}

QString initialOf(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

// No range check is made: "25:70" gives 25 and 70, so the caller must clamp. "9:x" gives 9 and 0,
// and ":30" gives the fallback hour and 30.
PickerTime pickerTimeOf(const QString& text, int fallbackHour)
{
    PickerTime t;
    const QStringList parts = text.split(QLatin1Char(':'));
    bool ok = false;
    const int h = parts.value(0).trimmed().toInt(&ok);
    t.hour = ok ? h : fallbackHour;
    const int m = parts.size() > 1 ? parts.value(1).trimmed().toInt(&ok) : (ok = false, 0);
    t.minute = ok ? m : 0;
    return t;
}

QString hhmm(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

} // namespace nutriagenda
