/*
 * Turns a left-button drag down or an upward wheel turn at the top into a refreshRequested signal.
 * viewportEvent spots the gesture and beginRefresh raises m_refreshing, which drops further
 * requests until the owner calls endRefresh.
 */
#include "workspaces/trainer/shell/trainer_pull_area.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

TrainerPullArea::TrainerPullArea(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
}

void TrainerPullArea::beginRefresh()
{
    if (m_refreshing)
        return;
    // Set before the signal, so a slot that calls endRefresh at once leaves the flag cleared.
    m_refreshing = true;
    Q_EMIT refreshRequested();
}

void TrainerPullArea::endRefresh()
{
    m_refreshing = false;
}

bool TrainerPullArea::viewportEvent(QEvent* event)
{
    // Read before the base class scrolls: the wheel turn that reaches the top does not refresh
    // yet.
    const bool atTop = verticalScrollBar()->value() == verticalScrollBar()->minimum();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_dragging = atTop && e->button() == Qt::LeftButton;
        m_pressY = e->position().y();
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // A press at y 100 fires at y 164; clearing m_dragging then keeps later moves quiet until
        // the next press.
        if (m_dragging && e->position().y() - m_pressY >= kPullDistance) {
            m_dragging = false;
            beginRefresh();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        if (atTop && e->angleDelta().y() > 0)
            beginRefresh();
        break;
    }
    default:
        break;
    }
    return QScrollArea::viewportEvent(event);
}
