#pragma once

#include "features/live/websocket_service.h"
#include "features/workouts/active/rest_notifications.h"
#include "core/platform/clock.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace activetest {

// Timers on a manual clock: advance() fires whatever falls due, in time order.
class WorkoutManualTimers : public TimerSource {
public:
    explicit WorkoutManualTimers(std::shared_ptr<ManualClock> clock) : m_clock(std::move(clock)) {}
    std::unique_ptr<ArmedTimer> singleShot(std::chrono::milliseconds d, std::function<void()> f) override
    {
        return arm(d.count(), false, std::move(f));
    }
    std::unique_ptr<ArmedTimer> repeating(std::chrono::milliseconds d, std::function<void()> f) override
    {
        return arm(d.count(), true, std::move(f));
    }
    void advance(qint64 ms)
    {
        const QDateTime target = m_clock->nowUtc().addMSecs(ms);
        for (;;) {
            std::shared_ptr<Slot> next;
            for (const auto& s : m_slots)
                if (s->armed && s->due <= target && (!next || s->due < next->due))
                    next = s;
            if (!next)
                break;
            m_clock->set(next->due);
            if (next->period > 0)
                next->due = next->due.addMSecs(next->period);
            else
                next->armed = false;
            const auto fire = next->fire;
            fire();
        }
        m_clock->set(target);
        std::erase_if(m_slots, [](const auto& s) { return !s->armed; });
    }
    // Fires every armed repeating timer once at the clock's current time (a late tick).
    void tickNow()
    {
        const auto pending = m_slots;
        for (const auto& s : pending)
            if (s->armed && s->period > 0) {
                const auto fire = s->fire;
                fire();
            }
    }
    int armedCount() const
    {
        int n = 0;
        for (const auto& s : m_slots)
            n += s->armed ? 1 : 0;
        return n;
    }

private:
    struct Slot {
        QDateTime due;
        qint64 period = 0;
        std::function<void()> fire;
        bool armed = true;
    };
    class Handle : public ArmedTimer {
    public:
        explicit Handle(std::weak_ptr<Slot> s) : m_slot(std::move(s)) {}
        ~Handle() override
        {
            if (auto s = m_slot.lock())
                s->armed = false;
        }

    private:
        std::weak_ptr<Slot> m_slot;
    };
    std::unique_ptr<ArmedTimer> arm(qint64 ms, bool repeat, std::function<void()> fire)
    {
        auto s = std::make_shared<Slot>();
        s->due = m_clock->nowUtc().addMSecs(ms);
        s->period = repeat ? ms : 0;
        s->fire = std::move(fire);
        m_slots.push_back(s);
        return std::make_unique<Handle>(s);
    }
    std::shared_ptr<ManualClock> m_clock;
    std::vector<std::shared_ptr<Slot>> m_slots;
};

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
