/*
 * Watches the viewport's mouse and wheel events and turns them into a pull distance.
 * viewportEvent() measures the pull, and pulled() decides whether it starts a refresh. The
 * refreshing flag blocks further requests until the owner clears it.
 */
#include "kit/pull_refresh_area.h"

#include "core/theme/theme.h"
#include "kit/progress_ring.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

PullRefreshArea::PullRefreshArea(QWidget* parent)
    : QScrollArea(parent)
    , m_indicator(new ProgressRing(28, 3, AppColors::primary, this))
{
    setObjectName(QStringLiteral("pullRefreshArea"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_indicator->setObjectName(QStringLiteral("refreshIndicator"));
    m_indicator->hide();
}

// Ending a refresh drops the wheel turns gathered while it ran, so they don't count towards the
// next one.
void PullRefreshArea::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    if (!refreshing)
        m_wheelPull = 0;
    m_indicator->setVisible(refreshing);
    if (refreshing)
        m_indicator->raise();
}

void PullRefreshArea::pulled(int distance)
{
    if (!m_refreshing && distance >= kPullThreshold && verticalScrollBar()->value() == 0) {
        // Set before the signal, so a slot that finishes at once can call setRefreshing(false) and
        // have it last.
        setRefreshing(true);
        Q_EMIT refreshRequested();
    }
}

bool PullRefreshArea::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_pressed = verticalScrollBar()->value() == 0;
        m_pressY = static_cast<QMouseEvent*>(event)->position().toPoint().y();
        break;
    case QEvent::MouseMove:
        if (m_pressed)
            pulled(static_cast<QMouseEvent*>(event)->position().toPoint().y() - m_pressY);
        break;
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::Wheel: {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (verticalScrollBar()->value() == 0 && dy > 0) {
            // A usual wheel notch of 120 counts as 60, so the second notch reaches 120 and passes
            // the threshold of 80.
            m_wheelPull += dy / 2;
            pulled(m_wheelPull);
        } else {
            m_wheelPull = 0;
        }
        break;
    }
    default:
        break;
    }
    // Events are only observed, so normal scrolling still gets them.
    return QScrollArea::viewportEvent(event);
}

void PullRefreshArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    m_indicator->move((width() - m_indicator->width()) / 2, 12);
}
