#pragma once

#include <QString>

#include <optional>

// The body and goal answers and the daily targets computed from them (Mifflin-St Jeor).
struct BodyAnswers {
    std::optional<QString> sex; // "M" or "F"
    int age = 0;
    double weightKg = 0;
    double heightCm = 0;
    double goalWeightKg = 0;
    std::optional<QString> activityLevel;
    std::optional<QString> trainingType;
    std::optional<int> sessionMinutes;
    std::optional<QString> stepsBucket;
    std::optional<QString> occupationType;
};

struct BodyTargets {
    double bmr = 0;
    int kcal = 0;
    int proteinG = 0;
    int carbsG = 0;
    int fatG = 0;
};

namespace bodyplan {
// 0 without a year, before 1900 or after the current year.
int age(std::optional<int> birthYear, int currentYear);
// "bulk", "cut", "maintain", or nothing without both weights.
std::optional<QString> goal(double weightKg, double goalWeightKg);
double activityMultiplier(const std::optional<QString>& key);
BodyTargets compute(const BodyAnswers& answers);
} // namespace bodyplan
