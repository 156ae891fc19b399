#pragma once

#include "core/platform/provider_decl.h"

#include <QDateTime>
#include <QString>

class TimerSource;

// The rest timer's system notifications. Every call returns at once; a failure of the platform
// facility never reaches the workout.
class RestNotifications {
public:
    virtual ~RestNotifications() = default;
    virtual void showRestTimer(const QDateTime& endsAt, const QString& exerciseName) = 0;
    virtual void scheduleRestComplete(const QDateTime& endsAt, const QString& exerciseName) = 0;
    virtual void cancelRestTimer() = 0;
    virtual void cancelScheduledRestComplete() = 0;
};

// On the shared LocalNotificationService, each request started without being awaited.
extern const Provider<RestNotifications> restNotificationsProvider;
// The 1 s ticks of the rest countdown and the elapsed clock (tests hand in manual timers).
extern const Provider<TimerSource> activeWorkoutTimersProvider;
