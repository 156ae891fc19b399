/*
 * Replaces real timers with slots that fire only when a test moves the clock. singleShot() and
 * repeating() both go through arm(), which stores a shared slot here and gives the caller a handle
 * that refers to it weakly. Destroying the handle disarms the slot, so the caller must keep it for
 * as long as the timer should run.
 */
#pragma once

#include "core/platform/clock.h"
#include "features/live/websocket_service.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace testutil {

// Timers on a manual clock: advance() fires whatever falls due, in time order, timers armed
// by a firing callback included.
class ManualTimerSource : public TimerSource {
public:
    explicit ManualTimerSource(std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>())
        : m_clock(std::move(clock))
    {
    }

    std::unique_ptr<ArmedTimer> singleShot(std::chrono::milliseconds delay,
                                           std::function<void()> fire) override
    {
        return arm(delay.count(), false, std::move(fire));
    }
    std::unique_ptr<ArmedTimer> repeating(std::chrono::milliseconds interval,
                                          std::function<void()> fire) override
    {
        return arm(interval.count(), true, std::move(fire));
    }

    // With a repeating 100 ms timer and a 250 ms single shot, both armed at 0, advance(250) fires
    // at 100, 200 and 250, and leaves the repeating one due at 300.
    void advance(qint64 ms)
    {
        const QDateTime target = m_clock->nowUtc().addMSecs(ms);
        for (;;) {
            std::shared_ptr<Slot> next;
            // Searched afresh each round, since a callback may arm or cancel timers. The strict
            // comparison lets the timer armed first win a tie.
            for (const auto& s : m_slots)
                if (s->armed && s->due <= target && (!next || s->due < next->due))
                    next = s;
            if (!next)
                break;
            // The callback sees the clock at its own due time, not at the target.
            m_clock->set(next->due);
            // Rescheduled or disarmed before firing, so the callback finds the slot's state
            // already up to date.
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
        // A copy, because a callback that arms a timer grows m_slots during the loop. The armed
        // check still skips a timer cancelled by an earlier callback; due times stay unchanged.
        const auto pending = m_slots;
        for (const auto& s : pending)
            if (s->armed && s->period > 0) {
                const auto fire = s->fire;
                fire();
            }
    }

    int armedCount() const
    {
        return int(std::count_if(m_slots.begin(), m_slots.end(),
                                 [](const auto& s) { return s->armed; }));
    }
    // The armed repeating timers, or the armed single shots.
    int armedCount(bool repeating) const
    {
        return int(std::count_if(m_slots.begin(), m_slots.end(), [repeating](const auto& s) {
            return s->armed && (s->period > 0) == repeating;
        }));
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
        explicit Handle(std::weak_ptr<Slot> slot)
            : m_slot(std::move(slot))
        {
        }
        ~Handle() override
        {
            // The lock fails harmlessly if the source, and its slots with it, went first.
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
        // Zero marks a single shot, which armedCount(bool) relies on too.
        s->period = repeat ? ms : 0;
        s->fire = std::move(fire);
        m_slots.push_back(s);
        return std::make_unique<Handle>(s);
    }

    std::shared_ptr<ManualClock> m_clock;
    std::vector<std::shared_ptr<Slot>> m_slots;
};

} // namespace testutil
