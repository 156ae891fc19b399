#include "core/utils/date_format.h"

#include "core/utils/server_time.h"

#include <array>

namespace {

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
    return month >= 1 && month <= 12 ? QString::fromUtf8(kMonths[month - 1]) : QString();
}

QString italianMonthShort(int month)
{
    return month >= 1 && month <= 12 ? QString::fromUtf8(kMonthsShort[month - 1]) : QString();
}

QString italianWeekdayName(int weekday)
{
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
    return QString();
}

QString formatDateTime(const QDateTime& time, DateStyle style)
{
    if (!time.isValid())
        return QString();
    const QDateTime local = time.toLocalTime();
    return formatDate(local.date(), style) + QStringLiteral(", ") +
           local.time().toString(QStringLiteral("HH:mm"));
}

QString formatRelativeDateTime(const QDateTime& time, const QDateTime& now)
{
    if (!time.isValid() || !now.isValid())
        return formatDateTime(time, DateStyle::shortDate);
    const QDateTime local = time.toLocalTime();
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
