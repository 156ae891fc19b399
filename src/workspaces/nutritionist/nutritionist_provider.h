#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/nutritionist/nutritionist_service_provider.h"

#include <QJsonArray>
#include <QJsonObject>

// The nutritionist's shared reads (the notes live under the trainer path).
extern const AsyncProvider<QJsonObject> nutritionistDataProvider;
extern const AsyncProvider<QJsonArray> nutritionistAppointmentsProvider;
extern const AsyncProvider<QJsonArray> nutritionistNotesProvider;
extern const AsyncProvider<QJsonObject> nutritionistSessionRateProvider;
extern const AsyncProvider<QJsonArray> nutritionistAvailabilityProvider;
