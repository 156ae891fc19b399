#include "workspaces/trainer/trainer_provider.h"

#include "core/state/cached_read.h"
#include "workspaces/trainer/trainer_service.h"

using namespace cachedread;

const AsyncProvider<TrainerProfile> trainerDataProvider = make<TrainerService, TrainerProfile>(
    QStringLiteral("trainerDataProvider"), QStringLiteral("/api/trainer/data"), &trainerServiceProvider,
    [](auto& s) { return s.getTrainerData(); }, [](const QJsonValue& v) { return TrainerProfile::fromJson(mapBody(v)); }, kShort);

const AsyncProvider<QJsonObject> trainerWeeklyOverviewProvider = make<TrainerService, QJsonObject>(
    QStringLiteral("trainerWeeklyOverviewProvider"), QStringLiteral("/api/trainer/weekly-overview"), &trainerServiceProvider,
    [](auto& s) { return s.getWeeklyOverview(); }, mapBody, kShort);

const AsyncProvider<QJsonArray> trainerWorkoutsProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("trainerWorkoutsProvider"), QStringLiteral("/api/trainer/workouts"), &trainerServiceProvider,
    [](auto& s) { return s.getWorkouts(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> trainerSplitsProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("trainerSplitsProvider"), QStringLiteral("/api/trainer/splits"), &trainerServiceProvider,
    [](auto& s) { return s.getSplits(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> trainerExercisesProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("trainerExercisesProvider"), QStringLiteral("/api/trainer/exercises"), &trainerServiceProvider,
    [](auto& s) { return s.getExercises(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> trainerCoursesProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("trainerCoursesProvider"), QStringLiteral("/api/trainer/courses"), &trainerServiceProvider,
    [](auto& s) { return s.getCourses(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> trainerPendingAppointmentsProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("trainerPendingAppointmentsProvider"), QStringLiteral("/api/trainer/appointments/pending"), &trainerServiceProvider,
    [](auto& s) { return s.getPendingAppointments(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> courseExercisesProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("courseExercisesProvider"), QStringLiteral("/api/exercises"), &trainerServiceProvider,
    [](auto& s) { return s.getCourseExercises(); }, mapListBody, kShort);
