#include "workspaces/client/client_provider.h"

#include "core/config/api_config.h"
#include "core/net/service_support.h"
#include "core/state/cached_read.h"
#include "core/state/swr.h"
#include "features/chat/chat_endpoints.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_endpoints.h"
#include "features/community/community_ops_provider.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/workout_endpoints.h"
#include "features/workouts/workout_ops_provider.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_endpoints.h"

#include <algorithm>

using namespace cachedread;

namespace {

using Account = ClientAccountOps;
using Chat = ClientMessagingOps;
using Community = ClientCommunityOps;
using Workouts = ClientWorkoutOps;

template <typename Svc, typename T>
AsyncProvider<T> clientRead(const char* name, const Endpoint& endpoint,
                            const Provider<Svc>& service, std::function<QCoro::Task<T>(Svc&)> call,
                            SwrRef::Parse<T> parse, milliseconds staleAfter = kShort)
{
    return make<Svc, T>(QString::fromLatin1(name), endpoint, &service, std::move(call),
                        std::move(parse), staleAfter);
}

QCoro::Task<qint64> unreadCount(ProviderContainer& c, QString name,
                                std::function<QCoro::Task<qint64>(Chat&)> call)
{
    SwrRef(c, name).swr(std::chrono::milliseconds(15000));
    std::shared_ptr<Chat> svc = c.read(clientMessagingOpsProvider);
    const qint64 count = co_await call(*svc);
    co_return count;
}

} // namespace

const AsyncProvider<ClientProfile> clientDataProvider = clientRead<Account, ClientProfile>(
    "clientDataProvider", kClientData, clientAccountOpsProvider,
    [](Account& s) { return s.getClientData(); },
    [](const QJsonValue& v) { return ClientProfile::fromJson(mapBody(v)); });

const AsyncProvider<QJsonObject> clientWorkoutsProvider = clientRead<Workouts, QJsonObject>(
    "clientWorkoutsProvider", kClientWorkouts, clientWorkoutOpsProvider,
    [](Workouts& s) { return s.getClientWorkouts(); }, mapBody);

const AsyncProvider<QJsonArray> appointmentsProvider = clientRead<Chat, QJsonArray>(
    "appointmentsProvider", kClientAppointments, clientMessagingOpsProvider,
    [](Chat& s) { return s.getAppointments(); }, listBody);

const AsyncProvider<QJsonObject> leaderboardProvider = clientRead<Community, QJsonObject>(
    "leaderboardProvider", kLeaderboardData, clientCommunityOpsProvider,
    [](Community& s) { return s.getLeaderboardData(); }, mapBody);

const AsyncProvider<QJsonArray> conversationsProvider = clientRead<Chat, QJsonArray>(
    "conversationsProvider", kConversations, clientMessagingOpsProvider,
    [](Chat& s) { return s.getConversations(); }, listBody);

const AsyncProvider<QJsonArray> notificationsProvider = clientRead<Chat, QJsonArray>(
    "notificationsProvider", kNotifications, clientMessagingOpsProvider,
    [](Chat& s) { return s.getNotifications(); }, listBody);

const AsyncProvider<QJsonObject> physiquePhotosProvider = clientRead<Account, QJsonObject>(
    "physiquePhotosProvider", kPhysiquePhotos, clientAccountOpsProvider,
    [](Account& s) { return s.getPhysiquePhotos(); }, mapBody, kSlow);

const AsyncProvider<QJsonArray> gymMembersProvider = clientRead<Community, QJsonArray>(
    "gymMembersProvider", kClientGymMembers, clientCommunityOpsProvider,
    [](Community& s) { return s.getGymMembers(); }, listBody, kSlow);

const AsyncProvider<QJsonArray> friendsProvider = clientRead<Community, QJsonArray>(
    "friendsProvider", kFriends, clientCommunityOpsProvider,
    [](Community& s) { return s.getFriends(); }, listBody, kSlow);

const AsyncProvider<QJsonArray> incomingGymInvitesProvider = clientRead<Chat, QJsonArray>(
    "incomingGymInvitesProvider", kClientGymInvites, clientMessagingOpsProvider,
    [](Chat& s) { return s.getIncomingGymInvites(); }, mapListBody, kInvites);

const AsyncProvider<QJsonObject> weeklyMealPlanProvider = clientRead<Workouts, QJsonObject>(
    "weeklyMealPlanProvider", kClientWeeklyMealPlan, clientWorkoutOpsProvider,
    [](Workouts& s) { return s.getWeeklyMealPlan(); }, mapBody, kSlow);

const FamilyProvider<QJsonObject, QString> dietLogForDateProvider = family<Workouts, QJsonObject>(
    QStringLiteral("dietLogForDateProvider"),
    [](const QString& day) { return ApiConfig::dietLogForDate(day); }, &clientWorkoutOpsProvider,
    [](Workouts& s, QString day) { return s.getDietLogForDate(day); }, mapBody);

const FamilyProvider<QJsonObject, QString> weightHistoryProvider = family<Account, QJsonObject>(
    QStringLiteral("weightHistoryProvider"),
    [](const QString& period) {
        return QStringLiteral("/api/client/weight-history?period=") + period;
    },
    &clientAccountOpsProvider,
    [](Account& s, QString period) { return s.getWeightHistory(period); }, mapBody, kSlow);

const AsyncProvider<qint64> unreadNotificationsProvider{
    QStringLiteral("unreadNotificationsProvider"), [](ProviderContainer& c) {
        return unreadCount(c, QStringLiteral("unreadNotificationsProvider"),
                           [](Chat& s) { return s.getUnreadNotificationCount(); });
    }};

const AsyncProvider<qint64> unreadMessagesProvider{
    QStringLiteral("unreadMessagesProvider"), [](ProviderContainer& c) {
        return unreadCount(c, QStringLiteral("unreadMessagesProvider"),
                           [](Chat& s) { return s.getUnreadMessageCount(); });
    }};

UnreadNotificationsNotifier::UnreadNotificationsNotifier(ProviderContainer& container)
    : m_container(container)
{
}

void UnreadNotificationsNotifier::bump()
{
    AsyncState<qint64>* state = m_container.state(unreadNotificationsProvider);
    const AsyncValue<qint64>& now = state->value();
    const qint64 current =
        now.status == AsyncValue<qint64>::Status::Data ? now.value.value_or(0) : 0;
    AsyncValue<qint64> bumped;
    bumped.status = AsyncValue<qint64>::Status::Data;
    bumped.value = std::clamp<qint64>(current + 1, 0, kMaxCount);
    state->set(bumped);
}

bool UnreadNotificationsNotifier::bumpFor(const QString& notificationId)
{
    if (!notificationId.isEmpty()) {
        if (m_counted.contains(notificationId))
            return false;
        m_counted.append(notificationId);
        if (m_counted.size() > 256)
            m_counted.removeFirst();
    }
    bump();
    return true;
}

void UnreadNotificationsNotifier::raiseTo(qint64 n)
{
    // Nothing asked for the count yet (or it was dropped): no read starts here.
    if (!m_container.exists(unreadNotificationsProvider.name))
        return;
    AsyncState<qint64>* state = m_container.state(unreadNotificationsProvider);
    const AsyncValue<qint64>& now = state->value();
    if (now.status != AsyncValue<qint64>::Status::Data || now.value.value_or(0) >= n)
        return;
    AsyncValue<qint64> raised;
    raised.status = AsyncValue<qint64>::Status::Data;
    raised.value = std::clamp<qint64>(n, 0, kMaxCount);
    state->set(raised);
}

const Provider<UnreadNotificationsNotifier> unreadNotificationsNotifierProvider{
    QStringLiteral("unreadNotificationsNotifierProvider"),
    [](ProviderContainer& c) { return std::make_shared<UnreadNotificationsNotifier>(c); }};

const StateProvider<bool> pendingMealScanProvider{QStringLiteral("pendingMealScanProvider"),
                                                  [](ProviderContainer&) { return false; }};
