#pragma once

#include "core/platform/router.h"

#include <QJsonObject>

#include <functional>
#include <optional>

class AppNavigator;
class ProviderContainer;

inline const QString kWorkoutBuilderPath = QStringLiteral("/workouts/builder");

// The builder's page route; the navigation's extra value is the workout to edit (a JSON
// object) or nothing. onSaved refreshes the opener's data; the page then closes itself.
RouteNode workoutBuilderRoute(ProviderContainer& container, std::function<void()> onSaved);
// Opens the builder over the current page with the zoom transition.
void openWorkoutBuilder(AppNavigator& navigator, const std::optional<QJsonObject>& existing = {});
