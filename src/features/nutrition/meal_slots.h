#pragma once

#include <QColor>
#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The diary's meal slots and the meal plan's shared readings: which slots a number of meals a
// day offers, the meal types' labels, colours and emoji, the key of a planned meal, and the
// grouping of a plan day into slots.
namespace mealslots {

struct MealSlot {
    QString key;
    QString label;
    bool operator==(const MealSlot&) const = default;
};

// The meals a day of the client's answer: 5 when absent, empty or not a whole number.
int mealsPerDay(const std::optional<QString>& mealFrequency);
// The slots of n meals a day, in diary order; every n outside 1..8 gives the five of 5.
QList<MealSlot> slotsForFrequency(int mealsPerDay);

// The eight meal-type keys with their labels, in diary order; a key outside them is its own
// label.
QString labelFor(const QString& mealType);
// The plan card's presentation of a meal type (five known types; any other: the key, grey,
// the plate).
QString mealLabel(const QString& mealType);
QColor mealColor(const QString& mealType);
QString mealEmoji(const QString& mealType);
// The label of a self-tracking group outside the day's slots ("Snack" is "Spuntino").
QString extraGroupLabel(const QString& mealType);
// The default time of a self-tracking slot, empty for a type without one.
QString defaultSlotTime(const QString& mealType);

// The whole part of a JSON number, 0 for anything else.
int wholePart(const QJsonValue& value);
// A JSON text, empty for anything else.
QString textOf(const QJsonValue& value);
// type "_" meal_name "_" id (0 when missing).
QString mealKey(const QString& mealType, const QJsonObject& meal);

// "Lun".."Dom" (index clamped to 0..6) and "Lun 3 feb".
QString weekdayShort(int index);
QString formatItalianShortDate(const QDate& date);

// One slot of a plan day: its type and its alternatives (index to meals, in plan order).
struct PlanSlot {
    QString type;
    QMap<int, QList<QJsonObject>> alternatives;
};
// The map elements of a day's list grouped by type ("altro" without one) and alternative
// index, the types in meal order (unknown types after, by first appearance).
QList<PlanSlot> groupPlanDay(const QJsonArray& day);

// The ticks today's diary gives today's planned meals: every planned meal matched by the first
// diary entry of its type and name; the entry's id when it is a number.
struct DiaryTicks {
    QSet<QString> keys;
    QHash<QString, qint64> logIds;
};
DiaryTicks ticksFromDiary(const QJsonArray& todaysPlan, const QJsonArray& diary);

} // namespace mealslots
