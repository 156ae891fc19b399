#include "workspaces/trainer/trainer_workspace.h"

#include "core/platform/route_helpers.h"
#include "features/community/community_screens.h"
#include "features/live/role_shell_route.h"
#include "features/profiles/profile_routes.h"
#include "features/workouts/workout_screen.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/trainer_screens.h"

#include <QJsonObject>

namespace {

QList<RouteNode> trainerRoutes(ProviderContainer& c)
{
    return {
        RouteNode::pageRoute(QStringLiteral("/trainer/active-workout"),
                             [](const RouteState& s) {
                                 WorkoutScreen::Args args;
                                 args.trainerMode = true;
                                 if (s.extra.canConvert<QJsonObject>() && s.extra.isValid())
                                     args.todaysWorkout = s.extra.value<QJsonObject>();
                                 return new WorkoutScreen(args);
                             }),
        roleShellRoute<TrainerHomeScreen>(
            c, {{plainRoute<TrainerDashboardScreen>("/trainer", {userProfileChild()})},
                {plainRoute<TrainerWorkoutsScreen>("/trainer/workouts")},
                {plainRoute<TrainerCoursesScreen>("/trainer/courses")},
                {plainRoute<TrainerScheduleScreen>("/trainer/schedule")},
                {plainRoute<CommunityScreen>("/trainer/community",
                                             {userProfileChild(), gymProfileChild()})},
                {plainRoute<TrainerProfileScreen>("/trainer/profile")}}),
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
    w.refreshProviders = {QStringLiteral("trainerDataProvider"),
                          QStringLiteral("trainerWeeklyOverviewProvider"),
                          QStringLiteral("trainerExercisesProvider"),
                          QStringLiteral("trainerWorkoutsProvider"),
                          QStringLiteral("trainerSplitsProvider"),
                          QStringLiteral("trainerCoursesProvider"),
                          QStringLiteral("trainerPendingAppointmentsProvider")};
    return w;
}
