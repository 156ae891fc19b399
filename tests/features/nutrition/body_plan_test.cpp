/*
 * Checks the arithmetic that turns a person's answers into a basal rate, a calorie target and
 * grams of each macro, using fixed inputs and worked results. The functions are called directly,
 * without a window or a backend.
 */
#include "features/nutrition/body_plan.h"

#include <gtest/gtest.h>

TEST(BodyPlan, ComputesTheTargetsOfTheWorkedCases)
{
    struct Case {
        BodyAnswers answers;
        double bmr;
        int kcal, protein, carbs, fat;
    };
    BodyAnswers woman;
    woman.sex = QStringLiteral("F");
    woman.age = 40;
    woman.weightKg = 60;
    woman.heightCm = 165;
    woman.goalWeightKg = 60;
    woman.activityLevel = QStringLiteral("sedentary");
    BodyAnswers man;
    man.sex = QStringLiteral("M");
    man.age = 30;
    man.weightKg = 80;
    man.heightCm = 180;
    man.goalWeightKg = 75;
    man.activityLevel = QStringLiteral("moderate");
    man.stepsBucket = QStringLiteral("4k_to_10k");
    man.occupationType = QStringLiteral("sedentary");
    man.sessionMinutes = 90;
    man.trainingType = QStringLiteral("weights");
    // Protein and fat past the target: carbohydrates stay at 0.
    BodyAnswers heavy;
    heavy.sex = QStringLiteral("F");
    heavy.age = 90;
    heavy.weightKg = 150;
    heavy.heightCm = 100;
    heavy.goalWeightKg = 60;
    heavy.trainingType = QStringLiteral("weights");
    // For the first case, 1524 kcal less 4 x 120 for protein and 9 x 42 for fat leaves 666, or
    // 166.5 g of carbohydrates, expected as 167. In the last, protein and fat take 1653 of 1317
    // kcal, so carbohydrates stop at 0.
    const Case cases[] = {
        {woman, 1270.25, 1524, 120, 167, 42},
        {man, 1780, 2454, 176, 285, 68},
        {heavy, 1514, 1317, 330, 0, 37},
    };
    for (const Case& c : cases) {
        const BodyTargets t = bodyplan::compute(c.answers);
        EXPECT_DOUBLE_EQ(t.bmr, c.bmr);
        EXPECT_EQ(t.kcal, c.kcal);
        EXPECT_EQ(t.proteinG, c.protein);
        EXPECT_EQ(t.carbsG, c.carbs);
        EXPECT_EQ(t.fatG, c.fat);
    }
}

TEST(BodyPlan, SessionLengthCountsOnlyWithAWeeklyTraining)
{
    BodyAnswers a;
    a.sex = QStringLiteral("M");
    a.age = 30;
    a.weightKg = 80;
    a.heightCm = 180;
    const int base = bodyplan::compute(a).kcal;
    a.sessionMinutes = 30;
    // Without an activity level the session length is ignored, so the target does not move.
    EXPECT_EQ(bodyplan::compute(a).kcal, base);
    a.activityLevel = QStringLiteral("sedentary");
    EXPECT_EQ(bodyplan::compute(a).kcal, base - 45);
    a.sessionMinutes = 45;
    // A 30-minute session lowers the target by 45 and a 45-minute one by 23, in whole kcal.
    EXPECT_EQ(bodyplan::compute(a).kcal, base - 23);
}

TEST(BodyPlan, GoalAndAgeEdges)
{
    // A difference of exactly 0.5 kg either way still counts as maintaining. A zero weight on
    // either side gives no goal.
    EXPECT_EQ(bodyplan::goal(70, 70.5), QStringLiteral("maintain"));
    EXPECT_EQ(bodyplan::goal(70, 69.5), QStringLiteral("maintain"));
    EXPECT_EQ(bodyplan::goal(70, 70.6), QStringLiteral("bulk"));
    EXPECT_EQ(bodyplan::goal(70, 69.4), QStringLiteral("cut"));
    EXPECT_EQ(bodyplan::goal(0, 70), std::nullopt);
    EXPECT_EQ(bodyplan::goal(70, 0), std::nullopt);
    EXPECT_EQ(bodyplan::age(std::nullopt, 2026), 0);
    // A missing birth year, one before 1900 or one in the future gives age 0.
    EXPECT_EQ(bodyplan::age(1899, 2026), 0);
    EXPECT_EQ(bodyplan::age(2027, 2026), 0);
    EXPECT_EQ(bodyplan::age(1990, 2026), 36);
    // An unknown activity level falls back to 1.2 instead of failing.
    EXPECT_DOUBLE_EQ(bodyplan::activityMultiplier(QStringLiteral("nonsense")), 1.2);
}
