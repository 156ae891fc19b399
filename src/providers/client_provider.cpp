/*
 * Ties client data reads to a name, an endpoint path and a ClientService call. Most entries go
 * through clientRead or family, which pass these parts, a parser and in places a staleness to the
 * cached-read helpers; the two unread counts run the unreadCount coroutine instead.
 * UnreadNotificationsNotifier holds no count of its own: bump() writes into the state of
 * unreadNotificationsProvider, the same state its coroutine fills. The pending values at the end
 * are plain state, starting at zero or false.
 */
#include "providers/client_provider.h"

#include "config/api_config.h"
#include "providers/cached_read.h"
#include "providers/client_service_provider.h"
#include "providers/swr.h"
#include "services/client_service.h"
#include "services/service_support.h"

#include <algorithm>

using namespace cachedread;

namespace {

using Svc = ClientService;
// Only the address is taken here, which is valid before clientServiceProvider itself is
// constructed in its own translation unit, so static initialisation order does not matter.
const Provider<ClientService>* const kService = &clientServiceProvider;

// Fixes the service type and its provider for the entries below. T has to be spelled out at each
// use, since a lambda cannot be deduced through the std::function parameter.
template <typename T>
AsyncProvider<T> clientRead(const char* name, const char* path,
                            std::function<QCoro::Task<T>(Svc&)> call, SwrRef::Parse<T> parse,
                            milliseconds staleAfter = kShort)
{
    return make<Svc, T>(QString::fromLatin1(name), QString::fromLatin1(path), kService,
                        std::move(call), std::move(parse), staleAfter);
}

// The name and the callable are taken by value so that they live in the coroutine frame across the
// await; the container is a reference and must outlive the task.
QCoro::Task<qint64> unreadCount(ProviderContainer& c, QString name,
                                std::function<QCoro::Task<qint64>(Svc&)> call)
{
    // Done before the request, so it has run even when the call below throws. Both callers pass
    // the same name their provider carries.
    SwrRef(c, name).swr(std::chrono::milliseconds(15000));
    // The frame keeps its own shared pointer, so the service stays alive while the call is
    // suspended.
    std::shared_ptr<Svc> svc = c.read(*kService);
    const qint64 count = co_await call(*svc);
    co_return count;
}

} // namespace

// The body is unwrapped to an object first and then turned into a typed profile; the object reads
// below stop at mapBody and hand out raw JSON.
const AsyncProvider<ClientProfile> clientDataProvider = clientRead<ClientProfile>(
    "clientDataProvider", "/api/client/data", [](Svc& s) { return s.getClientData(); },
    [](const QJsonValue& v) { return ClientProfile::fromJson(mapBody(v)); });

const AsyncProvider<QJsonObject> clientWorkoutsProvider = clientRead<QJsonObject>(
    "clientWorkoutsProvider", "/api/client/workouts", [](Svc& s) { return s.getClientWorkouts(); },
    mapBody);

const AsyncProvider<QJsonArray> appointmentsProvider = clientRead<QJsonArray>(
    "appointmentsProvider", "/api/client/appointments", [](Svc& s) { return s.getAppointments(); },
    listBody);

const AsyncProvider<QJsonObject> leaderboardProvider = clientRead<QJsonObject>(
    "leaderboardProvider", "/api/leaderboard/data", [](Svc& s) { return s.getLeaderboardData(); },
    mapBody);

const AsyncProvider<QJsonArray> conversationsProvider = clientRead<QJsonArray>(
    "conversationsProvider", "/api/messages/conversations",
    [](Svc& s) { return s.getConversations(); }, listBody);

const AsyncProvider<QJsonArray> notificationsProvider = clientRead<QJsonArray>(
    "notificationsProvider", "/api/notifications", [](Svc& s) { return s.getNotifications(); },
    listBody);

const AsyncProvider<QJsonObject> physiquePhotosProvider = clientRead<QJsonObject>(
    "physiquePhotosProvider", "/api/physique/photos", [](Svc& s) { return s.getPhysiquePhotos(); },
    mapBody, kSlow);

const AsyncProvider<QJsonArray> gymMembersProvider = clientRead<QJsonArray>(
    "gymMembersProvider", "/api/client/gym-members", [](Svc& s) { return s.getGymMembers(); },
    listBody, kSlow);

const AsyncProvider<QJsonArray> friendsProvider = clientRead<QJsonArray>(
    "friendsProvider", "/api/friends", [](Svc& s) { return s.getFriends(); }, listBody, kSlow);

// Uses mapListBody and the kInvites staleness, unlike the other list reads, which use listBody.
const AsyncProvider<QJsonArray> incomingGymInvitesProvider = clientRead<QJsonArray>(
    "incomingGymInvitesProvider", "/api/client/gym-invites",
    [](Svc& s) { return s.getIncomingGymInvites(); }, mapListBody, kInvites);

const AsyncProvider<QJsonObject> weeklyMealPlanProvider = clientRead<QJsonObject>(
    "weeklyMealPlanProvider", "/api/client/weekly-meal-plan",
    [](Svc& s) { return s.getWeeklyMealPlan(); }, mapBody, kSlow);

// One provider per day key. The path and the call receive the same key, so the two must be kept in
// step when either changes. No staleness is given, so family's default applies.
const FamilyProvider<QJsonObject, QString> dietLogForDateProvider = family<Svc, QJsonObject>(
    QStringLiteral("dietLogForDateProvider"),
    [](const QString& day) { return ApiConfig::dietLogForDate(day); }, kService,
    [](Svc& s, QString day) { return s.getDietLogForDate(day); }, mapBody);

const FamilyProvider<QJsonObject, QString> weightHistoryProvider = family<Svc, QJsonObject>(
    QStringLiteral("weightHistoryProvider"),
    [](const QString& period) {
        // The key goes into the query as it stands: "month" gives
        // "/api/client/weight-history?period=month".
        return QStringLiteral("/api/client/weight-history?period=") + period;
    },
    kService, [](Svc& s, QString period) { return s.getWeightHistory(period); }, mapBody, kSlow);

const AsyncProvider<qint64> unreadNotificationsProvider{
    QStringLiteral("unreadNotificationsProvider"), [](ProviderContainer& c) {
        return unreadCount(c, QStringLiteral("unreadNotificationsProvider"),
                           [](Svc& s) { return s.getUnreadNotificationCount(); });
    }};

const AsyncProvider<qint64> unreadMessagesProvider{
    QStringLiteral("unreadMessagesProvider"), [](ProviderContainer& c) {
        return unreadCount(c, QStringLiteral("unreadMessagesProvider"),
                           [](Svc& s) { return s.getUnreadMessageCount(); });
    }};

UnreadNotificationsNotifier::UnreadNotificationsNotifier(ProviderContainer& container)
    : m_container(container)
{
}

// Raises the count locally, with no request: a shown 4 becomes 5 at once, until a later read
// replaces it.
void UnreadNotificationsNotifier::bump()
{
    AsyncState<qint64>* state = m_container.state(unreadNotificationsProvider);
    const AsyncValue<qint64>& now = state->value();
    // While the count is loading, has failed or holds no value, it is taken as 0, so the bump
    // shows 1.
    const qint64 current = now.status == AsyncValue<qint64>::Status::Data ? now.value.value_or(0) : 0;
    AsyncValue<qint64> bumped;
    bumped.status = AsyncValue<qint64>::Status::Data;
    // Keeps the count in 0..kMaxCount: at kMaxCount a further bump changes nothing, and a stored
    // -5 becomes 0 rather than -4.
    bumped.value = std::clamp<qint64>(current + 1, 0, kMaxCount);
    state->set(bumped);
}

const Provider<UnreadNotificationsNotifier> unreadNotificationsNotifierProvider{
    QStringLiteral("unreadNotificationsNotifierProvider"),
    [](ProviderContainer& c) { return std::make_shared<UnreadNotificationsNotifier>(c); }};

const StateProvider<int> pendingCreatePostProvider{QStringLiteral("pendingCreatePostProvider"),
                                                    [](ProviderContainer&) { return 0; }};
const StateProvider<int> pendingBannerTourProvider{QStringLiteral("pendingBannerTourProvider"),
                                                    [](ProviderContainer&) { return 0; }};
const StateProvider<bool> pendingMealScanProvider{QStringLiteral("pendingMealScanProvider"),
                                                   [](ProviderContainer&) { return false; }};
