#pragma once

#include "core/models/client_profile.h"
#include "core/models/diet_progress.h"
#include "core/models/onboarding_answers.h"
#include "core/platform/provider_container.h"

#include <QCoroTask>

#include <functional>

class ProviderContainer;
class QObject;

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
};
