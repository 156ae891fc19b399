/*
 * Animates a widget by driving a linear progress value between 0 and 1 and deriving position,
 * scale and opacity from it at each step. The easing is applied to the progress inside the step,
 * not by the animation, so running from 1 to 0 retraces the entrance exactly. Both directions
 * share run(), which restores the geometry and removes the effect before it reports the end.
 */
#include "core/platform/page_transitions.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>

namespace transitions {

namespace {

QEasingCurve curveOf(PageTransition t)
{
    return t == PageTransition::dialog ? QEasingCurve(QEasingCurve::OutBack)
                                       : QEasingCurve(QEasingCurve::OutCubic);
}

QRect scaled(const QRect& r, qreal s)
{
    const QSizeF size = QSizeF(r.size()) * s;
    // Shrinks or grows about the centre, so the widget stays in place while its size changes.
    const QPointF topLeft = QPointF(r.center()) - QPointF(size.width() / 2, size.height() / 2);
    return QRectF(topLeft, size).toRect();
}

// Runs progress from `from` to `to` over the transition's time, applying each step.
void run(QWidget* widget, PageTransition t, qreal from, qreal to, std::function<void()> done)
{
    QPointer<QWidget> w = widget;
    // Captured once as the resting place: the widget must already have its final geometry, and a
    // move or resize made during the run is overwritten at the end.
    const QRect target = widget->geometry();
    QGraphicsOpacityEffect* fade = nullptr;
    if (t == PageTransition::zoom || t == PageTransition::dialog) {
        fade = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(fade);
    }
    auto* anim = new QVariantAnimation(widget);
    anim->setDuration(durationMs(t));
    anim->setStartValue(from);
    anim->setEndValue(to);
    // The widget owns the effect and deletes it when another one is set, so the steps watch it
    // through a guarded pointer.
    QPointer<QGraphicsOpacityEffect> effect = fade;
    auto apply = [w, t, target, effect](qreal a) {
        if (!w)
            return;
        switch (t) {
        case PageTransition::slideUp: {
            // At half progress the eased value is 0.875, so a page 800 pixels high is 100 pixels
            // below its place.
            const qreal k = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(a);
            w->move(target.x(), target.y() + int((1.0 - k) * target.height()));
            break;
        }
        case PageTransition::zoom:
        case PageTransition::dialog:
            w->setGeometry(scaled(target, scaleAt(t, a)));
            if (effect)
                effect->setOpacity(a);
            break;
        case PageTransition::none:
            break;
        }
    };
    QObject::connect(anim, &QVariantAnimation::valueChanged, widget,
                     [apply](const QVariant& v) { apply(v.toReal()); });
    // The widget is the receiver, so if it is destroyed midway done never runs. After a way out
    // the widget is back at full size and opacity when done is called; done has to hide or close
    // it.
    QObject::connect(anim, &QVariantAnimation::finished, widget, [w, target, done] {
        if (w) {
            w->setGeometry(target);
            w->setGraphicsEffect(nullptr);
        }
        if (done)
            done();
    });
    // Puts the widget in its starting state at once, before it can be painted at its final place.
    apply(from);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

int durationMs(PageTransition t)
{
    switch (t) {
    case PageTransition::none:
        return 0;
    case PageTransition::dialog:
        return 250;
    default:
        return 300;
    }
}

qreal scaleAt(PageTransition t, qreal progress)
{
    const qreal k = curveOf(t).valueForProgress(progress);
    // Halfway through a zoom k is 0.875, which gives 0.99; a dialog is then already at about 1.09
    // and settles back to 1.
    if (t == PageTransition::zoom)
        return 0.92 + 0.08 * k;
    if (t == PageTransition::dialog)
        return k;
    return 1.0;
}

void animateIn(QWidget* widget, PageTransition t, std::function<void()> done)
{
    // With nothing to animate, done runs inside this call, before it returns.
    if (!widget || t == PageTransition::none) {
        if (done)
            done();
        return;
    }
    run(widget, t, 0.0, 1.0, std::move(done));
}

void animateOut(QWidget* widget, PageTransition t, std::function<void()> done)
{
    if (!widget || t == PageTransition::none) {
        if (done)
            done();
        return;
    }
    run(widget, t, 1.0, 0.0, std::move(done));
}

} // namespace transitions
