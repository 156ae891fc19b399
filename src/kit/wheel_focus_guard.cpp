/*
 * Filters the whole application's events to keep the wheel from changing fields the user has not
 * focused. Fields that already exist are adjusted when the filter is installed, later ones when
 * they are polished. Wheel events are then checked one by one against the field's focus.
 */
#include "kit/wheel_focus_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace {

bool wheelGuardedField(QObject* o)
{
    return qobject_cast<QComboBox*>(o) || qobject_cast<QAbstractSpinBox*>(o);
}

} // namespace

WheelFocusGuard::WheelFocusGuard(QObject* parent)
    : QObject(parent)
{
    // install looks for this name among the application's direct children to tell that a guard
    // exists.
    setObjectName(QStringLiteral("wheelFocusGuard"));
}

void WheelFocusGuard::install(QApplication& app)
{
    if (app.findChild<QObject*>(QStringLiteral("wheelFocusGuard"), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new WheelFocusGuard(&app));
    // Fields made before the guard lose their wheel focus too.
    for (QWidget* w : QApplication::allWidgets())
        if (wheelGuardedField(w) && w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Polish comes after construction, when the field's default focus policy is already in place.
    // Policies other than WheelFocus are left alone.
    case QEvent::Polish:
        if (wheelGuardedField(watched)) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->focusPolicy() == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
        }
        break;
    case QEvent::Wheel:
        if (wheelGuardedField(watched) && !static_cast<QWidget*>(watched)->hasFocus()) {
            // Refused here: the application hands the wheel to the parents, up to the
            // scrolled area.
            event->ignore();
            // Returning true keeps the event from the field itself, which would otherwise change
            // its value.
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
