/*
 * Runs a callback when a watched widget resizes, or optionally moves, through an event filter
 * parented to the owner, so deleting the owner deletes the filter and ends the callbacks.
 */
#include "kit/geometry_follow.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

class GeometryFollower : public QObject {
public:
    GeometryFollower(QObject* owner, std::function<void(QWidget*)> changed, bool moves)
        : QObject(owner)
        , m_changed(std::move(changed))
        , m_moves(moves)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || (m_moves && event->type() == QEvent::Move))
            m_changed(static_cast<QWidget*>(watched));
        // False passes the event on: the widget already has its new geometry, but its own
        // resizeEvent has not run yet.
        return false;
    }

private:
    std::function<void(QWidget*)> m_changed;
    bool m_moves;
};

} // namespace

void followGeometry(QWidget* watched, QObject* owner, std::function<void(QWidget*)> changed, bool moves)
{
    watched->installEventFilter(new GeometryFollower(owner, std::move(changed), moves));
}
