#pragma once

#include "core/models/client_profile.h"
#include "core/models/diet_progress.h"
#include "core/models/onboarding_answers.h"
#include "core/platform/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>

#include <functional>
#include <optional>

class ProviderContainer;
class QObject;

// One diary write of the day: whole calories and macros under a meal type.
struct DietMealEntry {
    int calories = 0;
    int protein = 0;
    int carbs = 0;
    int fat = 0;
    QString mealType;
    QString name;
    std::optional<QString> source;
};

// What the diet pages use of the client role: its shared reads, the day's progress of its
// diet notifier and its account calls. The client workspace gives one to every diet page.
struct DietHost {
    const AsyncProvider<ClientProfile>* clientData = nullptr;
    const AsyncProvider<qint64>* unreadMessages = nullptr;
    const AsyncProvider<qint64>* unreadNotifications = nullptr;
    const StateProvider<bool>* pendingMealScan = nullptr;
    // Calls back with the day's progress now and on every change, while context lives.
    std::function<void(ProviderContainer&, QObject* context,
                       std::function<void(const AsyncValue<DietProgress>&)>)>
        watchDay;
    // Rebuilds the day's progress from the client data.
    std::function<void(ProviderContainer&)> invalidateDay;
    std::function<QCoro::Task<>(ProviderContainer&, OnboardingAnswers)> completeOnboarding;
    std::function<QCoro::Task<>(ProviderContainer&, double)> setWeightGoal;

    // The weekly meal plan and a day's diary (by "YYYY-MM-DD").
    const AsyncProvider<QJsonObject>* weeklyMealPlan = nullptr;
    const FamilyProvider<QJsonObject, QString>* dietLogForDate = nullptr;
    // Today's diary through the diet notifier: the new entry's log id, or nothing when it was
    // not logged; true when the entry was removed. Neither throws.
    std::function<QCoro::Task<std::optional<qint64>>(ProviderContainer&, DietMealEntry)> logMeal;
    std::function<QCoro::Task<bool>(ProviderContainer&, DietMealEntry, qint64 logId)> removeMeal;
};
