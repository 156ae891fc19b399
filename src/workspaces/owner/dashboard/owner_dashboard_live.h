#pragma once

#include "core/platform/realtime_client.h"

#include <QList>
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

// One change a live page listens to: an event on a table of the public schema.
struct OwnerLiveListener {
    RealtimeEvent event = RealtimeEvent::insert;
    QString table;
};

// An owner page's live refresh: the listened changes on its channel ask for a refresh, at most
// one per window. A change inside the window is not dropped: it schedules one trailing refresh
// at the window's end, so a burst never leaves the page stale. The change's row is never read.
class OwnerLiveRefresh {
public:
    static constexpr std::chrono::milliseconds kWindow{3000};

    // The window starts at construction. refresh runs only while shown() says so.
    OwnerLiveRefresh(QString channel, QList<OwnerLiveListener> listeners, std::shared_ptr<Clock> clock,
                     std::shared_ptr<TimerSource> timers, std::function<void()> refresh,
                     std::function<bool()> shown);
    virtual ~OwnerLiveRefresh();

    // Opens the channel with its listeners; false (and no live refresh) when the client is
    // missing, not set up, or opening fails.
    bool subscribe(HostedDbClient* db);
    // One change.
    void onEvent();
    // Leaves the channel and drops a pending trailing refresh; nothing runs afterwards.
    void dispose();

    bool isSubscribed() const { return bool(m_channel); }
    bool hasTrailing() const { return bool(m_trailing); }
    RealtimeChannel* channel() const { return m_channel; }
    QString channelName() const { return m_channelName; }

private:
    void fire();

    QString m_channelName;
    QList<OwnerLiveListener> m_listeners;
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

// The dashboard's: inserts of clients, subscriptions and appointments on "owner-dashboard".
class OwnerDashboardLiveRefresh : public OwnerLiveRefresh {
public:
    static constexpr const char* kChannel = "owner-dashboard";

    OwnerDashboardLiveRefresh(std::shared_ptr<Clock> clock, std::shared_ptr<TimerSource> timers,
                              std::function<void()> refresh, std::function<bool()> shown);
    void onInsert() { onEvent(); }
};
