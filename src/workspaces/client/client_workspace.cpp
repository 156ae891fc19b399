#include "workspaces/client/client_workspace.h"

#include "core/platform/route_helpers.h"
#include "features/community/community_screen.h"
#include "features/community/post_by_id_page.h"
#include "features/nutrition/diet_screen.h"
#include "features/profiles/profile_routes.h"
#include "features/profiles/profile_slots.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "features/push/pending_intents.h"
#include "features/workouts/builder/workout_builder_route.h"
#include "features/workouts/list/workout_list_routes.h"
#include "features/workouts/workout_screen.h"
#include "workspaces/client/calendar_page.h"
#include "workspaces/client/client_desktop_shell.h"
#include "workspaces/client/client_diet_host.h"
#include "workspaces/client/client_progress_page.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/client_workouts_host.h"
#include "workspaces/client/dashboard_screen.h"
#include "workspaces/client/home_screen.h"
#include "workspaces/client/profile/account_edit_page.h"
#include "workspaces/client/profile/profile_screen.h"
#include "workspaces/client/profile/settings_page.h"
#include "workspaces/client/leaderboard_screen.h"
#include "workspaces/client/streak_page.h"
#include "workspaces/client/week_schedule_page.h"

namespace {

QList<RouteNode> clientRoutes(ProviderContainer& c)
{
    QList<RouteNode> tabs{RouteNode::tabShellRoute(
        [&c](TabShell& shell) { return new HomeScreen(c, shell, shell.view()); },
        {{RouteNode::pageRoute(QStringLiteral("/home"),
                               [&c](const RouteState& s) { return new DashboardScreen(c, s.view); })},
         {RouteNode::pageRoute(QStringLiteral("/diet"),
                               [&c](const RouteState&) { return new DietScreen(c, clientDietHost()); })},
         {RouteNode::pageRoute(QStringLiteral("/community"), [&c](const RouteState&) { return new CommunityScreen(c); },
                               {userProfileChild(c), gymProfileChild(c)})},
         {RouteNode::pageRoute(QStringLiteral("/profile"),
                               [&c](const RouteState&) { return new ProfileScreen(c); })}})};
    QList<RouteNode> shell{
        gymProfileRoute(c),
        userProfileRoute(c),
        RouteNode::pageRoute(QStringLiteral("/leaderboard"),
                             [&c](const RouteState&) { return new LeaderboardScreen(c); }),
        RouteNode::pageRoute(QStringLiteral("/workouts"),
                             [&c](const RouteState& s) {
                                 WorkoutScreen::Args args;
                                 args.partnerId = s.queryValue(QStringLiteral("partner_id"));
                                 args.partnerName = s.queryValue(QStringLiteral("partner_name"));
                                 args.partnerPicture = s.queryValue(QStringLiteral("partner_picture"));
                                 return new WorkoutScreen(c, clientWorkoutsHost(), args);
                             }),
        // A saved workout shows in the list and, when it is today's, on the dashboard.
        workoutBuilderRoute(c, [&c] {
            c.invalidate(clientWorkoutsProvider);
            c.invalidate(clientDataProvider);
        }),
        workoutPreviewRoute(c),
        splitEditorRoute(c, [&c] { c.invalidate(clientWorkoutsProvider); }),
        RouteNode::pageRoute(kProgressPagePath, [&c](const RouteState&) { return new ProgressPage(c); }),
        RouteNode::pageRoute(kStreakPagePath,
                             [&c](const RouteState& s) {
                                 const QVariantMap extra = s.extra.toMap();
                                 return new StreakPage(c, extra.value(QStringLiteral("streak")).toInt(),
                                                       extra.value(QStringLiteral("gems")).toInt());
                             }),
        RouteNode::pageRoute(kWeekSchedulePath, [&c](const RouteState&) { return new WeekSchedulePage(c); }),
        RouteNode::pageRoute(kCalendarPath, [&c](const RouteState&) { return new CalendarPage(c); }),
        RouteNode::pageRoute(kSettingsPagePath, [&c](const RouteState&) { return new SettingsPage(c); }),
        RouteNode::pageRoute(kAccountEditPagePath, [&c](const RouteState&) { return new AccountEditPage(c); }),
    };
    shell.append(tabs);
    return {RouteNode::pageRoute(QStringLiteral("/post/:id"),
                                 [&c](const RouteState& s) { return new PostByIdPage(c, s.param("id")); }),
            RouteNode::shellRoute([&c](QWidget* content, QWidget* view) {
                                      return new ClientDesktopShell(c, content, view);
                                  },
                                  shell)};
}

// An opened push message: the list it leads to is read instead of the dashboard's data.
QCoro::Task<> prefetchForIntent(ProviderContainer& c)
{
    if (c.get(pendingOpenChatId))
        co_await prefetchRead(c, conversationsProvider);
    else if (c.get(pendingOpenPostId))
        co_return;
    else if (c.get(pendingOpenAppointments) > 0)
        co_await prefetchRead(c, appointmentsProvider);
    else if (c.get(pendingOpenFriends) > 0)
        co_await prefetchRead(c, friendsProvider);
    else if (c.get(pendingOpenNotifications) > 0)
        co_await prefetchRead(c, notificationsProvider);
}

} // namespace

WorkspaceEntry clientWorkspace()
{
    WorkspaceEntry w;
    w.role = Role::client;
    w.home = QStringLiteral("/home");
    w.routes = clientRoutes;
    w.prefetch = [](ProviderContainer& c) { return prefetchRead(c, clientDataProvider); };
    w.personName = [](ProviderContainer& c) {
        const std::optional<ClientProfile> profile = loadedValue(c, clientDataProvider);
        return profile && profile->name ? profile->name->trimmed() : QString();
    };
    w.personState = [](ProviderContainer& c) -> AsyncStateBase* {
        return c.existingState(clientDataProvider);
    };
    w.intentPrefetch = prefetchForIntent;
    w.warmUp = [](ProviderContainer& c) {
        fireAndForget(prefetchRead(c, unreadMessagesProvider), "[Splash]");
        fireAndForget(prefetchRead(c, unreadNotificationsProvider), "[Splash]");
    };
    w.offersBiometricEnrolment = true;
    w.refreshProviders = {QStringLiteral("clientDataProvider"),
                          QStringLiteral("clientWorkoutsProvider"),
                          QStringLiteral("unreadMessagesProvider"),
                          QStringLiteral("unreadNotificationsProvider"),
                          QStringLiteral("notificationsProvider"),
                          QStringLiteral("conversationsProvider"),
                          QStringLiteral("leaderboardProvider"),
                          QStringLiteral("appointmentsProvider")};
    return w;
}

void installClientProfileSlots(ProfileSlots& hooks)
{
    hooks.grantConsent = [](ProviderContainer& ref, QString professionalId, QStringList scopes,
                            QString textVersion) -> QCoro::Task<QJsonObject> {
        auto ops = ref.read(clientAccountOpsProvider);
        const std::optional<QString> version = textVersion.isEmpty() ? std::nullopt : std::optional<QString>(textVersion);
        co_return co_await ops->grantConsent(professionalId, scopes, version);
    };
}
