/*
 * Carries out the data half of a manual refresh. refreshCurrentRoleData raises the tick, takes the
 * role from the session and invalidates the providers that refreshProvidersFor lists. The link is
 * by string, so a name listed here must match the one its provider was constructed with; renaming
 * a provider means changing both places.
 */
#include "providers/shared_state_providers.h"

#include "providers/auth_notifier.h"
#include "providers/session_providers.h"

const StateProvider<int> manualRefreshTickProvider{QStringLiteral("manualRefreshTickProvider"),
                                                    [](ProviderContainer&) { return 0; }};
const StateProvider<bool> communityProfileOpenProvider{
    QStringLiteral("communityProfileOpenProvider"), [](ProviderContainer&) { return false; }};

QStringList refreshProvidersFor(const std::optional<QString>& role)
{
    // Role names are compared exactly, with case: "Owner" would not match "owner" and would get
    // the client list at the end.
    const QString r = role.value_or(QString());
    if (r == QLatin1String("owner"))
        return {QStringLiteral("ownerDashboardBundleProvider"),
                QStringLiteral("ownerCrmBundleProvider"),
                QStringLiteral("ownerFacilitiesBundleProvider"),
                QStringLiteral("ownerSettingsBundleProvider")};
    if (r == QLatin1String("trainer"))
        return {QStringLiteral("trainerDataProvider"),
                QStringLiteral("trainerWeeklyOverviewProvider"),
                QStringLiteral("trainerExercisesProvider"),
                QStringLiteral("trainerWorkoutsProvider"),
                QStringLiteral("trainerSplitsProvider"),
                QStringLiteral("trainerCoursesProvider"),
                QStringLiteral("trainerPendingAppointmentsProvider")};
    if (r == QLatin1String("staff"))
        return {QStringLiteral("staffGymInfoProvider"),
                QStringLiteral("staffMembersProvider"),
                QStringLiteral("staffCheckinsProvider"),
                QStringLiteral("staffAppointmentsProvider"),
                QStringLiteral("staffTrainersProvider"),
                QStringLiteral("staffSubscriptionPlansProvider"),
                QStringLiteral("staffPendingTransfersProvider")};
    if (r == QLatin1String("nutritionist"))
        return {QStringLiteral("nutritionistDataProvider"),
                QStringLiteral("nutritionistAppointmentsProvider"),
                QStringLiteral("nutritionistAvailabilityProvider"),
                QStringLiteral("nutritionistSessionRateProvider"),
                QStringLiteral("nutritionistNotesProvider")};
    // Client reads such as friendsProvider, gymMembersProvider and physiquePhotosProvider are not
    // listed, so a manual refresh does not invalidate them.
    return {QStringLiteral("clientDataProvider"),
            QStringLiteral("clientWorkoutsProvider"),
            QStringLiteral("unreadMessagesProvider"),
            QStringLiteral("unreadNotificationsProvider"),
            QStringLiteral("notificationsProvider"),
            QStringLiteral("conversationsProvider"),
            QStringLiteral("leaderboardProvider"),
            QStringLiteral("appointmentsProvider")};
}

void refreshCurrentRoleData(ProviderContainer& container)
{
    // Only the change matters to listeners, not the number: 3 becomes 4, and the tick rises
    // whatever the role is.
    container.set(manualRefreshTickProvider, container.get(manualRefreshTickProvider) + 1);
    const AuthState& state = container.read(authProvider)->state();
    // The role is copied out of the session state before anything is invalidated, so the loop does
    // not depend on that state staying as it was.
    const std::optional<QString> role =
        state.user ? std::optional<QString>(state.user->role) : std::nullopt;
    for (const QString& name : refreshProvidersFor(role))
        container.invalidate(name);
}
