/*
 * Turns change events from a realtime channel into page refreshes held at least kWindow apart.
 * subscribe() routes the listeners into onEvent(), which either calls fire() at once or arms one
 * timer that calls it when the window ends. fire() checks that the page is shown, restarts the
 * window and runs the refresh callback. dispose() ends this for good, and the destructor calls it.
 */
#include "workspaces/owner/dashboard/owner_dashboard_live.h"

#include "core/platform/clock.h"
#include "core/platform/hosted_db.h"
#include "core/platform/realtime_client.h"
#include "features/live/websocket_service.h"

#include <QDebug>

// m_clock is declared before m_lastRefreshMs, so the member is already set when it is read here;
// the clock parameter itself has been moved from by then.
OwnerLiveRefresh::OwnerLiveRefresh(QString channel, QList<OwnerLiveListener> listeners,
                                   std::shared_ptr<Clock> clock, std::shared_ptr<TimerSource> timers,
                                   std::function<void()> refresh, std::function<bool()> shown)
    : m_channelName(std::move(channel))
    , m_listeners(std::move(listeners))
    , m_clock(std::move(clock))
    , m_timers(std::move(timers))
    , m_refresh(std::move(refresh))
    , m_shown(std::move(shown))
    , m_lastRefreshMs(m_clock->nowMs())
    , m_alive(std::make_shared<bool>(true))
{
}

OwnerLiveRefresh::~OwnerLiveRefresh()
{
    dispose();
    *m_alive = false;
}

bool OwnerLiveRefresh::subscribe(HostedDbClient* db)
{
    // A second call while a channel is held returns false too, and leaves that channel as it is.
    if (m_disposed || m_channel || !db || !db->isInitialized())
        return false;
    try {
        RealtimeChannel* ch = db->channel(m_channelName);
        if (!ch)
            return false;
        // The channel keeps the callbacks, so they test this flag before touching the object,
        // which may be gone by then.
        std::weak_ptr<bool> alive = m_alive;
        auto onRow = [this, alive](const QJsonObject&) {
            if (const auto a = alive.lock(); a && *a)
                onEvent();
        };
        for (const OwnerLiveListener& l : m_listeners)
            ch->onPostgresChanges(l.event, QStringLiteral("public"), l.table, QString(),
                                  RealtimeChannel::Callback(onRow));
        ch->subscribe();
        m_channel = ch;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[OwnerLive]" << m_channelName << "not opened:" << e.what();
        return false;
    }
    return true;
}

void OwnerLiveRefresh::onEvent()
{
    if (m_disposed)
        return;
    const qint64 now = m_clock->nowMs();
    // With the last refresh at 10000 ms, due is 13000: a change at 11200 arms a timer for 1800 ms,
    // one at 12000 finds it armed and adds nothing, and one at 13500 with no timer armed refreshes
    // at once.
    const qint64 due = m_lastRefreshMs + kWindow.count();
    if (now >= due && !m_trailing) {
        fire();
        return;
    }
    if (m_trailing)
        return; // the trailing refresh already covers this change
    std::weak_ptr<bool> alive = m_alive;
    m_trailing = m_timers->singleShot(std::chrono::milliseconds(std::max<qint64>(due - now, 0)),
                                      [this, alive] {
                                          const auto a = alive.lock();
                                          if (!a || !*a || m_disposed)
                                              return;
                                          // Held until the callback returns: the timer owns it.
                                          std::unique_ptr<ArmedTimer> done = std::move(m_trailing);
                                          // m_trailing is already empty here, so a change that
                                          // arrives during the refresh can arm the next timer.
                                          fire();
                                          Q_UNUSED(done);
                                      });
}

void OwnerLiveRefresh::fire()
{
    if (m_shown && !m_shown())
        return;
    // A refresh skipped because the page is hidden does not get this far, so the window stays
    // where it was and the next change is not held back by it.
    m_lastRefreshMs = m_clock->nowMs();
    if (m_refresh)
        m_refresh();
}

void OwnerLiveRefresh::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_trailing.reset();
    if (m_channel)
        m_channel->unsubscribe();
    m_channel = nullptr;
}

OwnerDashboardLiveRefresh::OwnerDashboardLiveRefresh(std::shared_ptr<Clock> clock,
                                                     std::shared_ptr<TimerSource> timers,
                                                     std::function<void()> refresh,
                                                     std::function<bool()> shown)
    : OwnerLiveRefresh(QString::fromLatin1(kChannel),
                       {{RealtimeEvent::insert, QStringLiteral("client_profile")},
                        {RealtimeEvent::insert, QStringLiteral("client_subscriptions")},
                        {RealtimeEvent::insert, QStringLiteral("appointments")}},
                       std::move(clock), std::move(timers), std::move(refresh), std::move(shown))
{
}
