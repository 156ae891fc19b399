/*
 * Connects the rest timer's notification interface to the local notification service and provides
 * the timer source for the workout's ticks. Each override starts the service request of the same
 * name and passes it to fireAndForget, so the caller gets neither a result nor an error back. The
 * adapter holds no state besides the service.
 */
#include "features/workouts/active/rest_notifications.h"

#include "core/platform/provider_container.h"
#include "features/live/websocket_service.h"
#include "features/push/local_notification_service.h"

#include <memory>

namespace {

class LocalRestNotifications : public RestNotifications {
public:
    explicit LocalRestNotifications(std::shared_ptr<LocalNotificationService> service)
        : m_service(std::move(service))
    {
    }
    void showRestTimer(const QDateTime& endsAt, const QString& exerciseName) override
    {
        fireAndForget(m_service->showRestTimer(endsAt, exerciseName), "[LocalNotif]");
    }
    void scheduleRestComplete(const QDateTime& endsAt, const QString& exerciseName) override
    {
        fireAndForget(m_service->scheduleRestComplete(endsAt, exerciseName), "[LocalNotif]");
    }
    void cancelRestTimer() override
    {
        fireAndForget(m_service->cancelRestTimer(), "[LocalNotif]");
    }
    void cancelScheduledRestComplete() override
    {
        fireAndForget(m_service->cancelScheduledRestComplete(), "[LocalNotif]");
    }

private:
    // Shared ownership keeps the service alive for as long as this adapter exists.
    std::shared_ptr<LocalNotificationService> m_service;
};

} // namespace

const Provider<RestNotifications> restNotificationsProvider{
    "restNotificationsProvider", [](ProviderContainer& c) -> std::shared_ptr<RestNotifications> {
        return std::make_shared<LocalRestNotifications>(c.read(localNotificationServiceProvider));
    }};

// Needs nothing from the container; overriding this provider replaces the source of both timers.
const Provider<TimerSource> activeWorkoutTimersProvider{
    "activeWorkoutTimersProvider",
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};
