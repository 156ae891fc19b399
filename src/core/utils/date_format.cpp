/*
 * Turns dates, instants and backend texts into Italian display text, and reads a typed day back.
 * The work funnels into formatDate: formatDateTime adds the clock to it, and the server variants
 * parse first and then delegate. Instants are converted to local time before their day is taken.
 * Unusable input mostly gives an empty text, but shownDate hands back what it received and
 * readShownDate returns no value.
 */
#include "core/utils/date_format.h"

#include "core/utils/server_time.h"

#include <QRegularExpression>

#include <array>

namespace {

// The tables are in calendar order, because the lookups below use the number minus one as the
// index.
constexpr std::array<const char*, 12> kMonths{"gennaio", "febbraio", "marzo",     "aprile",
                                              "maggio",  "giugno",   "luglio",    "agosto",
                                              "settembre", "ottobre", "novembre", "dicembre"};
constexpr std::array<const char*, 12> kMonthsShort{"gen", "feb", "mar", "apr", "mag", "giu",
                                                   "lug", "ago", "set", "ott", "nov", "dic"};
constexpr std::array<const char*, 7> kWeekdays{"lunedì",  "martedì", "mercoledì", "giovedì",
                                               "venerdì", "sabato",  "domenica"};

} // namespace

QString italianMonthName(int month)
{
    // The range test comes before the indexing: 0 or 13 would otherwise read outside the array.
    return month >= 1 && month <= 12 ? QString::fromUtf8(kMonths[month - 1]) : QString();
}

QString italianMonthShort(int month)
{
    return month >= 1 && month <= 12 ? QString::fromUtf8(kMonthsShort[month - 1]) : QString();
}

QString italianWeekdayName(int weekday)
{
    // Qt numbers Monday as 1, so 1 picks "lunedì". fromUtf8 is needed for the accented ì.
    return weekday >= 1 && weekday <= 7 ? QString::fromUtf8(kWeekdays[weekday - 1]) : QString();
}

QString formatDate(const QDate& date, DateStyle style)
{
    if (!date.isValid())
        return QString();
    switch (style) {
    case DateStyle::longDate:
        return QStringLiteral("%1 %2 %3")
            .arg(date.day())
            .arg(italianMonthName(date.month()))
            .arg(date.year());
    case DateStyle::shortDate:
        return QStringLiteral("%1 %2 %3")
            .arg(date.day())
            .arg(italianMonthShort(date.month()))
            .arg(date.year());
    case DateStyle::numeric:
        return date.toString(QStringLiteral("dd/MM/yyyy"));
    case DateStyle::dayMonth:
        return QStringLiteral("%1 %2").arg(date.day()).arg(italianMonthName(date.month()));
    }
    // Reached only if style holds a value outside the enumerators.
    return QString();
}

QString formatDateTime(const QDateTime& time, DateStyle style)
{
    if (!time.isValid())
        return QString();
    // Converted once, before splitting, so that day and clock agree: at UTC+1, 23:30 UTC on 5
    // January is 00:30 on the 6th.
    const QDateTime local = time.toLocalTime();
    return formatDate(local.date(), style) + QStringLiteral(", ") +
           local.time().toString(QStringLiteral("HH:mm"));
}

QString formatRelativeDateTime(const QDateTime& time, const QDateTime& now)
{
    // An invalid time ends up empty; an invalid now only loses the relative wording and the short
    // date is shown.
    if (!time.isValid() || !now.isValid())
        return formatDateTime(time, DateStyle::shortDate);
    const QDateTime local = time.toLocalTime();
    // Counts calendar days, not spans of 24 hours: at 00:10, a time 20 minutes earlier gives -1
    // and reads "Ieri".
    const qint64 days = now.toLocalTime().date().daysTo(local.date());
    const QString clock = local.time().toString(QStringLiteral("HH:mm"));
    if (days == 0)
        return QStringLiteral("Oggi, ") + clock;
    if (days == -1)
        return QStringLiteral("Ieri, ") + clock;
    if (days == 1)
        return QStringLiteral("Domani, ") + clock;
    return formatDateTime(time, DateStyle::shortDate);
}

QString formatServerDateTime(const QString& text, DateStyle style)
{
    const std::optional<QDateTime> time = parseServerTime(text);
    return time ? formatDateTime(*time, style) : QString();
}

QString formatServerDate(const QString& text, DateStyle style)
{
    const std::optional<QDateTime> time = parseServerTime(text);
    return time ? formatDate(time->toLocalTime().date(), style) : QString();
}

QString shownDate(const QString& text, DateStyle style)
{
    // A bare day is that calendar day wherever the user is; a timestamp is its local day.
    static const QRegularExpression day(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})([T ].*)?$"));
    // Group 1 is the written day; group 2 is the rest from the "T" or blank, empty for a bare day.
    const QRegularExpressionMatch m = day.match(text.trimmed());
    if (!m.hasMatch())
        return text;
    // A timestamp that can't be parsed falls through and is shown by its written day.
    if (!m.captured(2).isEmpty())
        if (const std::optional<QDateTime> time = parseServerTime(text.trimmed()))
            return formatDate(time->toLocalTime().date(), style);
    // The pattern checks digits, not the calendar: "2027-02-31" matches but makes no valid date,
    // so the text comes back unchanged.
    const QString shown = formatDate(QDate::fromString(m.captured(1), Qt::ISODate), style);
    return shown.isEmpty() ? text : shown;
}

std::optional<QDate> readShownDate(const QString& text)
{
    const QString t = text.trimmed();
    // The separators differ, so a text fits at most one format. An impossible day such as
    // "31/2/2027" fits neither.
    for (const QString& format : {QStringLiteral("d/M/yyyy"), QStringLiteral("yyyy-MM-dd")}) {
        const QDate day = QDate::fromString(t, format);
        if (day.isValid())
            return day;
    }
    return std::nullopt;
}
