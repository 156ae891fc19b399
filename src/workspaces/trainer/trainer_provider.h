#pragma once

#include "core/models/trainer_models.h"
#include "core/platform/provider_decl.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QJsonArray>
#include <QJsonObject>

// The trainer's shared reads, keyed by their request path (courseExercisesProvider has no
// stored copy: its path is not cached).
extern const AsyncProvider<TrainerProfile> trainerDataProvider;
extern const AsyncProvider<QJsonObject> trainerWeeklyOverviewProvider;
extern const AsyncProvider<QJsonArray> trainerWorkoutsProvider;
extern const AsyncProvider<QJsonArray> trainerSplitsProvider;
extern const AsyncProvider<QJsonArray> trainerExercisesProvider;
extern const AsyncProvider<QJsonArray> trainerCoursesProvider;
extern const AsyncProvider<QJsonArray> trainerPendingAppointmentsProvider;
extern const AsyncProvider<QJsonArray> courseExercisesProvider;

// The shell's badges: unread notifications and messages, refreshed after 15 s (the client
// home's counters, shared by name).
extern const AsyncProvider<qint64> trainerUnreadNotificationsProvider;
extern const AsyncProvider<qint64> trainerUnreadMessagesProvider;
// A tick: each increment asks the community page for its post composer.
