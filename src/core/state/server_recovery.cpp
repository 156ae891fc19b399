/*
 * Watches connectivity reports for the step from offline to online and then has the container
 * reload its failed reads. The reload is put off by one event-loop turn and, if the queue is
 * draining by then, until that pass ends. Two flags carry the state: the last report seen and
 * whether a reload is already due.
 */
#include "core/state/server_recovery.h"

#include "core/platform/connectivity.h"
#include "core/platform/provider_container.h"
#include "core/store/sync_queue.h"

#include <QDebug>
#include <QTimer>

namespace {

// An empty list counts as offline, and so does ["None"]; ["none", "wifi"] is online, since one
// real connection is enough.
bool isOfflineKinds(const QStringList& kinds)
{
    for (const QString& kind : kinds)
        if (kind.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

} // namespace

ServerRecovery::ServerRecovery(ProviderContainer& container,
                               std::shared_ptr<Connectivity> connectivity,
                               std::shared_ptr<SyncQueue> queue, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_connectivity(std::move(connectivity))
    , m_queue(std::move(queue))
{
    if (!m_connectivity)
        return;
    // If the first query throws, the state stays online, so an offline report must arrive before a
    // return can be noticed.
    try {
        m_offline = isOfflineKinds(m_connectivity->kinds());
    } catch (...) {
    }
    connect(m_connectivity.get(), &Connectivity::changed, this,
            [this](const QStringList& kinds) { onChanged(kinds); });
}

void ServerRecovery::onChanged(const QStringList& kinds)
{
    const bool offline = isOfflineKinds(kinds);
    const bool back = m_offline && !offline;
    m_offline = offline;
    // Connections that flap while a reload is due lead to one reload, not several.
    if (!back || m_waiting)
        return;
    m_waiting = true;
    // After the other listeners of this report: the queue starts its pass on it, and the
    // writes it delivers come before the reads that show them.
    QTimer::singleShot(0, this, [this] {
        if (m_queue && m_queue->isDraining()) {
            // The slot needs its own connection to disconnect itself, hence the shared holder;
            // otherwise every later pass would reload too.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(m_queue.get(), &SyncQueue::drainFinished, this, [this, once] {
                disconnect(*once);
                refreshFailed();
            });
            return;
        }
        refreshFailed();
    });
}

void ServerRecovery::refreshFailed()
{
    // Cleared before the offline check, or a reload skipped there would block all later ones.
    m_waiting = false;
    // Gone offline again meanwhile: the next return does it.
    if (m_offline)
        return;
    const int refreshed = m_container.refreshFailed();
    qDebug().noquote() << QStringLiteral("[Offline] Connection back — %1 failed reads loaded again")
                              .arg(refreshed);
    Q_EMIT recovered(refreshed);
}
