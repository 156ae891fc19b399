/*
 * Simulates coloured rectangles thrown from the top centre of a host widget and paints them over
 * it. start() throws the first burst and runs the timer; each tick calls step(), which may add a
 * burst, moves the particles and drops those that fell out. When the duration is over the timer
 * goes on until the last particle is gone. The random numbers come from the seed, so equal seeds,
 * sizes and steps repeat the same burst.
 */
#include "features/payments/checkout/confetti_view.h"

#include "core/theme/purchase_palette.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QtMath>

namespace {
constexpr qreal kConfettiDrag = 0.05; // share of the speed lost per frame
} // namespace

ConfettiView::ConfettiView(QWidget* host, quint32 seed)
    : QWidget(host)
    , m_random(seed)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("confettiView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // A null host is accepted; the view then has no geometry to follow.
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] { step(kFrameMs); });
}

QList<QColor> ConfettiView::colors()
{
    return {PurchasePalette::orange, PurchasePalette::gold, PurchasePalette::green,
            PurchasePalette::blue,   PurchasePalette::pink, PurchasePalette::white};
}

void ConfettiView::start(int durationMs)
{
    // Particles of an earlier run stay and fall on, and the emission counters add up over runs.
    m_durationMs = durationMs;
    m_elapsedMs = 0;
    m_emitting = true;
    emitBurst();
    show();
    raise();
    m_timer->start();
}

void ConfettiView::stop()
{
    m_emitting = false;
    // Clears the particles at once instead of letting them fall; the widget itself stays shown.
    m_particles.clear();
    m_timer->stop();
    update();
}

bool ConfettiView::isRunning() const
{
    return m_emitting || !m_particles.isEmpty();
}

void ConfettiView::emitBurst()
{
    const QList<QColor> palette = colors();
    const QPointF origin(width() / 2.0, 0.0);
    for (int i = 0; i < kPerEmission; ++i) {
        Particle part;
        part.pos = origin;
        // The full circle sends about half the particles up past the top edge, and gravity brings
        // them back.
        const qreal direction = m_random.bounded(2.0 * M_PI);
        const qreal force = kMinBlastForce + m_random.bounded(kMaxBlastForce - kMinBlastForce);
        part.velocity = QPointF(qCos(direction) * force, qSin(direction) * force);
        part.angle = m_random.bounded(360.0);
        part.spin = m_random.bounded(20.0) - 10.0;
        part.color = palette.at(int(m_random.bounded(quint32(palette.size()))));
        part.size = QSizeF(6 + m_random.bounded(6.0), 4 + m_random.bounded(4.0));
        m_particles.append(part);
    }
    m_emitted += kPerEmission;
    ++m_emissions;
}

void ConfettiView::step(int ms)
{
    m_elapsedMs += ms;
    // The end is tested first, so the step that reaches it throws no burst: with 1000 ms and 16 ms
    // frames, that is step 63 at 1008 ms.
    if (m_emitting && m_elapsedMs >= m_durationMs)
        m_emitting = false;
    else if (m_emitting && m_random.generateDouble() < kEmissionFrequency)
        emitBurst();
    // Motion scales with time: 32 ms count as 2 frames and keep 0.95 * 0.95 = 0.9025 of the speed.
    // The burst chance is drawn once per call, whatever ms is.
    const qreal frames = ms / qreal(kFrameMs);
    for (Particle& part : m_particles) {
        part.velocity *= qPow(1.0 - kConfettiDrag, frames);
        // With the drag this settles the fall at 5 pixels a frame, since 5 * 0.95 + 0.25 = 5.
        part.velocity.ry() += kGravity * frames;
        part.pos += part.velocity * frames;
        part.angle += part.spin * frames;
    }
    // The margin of 20 exceeds the largest particle, 12 by 8, so none vanishes in sight. Only the
    // bottom counts; particles beyond the sides or top live until they fall.
    const qreal bottom = height() + 20;
    m_particles.removeIf([&](const Particle& part) { return part.pos.y() > bottom; });
    if (!isRunning())
        m_timer->stop();
    update();
}

void ConfettiView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (m_exclusion)
        p.setClipRegion(QRegion(rect()).subtracted(QRegion(m_exclusion())));
    for (const Particle& part : m_particles) {
        p.save();
        p.translate(part.pos);
        p.rotate(part.angle);
        p.setBrush(part.color);
        p.drawRect(QRectF(-part.size.width() / 2, -part.size.height() / 2, part.size.width(),
                          part.size.height()));
        p.restore();
    }
}

bool ConfettiView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on, so the host still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
