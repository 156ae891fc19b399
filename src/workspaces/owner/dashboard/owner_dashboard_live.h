#pragma once

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class ArmedTimer;
class Clock;
class HostedDbClient;
class RealtimeChannel;
class TimerSource;

// The dashboard's live refresh: inserts of clients, subscriptions and appointments on the
// channel "owner-dashboard" ask for a refresh, at most one per window. An insert inside the
// window is not dropped: it schedules one trailing refresh at the window's end, so a burst never
// leaves the figures stale.
class OwnerDashboardLiveRefresh {
public:
    static constexpr std::chrono::milliseconds kWindow{3000};
    static constexpr const char* kChannel = "owner-dashboard";

    // The window starts at construction. refresh runs only while shown() says so.
    OwnerDashboardLiveRefresh(std::shared_ptr<Clock> clock, std::shared_ptr<TimerSource> timers,
                              std::function<void()> refresh, std::function<bool()> shown);
    ~OwnerDashboardLiveRefresh();

    // Opens the channel with its three insert listeners; false (and no live refresh) when the
    // client is missing, not set up, or opening fails.
    bool subscribe(HostedDbClient* db);
    // One insert event.
    void onInsert();
    // Leaves the channel and drops a pending trailing refresh; nothing runs afterwards.
    void dispose();

    bool isSubscribed() const { return bool(m_channel); }
    bool hasTrailing() const { return bool(m_trailing); }
    RealtimeChannel* channel() const { return m_channel; }

private:
    void fire();

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerSource> m_timers;
    std::function<void()> m_refresh;
    std::function<bool()> m_shown;
    qint64 m_lastRefreshMs;
    std::unique_ptr<ArmedTimer> m_trailing;
    QPointer<RealtimeChannel> m_channel;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive;
};
