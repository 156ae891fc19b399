#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class Connectivity;
class ProviderContainer;
class SyncQueue;

// The end of an outage (the connectivity report going from offline to online): once the
// offline queue's pass has delivered what waited, every read that failed or fell back to its
// stored copy meanwhile is loaded again, once, without a click.
class ServerRecovery : public QObject {
    Q_OBJECT
public:
    ServerRecovery(ProviderContainer& container, std::shared_ptr<Connectivity> connectivity,
                   std::shared_ptr<SyncQueue> queue, QObject* parent = nullptr);

    bool isOffline() const { return m_offline; }

Q_SIGNALS:
    // The failed reads were loaded again (refreshed: how many).
    void recovered(int refreshed);

private:
    void onChanged(const QStringList& kinds);
    void refreshFailed();

    ProviderContainer& m_container;
    std::shared_ptr<Connectivity> m_connectivity;
    std::shared_ptr<SyncQueue> m_queue;
    bool m_offline = false;
    bool m_waiting = false; // a refresh is due once the queue's pass ends
};
