/*
 * Paints an arc whose position and length both follow from one phase between 0 and 1. An endless
 * animation writes m_phase and asks for a repaint, and paintEvent() passes the phase to
 * paintRing(). showEvent() starts the animation and hideEvent() stops it, so a hidden ring causes
 * no repaints. paintRing() keeps no state, so another widget can call it with its own painter and
 * phase.
 */
#include "kit/progress_ring.h"

#include "core/theme/theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kCycleMs = 1400;
// Arc length in degrees: kMeanSweep +- kSweepSwing over a cycle.
constexpr qreal kMeanSweep = 150.0;
// Has to stay below the mean: the arc runs from 150 - 110 = 40 to 150 + 110 = 260 degrees, so it
// neither vanishes nor closes.
constexpr qreal kSweepSwing = 110.0;
} // namespace

ProgressRing::ProgressRing(QWidget* parent)
    : ProgressRing(36, 4.0, AppColors::primary, parent)
{
}

ProgressRing::ProgressRing(int diameter, qreal stroke, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_diameter(qMax(1, diameter))
    , m_stroke(stroke)
    , m_color(color)
    , m_animation(new QVariantAnimation(this))
{
    // Mouse events pass to the widget beneath the ring.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Doubles, so that the animation yields fractions; int bounds would give no steps between 0
    // and 1.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kCycleMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toReal();
        update();
    });
}

ProgressRing::~ProgressRing() = default;

void ProgressRing::setDiameter(int diameter)
{
    m_diameter = qMax(1, diameter);
    updateGeometry();
    update();
}

void ProgressRing::setStroke(qreal stroke)
{
    m_stroke = stroke;
    update();
}

void ProgressRing::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

bool ProgressRing::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize ProgressRing::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void ProgressRing::paintRing(QPainter& painter, const QRectF& rect, qreal stroke,
                             const QColor& color, qreal phase)
{
    // Head and tail turn one lap per cycle while swinging apart and together, so the arc
    // breathes as it turns and the loop joins without a jump.
    const qreal sweep = kMeanSweep + kSweepSwing * std::sin(phase * 2.0 * M_PI);
    // The arc's middle turns evenly and half the sweep lies on each side. At phase 0 it runs from
    // -75 to 75 degrees about the top; at 0.25 from -40 to 220. Qt takes sixteenths of a degree,
    // so phase 0 starts at 165 * 16 = 2640 and spans -2400.
    const qreal tail = phase * 360.0 - sweep / 2.0;
    // The pen straddles its path, so the path is inset by half a stroke per side to keep the ring
    // within rect.
    const qreal side = qMin(rect.width(), rect.height()) - stroke;
    if (side <= 0)
        return;
    const QRectF arc(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The painter may be the caller's, so its pen, brush and hints are put back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    // Clockwise from the top, as Qt counts angles counter-clockwise from three o'clock.
    painter.drawArc(arc, qRound((90.0 - tail) * 16), qRound(-sweep * 16));
    painter.restore();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF box((width() - m_diameter) / 2.0, (height() - m_diameter) / 2.0, m_diameter,
                     m_diameter);
    paintRing(p, box, m_stroke, m_color, m_phase);
}

void ProgressRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void ProgressRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}
