// The planner's records, its eight stored keys and the accounts that share this PC.
#include "workspaces/nutritionist/planner/nutritionist_planner.h"

#include <QJsonDocument>
#include <QDir>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives one test a settings file of its own. Each open() makes a new QSettings on the same path,
// so a second planner can be started on what a first one left. The INI format keeps the values in
// that file, and the folder goes away with the struct.
struct PlannerFiles {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("prefs.ini")); }
    std::shared_ptr<QSettings> open() const { return std::make_shared<QSettings>(path(), QSettings::IniFormat); }
};

// The four nutrition values are per 100 g; gramsPerUnit is the weight of one piece and matters
// when the unit is "qty". Every food made here is a custom one in the same category, whatever its
// name.
PlannerFoodItem plannerTestFood(const QString& id, const QString& name, double kcal, double p, double c, double f,
                                int gramsPerUnit = 100)
{
    PlannerFoodItem food;
    food.id = id;
    food.name = name;
    food.emoji = QStringLiteral("\U0001F34E");
    food.kcal = kcal;
    food.protein = p;
    food.carbs = c;
    food.fat = f;
    food.gramsPerUnit = gramsPerUnit;
    food.isCustom = true;
    food.category = QStringLiteral("Frutta");
    return food;
}

} // namespace

TEST(PlannerRecords, AmountsLabelsAndValues)
{
    const PlannerFoodItem apple = plannerTestFood("mela", "Mela", 52, 0.3, 14, 0.2, 150);
    const PlannerAssignedFood three{apple, 3, "qty"};
    // Pieces become grams through the food's unit weight: 3 × 150 = 450. The energy follows from
    // those grams: 52 × 450 / 100 = 234.
    EXPECT_EQ(three.effectiveGrams(), 450);
    EXPECT_DOUBLE_EQ(three.actualKcal(), 234);
    EXPECT_EQ(three.amountLabel(), QStringLiteral("\u00D73 (~450g)"));
    const PlannerFoodItem pasta = plannerTestFood("pasta", "Pasta", 350, 12, 70, 1.5);
    // With "g" the amount is the weight itself and gramsPerUnit plays no part: 350 × 150 / 100 =
    // 525.
    EXPECT_DOUBLE_EQ((PlannerAssignedFood{pasta, 150, "g"}).actualKcal(), 525);
    EXPECT_EQ((PlannerAssignedFood{pasta, 150, "g"}).amountLabel(), "150g");
    // Millilitres count one to one as grams, so 200 ml weigh 200 whatever the food is; only the
    // label keeps the unit.
    const PlannerAssignedFood milk{plannerTestFood("latte", "Latte", 46, 3.3, 4.9, 1.5), 200, "ml"};
    EXPECT_EQ(milk.amountLabel(), "200ml");
    EXPECT_EQ(milk.effectiveGrams(), 200);
    const PlannerFoodItem oats = plannerTestFood("avena", "Avena / Fiocchi", 389, 17, 66, 7);
    // The preview rounds each value to a whole number for 40 g: 389 × 0.4 = 155.6 gives 156, 17 ×
    // 0.4 = 6.8 gives 7, 66 × 0.4 = 26.4 gives 26 and 7 × 0.4 = 2.8 gives 3. For pieces it shows
    // the count and the name instead.
    EXPECT_EQ(plannerrules::amountPreview(oats, "40", "g"),
              QStringLiteral("\u2248 156 kcal  \u00B7  P7g  C26g  G3g"));
    EXPECT_EQ(plannerrules::amountPreview(oats, "2", "qty"), QStringLiteral("2 \u00D7 Avena / Fiocchi"));
}

TEST(PlannerRecords, UnitChangesAndAmountRules)
{
    // The amount typed so far, the unit just chosen, and the text the field should then hold.
    struct Row {
        const char* text;
        const char* unit;
        const char* after;
    };
    // An amount that is plausible in the new unit stays: 15 is kept for pieces and for grams. One
    // too large for pieces (21, 100) falls back to 1; one too small for a measure (3 ml), or no
    // number at all, becomes 100.
    for (const Row& r : {Row{"100", "qty", "1"}, Row{"15", "g", "15"}, Row{"15", "qty", "15"}, Row{"3", "ml", "100"},
                         Row{"abc", "g", "100"}, Row{"21", "qty", "1"}})
        EXPECT_EQ(plannerrules::amountAfterUnitChange(r.text, r.unit), QString(r.after)) << r.text << r.unit;
    const PlannerFoodItem f = plannerTestFood("x", "X", 100, 1, 1, 1);
    // Zero, a negative number and plain text all give an empty result, so no food can be assigned
    // with them.
    EXPECT_FALSE(plannerrules::amountResult(f, "0", "g"));
    EXPECT_FALSE(plannerrules::amountResult(f, "-3", "g"));
    EXPECT_FALSE(plannerrules::amountResult(f, "abc", "g"));
    // Asserted, not just expected, because the next line dereferences the result.
    ASSERT_TRUE(plannerrules::amountResult(f, "15", "qty"));
    EXPECT_EQ(plannerrules::amountResult(f, "15", "qty")->amount, 15);
    EXPECT_EQ(plannerrules::amountPrompt("g"), "Quanti g vuoi assegnare?");
    // One decimal at most, rounded, and none when it would be zero: 7.06 becomes 7.1, while 150.0
    // loses its point.
    EXPECT_EQ(plannerrules::fmtNum(150.0), "150");
    EXPECT_EQ(plannerrules::fmtNum(12.34), "12.3");
    EXPECT_EQ(plannerrules::fmtNum(7.06), "7.1");
}

TEST(PlannerRecords, MealSlotsByCount)
{
    auto labels = [](int n) {
        QStringList out;
        for (const PlannerMealSlot& s : plannerrules::mealSlots(n))
            out << s.label;
        return out;
    };
    EXPECT_EQ(labels(1), QStringList{"Pasto"});
    EXPECT_EQ(labels(8), (QStringList{"Colazione", "Spuntino mattina", "Pre pranzo", "Pranzo", "Spuntino pomeriggio",
                                      "Merenda", "Cena", "Spuntino sera"}));
    // A count outside the known range falls back to the five-meal day instead of giving an empty
    // list.
    EXPECT_EQ(labels(9), labels(5));
    // The second slot's label depends on the count: plain at five meals, with the time of day at
    // six.
    EXPECT_EQ(labels(5)[1], "Spuntino");
    EXPECT_EQ(labels(6)[1], "Spuntino mattina");
}

TEST(PlannerStore, EverythingSurvivesARestartInItsKeyOrder)
{
    PlannerFiles files;
    {
        // The inner scope ends this planner before the file is opened again, which stands for
        // closing the application.
        NutritionistPlanner planner(files.open());
        planner.open("7");
        PlannerData& d = planner.data();
        const PlannerFoodItem apple = plannerTestFood("mela", "Mela", 52, 0.3, 14, 0.2, 150);
        const PlannerFoodItem rice = plannerTestFood("riso", "Riso", 130.5, 2.7, 28, 0.3);
        d.customFoods << rice;
        d.hiddenFoodIds = {"pane", "burro"};
        // Pins are kept per scope, under the same "client:" and "template:" prefixes that
        // pinScopeKey() builds.
        d.pinnedFoodIds["client:42"] = {"riso", "mela"};
        d.pinnedFoodIds["template:tpl_1"] = {"mela"};
        // The key joins client and day index: client 42 on day 0 has seven meals.
        d.clientMealsPerDay["42|0"] = 7;
        // Day 0 of this standard has 3 meals and day 4 has 6; days without an entry are left out
        // of the map.
        PlannerDietTemplate tpl{"tpl_1", "Mediterranea", {}, {{0, 3}, {4, 6}}};
        tpl.weeklyPlan[2]["pranzo"] << PlannerAssignedFood{rice, 80, "g"};
        d.dietTemplates << tpl;
        d.templateAssignments["tpl_1"] = {"42"};
        d.committedClientIds = {"42"};
        // addFood() writes into the draft of the selected client on the selected day. The day is
        // still 0 here, which is where both breakfast foods are looked for later.
        planner.selectedClientId = "42";
        planner.addFood("colazione", PlannerAssignedFood{apple, 2, "qty"});
        planner.addFood("colazione", PlannerAssignedFood{rice, 100, "g"});
        planner.selectedDayIndex = 3;
        planner.addFood("merenda", PlannerAssignedFood{plannerTestFood("latte", "Latte", 46, 3.3, 4.9, 1.5), 200, "ml"});
        // Changes made directly through data() do not save themselves, so each key is written by
        // hand. The temporary Latin-1 bytes live until saveKey() has returned.
        for (const QString& key : NutritionistPlannerStore::keys())
            ASSERT_TRUE(planner.saveKey(key.toLatin1().constData())) << key.toStdString();
    }
    auto prefs = files.open();
    // The food's keys in their order, a decimal kept as it was.
    const QString drafts = prefs->value("nutritionist_client_drafts").toString();
    // The match runs from the food's opening brace to its closing one, so a new, renamed or
    // reordered key breaks it. isCustom is not part of what a draft stores.
    EXPECT_TRUE(drafts.contains(
        R"({"id":"riso","name":"Riso","emoji":"🍎","kcal":130.5,"protein":2.7,"carbs":28,"fat":0.3,"gramsPerUnit":100,"category":"Frutta"})"))
        << drafts.toStdString();
    EXPECT_TRUE(drafts.contains(R"(,"amount":2,"unit":"qty"})"));
    // JSON object keys are text, so the day numbers are written as "0" and "4" and have to be
    // turned back into integers on reading.
    EXPECT_TRUE(prefs->value("nutritionist_diet_templates").toString().contains(R"("mealsPerDay":{"0":3,"4":6}})"));

    NutritionistPlanner again(prefs);
    // The spy is attached before open(), since a complaint about an unreadable key would come
    // during the reading.
    QSignalSpy messages(&again, &NutritionistPlanner::message);
    again.open("7");
    const PlannerData& d = again.data();
    EXPECT_EQ(messages.count(), 0);
    ASSERT_EQ(d.customFoods.size(), 1);
    EXPECT_EQ(d.customFoods[0].kcal, 130.5);
    EXPECT_EQ(d.hiddenFoodIds, (QStringList{"pane", "burro"}));
    EXPECT_EQ(d.pinnedFoodIds.value("client:42"), (QStringList{"riso", "mela"}));
    EXPECT_EQ(d.clientMealsPerDay.value("42|0"), 7);
    ASSERT_EQ(d.dietTemplates.size(), 1);
    EXPECT_EQ(d.dietTemplates[0].mealsPerDay, (QMap<int, int>{{0, 3}, {4, 6}}));
    EXPECT_EQ(d.dietTemplates[0].weeklyPlan[2]["pranzo"][0].amount, 80);
    EXPECT_EQ(d.templateAssignments.value("tpl_1"), QStringList{"42"});
    EXPECT_EQ(d.committedClientIds, QStringList{"42"});
    const PlannerWeekPlan& plan = d.clientDrafts.value("42");
    ASSERT_EQ(plan.value(0).value("colazione").size(), 2);
    // The unit weight came back with the food: 2 × 150 = 300.
    EXPECT_EQ(plan[0]["colazione"][0].amountLabel(), QStringLiteral("\u00D72 (~300g)"));
    EXPECT_EQ(plan[3]["merenda"][0].unit, "ml");
}

TEST(PlannerStore, AFoodWithoutUnitWeightOrCategoryGetsTheDefaults)
{
    int skipped = 0;
    // Leaving out gramsPerUnit and category does not make an entry bad: it loads with the defaults
    // and is not counted as skipped.
    const auto foods = plannerjson::readFoods(R"([{"id":"a","name":"A","emoji":"x","kcal":1,"protein":2,"carbs":3,"fat":4}])", &skipped);
    ASSERT_EQ(foods.size(), 1);
    EXPECT_EQ(foods[0].gramsPerUnit, 100);
    EXPECT_EQ(foods[0].category, "Altro");
    EXPECT_EQ(skipped, 0);
}

TEST(PlannerStore, ABadEntryCostsOnlyItselfAndItsRawTextIsKept)
{
    PlannerFiles files;
    const QString food = R"({"id":"riso","name":"Riso","emoji":"x","kcal":130,"protein":2,"carbs":28,"fat":0})";
    // arg() puts the food in place of all three %1 marks. Client 42 gets a day key that is no
    // number and a fractional amount. A failed text conversion yields 0 in Qt, so the checks below
    // also make sure that "x" did not turn into day 0.
    const QString raw = QStringLiteral(R"({"42":{"x":{"pranzo":[]},"1":{"cena":[{"food":%1,"amount":100,"unit":"g"},{"food":%1,"amount":1.5,"unit":"g"}]}},"43":{"0":{"pranzo":[{"food":%1,"amount":50,"unit":"g"}]}}})")
                            .arg(food);
    {
        auto prefs = files.open();
        prefs->setValue("nutritionist_client_drafts", raw);
        prefs->setValue("nutritionist_meals_per_day", R"({"42|0":6})");
        // This key is unreadable as a whole, whereas the drafts are valid JSON with bad entries
        // inside. The hidden foods are stored as a string list, not as JSON text.
        prefs->setValue("nutritionist_custom_foods", "not json");
        prefs->setValue("nutritionist_hidden_foods", QStringList{"pane"});
        prefs->sync();
    }
    auto prefs = files.open();
    NutritionistPlanner planner(prefs);
    QSignalSpy messages(&planner, &NutritionistPlanner::message);
    planner.open("7");
    const PlannerData& d = planner.data();
    // The "x" day and the fractional amount are gone; the rest loads, other keys too.
    EXPECT_FALSE(d.clientDrafts.value("42").contains(0));
    ASSERT_EQ(d.clientDrafts.value("42").value(1).value("cena").size(), 1);
    EXPECT_EQ(d.clientDrafts.value("43").value(0).value("pranzo").size(), 1);
    EXPECT_EQ(d.clientMealsPerDay.value("42|0"), 6);
    EXPECT_EQ(d.hiddenFoodIds, QStringList{"pane"});
    EXPECT_TRUE(d.customFoods.isEmpty());
    // Two keys had trouble, the drafts and the custom foods, yet the user gets a single message.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), NutritionistPlanner::kUnreadableMessage);
    // The backup holds the text exactly as it was stored, including the entries that were dropped.
    // A key that read without loss gets none.
    EXPECT_EQ(prefs->value("nutritionist_client_drafts_backup").toString(), raw);
    EXPECT_EQ(prefs->value("nutritionist_custom_foods_backup").toString(), "not json");
    EXPECT_FALSE(prefs->contains("nutritionist_meals_per_day_backup"));
    // The next save writes what loaded; the backup stays.
    planner.selectedClientId = "42";
    planner.selectedDayIndex = 1;
    // Removes the one food left on day 1, which makes the planner write the drafts again without
    // the dropped parts.
    planner.removeFood("cena", 0);
    EXPECT_EQ(prefs->value("nutritionist_client_drafts_backup").toString(), raw);
    EXPECT_FALSE(prefs->value("nutritionist_client_drafts").toString().contains("\"x\":{"));
}

// Planners of two accounts take turns on the same file. Each must find its own drafts and meal
// counts and nothing of the other's.
TEST(PlannerStore, AnotherAccountSeesAnEmptyPlannerAndTheFirstFindsHisAgain)
{
    PlannerFiles files;
    const PlannerFoodItem rice = plannerTestFood("riso", "Riso", 130, 2.7, 28, 0.3);
    {
        NutritionistPlanner first(files.open());
        first.open("7");
        first.selectedClientId = "42";
        first.addFood("pranzo", PlannerAssignedFood{rice, 80, "g"});
        // Stored for the selected client and day 0, hence the key "42|0" when the account returns.
        first.setCurrentMealsPerDay(3);
    }
    {
        NutritionistPlanner second(files.open());
        second.open("8");
        EXPECT_TRUE(second.data().clientDrafts.isEmpty());
        EXPECT_TRUE(second.data().clientMealsPerDay.isEmpty());
        second.selectedClientId = "99";
        second.addFood("cena", PlannerAssignedFood{rice, 20, "g"});
    }
    {
        NutritionistPlanner first(files.open());
        first.open("7");
        EXPECT_EQ(first.data().clientDrafts.value("42").value(0).value("pranzo").size(), 1);
        EXPECT_FALSE(first.data().clientDrafts.contains("99"));
        EXPECT_EQ(first.data().clientMealsPerDay.value("42|0"), 3);
    }
    NutritionistPlanner second(files.open());
    second.open("8");
    EXPECT_EQ(second.data().clientDrafts.value("99").value(0).value("cena").size(), 1);
    EXPECT_FALSE(second.data().clientDrafts.contains("42"));
}

TEST(PlannerStore, NothingIsWrittenBeforeTheKeysAreReadAndAFailedWriteIsShownOnce)
{
    PlannerFiles files;
    {
        auto prefs = files.open();
        // A draft already on disk, which a planner that has not read it yet could overwrite.
        prefs->setValue("nutritionist_client_drafts", R"({"42":{}})");
        prefs->sync();
    }
    auto prefs = files.open();
    NutritionistPlanner planner(prefs);
    planner.selectedClientId = "50";
    // open() was not called, so memory does not hold client 42. Writing now would replace his
    // stored draft with client 50's alone.
    planner.addFood("pranzo", PlannerAssignedFood{plannerTestFood("a", "A", 1, 1, 1, 1), 1, "g"});
    EXPECT_EQ(prefs->value("nutritionist_client_drafts").toString(), R"({"42":{}})");

    // A folder where the file should be: the store cannot write it.
    QTemporaryDir dir;
    const QString blocked = dir.filePath("blocked.ini");
    // QSettings cannot write its file where a folder has the same name, so each save of this
    // planner fails.
    ASSERT_TRUE(QDir().mkpath(blocked));
    NutritionistPlanner failing(std::make_shared<QSettings>(blocked, QSettings::IniFormat));
    QSignalSpy messages(&failing, &NutritionistPlanner::message);
    failing.open("7");
    failing.selectedClientId = "1";
    failing.addFood("pranzo", PlannerAssignedFood{plannerTestFood("a", "A", 1, 1, 1, 1), 1, "g"});
    failing.addFood("cena", PlannerAssignedFood{plannerTestFood("a", "A", 1, 1, 1, 1), 1, "g"});
    // Both additions try to write and fail, but the message comes once.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), NutritionistPlanner::kWriteFailedMessage);
    // A failed write does not undo the edit: both meals, "pranzo" and "cena", are still in memory.
    EXPECT_EQ(failing.data().clientDrafts.value("1").value(0).size(), 2);
}
