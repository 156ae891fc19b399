#include "workspaces/trainer/trainer_workspace.h"

#include "core/platform/route_helpers.h"
#include "features/community/community_screens.h"
#include "features/live/role_shell_route.h"
#include "features/profiles/profile_routes.h"
#include "features/workouts/active/active_workout_screen.h"
#include "features/workouts/workout_screen.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/agenda/trainer_schedule_screen.h"
#include "workspaces/trainer/dashboard/trainer_dashboard_screen.h"
#include "workspaces/trainer/settings/trainer_profile_screen.h"
#include "workspaces/trainer/settings/trainer_settings_screen.h"
#include "workspaces/trainer/shell/trainer_home_screen.h"
#include "workspaces/trainer/trainer_screens.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QJsonObject>

namespace {

// The trainer runs a client's scheduled workout; the completion goes to the trainer's path.
QWidget* trainerActiveWorkout(ProviderContainer& c, const QJsonObject& workout)
{
    ActiveWorkoutScreen::Args args;
    args.run.workout = workout;
    args.run.trainerMode = true;
    args.trainerComplete = [&c](OJson body) -> QCoro::Task<> {
        const auto service = c.read(trainerServiceProvider);
        co_await service->completeScheduleEntry(std::move(body));
    };
    return new ActiveWorkoutScreen(c, std::move(args));
}

QList<RouteNode> trainerRoutes(ProviderContainer& c)
{
    return {
        RouteNode::pageRoute(QStringLiteral("/trainer/active-workout"),
                             [&c](const RouteState& s) -> QWidget* {
                                 std::optional<QJsonObject> workout;
                                 if (s.extra.canConvert<QJsonObject>() && s.extra.isValid())
                                     workout = s.extra.value<QJsonObject>();
                                 if (workout && !workout->isEmpty())
                                     return trainerActiveWorkout(c, *workout);
                                 WorkoutScreen::Args args;
                                 args.trainerMode = true;
                                 args.todaysWorkout = workout;
                                 return new WorkoutScreen(args);
                             }),
        roleShellRoute<TrainerHomeScreen>(
            c, {{RouteNode::pageRoute(
                    QStringLiteral("/trainer"),
                    [&c](const RouteState&) { return new TrainerDashboardScreen(c); },
                    {userProfileChild()})},
                {plainRoute<TrainerWorkoutsScreen>("/trainer/workouts")},
                {plainRoute<TrainerCoursesScreen>("/trainer/courses")},
                {RouteNode::pageRoute(QStringLiteral("/trainer/schedule"), [&c](const RouteState&) {
                    return new TrainerScheduleScreen(c);
                })},
                {plainRoute<CommunityScreen>("/trainer/community",
                                             {userProfileChild(), gymProfileChild()})},
                {RouteNode::pageRoute(
                    QStringLiteral("/trainer/profile"),
                    [&c](const RouteState&) { return new TrainerProfileScreen(c); },
                    {RouteNode::pageRoute(QStringLiteral("settings"), [&c](const RouteState&) {
                        return new TrainerSettingsScreen(c);
                    })})}}),
    };
}

} // namespace

WorkspaceEntry trainerWorkspace()
{
    WorkspaceEntry w;
    w.role = Role::trainer;
    w.home = QStringLiteral("/trainer");
    w.routes = trainerRoutes;
    w.prefetch = [](ProviderContainer& c) { return prefetchRead(c, trainerDataProvider); };
    w.personName = [](ProviderContainer& c) {
        const std::optional<TrainerProfile> profile = loadedValue(c, trainerDataProvider);
        return profile ? profile->name.trimmed() : QString();
    };
    w.refreshProviders = {QStringLiteral("trainerDataProvider"),
                          QStringLiteral("trainerWeeklyOverviewProvider"),
                          QStringLiteral("trainerExercisesProvider"),
                          QStringLiteral("trainerWorkoutsProvider"),
                          QStringLiteral("trainerSplitsProvider"),
                          QStringLiteral("trainerCoursesProvider"),
                          QStringLiteral("trainerPendingAppointmentsProvider")};
    return w;
}
