/*
 * Turns body data and habits into a daily energy target and its split into macronutrients. The
 * functions keep no state: compute() calls goal() itself and adds extras from the helpers, while
 * the wizard also calls age() and goal() directly. Answer keys without a branch of their own fall
 * to a default, so an unknown key still yields a number.
 */
#include "features/nutrition/body_plan.h"

#include "features/nutrition/diet_figures.h"

#include <algorithm>

namespace bodyplan {

int age(std::optional<int> birthYear, int currentYear)
{
    if (!birthYear || *birthYear < 1900 || *birthYear > currentYear)
        return 0;
    return currentYear - *birthYear;
}

std::optional<QString> goal(double weightKg, double goalWeightKg)
{
    // Negated comparisons make NaN count as missing, like zero and negatives.
    if (!(weightKg > 0) || !(goalWeightKg > 0))
        return std::nullopt;
    const double d = goalWeightKg - weightKg;
    // A difference of exactly half a kilo either way is still keeping the weight; the
    // tolerance keeps 70.5 - 70 from reading past it in binary.
    constexpr double kHalf = 0.5 + 1e-9;
    if (d > kHalf)
        return QStringLiteral("bulk");
    if (d < -kHalf)
        return QStringLiteral("cut");
    return QStringLiteral("maintain");
}

double activityMultiplier(const std::optional<QString>& key)
{
    const QString k = key.value_or(QString());
    if (k == QLatin1String("light"))
        return 1.375;
    if (k == QLatin1String("moderate"))
        return 1.55;
    if (k == QLatin1String("active"))
        return 1.725;
    if (k == QLatin1String("very_active"))
        return 1.9;
    return 1.2;
}

namespace {

double bodyPlanStepsKcal(const std::optional<QString>& key)
{
    if (key == QStringLiteral("4k_to_10k"))
        return 150;
    if (key == QStringLiteral("over_10k"))
        return 300;
    return 0;
}

double bodyPlanWorkKcal(const std::optional<QString>& key)
{
    if (key == QStringLiteral("light_physical"))
        return 150;
    if (key == QStringLiteral("heavy_physical"))
        return 400;
    return 0;
}

double bodyPlanProteinPerKg(const std::optional<QString>& key)
{
    if (key == QStringLiteral("weights"))
        return 2.2;
    if (key == QStringLiteral("cardio"))
        return 1.8;
    return 2.0;
}

} // namespace

// Worked case: a man of 80 kg, 180 cm and 30 years has a bmr of 800 + 1125 - 150 + 5 = 1780.
// Moderate activity makes it 2759; cutting takes 500 off and a 90-minute session adds 45, giving
// 2304 kcal. With weights training, protein is 176 g, fat 2304 * 0.25 / 9 = 64 g and carbs (2304 -
// 704 - 576) / 4 = 256 g.
BodyTargets compute(const BodyAnswers& a)
{
    BodyTargets t;
    if (a.weightKg > 0 && a.heightCm > 0 && a.age > 0)
        t.bmr = 10 * a.weightKg + 6.25 * a.heightCm - 5 * a.age + (a.sex == QStringLiteral("M") ? 5 : -161);
    const std::optional<QString> g = goal(a.weightKg, a.goalWeightKg);
    const double goalAdj = g == QStringLiteral("cut") ? -500 : (g == QStringLiteral("bulk") ? 400 : 0);
    // Sessions are measured against one hour: 30 minutes takes 45 kcal off, 60 changes nothing.
    const double session = a.activityLevel && a.sessionMinutes
                               ? dietfig::roundedHalfAway((*a.sessionMinutes - 60) * 1.5)
                               : 0;
    t.kcal = dietfig::roundedHalfAway(t.bmr * activityMultiplier(a.activityLevel) + goalAdj +
                                      bodyPlanWorkKcal(a.occupationType) +
                                      bodyPlanStepsKcal(a.stepsBucket) + session);
    t.proteinG = dietfig::roundedHalfAway(a.weightKg * bodyPlanProteinPerKg(a.trainingType));
    const double fatShare = a.trainingType == QStringLiteral("cardio") ? 0.3 : 0.25;
    t.fatG = dietfig::roundedHalfAway(t.kcal * fatShare / 9);
    // Carbs take what protein and fat leave, floored at 0 because protein follows body weight, not
    // kcal.
    t.carbsG = dietfig::roundedHalfAway(std::max(0.0, double(t.kcal - 4 * t.proteinG - 9 * t.fatG)) / 4);
    return t;
}

} // namespace bodyplan
