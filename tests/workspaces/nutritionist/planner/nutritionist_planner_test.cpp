// The planner's lookups and the changes of the weekly plan, written at once to the store.
#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The members depend on their order: the settings need the folder's path and the planner needs the
// settings. They are destroyed in reverse, so the folder goes last. The planner is opened at once
// because edits are not stored before that.
struct PlannerFixture {
    QTemporaryDir dir;
    std::shared_ptr<QSettings> prefs = std::make_shared<QSettings>(dir.filePath("p.ini"), QSettings::IniFormat);
    NutritionistPlanner planner{prefs};
    PlannerFixture() { planner.open("7"); }
};

// The id doubles as the name, and the amount is always in grams. Energy is per 100 g, so 600 kcal
// with 30 g counts as 180.
PlannerAssignedFood plannerDish(const QString& id, double kcal, int grams)
{
    PlannerFoodItem f;
    f.id = id;
    f.name = id;
    f.emoji = "x";
    f.kcal = kcal;
    f.protein = 10;
    f.carbs = 20;
    f.fat = 5;
    return {f, grams, "g"};
}

} // namespace

TEST(Planner, WithNothingSelectedEditsGoNowhere)
{
    PlannerFixture fx;
    EXPECT_FALSE(fx.planner.pinScopeKey());
    // Five meals is the answer when nothing is selected, and also for a day with no stored count.
    EXPECT_EQ(fx.planner.currentMealsPerDay(), 5);
    fx.planner.addFood("pranzo", plannerDish("riso", 100, 100));
    EXPECT_TRUE(fx.planner.data().clientDrafts.isEmpty());
    EXPECT_TRUE(fx.planner.weeklyFoodAssignment().isEmpty());
    fx.planner.selectedClientId = "42";
    EXPECT_EQ(*fx.planner.pinScopeKey(), "client:42");
    fx.planner.editingTemplateId = "tpl_9";
    // An open standard takes precedence over the selected client, for pins and for edits alike.
    EXPECT_EQ(*fx.planner.pinScopeKey(), "template:tpl_9");
    // An open standard that no longer exists: edits are lost, nothing is stored.
    fx.planner.addFood("pranzo", plannerDish("riso", 100, 100));
    EXPECT_TRUE(fx.planner.data().dietTemplates.isEmpty());
    // The key may exist after the edit; what matters is that the food did not reach it.
    EXPECT_FALSE(fx.prefs->contains("nutritionist_diet_templates") &&
                 fx.prefs->value("nutritionist_diet_templates").toString().contains("riso"));
}

TEST(Planner, MealCountsHideSlotsButKeepTheirFoodsAndTotals)
{
    PlannerFixture fx;
    fx.planner.selectedClientId = "42";
    fx.planner.setCurrentMealsPerDay(7);
    // This slot exists at seven meals but not at five, so lowering the count hides it while its
    // food stays in the plan.
    fx.planner.addFood("spuntino_pom", plannerDish("noci", 600, 30));
    fx.planner.addFood("pranzo", plannerDish("riso", 130, 100));
    fx.planner.setCurrentMealsPerDay(5);
    QStringList keys;
    for (const PlannerMealSlot& s : fx.planner.currentMealSlots())
        keys << s.key;
    EXPECT_FALSE(keys.contains("spuntino_pom"));
    // The hidden slot still counts.
    const plannerrules::DayTotals t = plannerrules::dayTotals(fx.planner.weeklyFoodAssignment().value(0));
    // 600 × 30 / 100 = 180 from the hidden slot, plus 130 × 100 / 100 = 130 from lunch.
    EXPECT_DOUBLE_EQ(t.kcal, 180 + 130);
    fx.planner.setCurrentMealsPerDay(7);
    EXPECT_EQ(fx.planner.weeklyFoodAssignment()[0]["spuntino_pom"].size(), 1);
    // The last count replaces the earlier ones under the same key, and only the day that was set
    // has an entry.
    EXPECT_EQ(fx.prefs->value("nutritionist_meals_per_day").toString(), R"({"42|0":7})");
    EXPECT_EQ(fx.planner.mealsForDay("42", 1), 5);
}

TEST(Planner, CopyingADay)
{
    PlannerFixture fx;
    fx.planner.selectedClientId = "42";
    QSignalSpy messages(&fx.planner, &NutritionistPlanner::message);
    // An empty day is refused: false comes back, and a message tells the user why.
    EXPECT_FALSE(fx.planner.copyDayTo({1}));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), "Nessun alimento da copiare in questo giorno.");
    fx.planner.setCurrentMealsPerDay(3);
    fx.planner.addFood("cena", plannerDish("pesce", 120, 150));
    fx.planner.selectedDayIndex = 2;
    // Day 2 gets a food of its own, to show that a copy replaces the day and does not merge into
    // it.
    fx.planner.addFood("pranzo", plannerDish("pasta", 350, 80));
    fx.planner.selectedDayIndex = 0;
    EXPECT_TRUE(fx.planner.copyDayTo({2}));
    EXPECT_EQ(messages.last()[0].toString(), QStringLiteral("\"Lunedì\" copiato in 1 giorno."));
    const PlannerWeekPlan& plan = fx.planner.weeklyFoodAssignment();
    EXPECT_EQ(plan.value(2), plan.value(0));
    EXPECT_FALSE(plan.value(2).contains("pranzo"));
    // The meal count travels with the foods; without it the copied day would show the default five
    // slots.
    EXPECT_EQ(fx.planner.mealsForDay("42", 2), 3);
    fx.planner.copyDayTo({1, 3, 4});
    // The text switches between "giorno" and "giorni" with the number of target days.
    EXPECT_EQ(messages.last()[0].toString(), QStringLiteral("\"Lunedì\" copiato in 3 giorni."));
    EXPECT_TRUE(fx.prefs->value("nutritionist_meals_per_day").toString().contains(R"("42|4":3)"));
}

TEST(Planner, ClearingAndRemovingWriteAtOnce)
{
    PlannerFixture fx;
    fx.planner.selectedClientId = "42";
    // Four foods, f0 to f3, in one meal, so that removing one from the middle shows the order of
    // the rest.
    for (int i = 0; i < 4; ++i)
        fx.planner.addFood("pranzo", plannerDish(QString("f%1").arg(i), 100, 50));
    EXPECT_EQ(plannerrules::foodCount(fx.planner.weeklyFoodAssignment()), 4);
    EXPECT_EQ(plannerrules::clearQuestion(4, false),
              QStringLiteral("Sei sicuro di voler eliminare tutti gli alimenti (4) da la dieta del cliente? Questa azione non può essere annullata."));
    fx.planner.removeFood("pranzo", 1);
    // With f1 gone, f2 moves up to index 1. Indexes held from before a removal no longer point to
    // the same food.
    EXPECT_EQ(fx.planner.weeklyFoodAssignment()[0]["pranzo"][1].food.id, "f2");
    EXPECT_TRUE(fx.prefs->value("nutritionist_client_drafts").toString().contains("f3"));
    EXPECT_FALSE(fx.prefs->value("nutritionist_client_drafts").toString().contains("f1"));
    fx.planner.clearPlan();
    // Clearing empties the plan but leaves the client's entry, so the stored text keeps "42" with
    // no days.
    EXPECT_EQ(fx.prefs->value("nutritionist_client_drafts").toString(), R"({"42":{}})");
}
