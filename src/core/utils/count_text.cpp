/*
 * Builds short display texts from counts and durations; the functions are independent and keep no
 * state beyond one compiled pattern.
 */
#include "core/utils/count_text.h"

#include <QRegularExpression>

QString quantityText(qint64 n, const QString& one, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString minutesText(const QString& duration)
{
    // Anchored at the end, so "60 MIN." and "60min" both leave "60"; a lone "min" leaves nothing
    // and gives an empty result.
    static const QRegularExpression unit(QStringLiteral("\\s*min\\.?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString bare = duration.trimmed();
    bare.remove(unit);
    return bare.isEmpty() ? QString() : bare + QStringLiteral(" min");
}

QString shortAgoText(qint64 seconds)
{
    // A negative age counts as zero and reads "adesso". Division rounds down: 3599 seconds is "59m
    // fa", 3600 is "1h fa".
    const qint64 minutes = std::max<qint64>(0, seconds) / 60;
    if (minutes < 1)
        return QStringLiteral("adesso");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m fa");
    if (minutes < 24 * 60)
        return QString::number(minutes / 60) + QStringLiteral("h fa");
    return QString::number(minutes / (24 * 60)) + QStringLiteral("g fa");
}
