/*
 * Runs the user's session: it restores it at startup, signs in by login, registration or trainer
 * invite, signs out, and reacts when the backend refuses the session. Every change of state goes
 * through setState(), which also moves the cache scope to the state's user. The three ways of
 * signing in meet in signedIn(), which settles biometric settings and caches before the new user
 * is published. Most steps are coroutines, and a QPointer tells them after a wait whether the
 * notifier still exists.
 */
#include "providers/auth_notifier.h"

#include "platform/app_navigator.h"
#include "platform/provider_container.h"
#include "platform/push_service.h"
#include "providers/offline_providers.h"
#include "platform/hosted_db.h"
#include "providers/session_providers.h"
#include "services/sync_queue.h"
#include "services/api_client.h"
#include "services/cache_scope.h"
#include "services/disk_caches.h"
#include "services/storage_service.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

AuthNotifier::AuthNotifier(ProviderContainer& container)
    : m_container(container)
    , m_service(container.read(authServiceProvider))
    , m_api(container.read(apiClientProvider))
    , m_storage(container.read(storageServiceProvider))
{
    // The result is dropped: this read is made for its effect alone.
    container.read(biometricServiceProvider);
    // The client keeps this callback and may outlive the notifier, hence the guarded pointer.
    m_api->setOnUnauthorized([self = QPointer<AuthNotifier>(this)] {
        if (self)
            self->handleUnauthorized();
    });
    // QCoro tasks start at once, so the state is already "loading" when the constructor returns,
    // and the rest follows as the waits end.
    fireAndForget(restoreSession(), "[AUTH]");
}

void AuthNotifier::setState(AuthState state)
{
    // The scope moves before the signal goes out, so a listener that reads caches in response
    // already gets those of the new user, or of nobody.
    m_container.read(cacheScopeProvider)
        ->setUser(state.user ? std::optional<QString>(state.user->id) : std::nullopt);
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

void AuthNotifier::startLoading()
{
    setState(m_state.copyWith({.status = AuthStatus::loading}));
}

// Ends in one of three states: locked, when biometrics are on and both a token and a user are
// stored; authenticated, when the service restores a user; unauthenticated otherwise, errors
// included. If biometrics are on but no user is stored, it goes on to the service like a normal
// restore.
QCoro::Task<> AuthNotifier::restoreSession()
{
    QPointer<AuthNotifier> self = this;
    startLoading();
    try {
        const std::optional<QString> token = co_await m_storage->getToken();
        if (!self)
            co_return;
        if (m_storage->isBiometricEnabled() && token && !token->isEmpty()) {
            const std::optional<User> stored = co_await m_storage->getUser();
            if (!self)
                co_return;
            if (stored) {
                // The user is known but not yet let in: queue and push stay untouched on this
                // path.
                setState({AuthStatus::locked, stored, {}, {}});
                m_restoreFinished = true;
                co_return;
            }
        }
        const std::optional<User> user = co_await m_service->restoreSession();
        if (!self)
            co_return;
        if (user) {
            setState({AuthStatus::authenticated, user, {}, {}});
            m_storage->setCacheOwnerId(user->id);
            drainOfflineQueue();
            co_await startPush();
        } else {
            setState(AuthState::unauthenticatedState());
        }
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] Restore error:" << e.what();
        // Without this a failed restore would leave the state at "loading".
        if (self)
            setState(AuthState::unauthenticatedState());
    }
    // Also set after a failure, so it means that the attempt is over, not that it succeeded. On
    // the authenticated path it waits for push as well.
    if (self)
        m_restoreFinished = true;
}

void AuthNotifier::drainOfflineQueue()
{
    // The writes this user made while offline (perhaps before another user signed in) go now.
    fireAndForget(m_container.read(syncQueueProvider)->drain(), "[SyncQueue]");
}

QCoro::Task<> AuthNotifier::startPush()
{
    // Errors must stop here: the callers await this inside their own try blocks, where a push
    // failure would turn a good sign-in into an unauthenticated state.
    try {
        co_await m_container.read(pushServiceProvider)->init();
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] push registration failed (ignored):" << e.what();
    }
}

// Sign-in methods call this before they ask the service, so it names the account stored before the
// attempt. An unreadable store counts as no previous account.
QCoro::Task<std::optional<QString>> AuthNotifier::previousUsername()
{
    try {
        const std::optional<User> stored = co_await m_storage->getUser();
        co_return stored ? std::optional<QString>(stored->username) : std::nullopt;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

void AuthNotifier::resetBiometricIfAccountChanged(const std::optional<QString>& previous,
                                                  const User& user)
{
    // With no known previous account the preferences stay. A sign-in as "userB" after "userA"
    // resets them; "userA" again keeps them.
    if (previous && *previous != user.username)
        m_storage->resetBiometricPrefs();
}

QCoro::Task<> AuthNotifier::clearDiskCaches()
{
    co_await m_container.read(diskCachesProvider)->clearAll();
}

// The common end of login, registration and invite, reached only after the service returned a
// user. An exception from here lands in the caller's catch and is shown as a failed sign-in.
QCoro::Task<> AuthNotifier::signedIn(User user, std::optional<QString> previous, bool push)
{
    QPointer<AuthNotifier> self = this;
    resetBiometricIfAccountChanged(previous, user);
    // The caches are wiped only now, after the backend said yes, and only when they hold
    // another user's data: a failed sign-in or the same user again loses nothing.
    if (m_storage->cacheOwnerId() != std::optional<QString>(user.id)) {
        co_await clearDiskCaches();
        if (!self)
            co_return;
        // Recorded only after the wipe: if that throws, the old owner stays on record and the next
        // sign-in of this user tries again.
        m_storage->setCacheOwnerId(user.id);
    }
    // State comes before the invalidation because watched providers reload right there and must
    // already run under the new user's cache scope.
    setState({AuthStatus::authenticated, user, {}, {}});
    invalidateAllProviders();
    drainOfflineQueue();
    // Only login passes true; registration and invite leave push alone.
    if (push)
        co_await startPush();
}

QCoro::Task<> AuthNotifier::login(QString username, QString password)
{
    QPointer<AuthNotifier> self = this;
    startLoading();
    const auto previous = co_await previousUsername();
    std::exception_ptr failure;
    try {
        User user = co_await m_service->login(username, password);
        if (!self)
            co_return;
        co_await signedIn(std::move(user), previous, true);
        co_return;
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] Login error:" << e.what();
        // Keeps the exception alive past its handler, so that parseError() can word it below.
        failure = std::current_exception();
    }
    if (self)
        setState({AuthStatus::unauthenticated, {}, parseError(failure, ErrorWording::signIn), {}});
}

// True only when the account is signed in. False covers two cases the caller can tell apart by the
// state: an error carries a message, while an account awaiting approval is plainly
// unauthenticated.
QCoro::Task<bool> AuthNotifier::registerAccount(RegistrationData data)
{
    QPointer<AuthNotifier> self = this;
    startLoading();
    const auto previous = co_await previousUsername();
    std::exception_ptr failure;
    try {
        User user = co_await m_service->registerAccount(std::move(data));
        if (!self)
            co_return false;
        co_await signedIn(std::move(user), previous, false);
        co_return true;
    } catch (const PendingApprovalException&) {
        if (self)
            setState(AuthState::unauthenticatedState());
        co_return false;
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] Register error:" << e.what();
        failure = std::current_exception();
    }
    if (self)
        setState({AuthStatus::unauthenticated, {}, parseError(failure, ErrorWording::registration), {}});
    co_return false;
}

// Follows the same steps and error wording as registration, but has no pending-approval case: any
// exception is a failure with a message.
QCoro::Task<bool> AuthNotifier::acceptTrainerInvite(QString code, QString email, QString password,
                                                    QString username)
{
    QPointer<AuthNotifier> self = this;
    startLoading();
    const auto previous = co_await previousUsername();
    std::exception_ptr failure;
    try {
        User user = co_await m_service->acceptTrainerInvite(code, email, password, username);
        if (!self)
            co_return false;
        co_await signedIn(std::move(user), previous, false);
        co_return true;
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] AcceptTrainerInvite error:" << e.what();
        failure = std::current_exception();
    }
    if (self)
        setState({AuthStatus::unauthenticated, {}, parseError(failure, ErrorWording::registration), {}});
    co_return false;
}

// Push goes first, while the session still exists, and its failure is only logged. Then come the
// stored session, the disk caches and the state, each after a check that the notifier is still
// there.
QCoro::Task<> AuthNotifier::logout()
{
    QPointer<AuthNotifier> self = this;
    try {
        co_await m_container.read(pushServiceProvider)->unregister();
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] push unregistration failed (ignored):" << e.what();
    }
    if (!self)
        co_return;
    // Signing out must always end the session, whatever the stores answer.
    try {
        co_await m_service->logout();
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] clearing the stored session failed:" << e.what();
    }
    if (!self)
        co_return;
    co_await clearDiskCaches();
    if (!self)
        co_return;
    // With no owner on record, the next sign-in sees a mismatch whoever it is, and clears the
    // caches once more.
    m_storage->setCacheOwnerId(std::nullopt);
    setState(AuthState::unauthenticatedState());
    invalidateAllProviders();
}

// The new user shows at once and is saved in the background; a failed save is logged and the state
// stays.
void AuthNotifier::updateUser(const User& user)
{
    setState(m_state.copyWith({.user = user}));
    fireAndForget(m_service->saveUser(user), "[AUTH]");
}

void AuthNotifier::abandonBiometricUnlock()
{
    // From any other state this does nothing, so a late call can't sign out a user who has already
    // got in.
    if (m_state.status == AuthStatus::locked)
        setState(AuthState::unauthenticatedState());
}

// Lighter than logout(): the disk caches and their owner stay, so the same user signing in again
// finds them, while another user makes signedIn() wipe them.
void AuthNotifier::handleUnauthorized()
{
    setState(AuthState::unauthenticatedState());
    m_container.read(hostedDbProvider)->setAuth(QString());
    std::weak_ptr<AppNavigator> nav = m_container.read(appNavigatorProvider);
    // Navigation waits for the event loop, so the call that reported the refusal can finish first.
    // The weak pointer covers a navigator that is gone by then.
    QTimer::singleShot(0, this, [nav] {
        if (auto n = nav.lock())
            n->go(QStringLiteral("/login"));
    });
}

// Names of everything that holds one user's data. A plain name covers its whole family, since
// invalidate() also matches "name(...)"; a new provider with per-user data belongs here, or its
// old data stays after a change of user.
QStringList AuthNotifier::providersToInvalidate()
{
    return {
        // client
        QStringLiteral("clientDataProvider"), QStringLiteral("clientWorkoutsProvider"),
        QStringLiteral("unreadMessagesProvider"), QStringLiteral("unreadNotificationsProvider"),
        QStringLiteral("notificationsProvider"), QStringLiteral("conversationsProvider"),
        QStringLiteral("leaderboardProvider"), QStringLiteral("appointmentsProvider"),
        QStringLiteral("friendsProvider"), QStringLiteral("gymMembersProvider"),
        QStringLiteral("physiquePhotosProvider"),
        // owner, trainer, staff, nutritionist
        QStringLiteral("ownerDashboardBundleProvider"), QStringLiteral("ownerCrmBundleProvider"),
        QStringLiteral("ownerFacilitiesBundleProvider"), QStringLiteral("ownerSettingsBundleProvider"),
        QStringLiteral("trainerDataProvider"), QStringLiteral("trainerWeeklyOverviewProvider"),
        QStringLiteral("trainerExercisesProvider"), QStringLiteral("trainerWorkoutsProvider"),
        QStringLiteral("trainerSplitsProvider"), QStringLiteral("trainerCoursesProvider"),
        QStringLiteral("trainerPendingAppointmentsProvider"), QStringLiteral("staffGymInfoProvider"),
        QStringLiteral("staffMembersProvider"), QStringLiteral("staffCheckinsProvider"),
        QStringLiteral("staffAppointmentsProvider"), QStringLiteral("staffTrainersProvider"),
        QStringLiteral("staffSubscriptionPlansProvider"),
        QStringLiteral("staffPendingTransfersProvider"), QStringLiteral("nutritionistDataProvider"),
        QStringLiteral("nutritionistAppointmentsProvider"),
        QStringLiteral("nutritionistAvailabilityProvider"),
        QStringLiteral("nutritionistSessionRateProvider"), QStringLiteral("nutritionistNotesProvider"),
        QStringLiteral("staffOutgoingInvitesProvider"),
        QStringLiteral("staffSubscriptionBucketsProvider"),
        QStringLiteral("staffMembersTesseramentoProvider"),
        QStringLiteral("staffMembersDocumentsProvider"), QStringLiteral("courseExercisesProvider"),
        // client, late additions and the families as wholes
        QStringLiteral("incomingGymInvitesProvider"), QStringLiteral("weeklyMealPlanProvider"),
        QStringLiteral("dietLogForDateProvider"), QStringLiteral("weightHistoryProvider"),
        // The feeds and the showcase hold the previous user's posts as well.
        QStringLiteral("communityFeedProvider"), QStringLiteral("pinnedShowcaseProvider"),
        // What a push message of the previous user asked to open.
        QStringLiteral("pendingOpenChatId"), QStringLiteral("pendingOpenPostId"),
        QStringLiteral("pendingOpenAppointments"), QStringLiteral("pendingOpenFriends"),
        QStringLiteral("pendingOpenNotifications"),
    };
}

void AuthNotifier::invalidateAllProviders()
{
    // An exception ends the loop early but doesn't leave this method, so it can't undo the sign-in
    // or sign-out that called it.
    try {
        // The gym goes first: watched providers reload inside the loop below and would otherwise
        // run while the client still holds the previous user's gym.
        m_container.invalidate(QStringLiteral("activeGymIdProvider"));
        m_api->setActiveGymId(std::nullopt);
        for (const QString& name : providersToInvalidate())
            m_container.invalidate(name);
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] provider reset stopped:" << e.what();
    }
}
