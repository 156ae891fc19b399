#pragma once

#include "features/live/websocket_service.h"
#include "features/workouts/active/rest_notifications.h"
#include "core/platform/clock.h"
#include "support/manual_timers.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace activetest {

// Timers on a manual clock (the shared test source).
using WorkoutManualTimers = testutil::ManualTimerSource;

// Records every notification request as "show:<name>", "schedule:<name>", "cancel",
// "cancelScheduled".
class RecordingRestNotifications : public RestNotifications {
public:
    QStringList calls;
    void showRestTimer(const QDateTime&, const QString& name) override { calls << "show:" + name; }
    void scheduleRestComplete(const QDateTime&, const QString& name) override
    {
        calls << "schedule:" + name;
    }
    void cancelRestTimer() override { calls << "cancel"; }
    void cancelScheduledRestComplete() override { calls << "cancelScheduled"; }
};

} // namespace activetest
