/*
 * Checks the free functions that turn stored answers, plan days and diary entries into meal slots,
 * labels and keys. They are called with literal values and compared with exact results, with no
 * window or backend involved. A meals-per-day answer is first read into a count and then into an
 * ordered slot list, while a plan day is grouped by type and alternative. Meal keys built from
 * type, name and id are what ties plan meals to diary ticks.
 */
#include "features/nutrition/meal_slots.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace mealslots;

namespace {

// The order is kept, so comparing the result with a list checks the sequence of the slots as well
// as their presence.
QStringList slotKeysOf(const QList<MealSlot>& slotList)
{
    QStringList out;
    for (const MealSlot& s : slotList)
        out << s.key;
    return out;
}

// A null type leaves meal_type out of the object altogether, which is how a meal without a type is
// made.
QJsonObject slotsTestMeal(const char* type, const char* name, int id, int alternative = 0)
{
    QJsonObject m{{"meal_name", name}, {"id", id}, {"alternative_index", alternative}, {"calories", 100}};
    if (type)
        m.insert("meal_type", type);
    return m;
}

} // namespace

TEST(MealSlots, MealsPerDayGiveTheirRowAndEveryOtherAnswerFive)
{
    const QStringList five = {"colazione", "spuntino_mattina", "pranzo", "spuntino_pomeriggio", "cena"};
    // The answer is optional so that an absent answer and an empty one can be separate cases.
    struct Case {
        std::optional<QString> answer;
        QStringList keys;
    };
    // Only whole numbers from 1 to 8 have a row of their own. Text, a fraction such as 2.5, and 0
    // or 9 just outside the range all fall back to the five-slot day.
    const Case cases[] = {
        {QStringLiteral("1"), {"cena"}},
        {QStringLiteral("2"), {"colazione", "cena"}},
        {QStringLiteral("3"), {"colazione", "pranzo", "cena"}},
        {QStringLiteral("4"), {"colazione", "pranzo", "spuntino_pomeriggio", "cena"}},
        {QStringLiteral("5"), five},
        {QStringLiteral("6"), {"colazione", "spuntino_mattina", "pranzo", "spuntino_pomeriggio", "cena", "spuntino_sera"}},
        {QStringLiteral("7"), {"colazione", "spuntino_mattina", "pre_pranzo", "pranzo", "pre_merenda",
                               "spuntino_pomeriggio", "cena"}},
        {QStringLiteral("8"), {"colazione", "spuntino_mattina", "pre_pranzo", "pranzo", "pre_merenda",
                               "spuntino_pomeriggio", "cena", "spuntino_sera"}},
        {QStringLiteral(""), five},
        {QStringLiteral("0"), five},
        {QStringLiteral("9"), five},
        {QStringLiteral("tre"), five},
        {QStringLiteral("2.5"), five},
        {std::nullopt, five},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slotKeysOf(slotsForFrequency(mealsPerDay(c.answer))), c.keys) << c.answer.value_or("absent").toStdString();
    // Labels follow the diary's names; the fourth row's third slot is the afternoon snack.
    EXPECT_EQ(slotsForFrequency(1).first().label, QStringLiteral("Cena"));
    EXPECT_EQ(slotsForFrequency(4).at(2).label, QStringLiteral("Merenda"));
    EXPECT_EQ(slotsForFrequency(8).last().label, QStringLiteral("Spuntino Sera"));
}

TEST(MealSlots, LabelsColoursAndEmojiOfTheTwoTables)
{
    EXPECT_EQ(labelFor("pre_pranzo"), QStringLiteral("Pre Pranzo"));
    EXPECT_EQ(labelFor("spuntino_pomeriggio"), QStringLiteral("Merenda"));
    // A key without a label comes back unchanged, so a caller gets the raw key and not an empty
    // string.
    EXPECT_EQ(labelFor("brunch"), QStringLiteral("brunch"));
    // The slot card knows five types; any other is its key, grey, on the plain plate.
    EXPECT_EQ(mealLabel("spuntino_pomeriggio"), QStringLiteral("Merenda"));
    EXPECT_EQ(mealLabel("altro"), QStringLiteral("altro"));
    // The slot card's table is the smaller one: this type is a slot with the label Spuntino Sera
    // in the eight-meal day, yet here it comes back as its key.
    EXPECT_EQ(mealLabel("spuntino_sera"), QStringLiteral("spuntino_sera"));
    // Two different unknown types must share one colour, and the next line makes sure that a known
    // type does not use it.
    EXPECT_EQ(mealColor("altro"), mealColor("whatever"));
    EXPECT_NE(mealColor("cena"), mealColor("altro"));
    EXPECT_EQ(mealEmoji("colazione"), QStringLiteral("🌅"));
    EXPECT_EQ(mealEmoji("altro"), QString::fromUtf8("\xF0\x9F\x8D\xBD"));
    EXPECT_EQ(extraGroupLabel("Snack"), QStringLiteral("Spuntino"));
    EXPECT_EQ(extraGroupLabel("pre_merenda"), QStringLiteral("Pre Merenda"));
    EXPECT_EQ(extraGroupLabel("brunch"), QStringLiteral("brunch"));
    EXPECT_EQ(defaultSlotTime("cena"), QStringLiteral("19:30"));
    // A type without a usual hour gives an empty string, so callers have to be ready for no time
    // at all.
    EXPECT_EQ(defaultSlotTime("Snack"), QString());
}

TEST(MealSlots, KeysDatesAndWholeParts)
{
    // Missing fields still hold their place in the key: an empty name and id 0 between fixed
    // underscores. Changing this format would break the match with ticks, which are stored as the
    // same strings.
    EXPECT_EQ(mealKey("cena", QJsonObject{}), QStringLiteral("cena__0"));
    EXPECT_EQ(mealKey("pranzo", QJsonObject{{"meal_name", "Riso"}, {"id", 42}}), QStringLiteral("pranzo_Riso_42"));
    // The day has no leading zero, and the weekday and month are short Italian names, the weekday
    // with a capital.
    EXPECT_EQ(formatItalianShortDate(QDate(2025, 2, 3)), QStringLiteral("Lun 3 feb"));
    EXPECT_EQ(formatItalianShortDate(QDate(2026, 12, 27)), QStringLiteral("Dom 27 dic"));
    // A weekday out of range is held to the nearest end of the week, so 9 gives Sunday and -1
    // gives Monday.
    EXPECT_EQ(weekdayShort(9), QStringLiteral("Dom"));
    EXPECT_EQ(weekdayShort(-1), QStringLiteral("Lun"));
    EXPECT_EQ(wholePart(QJsonValue(12.9)), 12);
    // The fraction is dropped towards zero; rounding down would give -4. A numeric string is not
    // parsed and counts as 0, as does null.
    EXPECT_EQ(wholePart(QJsonValue(-3.7)), -3);
    EXPECT_EQ(wholePart(QJsonValue("12")), 0);
    EXPECT_EQ(wholePart(QJsonValue()), 0);
}

TEST(MealSlots, APlanDayGroupsByTypeInMealOrderAndByAlternative)
{
    // The input is out of order: the breakfast meals come after two other types, and alternative 1
    // comes before alternative 0. The string in between is skipped and makes no group.
    const QJsonArray day = {slotsTestMeal("spuntino_sera", "Tisana", 1), "not a meal",
                            slotsTestMeal(nullptr, "Barretta", 2), slotsTestMeal("colazione", "Uova", 3, 1),
                            slotsTestMeal("colazione", "Yogurt", 4, 0), slotsTestMeal("colazione", "Pane", 5, 1)};
    const QList<PlanSlot> grouped = groupPlanDay(day);
    ASSERT_EQ(grouped.size(), 3);
    // Breakfast leads although it is the third meal in the array, because types with a known place
    // are put first. The other two keep the order in which they appeared.
    EXPECT_EQ(grouped.at(0).type, QStringLiteral("colazione"));
    EXPECT_EQ(grouped.at(1).type, QStringLiteral("spuntino_sera")); // unknown types by first appearance
    EXPECT_EQ(grouped.at(2).type, QStringLiteral("altro"));
    ASSERT_EQ(grouped.at(0).alternatives.keys(), (QList<int>{0, 1}));
    const QList<QJsonObject> second = grouped.at(0).alternatives.value(1);
    ASSERT_EQ(second.size(), 2);
    // Within one alternative the meals stay in array order. Uova and Pane remain neighbours
    // although Yogurt, of alternative 0, stands between them in the input.
    EXPECT_EQ(second.at(0).value("meal_name").toString(), QStringLiteral("Uova"));
    EXPECT_EQ(second.at(1).value("meal_name").toString(), QStringLiteral("Pane"));
}

TEST(MealSlots, OneDiaryEntryTicksEveryPlannedMealOfItsTypeAndName)
{
    const QJsonArray plan = {slotsTestMeal("pranzo", "Riso", 10), slotsTestMeal("pranzo", "Riso", 11),
                             slotsTestMeal("cena", "Riso", 12), slotsTestMeal(nullptr, "Mela", 13)};
    // The first entry matches by type and name, and its id 77 plays no part in the match. The
    // plain number 5 is not an object and must be passed over.
    const QJsonArray diary = {QJsonObject{{"id", 77.0}, {"meal_type", "pranzo"}, {"meal_name", "Riso"}},
                              QJsonObject{{"id", "x"}, {"meal_name", "Mela"}}, 5};
    const DiaryTicks ticks = ticksFromDiary(plan, diary);
    // The keys carry the plan's ids, 10 and 11, and not the diary's 77. The dinner with the same
    // name stays unticked because its type differs.
    EXPECT_EQ(ticks.keys, (QSet<QString>{"pranzo_Riso_10", "pranzo_Riso_11"}));
    EXPECT_EQ(ticks.logIds.value("pranzo_Riso_10"), 77);
    // Both planned meals point at the one diary entry, so a log id is not unique to a key.
    EXPECT_EQ(ticks.logIds.value("pranzo_Riso_11"), 77);
    // A typeless diary entry is a "Snack", never the plan's "altro".
    EXPECT_FALSE(ticks.keys.contains("altro_Mela_13"));
}
