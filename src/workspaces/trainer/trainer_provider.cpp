/*
 * Defines the trainer's shared reads and the two unread counters as global providers. Each cached
 * read pairs an endpoint with a TrainerService call and a parser for the JSON body, all under the
 * kShort setting. The counters take another way: they set their own staleness and ask
 * ClientMessagingOps instead of the trainer's service.
 */
#include "workspaces/trainer/trainer_provider.h"

#include "core/state/cached_read.h"
#include "core/state/swr.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/client_messaging_ops.h"
#include "features/workouts/workout_endpoints.h"
#include "workspaces/trainer/trainer_endpoints.h"
#include "workspaces/trainer/trainer_service.h"

using namespace cachedread;

// The service call and the parser must give the same type, here a TrainerProfile built from a JSON
// object. Only the address of trainerServiceProvider is taken, so the order in which the globals
// are constructed does not matter to this argument.
const AsyncProvider<TrainerProfile> trainerDataProvider = make<TrainerService, TrainerProfile>(
    QStringLiteral("trainerDataProvider"), kTrainerData, &trainerServiceProvider,
    [](auto& s) { return s.getTrainerData(); },
    [](const QJsonValue& v) { return TrainerProfile::fromJson(mapBody(v)); }, kShort);

const AsyncProvider<QJsonObject> trainerWeeklyOverviewProvider = make<TrainerService, QJsonObject>(
    QStringLiteral("trainerWeeklyOverviewProvider"), kTrainerWeeklyOverview,
    &trainerServiceProvider, [](auto& s) { return s.getWeeklyOverview(); }, mapBody, kShort);

const AsyncProvider<QJsonArray> trainerWorkoutsProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("trainerWorkoutsProvider"), kTrainerWorkouts, &trainerServiceProvider,
    [](auto& s) { return s.getWorkouts(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> trainerSplitsProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("trainerSplitsProvider"), kTrainerSplits, &trainerServiceProvider,
    [](auto& s) { return s.getSplits(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> trainerExercisesProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("trainerExercisesProvider"), kTrainerExercises, &trainerServiceProvider,
    [](auto& s) { return s.getExercises(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> trainerCoursesProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("trainerCoursesProvider"), kTrainerCourses, &trainerServiceProvider,
    [](auto& s) { return s.getCourses(); }, mapListBody, kShort);

const AsyncProvider<QJsonArray> trainerPendingAppointmentsProvider =
    make<TrainerService, QJsonArray>(
        QStringLiteral("trainerPendingAppointmentsProvider"), kTrainerPendingAppointments,
        &trainerServiceProvider, [](auto& s) { return s.getPendingAppointments(); }, mapListBody,
        kShort);

// Reads kExercises, not kTrainerExercises. The narrowing to entries of type "Course" happens
// inside getCourseExercises; the parser given here is the same one the unfiltered lists use.
const AsyncProvider<QJsonArray> courseExercisesProvider = make<TrainerService, QJsonArray>(
    QStringLiteral("courseExercisesProvider"), kExercises, &trainerServiceProvider,
    [](auto& s) { return s.getCourseExercises(); }, mapListBody, kShort);

namespace {

// Shared body of both badges. The container is used only before the first co_await, while ops, a
// shared pointer held by the coroutine, keeps the messaging object alive until the count arrives.
QCoro::Task<qint64> trainerUnreadCount(ProviderContainer& c, QString name, bool messages)
{
    // The name must be that of the provider being computed, since it selects the entry that gets
    // the 15 s staleness.
    SwrRef(c, name).swr(std::chrono::milliseconds(15000));
    std::shared_ptr<ClientMessagingOps> ops = c.read(clientMessagingOpsProvider);
    if (messages)
        co_return co_await ops->getUnreadMessageCount();
    co_return co_await ops->getUnreadNotificationCount();
}

} // namespace

// The same entries as the client home's counters, by their names: the same request and
// staleness, so the chat's and the notifications' invalidations, the realtime bump and the
// reset at a change of user reach the trainer's badges too.
const AsyncProvider<qint64> trainerUnreadNotificationsProvider{
    QStringLiteral("unreadNotificationsProvider"), [](ProviderContainer& c) {
        // False selects the notification count; the name repeats the one given to the provider
        // above.
        return trainerUnreadCount(c, QStringLiteral("unreadNotificationsProvider"), false);
    }};

const AsyncProvider<qint64> trainerUnreadMessagesProvider{
    QStringLiteral("unreadMessagesProvider"), [](ProviderContainer& c) {
        return trainerUnreadCount(c, QStringLiteral("unreadMessagesProvider"), true);
    }};

