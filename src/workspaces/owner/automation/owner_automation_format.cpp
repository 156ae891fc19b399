/*
 * Turns the keys, times and swipe speeds of the automation pages into what is shown or done:
 * labels, icons with colours, ages and page steps. The functions keep no state beyond constant
 * label tables, and the current time is passed in, so the same input gives the same result within
 * one time zone.
 */
#include "workspaces/owner/automation/owner_automation_format.h"

#include "core/theme/owner_colors.h"
#include "core/utils/count_text.h"
#include "core/utils/server_time.h"

#include <QHash>

QString automationLogTriggerLabel(const QString& trigger)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("days_inactive"), QStringLiteral("Inattività")},
        {QStringLiteral("missed_workout"), QStringLiteral("Allenamento mancato")},
        {QStringLiteral("no_show_appointment"), QStringLiteral("Appuntamento mancato")},
        {QStringLiteral("subscription_canceled"), QStringLiteral("Abbonamento cancellato")},
        {QStringLiteral("payment_failed"), QStringLiteral("Pagamento fallito")},
        {QStringLiteral("upcoming_appointment"), QStringLiteral("Promemoria appuntamento")},
    };
    return labels.value(trigger, trigger);
}

// Separate from the log's table because the wording differs: "no_show_appointment" is "No-Show"
// here and "Appuntamento mancato" in the log.
QString automationTemplateTriggerLabel(const QString& trigger)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("missed_workout"), QStringLiteral("Allenamento Mancato")},
        {QStringLiteral("days_inactive"), QStringLiteral("Giorni Inattivo")},
        {QStringLiteral("no_show_appointment"), QStringLiteral("No-Show")},
        {QStringLiteral("subscription_canceled"), QStringLiteral("Abbonamento Cancellato")},
        // The builder's fifth trigger.
        {QStringLiteral("upcoming_appointment"), QStringLiteral("Promemoria Appuntamento")},
    };
    return labels.value(trigger, trigger);
}

AutomationFeedKind automationFeedKind(const QString& type)
{
    if (type == QLatin1String("check_in"))
        return {QStringLiteral("login"), OwnerColors::emerald};
    if (type == QLatin1String("workout"))
        return {QStringLiteral("dumbbell"), OwnerColors::orange};
    if (type == QLatin1String("subscription"))
        return {QStringLiteral("card-membership"), OwnerColors::violet};
    if (type == QLatin1String("appointment"))
        return {QStringLiteral("calendar-event"), OwnerColors::blue};
    // An unknown kind still gets an icon and a colour, so callers need no check.
    return {QStringLiteral("circle"), OwnerColors::grey};
}

QString formatAutomationLogTime(const QString& text, const QDateTime& now)
{
    if (text.isEmpty())
        return {};
    const std::optional<QDateTime> at = parseServerTime(text);
    if (!at)
        return {};
    // The difference is between instants, so the two times may be in different zones. A time ahead
    // of now gives a negative number, raised to 0.
    const qint64 secs = std::max<qint64>(0, at->secsTo(now));
    if (secs < 7 * 24 * 3600)
        return shortAgoText(secs);
    // From exactly seven days on, the date is shown, taken in local time because the day can
    // differ from the UTC one near midnight.
    const QDate d = at->toLocalTime().date();
    return QStringLiteral("%1/%2").arg(d.day()).arg(d.month());
}

int automationSwipeStep(double velocityX)
{
    // Leftward speed is negative and asks for the next page. Both limits are strict, so exactly
    // -100 or 100 stays put.
    if (velocityX < -100.0)
        return 1;
    if (velocityX > 100.0)
        return -1;
    return 0;
}
