#pragma once

#include "core/platform/provider_decl.h"

#include <QJsonObject>

#include <functional>

class ProviderContainer;

// What the workout pages need of the role that shows them: its workouts record and a way to
// reload its data set (the dashboard follows it).
struct WorkoutsHost {
    const AsyncProvider<QJsonObject>* workouts = nullptr;   // body of "/api/client/workouts"
    std::function<void(ProviderContainer&)> invalidateProfile;
};
