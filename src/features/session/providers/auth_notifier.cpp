/*
 * Carries the session from start-up through sign-in to sign-out and keeps the caches, the API
 * client and the data providers in step with it. State changes go through setState, which updates
 * the cache scope and the signed-in time before it emits stateChanged. The password, registration
 * and invite flows read the stored user name, call the auth service and then share signedIn, which
 * clears another user's caches before the new state is shown. The restore, sign-in and sign-out
 * coroutines can outlive the notifier, so they hold a QPointer and test it after a wait.
 */
#include "features/session/providers/auth_notifier.h"

#include "core/net/api_client.h"
#include "core/net/cache_scope.h"
#include "core/net/storage_service.h"
#include "core/platform/app_navigator.h"
#include "core/platform/hosted_db.h"
#include "core/platform/provider_container.h"
#include "core/platform/clock.h"
#include "core/platform/push_service.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/startup_gate.h"
#include "core/store/disk_caches.h"
#include "core/store/sync_queue.h"
#include "features/session/providers/session_providers.h"

#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QCoroTimer>
#include <QTimer>

#include <coroutine>

AuthNotifier::AuthNotifier(ProviderContainer& container)
    : m_container(container)
    , m_service(container.read(authServiceProvider))
    , m_api(container.read(apiClientProvider))
    , m_storage(container.read(storageServiceProvider))
{
    container.read(biometricServiceProvider);
    // The API client is shared and may outlive the notifier, so its callback holds a QPointer and
    // does nothing once the notifier is gone.
    m_api->setOnUnauthorized([self = QPointer<AuthNotifier>(this)] {
        if (self)
            self->handleUnauthorized();
    });
    fireAndForget(restoreSession(), "[AUTH]");
}

namespace {

// Resumes once the start-up gate lets put-off work run (at once when it is not armed), first
// among that work: the stored session's read opens the keyring's session bus, which the first
// frame does not need; that frame shows the page under its loading veil either way.
struct AfterFirstFrame {
    bool await_ready() const noexcept { return !StartupGate::isWaiting(); }
    void await_suspend(std::coroutine_handle<> h) const
    {
        StartupGate::runFirst(nullptr, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

void AuthNotifier::setState(AuthState state)
{
    // The cache scope changes before the signal, so a slot on stateChanged that reads a cache
    // already gets the new user's scope, or none without a user.
    m_container.read(cacheScopeProvider)
        ->setUser(state.user ? std::optional<QString>(state.user->id) : std::nullopt);
    // Compares with the old m_state, so it must come before the move below. The time is kept while
    // the same user stays signed in: a changed e-mail for id 7 keeps it, a change from id 7 to id
    // 9 sets it anew. An authenticated state must carry a user, since its id is read unchecked.
    if (!state.isAuthenticated())
        m_signedInAt.reset();
    else if (!m_state.isAuthenticated() || m_state.user->id != state.user->id)
        m_signedInAt = m_container.read(clockProvider)->nowUtc();
    if (state.isAuthenticated()) {
        m_api->markSessionStarted();
        m_endedSessionUsername.reset();
    }
    m_state = std::move(state);
    Q_EMIT stateChanged(m_state);
}

void AuthNotifier::startLoading()
{
    setState(m_state.copyWith({.status = AuthStatus::loading}));
}

// Ends locked, authenticated or unauthenticated. A std::exception counts as no session, so a
// failed read of the store does not leave the loading state standing.
QCoro::Task<> AuthNotifier::restoreSession()
{
    QPointer<AuthNotifier> self = this;
    startLoading();
    co_await AfterFirstFrame{};
    if (!self)
        co_return;
    try {
        const std::optional<QString> token = co_await m_storage->getToken();
        if (!self)
            co_return;
        // The lock needs the preference, a token that is not empty and a stored user. If one is
        // missing the normal restore below runs, so this path does not lock without a user to
        // unlock.
        if (m_storage->isBiometricEnabled() && token && !token->isEmpty()) {
            const std::optional<User> stored = co_await m_storage->getUser();
            if (!self)
                co_return;
            if (stored) {
                setState({AuthStatus::locked, stored, {}, {}});
                // This branch returns early and so sets the flag itself. The queue and push are
                // left alone, as nobody is signed in yet.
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
        if (self)
            setState(AuthState::unauthenticatedState());
    }
    if (self)
        m_restoreFinished = true;
}

void AuthNotifier::drainOfflineQueue()
{
    // The writes this user made while offline (perhaps before another user signed in) go now.
    fireAndForget(m_container.read(syncQueueProvider)->drain(), "[SyncQueue]");
}

// A std::exception stops here. If it went on, the catch blocks in login and restoreSession would
// turn a finished sign-in into a failed one.
QCoro::Task<> AuthNotifier::startPush()
{
    try {
        co_await m_container.read(pushServiceProvider)->init();
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] push registration failed (ignored):" << e.what();
    }
}

// Read before the service call of a sign-in, so that it names the user stored ahead of the
// attempt. A failed read counts as no previous user, and the biometric preferences then stay.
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
    // Goes by the user name, not by the id as the caches do: "alpha" then "beta" resets the
    // preferences, "alpha" twice keeps them.
    if (previous && *previous != user.username)
        m_storage->resetBiometricPrefs();
}

QCoro::Task<> AuthNotifier::clearDiskCaches()
{
    co_await m_container.read(diskCachesProvider)->clearAll();
}

// The shared end of the sign-in flows, run once the service has returned a user. A std::exception
// from here lands in the caller's catch and is shown as a failed sign-in.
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
        // Written only after the wipe: if that throws, the old owner stays on record and this
        // user's next sign-in wipes again.
        m_storage->setCacheOwnerId(user.id);
    }
    setState({AuthStatus::authenticated, user, {}, {}});
    invalidateAllProviders();
    drainOfflineQueue();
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
        // Keeps the exception alive beyond the handler, so parseError can look at its type
        // afterwards.
        failure = std::current_exception();
    }
    if (self)
        setState({AuthStatus::unauthenticated, {}, parseError(failure, ErrorWording::signIn), {}});
}

// True only when a session has begun. A registration that awaits approval returns false like a
// failure, but sets the plain signed-out state without a message from parseError.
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

QCoro::Task<> AuthNotifier::logout()
{
    QPointer<AuthNotifier> self = this;
    // The workspace ends first, while the session is still stored: without a user the router
    // leaves its pages (their timers and polls go with them), the live channel closes and
    // answers still on their way are no longer filed under the user.
    m_api->markSessionEnded();
    m_endedSessionUsername.reset();
    // With the user gone from the state, setState also clears the cache scope. Loading, not
    // unauthenticated, stands until the stores have been cleared.
    if (m_state.isAuthenticated() || m_state.user)
        setState({AuthStatus::loading, {}, {}, {}});
    // The left pages go on the next turn of the event loop, before anything is cleared.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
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
    // With no owner on record the next sign-in wipes the caches, whoever it is.
    m_storage->setCacheOwnerId(std::nullopt);
    setState(AuthState::unauthenticatedState());
    invalidateAllProviders();
}

// The state changes at once and the save runs on its own, so callers do not wait for it. With the
// same id the signed-in time stays.
void AuthNotifier::updateUser(const User& user)
{
    setState(m_state.copyWith({.user = user}));
    fireAndForget(m_service->saveUser(user), "[AUTH]");
}

void AuthNotifier::enableBiometricUnlock()
{
    m_storage->setBiometricEnabled(true);
}

void AuthNotifier::disableBiometricUnlock()
{
    m_storage->setBiometricEnabled(false);
}

// Acts only on a locked state, so a late call cannot sign out a session that has been unlocked
// meanwhile.
void AuthNotifier::abandonBiometricUnlock()
{
    if (m_state.status == AuthStatus::locked)
        setState(AuthState::unauthenticatedState());
}

// Ends the session without logout's clearing: the disk caches and their owner stay, so the same
// user signing in again finds them, while another user's sign-in wipes them in signedIn.
void AuthNotifier::handleUnauthorized()
{
    AuthState ended = AuthState::unauthenticatedState();
    // The name must be read before setState replaces the user. Of two 401s in a row, the first
    // stores the name and the text; the second finds the state unauthenticated and carries the
    // text over.
    if (m_state.isAuthenticated() && !m_api->pendingLogoutMessage()) {
        // The backend no longer takes this session: the sign-in page says so and offers the
        // same user name (a take-over has its own message there).
        m_endedSessionUsername = m_state.user->username;
        ended.error = ApiClient::sessionEndedText();
    } else if (m_state.status == AuthStatus::unauthenticated) {
        // A later 401 of a write sent without a token ends nothing more: the reason stays.
        ended.error = m_state.error;
    }
    setState(ended);
    m_container.read(hostedDbProvider)->setAuth(QString());
    std::weak_ptr<AppNavigator> nav = m_container.read(appNavigatorProvider);
    // Navigation waits for the event loop, so the call that reported the 401 returns first. The
    // weak pointer does not keep the navigator alive, and with this as context the timer does
    // nothing once the notifier is gone.
    QTimer::singleShot(0, this, [nav] {
        if (auto n = nav.lock())
            n->go(QStringLiteral("/login"));
    });
}

// A provider that holds one user's data has to be listed here, or its values can outlast the
// change of user. The names are plain strings, so a misspelt one is not caught at compile time.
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
    // A std::exception ends the loop, leaving the names after it as they were, but is not passed
    // on, so signedIn and logout still finish.
    try {
        m_container.invalidate(QStringLiteral("activeGymIdProvider"));
        m_api->setActiveGymId(std::nullopt);
        for (const QString& name : providersToInvalidate())
            m_container.invalidate(name);
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] provider reset stopped:" << e.what();
    }
}

QCoro::Task<> AuthNotifier::changePassword(QString newPassword)
{
    co_await m_service->changePassword(newPassword);
    // The stored user must lose the flag too, or the next start comes back here.
    if (const auto& user = m_state.user)
        updateUser(user->copyWith({.mustChangePassword = false}));
}

QCoro::Task<> AuthNotifier::refreshCurrentUser()
{
    if (!m_state.user)
        co_return;
    const QString userId = m_state.user->id;
    try {
        const QJsonValue me = co_await m_service->fetchMe();
        const std::optional<User>& current = m_state.user;
        // The session may have changed hands while the request ran.
        if (!current || current->id != userId || !me.isObject())
            co_return;
        const QJsonObject fields = me.toObject();
        // Takes over only fields of the expected type: an answer {"email": null, "email_verified":
        // true} sets the flag and leaves the e-mail out of the changes.
        User::Changes changes;
        if (fields.value(QLatin1String("email")).isString())
            changes.email = fields.value(QLatin1String("email")).toString();
        if (fields.value(QLatin1String("email_verified")).isBool())
            changes.emailVerified = fields.value(QLatin1String("email_verified")).toBool();
        updateUser(current->copyWith(changes));
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] refreshing the user failed (ignored):" << e.what();
    }
}

QCoro::Task<ResendAnswer> AuthNotifier::resendVerificationEmail()
{
    bool alreadyVerified = false;
    try {
        const QJsonValue answer = co_await m_service->resendVerification();
        // Only the status "already_verified" counts; another status or an answer that is no object
        // is taken as sent.
        alreadyVerified = answer.isObject() &&
                          answer.toObject().value(QLatin1String("status")) ==
                              QLatin1String("already_verified");
    } catch (const std::exception& e) {
        qDebug() << "[AUTH] resending the verification e-mail failed:" << e.what();
        co_return ResendAnswer::error;
    }
    if (!alreadyVerified)
        co_return ResendAnswer::sent;
    const std::optional<User>& user = m_state.user;
    if (user && !user->emailVerified)
        updateUser(user->copyWith({.emailVerified = true}));
    co_return ResendAnswer::alreadyVerified;
}
