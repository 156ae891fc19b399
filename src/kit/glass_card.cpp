/*
 * Paints a rounded glass background behind one child widget and turns a left press and release
 * inside it into a tap. The child sits in a vertical layout whose margins are the padding, so the
 * padding is not stored a second time. Painting passes the radius and variant on to
 * GlassDecoration. A tap needs a recorded press first, then a release within the card; it emits
 * clicked() and after that runs the tap action.
 */
#include "kit/glass_card.h"

#include "core/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

GlassCard::GlassCard(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(0);
}

GlassCard::GlassCard(QWidget* child, GlassVariant variant, QWidget* parent)
    : GlassCard(parent)
{
    m_variant = variant;
    setChild(child);
}

void GlassCard::setChild(QWidget* child)
{
    if (child == m_child)
        return;
    // Deleting the old child also takes it out of the layout. m_child is a QPointer, so a child
    // destroyed elsewhere reads as null here and the delete does nothing.
    delete m_child;
    m_child = child;
    if (child)
        m_layout->addWidget(child);
}

void GlassCard::setVariant(GlassVariant variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    update();
}

QMargins GlassCard::padding() const
{
    return m_layout->contentsMargins();
}

void GlassCard::setPadding(const QMargins& padding)
{
    m_layout->setContentsMargins(padding);
}

void GlassCard::setPadding(int horizontal, int vertical)
{
    setPadding(QMargins(horizontal, vertical, horizontal, vertical));
}

void GlassCard::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void GlassCard::setTapEnabled(bool enabled)
{
    m_tapEnabled = enabled;
    // Forgets a press in progress, so the release that follows a switch is no tap.
    m_pressed = false;
    if (enabled)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void GlassCard::setOnTap(std::function<void()> action)
{
    m_onTap = std::move(action);
    setTapEnabled(bool(m_onTap));
}

void GlassCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto kind = m_variant == GlassVariant::accent ? GlassDecoration::Kind::accent
                                                        : GlassDecoration::Kind::card;
    GlassDecoration::paint(p, QRectF(rect()), m_radius, kind);
}

void GlassCard::mousePressEvent(QMouseEvent* event)
{
    if (!m_tapEnabled || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    event->accept();
}

void GlassCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tapEnabled || !m_pressed || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    event->accept();
    // A press that is dragged off the card and released elsewhere is no tap.
    if (!rect().contains(event->position().toPoint()))
        return;
    // Either reaction may close the screen that holds the card.
    QPointer<GlassCard> self = this;
    // The copy keeps the action alive if a clicked() slot deletes the card.
    const auto action = m_onTap;
    Q_EMIT clicked();
    if (self && action)
        action();
}
