/*
 * Groups a trainer's schedule by day and supplies the date arithmetic, colours and Italian labels
 * for showing it. indexByDay files events under their own date text and eventsOf looks a day up
 * through dayKey, so both must use the same date format. Weeks start on Monday throughout. The
 * functions keep no state between calls, and cellLabel takes today as an argument.
 */
#include "workspaces/trainer/agenda/agenda_rules.h"

#include "core/theme/trainer_palette.h"

#include <algorithm>

namespace agenda {

AgendaDayIndex indexByDay(const QList<TrainerEvent>& schedule)
{
    AgendaDayIndex index;
    index.reserve(64);
    for (const TrainerEvent& e : schedule)
        index[e.date].append(e);
    // Times are compared as text, which is right for zero-padded hours: "09:00" comes before
    // "10:30", but "9:00" would come after it. The stable sort leaves events of equal time in
    // schedule order.
    for (auto it = index.begin(); it != index.end(); ++it)
        std::stable_sort(it->begin(), it->end(),
                         [](const TrainerEvent& a, const TrainerEvent& b) { return a.time < b.time; });
    return index;
}

QString dayKey(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QList<TrainerEvent> eventsOf(const AgendaDayIndex& index, const QDate& day)
{
    // A day without events has no key, and value() then returns an empty list.
    return index.value(dayKey(day));
}

QColor eventColor(const QString& type)
{
    if (type == QLatin1String("consultation"))
        return TrainerColors::consultation;
    if (type == QLatin1String("class") || type == QLatin1String("course"))
        return TrainerColors::course;
    if (type == QLatin1String("personal") || type == QLatin1String("workout"))
        return TrainerColors::workout;
    return TrainerColors::otherKind;
}

QString todaySummary(const QList<TrainerEvent>& todaysEvents)
{
    if (todaysEvents.isEmpty())
        return QStringLiteral("Nessun evento");
    const qsizetype n = todaysEvents.size();
    QString out = QString::number(n) + (n == 1 ? QStringLiteral(" evento") : QStringLiteral(" eventi"));
    // The next event is the first one not marked completed, whatever the clock says, so the list
    // must already be in time order.
    const auto next = std::find_if(todaysEvents.begin(), todaysEvents.end(),
                                   [](const TrainerEvent& e) { return !e.completed; });
    if (next != todaysEvents.end())
        out += QStringLiteral(" · prossimo alle ") + next->time;
    return out;
}

QDate weekStartOf(const QDate& day)
{
    // Qt numbers Wednesday 3, so it goes back 2 days; a Monday goes back 0.
    return day.addDays(-(day.dayOfWeek() - 1));
}

int dayIndexOf(const QDate& day)
{
    return day.dayOfWeek() - 1;
}

QDate firstOfMonth(const QDate& day)
{
    return QDate(day.year(), day.month(), 1);
}

QDate changeMonth(const QDate& month, int delta)
{
    // Counting in whole months carries across the year's end: January 2025 with delta -1 gives
    // 2025 * 12 + 0 - 1 = 24299, which is year 2024 with remainder 11, so December 2024.
    const int total = month.year() * 12 + (month.month() - 1) + delta;
    return QDate(total / 12, total % 12 + 1, 1);
}

QDate firstCell(const QDate& month)
{
    return weekStartOf(firstOfMonth(month));
}

QDate cellDate(const QDate& month, int row, int column)
{
    return firstCell(month).addDays(7 * row + column);
}

QString monthName(int month)
{
    static const char* const names[] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",
                                        "Maggio",  "Giugno",   "Luglio",    "Agosto",
                                        "Settembre", "Ottobre", "Novembre", "Dicembre"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString monthShort(int month)
{
    static const char* const names[] = {"gen", "feb", "mar", "apr", "mag", "giu",
                                        "lug", "ago", "set", "ott", "nov", "dic"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString weekdayName(int weekday)
{
    // The accented names need fromUtf8; the month tables are plain ASCII, so fromLatin1 is enough
    // there.
    static const char* const names[] = {"Lunedì", "Martedì", "Mercoledì", "Giovedì",
                                        "Venerdì", "Sabato", "Domenica"};
    return weekday >= 1 && weekday <= 7 ? QString::fromUtf8(names[weekday - 1]) : QString();
}

QString cellLabel(const QDate& day, const QDate& today)
{
    if (day != today && day.day() == 1)
        return monthShort(day.month()) + QLatin1Char(' ') + QString::number(day.day());
    return QString::number(day.day());
}

QString dayTitle(const QDate& day)
{
    return weekdayName(day.dayOfWeek()) + QLatin1Char(' ') + QString::number(day.day()) + QLatin1Char(' ') +
           monthShort(day.month());
}

QString moreText(int dayEvents)
{
    return dayEvents > 3 ? QStringLiteral("+%1 altri").arg(dayEvents - 3) : QString();
}

} // namespace agenda
