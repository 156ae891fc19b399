/*
 * Defines the shared entries through which the nutritionist's data is read. The five endpoint
 * reads pass make an entry name, an endpoint, the service provider, the call, a body mapper and
 * kShort or kSlow; mapBody goes with object results and mapListBody with arrays, matching what the
 * service method returns. The two unread counters bypass that service and run a common coroutine
 * on the messaging operations.
 */
#include "workspaces/nutritionist/nutritionist_provider.h"

#include "core/state/cached_read.h"
#include "core/state/swr.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "workspaces/nutritionist/nutritionist_endpoints.h"
#include "workspaces/nutritionist/nutritionist_service.h"

using namespace cachedread;

const AsyncProvider<QJsonObject> nutritionistDataProvider = make<NutritionistService, QJsonObject>(
    QStringLiteral("nutritionistDataProvider"), kNutritionistData, &nutritionistServiceProvider,
    [](auto& s) { return s.getNutritionistData(); }, mapBody, kShort);

const AsyncProvider<QJsonArray> nutritionistAppointmentsProvider =
    make<NutritionistService, QJsonArray>(
        QStringLiteral("nutritionistAppointmentsProvider"), kNutritionistAppointments,
        &nutritionistServiceProvider, [](auto& s) { return s.getAppointments(); }, mapListBody,
        kShort);

const AsyncProvider<QJsonArray> nutritionistNotesProvider = make<NutritionistService, QJsonArray>(
    QStringLiteral("nutritionistNotesProvider"), kTrainerNotes, &nutritionistServiceProvider,
    [](auto& s) { return s.getNotes(); }, mapListBody, kShort);

const AsyncProvider<QJsonObject> nutritionistSessionRateProvider =
    make<NutritionistService, QJsonObject>(
        QStringLiteral("nutritionistSessionRateProvider"), kNutritionistSessionRate,
        &nutritionistServiceProvider, [](auto& s) { return s.getSessionRate(); }, mapBody, kSlow);

const AsyncProvider<QJsonArray> nutritionistAvailabilityProvider =
    make<NutritionistService, QJsonArray>(
        QStringLiteral("nutritionistAvailabilityProvider"), kNutritionistAvailability,
        &nutritionistServiceProvider, [](auto& s) { return s.getAvailability(); }, mapListBody,
        kSlow);

namespace {

// The name is taken by value so that it lives in the coroutine's frame across suspension. The
// container is only referenced and has to outlive the task.
QCoro::Task<qint64> nutritionistUnreadCount(ProviderContainer& c, QString name, bool messages)
{
    // This runs before the first co_await, so the 15-second setting has been made even if the
    // count request then throws.
    SwrRef(c, name).swr(std::chrono::milliseconds(15000));
    // Holding the shared pointer locally keeps the operations object alive until the awaited call
    // finishes.
    std::shared_ptr<ClientMessagingOps> ops = c.read(clientMessagingOpsProvider);
    if (messages)
        co_return co_await ops->getUnreadMessageCount();
    co_return co_await ops->getUnreadNotificationCount();
}

} // namespace

// The entry's name is written twice, here and in the call, and the two must stay equal, since
// SwrRef is built from the second one.
const AsyncProvider<qint64> nutritionistUnreadNotificationsProvider{
    QStringLiteral("unreadNotificationsProvider"), [](ProviderContainer& c) {
        return nutritionistUnreadCount(c, QStringLiteral("unreadNotificationsProvider"), false);
    }};

const AsyncProvider<qint64> nutritionistUnreadMessagesProvider{
    QStringLiteral("unreadMessagesProvider"), [](ProviderContainer& c) {
        return nutritionistUnreadCount(c, QStringLiteral("unreadMessagesProvider"), true);
    }};
