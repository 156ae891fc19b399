#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// The diet planner's records as the preference store holds them. Nutrition values are per 100 g.
struct PlannerFoodItem {
    QString id;
    QString name;
    QString emoji;
    double kcal = 0;
    double protein = 0;
    double carbs = 0;
    double fat = 0;
    int gramsPerUnit = 100;
    bool isCustom = false; // not stored: every food read back counts as custom
    QString category = QStringLiteral("Altro");

    bool operator==(const PlannerFoodItem&) const = default;
};

Q_DECLARE_METATYPE(PlannerFoodItem)

// A food placed in a meal slot: amount in "g", "ml" (counted as grams) or "qty" (pieces).
struct PlannerAssignedFood {
    PlannerFoodItem food;
    int amount = 1;
    QString unit = QStringLiteral("g");

    int effectiveGrams() const;
    double actualKcal() const;
    double actualProtein() const;
    double actualCarbs() const;
    double actualFat() const;
    // "×2 (~240g)" for pieces, else "150g" / "200ml".
    QString amountLabel() const;

    bool operator==(const PlannerAssignedFood&) const = default;
};

// Slot key -> placed foods in order; day index (0 Monday .. 6) -> day plan.
using PlannerDayPlan = QMap<QString, QList<PlannerAssignedFood>>;
using PlannerWeekPlan = QMap<int, PlannerDayPlan>;

struct PlannerDietTemplate {
    QString id;
    QString name;
    PlannerWeekPlan weeklyPlan;
    QMap<int, int> mealsPerDay; // a missing day counts 5

    bool operator==(const PlannerDietTemplate&) const = default;
};

// Reading and writing the stored JSON. Readers skip what they cannot read and count it in
// *skipped, so one bad entry costs only itself; writers keep the stored key order.
namespace plannerjson {

std::optional<PlannerFoodItem> readFood(const QJsonValue& v);
std::optional<PlannerAssignedFood> readAssigned(const QJsonValue& v);
PlannerWeekPlan readWeekPlan(const QJsonValue& v, int* skipped);
std::optional<PlannerDietTemplate> readTemplate(const QJsonValue& v, int* skipped);

QList<PlannerFoodItem> readFoods(const QByteArray& text, int* skipped);
QList<PlannerDietTemplate> readTemplates(const QByteArray& text, int* skipped);
QMap<QString, PlannerWeekPlan> readDrafts(const QByteArray& text, int* skipped);
// Objects of key -> integer, and key -> list of texts (in their order).
QMap<QString, int> readCounts(const QByteArray& text, int* skipped);
QMap<QString, QStringList> readIdLists(const QByteArray& text, int* skipped);

void writeFood(QByteArray& out, const PlannerFoodItem& f);
void writeAssigned(QByteArray& out, const PlannerAssignedFood& a);
void writeWeekPlan(QByteArray& out, const PlannerWeekPlan& plan);
void writeTemplate(QByteArray& out, const PlannerDietTemplate& t);

QByteArray foodsText(const QList<PlannerFoodItem>& foods);
QByteArray templatesText(const QList<PlannerDietTemplate>& templates);
QByteArray draftsText(const QMap<QString, PlannerWeekPlan>& drafts);
QByteArray countsText(const QMap<QString, int>& counts);
QByteArray idListsText(const QMap<QString, QStringList>& lists);

} // namespace plannerjson
