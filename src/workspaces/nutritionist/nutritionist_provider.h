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

// The unread counters of the shell's top bar: the same entries as the client home's counters,
// by their names, so the chat's and the notifications' invalidations reach these badges too.
extern const AsyncProvider<qint64> nutritionistUnreadNotificationsProvider;
extern const AsyncProvider<qint64> nutritionistUnreadMessagesProvider;
