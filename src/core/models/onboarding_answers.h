/*
 * Holds the questionnaire's answers as plain data whose names and types match fields of
 * ClientProfile. An unset optional means not answered, which differs from an answer of "" or 0, so
 * test for presence and not for the value.
 */
#pragma once

#include <QString>

#include <optional>

// The onboarding questionnaire: every answer is optional; only the given ones are sent.
struct OnboardingAnswers {
    std::optional<QString> fitnessGoal;
    std::optional<double> weight;
    std::optional<double> heightCm;
    std::optional<QString> gender;
    std::optional<QString> allergies;
    std::optional<QString> activityLevel;
    std::optional<QString> dateOfBirth;
    std::optional<QString> tastePreferences;
    std::optional<QString> mealFrequency;
    std::optional<int> cookingTimeMinutes;
    std::optional<QString> occupationType;
    std::optional<QString> trainingType;
    std::optional<int> sessionDurationMinutes;
    std::optional<QString> dailyStepsBucket;
    std::optional<QString> trainingExperience;
};
