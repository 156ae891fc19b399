#pragma once

#include "core/platform/router.h"

#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

class AppNavigator;
class ProviderContainer;

inline const QString kWorkoutPreviewPath = QStringLiteral("/workouts/preview");
inline const QString kSplitEditorPath = QStringLiteral("/workouts/split");

// The preview page; the navigation's extra value is the workout (a JSON object). Its pencil
// closes it and opens the builder on that workout.
RouteNode workoutPreviewRoute(ProviderContainer& container);
// The split editor; the extra value is a map of "workouts" (the client's workouts) and, when
// editing, "split". onSaved refreshes the opener's data; the page then closes itself.
RouteNode splitEditorRoute(ProviderContainer& container, std::function<void()> onSaved);

// Both slide up over the current page.
void openWorkoutPreview(AppNavigator& navigator, const QJsonObject& workout);
void openSplitEditor(AppNavigator& navigator, const QList<QJsonObject>& workouts,
                     const std::optional<QJsonObject>& existing = {});
