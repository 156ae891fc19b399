#pragma once

#include "core/models/calendar_event.h"
#include "core/models/diet_progress.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The client's dashboard record, as GET "/api/client/data" returns it. Never written back: the
// response cache keeps the raw body.
struct ClientProfile {
    std::optional<QString> name;
    std::optional<QString> email;
    int streak = 0;
    int gems = 0;
    std::optional<double> healthScore;
    std::optional<double> weight;               // kg
    std::optional<QString> fitnessGoal;
    std::optional<QString> gymId;
    std::optional<QString> gymName;
    std::optional<QString> gymEntityId;
    bool hasActiveGymSubscription = false;
    std::optional<QString> trainerId;
    std::optional<QString> trainerName;
    std::optional<QString> trainerProfilePicture;
    std::optional<QString> trainerProfilePictureBlurhash;
    std::optional<QString> nutritionistId;
    std::optional<double> caloriesTarget;       // kcal
    std::optional<double> proteinTarget;        // g
    std::optional<double> carbsTarget;          // g
    std::optional<double> fatTarget;            // g
    std::optional<QString> profilePicture;
    std::optional<QString> bio;
    std::optional<QString> onboardingCompletedAt;
    std::optional<double> heightCm;
    std::optional<QString> gender;
    std::optional<QString> allergies;
    std::optional<QString> activityLevel;
    std::optional<QString> dateOfBirth;
    std::optional<double> weightGoal;           // kg
    std::optional<QString> tastePreferences;
    std::optional<QString> mealFrequency;
    std::optional<int> cookingTimeMinutes;
    std::optional<QString> occupationType;
    std::optional<QString> trainingType;
    std::optional<int> sessionDurationMinutes;
    std::optional<QString> dailyStepsBucket;
    std::optional<QString> trainingExperience;
    std::optional<QJsonObject> todaysWorkout;
    QList<CalendarEvent> calendarEvents;
    DietProgress progress;

    // Throws ModelError when the body or one of its keys has an unexpected shape; a malformed
    // calendar entry is skipped instead.
    static ClientProfile fromJson(const QJsonObject& json);

    // `onboardingCompletedAt` read as a backend time (no zone means UTC), in local time.
    std::optional<QDateTime> onboardingCompletedTime() const;

    bool operator==(const ClientProfile&) const = default;
};
