#include "core/state/startup_gate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

struct Waiting {
    bool hasContext;
    QPointer<QObject> context;
    std::function<void()> work;
};

bool g_waiting = false;
QList<Waiting> g_work;
// How many of the jobs at the head of g_work were given with runFirst.
qsizetype g_first = 0;
QPointer<QObject> g_watch;

// One job per event-loop turn, so that input and paints are served between them.
void runNext()
{
    while (!g_work.isEmpty()) {
        const Waiting w = g_work.takeFirst();
        g_first = qMax<qsizetype>(0, g_first - 1);
        if (w.hasContext && !w.context)
            continue;
        w.work();
        if (!g_work.isEmpty())
            QTimer::singleShot(0, qApp, [] { runNext(); });
        return;
    }
}

void release()
{
    if (!g_waiting)
        return;
    g_waiting = false;
    // Later: the release may run inside the watch's own timer.
    if (g_watch)
        g_watch->deleteLater();
    runNext();
}

// Posted twice: runs once the painted frame has been flushed to the window and after whatever
// the frame's paints posted in turn; nothing when owner has gone.
void afterFlush(QObject* owner, std::function<void()> work)
{
    QTimer::singleShot(0, owner, [owner, work = std::move(work)]() mutable {
        QTimer::singleShot(0, owner, std::move(work));
    });
}

// Runs work once a widget inside root (any widget, when root is null) has painted and that
// frame is out, or after fallbackMs when one is given. A child of owner: nothing runs once
// owner has gone.
class FrameWatch : public QObject {
public:
    FrameWatch(QObject* owner, QWidget* root, std::function<void()> work, int fallbackMs = -1)
        : QObject(owner)
        , m_root(root)
        , m_anyWidget(root == nullptr)
        , m_work(std::move(work))
    {
        qApp->installEventFilter(this);
        if (fallbackMs >= 0)
            QTimer::singleShot(fallbackMs, this, [this] { finish(); });
    }
    ~FrameWatch() override { qApp->removeEventFilter(this); }

    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        qApp->removeEventFilter(this);
        afterFlush(this, [this] {
            const std::function<void()> work = std::move(m_work);
            deleteLater();
            work();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_done || !watched->isWidgetType())
            return false;
        if (!m_anyWidget &&
            (!m_root || (watched != m_root && !m_root->isAncestorOf(static_cast<QWidget*>(watched)))))
            return false;
        finish();
        return false;
    }

private:
    QPointer<QWidget> m_root;
    bool m_anyWidget;
    std::function<void()> m_work;
    bool m_done = false;
};

bool anyWindowShown()
{
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized())
            return true;
    return false;
}

} // namespace

namespace StartupGate {

void arm(int fallbackMs)
{
    if (g_waiting)
        return;
    g_waiting = true;
    QTimer::singleShot(fallbackMs, qApp, [] { release(); });
}

void releaseAfterPaintOf(QWidget* root)
{
    if (!g_waiting || g_watch)
        return;
    g_watch = new FrameWatch(root, root, [] { release(); });
}

void run(QObject* context, std::function<void()> work)
{
    // Released with nothing left: at once; otherwise after the jobs given before it.
    if (!g_waiting && g_work.isEmpty()) {
        work();
        return;
    }
    g_work.append({context != nullptr, context, std::move(work)});
}

void runFirst(QObject* context, std::function<void()> work)
{
    if (!g_waiting && g_work.isEmpty()) {
        work();
        return;
    }
    g_work.insert(g_first++, {context != nullptr, context, std::move(work)});
}

bool isWaiting()
{
    return g_waiting;
}

void afterPaintOf(QWidget* root, std::function<void()> work)
{
    if (root)
        new FrameWatch(root, root, std::move(work));
}

void afterNextFrame(QObject* context, std::function<void()> work, int fallbackMs)
{
    auto* watch = new FrameWatch(context, nullptr, std::move(work), fallbackMs);
    if (!anyWindowShown())
        watch->finish();
}

} // namespace StartupGate
