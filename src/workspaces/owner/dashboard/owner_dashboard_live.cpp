#include "workspaces/owner/dashboard/owner_dashboard_live.h"

#include "core/platform/clock.h"
#include "core/platform/hosted_db.h"
#include "core/platform/realtime_client.h"
#include "features/live/websocket_service.h"

#include <QDebug>

OwnerDashboardLiveRefresh::OwnerDashboardLiveRefresh(std::shared_ptr<Clock> clock,
                                                     std::shared_ptr<TimerSource> timers,
                                                     std::function<void()> refresh,
                                                     std::function<bool()> shown)
    : m_clock(std::move(clock))
    , m_timers(std::move(timers))
    , m_refresh(std::move(refresh))
    , m_shown(std::move(shown))
    , m_lastRefreshMs(m_clock->nowMs())
    , m_alive(std::make_shared<bool>(true))
{
}

OwnerDashboardLiveRefresh::~OwnerDashboardLiveRefresh()
{
    dispose();
    *m_alive = false;
}

bool OwnerDashboardLiveRefresh::subscribe(HostedDbClient* db)
{
    if (m_disposed || m_channel || !db || !db->isInitialized())
        return false;
    try {
        RealtimeChannel* ch = db->channel(QString::fromLatin1(kChannel));
        if (!ch)
            return false;
        std::weak_ptr<bool> alive = m_alive;
        auto onRow = [this, alive](const QJsonObject&) {
            if (const auto a = alive.lock(); a && *a)
                onInsert();
        };
        for (const char* table : {"client_profile", "client_subscriptions", "appointments"})
            ch->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                                  QString::fromLatin1(table), QString(), RealtimeChannel::Callback(onRow));
        ch->subscribe();
        m_channel = ch;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[OwnerDashboard] live channel not opened:" << e.what();
        return false;
    }
    return true;
}

void OwnerDashboardLiveRefresh::onInsert()
{
    if (m_disposed)
        return;
    const qint64 now = m_clock->nowMs();
    const qint64 due = m_lastRefreshMs + kWindow.count();
    if (now >= due && !m_trailing) {
        fire();
        return;
    }
    if (m_trailing)
        return; // the trailing refresh already covers this insert
    std::weak_ptr<bool> alive = m_alive;
    m_trailing = m_timers->singleShot(std::chrono::milliseconds(std::max<qint64>(due - now, 0)),
                                      [this, alive] {
                                          const auto a = alive.lock();
                                          if (!a || !*a || m_disposed)
                                              return;
                                          // Held until the callback returns: the timer owns it.
                                          std::unique_ptr<ArmedTimer> done = std::move(m_trailing);
                                          fire();
                                          Q_UNUSED(done);
                                      });
}

void OwnerDashboardLiveRefresh::fire()
{
    if (m_shown && !m_shown())
        return;
    m_lastRefreshMs = m_clock->nowMs();
    if (m_refresh)
        m_refresh();
}

void OwnerDashboardLiveRefresh::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_trailing.reset();
    if (m_channel)
        m_channel->unsubscribe();
    m_channel = nullptr;
}
