#include "app/route_table.h"

#include "app/client_desktop_shell.h"
#include "app/gym_app.h"
#include "platform/provider_container.h"
#include "providers/auth_notifier.h"
#include "providers/session_providers.h"
#include "screens/account/biometric_unlock_screen.h"
#include "screens/account/change_password_screen.h"
#include "screens/account/login_screen.h"
#include "screens/account/register_screen.h"
#include "screens/account/social_signup_screen.h"
#include "screens/client/client_screens.h"
#include "screens/client/home_screen.h"
#include "screens/community/community_screens.h"
#include "screens/loading_splash_screen.h"
#include "screens/nutritionist/nutritionist_screens.h"
#include "screens/owner/owner_screens.h"
#include "screens/profiles/profile_screens.h"
#include "screens/role_shells.h"
#include "screens/staff/staff_screens.h"
#include "screens/trainer/trainer_screens.h"
#include "screens/workouts/workout_screen.h"
#include "widgets/notification_intent_listener.h"

#include <QJsonObject>

namespace {

template <typename Screen> RouteNode plain(const char* pattern, QList<RouteNode> children = {})
{
    return RouteNode::pageRoute(
        QString::fromLatin1(pattern), [](const RouteState&) { return new Screen(); },
        std::move(children));
}

RouteNode userChild()
{
    return RouteNode::pageRoute(QStringLiteral("user/:id"), [](const RouteState& s) {
        return new UserProfileScreen(s.param(QStringLiteral("id")));
    });
}

RouteNode gymChild()
{
    return RouteNode::pageRoute(QStringLiteral("gym/:id"), [](const RouteState& s) {
        return new GymProfileScreen(s.param(QStringLiteral("id")));
    });
}

// The professional homes open what a push message asked for once they show.
template <typename Shell>
RouteNode roleShell(ProviderContainer& c, QList<QList<RouteNode>> branches)
{
    return RouteNode::tabShellRoute(
        [&c](TabShell& shell) { return new NotificationIntentListener(c, new Shell(c, shell)); },
        std::move(branches));
}

} // namespace

QList<RouteNode> buildRouteTable(ProviderContainer& c)
{
    auto signedInRole = [&c]() -> std::optional<QString> {
        const AuthState& s = c.read(authProvider)->state();
        return s.user ? std::optional<QString>(s.user->role) : std::nullopt;
    };
    QList<RouteNode> clientTabs{
        RouteNode::tabShellRoute([&c](TabShell& shell) { return new HomeScreen(c, shell); },
                                 {{plain<DashboardScreen>("/home")},
                                  {plain<DietScreen>("/diet")},
                                  {plain<CommunityScreen>("/community", {userChild(), gymChild()})},
                                  {plain<ProfileScreen>("/profile")}})};
    QList<RouteNode> clientShell{
        RouteNode::pageRoute(QStringLiteral("/gym/:id"),
                             [](const RouteState& s) { return new GymProfileScreen(s.param("id")); }),
        RouteNode::pageRoute(QStringLiteral("/user/:id"),
                             [](const RouteState& s) { return new UserProfileScreen(s.param("id")); }),
        plain<LeaderboardScreen>("/leaderboard"),
        RouteNode::pageRoute(QStringLiteral("/workouts"),
                             [](const RouteState& s) {
                                 WorkoutScreen::Args args;
                                 args.partnerId = s.queryValue(QStringLiteral("partner_id"));
                                 args.partnerName = s.queryValue(QStringLiteral("partner_name"));
                                 args.partnerPicture = s.queryValue(QStringLiteral("partner_picture"));
                                 return new WorkoutScreen(args);
                             }),
    };
    clientShell.append(clientTabs);

    return {
        RouteNode::redirectRoute(QStringLiteral("/"),
                                 [signedInRole](const RouteState&) {
                                     return GymApp::homeForRole(signedInRole());
                                 }),
        RouteNode::pageRoute(QStringLiteral("/login"),
                             [&c](const RouteState&) { return new LoginScreen(c); }),
        RouteNode::pageRoute(QStringLiteral("/register"),
                             [&c](const RouteState&) { return new RegisterScreen(c); }),
        RouteNode::pageRoute(QStringLiteral("/social-signup"),
                             [&c](const RouteState&) { return new SocialSignupScreen(c); }),
        RouteNode::pageRoute(QStringLiteral("/unlock"),
                             [&c](const RouteState&) { return new BiometricUnlockScreen(c); }),
        RouteNode::pageRoute(QStringLiteral("/change-password"),
                             [&c](const RouteState&) { return new ChangePasswordScreen(c); }),
        RouteNode::pageRoute(QStringLiteral("/loading"),
                             [&c](const RouteState&) { return new LoadingSplashScreen(c); }),
        RouteNode::pageRoute(QStringLiteral("/post/:id"),
                             [](const RouteState& s) { return new PostByIdPage(s.param("id")); }),
        RouteNode::shellRoute([&c](QWidget* content) { return new ClientDesktopShell(c, content); },
                              clientShell),
        RouteNode::pageRoute(QStringLiteral("/trainer/active-workout"),
                             [](const RouteState& s) {
                                 WorkoutScreen::Args args;
                                 args.trainerMode = true;
                                 if (s.extra.canConvert<QJsonObject>() && s.extra.isValid())
                                     args.todaysWorkout = s.extra.value<QJsonObject>();
                                 return new WorkoutScreen(args);
                             }),
        roleShell<OwnerHomeScreen>(
            c, {{plain<OwnerDashboardScreen>("/owner")},
                {RouteNode::pageRoute(QStringLiteral("/owner/crm"),
                                      [](const RouteState&) { return new OwnerCrmScreen(false); })},
                {plain<OwnerFacilitiesScreen>("/owner/facilities")},
                {plain<CommunityScreen>("/owner/community")},
                {plain<OwnerProfileScreen>("/owner/profile")}}),
        RouteNode::pageRoute(QStringLiteral("/owner/settings"),
                             [](const RouteState& s) {
                                 return new OwnerSettingsScreen(s.queryValue(QStringLiteral("section")));
                             }),
        RouteNode::redirectRoute(QStringLiteral("/staff"),
                                 [](const RouteState&) { return QStringLiteral("/staff/members"); }),
        roleShell<StaffHomeScreen>(c, {{plain<StaffDashboardScreen>("/staff/members")},
                                       {plain<StaffDocumentsScreen>("/staff/documents")},
                                       {plain<StaffSettingsScreen>("/staff/settings")}}),
        roleShell<TrainerHomeScreen>(
            c, {{plain<TrainerDashboardScreen>("/trainer", {userChild()})},
                {plain<TrainerWorkoutsScreen>("/trainer/workouts")},
                {plain<TrainerCoursesScreen>("/trainer/courses")},
                {plain<TrainerScheduleScreen>("/trainer/schedule")},
                {plain<CommunityScreen>("/trainer/community", {userChild(), gymChild()})},
                {plain<TrainerProfileScreen>("/trainer/profile")}}),
        roleShell<NutritionistHomeScreen>(
            c, {{plain<NutritionistDashboardScreen>("/nutritionist")},
                {plain<NutritionistScheduleScreen>("/nutritionist/schedule")},
                {plain<CommunityScreen>("/nutritionist/community")},
                {plain<NutritionistSettingsScreen>("/nutritionist/settings")}}),
    };
}
