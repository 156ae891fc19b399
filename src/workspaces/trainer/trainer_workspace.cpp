/*
 * Describes the trainer's workspace to the rest of the app: its routes, what to prefetch and
 * refresh, and how to find the person's name. trainerWorkspace fills a WorkspaceEntry with
 * functions that are called later with a ProviderContainer, so nothing is read while the entry is
 * built. trainerRoutes puts the running workout beside the shell route and the six main pages
 * inside it. installTrainerProfileSlots is a separate step that hands the public profiles two
 * hooks into the trainer's own code. The screens and closures keep a reference to the container,
 * which must therefore outlive them.
 */
#include "workspaces/trainer/trainer_workspace.h"

#include "core/platform/route_helpers.h"
#include "core/theme/theme.h"
#include "features/community/community_screen.h"
#include "features/community/post_by_id_page.h"
#include "features/live/role_shell_route.h"
#include "features/profiles/profile_routes.h"
#include "features/profiles/profile_slots.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "workspaces/trainer/settings/trainer_commissions_section.h"
#include "features/workouts/active/active_workout_screen.h"
#include "features/workouts/workout_screen.h"
#include "workspaces/trainer/trainer_provider.h"
#include "workspaces/trainer/agenda/trainer_schedule_screen.h"
#include "workspaces/trainer/courses/trainer_courses_screen.h"
#include "workspaces/trainer/dashboard/trainer_dashboard_screen.h"
#include "workspaces/trainer/settings/trainer_profile_screen.h"
#include "workspaces/trainer/settings/trainer_settings_screen.h"
#include "workspaces/trainer/shell/trainer_home_screen.h"
#include "workspaces/trainer/trainer_screens.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"

#include <QJsonObject>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The trainer runs a client's scheduled workout; the completion goes to the trainer's path.
QWidget* trainerActiveWorkout(ProviderContainer& c, const QJsonObject& workout)
{
    ActiveWorkoutScreen::Args args;
    args.run.workout = workout;
    args.run.trainerMode = true;
    args.trainerComplete = [&c](OJson body) -> QCoro::Task<> {
        // The service is read when the workout is completed, not when the screen opens. This local
        // shared pointer lives in the coroutine's frame, so the service stays alive across the
        // await even if the screen and its closure are gone by then.
        const auto service = c.read(trainerServiceProvider);
        co_await service->completeScheduleEntry(std::move(body));
    };
    return new ActiveWorkoutScreen(c, std::move(args));
}

QList<RouteNode> trainerRoutes(ProviderContainer& c)
{
    // The active workout is a sibling of the shell route, not one of its branches. Inside the
    // shell each inner pair of braces is one branch, and the child routes, such as "settings"
    // under /trainer/profile, are given relative to their parent.
    return {
        RouteNode::pageRoute(QStringLiteral("/trainer/active-workout"),
                             [&c](const RouteState& s) -> QWidget* {
                                 // Stays nullopt when the navigation brought no extra or one that
                                 // is not a JSON object, for instance when the path is opened
                                 // directly.
                                 std::optional<QJsonObject> workout;
                                 if (s.extra.canConvert<QJsonObject>() && s.extra.isValid())
                                     workout = s.extra.value<QJsonObject>();
                                 // An empty object holds nothing to run, so it goes to
                                 // WorkoutScreen just as a missing one does. The two still differ
                                 // there: todaysWorkout is {} in the first case and nullopt in the
                                 // second.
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
                    {userProfileChild(c)})},
                {RouteNode::pageRoute(QStringLiteral("/trainer/workouts"), [&c](const RouteState&) {
                    return new TrainerWorkoutsScreen(c);
                })},
                {RouteNode::pageRoute(QStringLiteral("/trainer/courses"), [&c](const RouteState&) {
                    return new TrainerCoursesScreen(c);
                })},
                {RouteNode::pageRoute(QStringLiteral("/trainer/schedule"), [&c](const RouteState&) {
                    return new TrainerScheduleScreen(c);
                })},
                {RouteNode::pageRoute(QStringLiteral("/trainer/community"), [&c](const RouteState&) { return new CommunityScreen(c); },
                                             {userProfileChild(c), gymProfileChild(c)})},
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
    // Must stay equal to the path of the dashboard route in trainerRoutes, or home would point at
    // a page that is not there.
    w.home = QStringLiteral("/trainer");
    w.routes = trainerRoutes;
    w.prefetch = [](ProviderContainer& c) { return prefetchRead(c, trainerDataProvider); };
    w.personName = [](ProviderContainer& c) {
        // Without a loaded profile the name is an empty string, and a name made only of spaces
        // trims to the same, so a caller has one case to test for.
        const std::optional<TrainerProfile> profile = loadedValue(c, trainerDataProvider);
        return profile ? profile->name.trimmed() : QString();
    };
    w.personState = [](ProviderContainer& c) -> AsyncStateBase* {
        return c.existingState(trainerDataProvider);
    };
    // These are plain strings, so the compiler does not notice when a provider is renamed or
    // added. Keep the list in step with the providers' names by hand.
    w.refreshProviders = {QStringLiteral("trainerDataProvider"),
                          QStringLiteral("trainerWeeklyOverviewProvider"),
                          QStringLiteral("trainerExercisesProvider"),
                          QStringLiteral("trainerWorkoutsProvider"),
                          QStringLiteral("trainerSplitsProvider"),
                          QStringLiteral("trainerCoursesProvider"),
                          QStringLiteral("trainerPendingAppointmentsProvider")};
    return w;
}

void installTrainerProfileSlots(ProfileSlots& hooks)
{
    hooks.commissionsSection = [](ProviderContainer& ref, QWidget* parent) -> QWidget* {
        return new TrainerCommissionsSection(ref, parent);
    };
    // trainerId is taken by value because the coroutine may be suspended long after the caller's
    // own string is gone. As with the completion above, the local service pointer holds the
    // service through the request.
    hooks.trainerOfferings = [](ProviderContainer& ref, QString trainerId) -> QCoro::Task<QJsonArray> {
        auto service = ref.read(trainerServiceProvider);
        co_return co_await service->getTrainerPublicOfferings(trainerId);
    };
}
