/*
 * Paints a stopwatch whose arc and hand both follow a single phase running from 0 to 1. Each step
 * of the animation stores the phase and asks for a repaint; paintEvent lays down the cached dial,
 * then draws the moving parts over it. Show and hide events start and stop the animation, so a
 * hidden loader costs no repaints.
 */
#include "kit/app_loader.h"

#include "core/theme/theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kLoopMs = 1600;
const QPointF kCentre(32.0, 36.0);
constexpr qreal kRadius = 21.0;
constexpr qreal kRing = 4.0;
} // namespace

AppLoader::AppLoader(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kLoopMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_phase = v.toReal();
        update();
    });
}

bool AppLoader::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

// The parts that never move, drawn once per pixel ratio.
const QPixmap& AppLoader::dial(qreal dpr)
{
    if (!m_dial.isNull() && qFuzzyCompare(m_dial.devicePixelRatio(), dpr))
        return m_dial;
    // At a ratio of 1.25 the pixmap is 80 pixels wide. Setting the ratio before the painter opens
    // lets the drawing keep its 64-unit coordinates.
    m_dial = QPixmap(int(std::ceil(side * dpr)), int(std::ceil(side * dpr)));
    m_dial.setDevicePixelRatio(dpr);
    m_dial.fill(Qt::transparent);
    QPainter p(&m_dial);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::white(0.16), kRing));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kCentre, kRadius, kRadius);
    // Crown and its stem on top, the lap button at the upper right.
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::white(0.55));
    p.drawRoundedRect(QRectF(26.0, 4.0, 12.0, 5.0), 2.0, 2.0);
    p.drawRect(QRectF(30.0, 8.0, 4.0, 5.0));
    p.save();
    p.translate(kCentre);
    p.rotate(45.0);
    p.drawRoundedRect(QRectF(-2.5, -kRadius - 7.0, 5.0, 6.0), 1.5, 1.5);
    p.restore();
    return m_dial;
}

void AppLoader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 0, dial(devicePixelRatioF()));

    const QRectF ring(kCentre.x() - kRadius, kCentre.y() - kRadius, 2 * kRadius, 2 * kRadius);
    QPen arc(AppColors::primary, kRing, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // The arc fills the dial during the loop, its tail catching up in the second half.
    const qreal head = m_phase * 360.0;
    // At phase 0.75 the head is at 270 degrees and the tail at 180, leaving a quarter turn; at 1
    // they meet, so the loop restarts from an empty ring without a jump.
    const qreal tail = m_phase < 0.5 ? 0.0 : (m_phase - 0.5) * 2.0 * 360.0;
    // drawArc counts sixteenths of a degree, counter-clockwise from three o'clock: 90 puts the
    // start at twelve and the negative span runs clockwise.
    if (head - tail > 1.0)
        p.drawArc(ring, qRound((90.0 - tail) * 16), qRound(-(head - tail) * 16));

    // Phase 0 gives -90 degrees, which points to twelve because y grows downwards.
    const qreal angle = (head - 90.0) * M_PI / 180.0;
    const QPointF tip = kCentre + QPointF(std::cos(angle), std::sin(angle)) * (kRadius - 6.0);
    p.setPen(QPen(AppColors::text, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(kCentre, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::primary);
    p.drawEllipse(kCentre, 3.0, 3.0);
}

void AppLoader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void AppLoader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}
