#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class Connectivity;
class ProviderContainer;
class QLabel;
class QVariantAnimation;
class SyncQueue;

// Wraps the routed content: while the computer has no connection or the backend cannot be
// reached (ServerReachability), a thin banner above it says that changes will be synchronised
// and how many queued actions wait.
class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 5000;
    static constexpr int kAnimationMs = 200;

    // child takes all the height below the banner.
    OfflineBanner(ProviderContainer& container, QWidget* child, QWidget* parent = nullptr);

    // No connection other than "none" in a report (an empty one too) means offline.
    static bool isOfflineReport(const QStringList& kinds);
    // canStore: the queue can keep new writes on this computer (SyncQueue::canStore).
    static QString textFor(int pending, bool canStore = true);

    bool isOffline() const { return m_offline; }
    QWidget* child() const { return m_child; }
    QWidget* bannerArea() const { return m_area; }
    QString bannerText() const;
    void setPollInterval(int ms) { m_poll.setInterval(ms); }

private:
    void check();
    void rebuild();
    void animateArea(bool show);

    std::shared_ptr<Connectivity> m_connectivity;
    std::shared_ptr<SyncQueue> m_queue;
    QWidget* m_child;
    QWidget* m_area;
    QWidget* m_banner;
    QLabel* m_text;
    QVariantAnimation* m_animation;
    QTimer m_poll;
    bool m_offline = false;
};
