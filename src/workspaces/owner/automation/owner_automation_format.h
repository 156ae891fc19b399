#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

// The texts and kinds of the automation zone.
// A colour as the zone's style sheets write it.
inline QString automationCss(const QColor& c) { return c.name(QColor::HexArgb); }

// The message log's label of a trigger ("days_inactive" "Inattività", ...; others as they come).
QString automationLogTriggerLabel(const QString& trigger);
// A template item's label of a trigger (its own wording; others as they come).
QString automationTemplateTriggerLabel(const QString& trigger);

// An event kind of the activity feed: its icon (of the icon set) and colour.
struct AutomationFeedKind {
    QString icon;
    QColor color;
};
AutomationFeedKind automationFeedKind(const QString& type);

// A log time as an age at now: "59m fa", "1h fa", "6g fa", then day/month ("5/3"). The text
// goes through the server-time reader (no zone is UTC); empty or unreadable gives "". A time
// after now counts as now.
QString formatAutomationLogTime(const QString& text, const QDateTime& now);

// The page step a swipe's release asks for at a horizontal speed (px/s): +1 below -100, -1
// above +100, else 0.
int automationSwipeStep(double velocityX);
