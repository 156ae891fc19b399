#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One event that can start an automated message.
struct AutomationTrigger {
    QString type; // sent as "trigger_type"
    QString title; // card title, header chip, default name
    QString description;
    QString glyph;
    QColor color;
    QString defaultTemplate;
    QStringList variables;
    bool hasThreshold = false;
    QString thresholdQuestion;
    int defaultThreshold = 5;
    bool inHours() const { return type == QLatin1String("upcoming_appointment"); }
    int thresholdMax() const { return inHours() ? 72 : 30; }
};

// A ready-made automation leading straight to the message.
struct AutomationRecipe {
    QString title;
    QString subtitle;
    QString triggerType;
    std::optional<int> threshold;
    QString messageTemplate;
    QString glyph;
    QColor color;
};

// The seven triggers and six models, in their order.
const QList<AutomationTrigger>& automationTriggers();
const QList<AutomationRecipe>& automationRecipes();
const AutomationTrigger* automationTriggerOf(const QString& type);

// A chip's label of a placeholder ("{client_name}" "Nome Cliente"); others as written.
QString automationPlaceholderLabel(const QString& placeholder);
// The six placeholders an offer adds while linked.
QStringList automationOfferPlaceholders();

// The delivery methods in their shown order: key, title, subtitle, glyph.
struct AutomationDeliveryMethod {
    QString key;
    QString title;
    QString subtitle;
    QString glyph;
};
const QList<AutomationDeliveryMethod>& automationDeliveryMethods();

// The summary's phrase of a trigger at a threshold ("non si allena da 5 giorni").
QString automationTriggerPhrase(const QString& type, int threshold);
// What the summary says is sent for the chosen methods, in their order ("una notifica in-app e
// un'email").
QString automationDeliveryPhrase(const QStringList& methods);

// An offer's badge: "15%" (a percent, truncated) or "€40" (rounded).
QString automationOfferBadge(const QVariantMap& offer);

// An edited record's threshold: "hours_before", else "days_threshold", truncated; 5 without.
int automationRecordThreshold(const QVariantMap& record);
// A stored "HH:MM[:SS]" as the picker's start: 10:00 when the hour cannot be read, minute 0
// when the minute cannot.
struct AutomationClock {
    int hour = 10;
    int minute = 0;
};
AutomationClock automationPickerStart(const QString& sendHour);
