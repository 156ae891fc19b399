/*
 * Paints a flat rounded button from a stored look and covers its label with a spinner while it is
 * busy. setLook and setBusy store state and schedule a repaint, paintEvent reads that state, and
 * resizeEvent keeps the spinner centred.
 */
#include "features/workouts/builder/builder_widgets.h"

#include "core/theme/theme.h"
#include "kit/progress_ring.h"

#include <QPainter>

TintButton::TintButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(13, 600));
    m_look.fill = AppColors::white(0.04);
    m_look.text = AppColors::text;
}

void TintButton::setLook(const Look& look)
{
    m_look = look;
    update();
}

void TintButton::setBusy(bool busy, const QColor& spinner)
{
    m_busy = busy;
    // The ring is built on the first busy call and kept, so the spinner colour counts only then.
    if (busy && !m_ring) {
        m_ring = new ProgressRing(18, 2.0, spinner.isValid() ? spinner : AppColors::primary, this);
        m_ring->move((width() - 18) / 2, (height() - 18) / 2);
    }
    if (m_ring)
        m_ring->setVisible(busy);
    update();
}

QSize TintButton::sizeHint() const
{
    if (m_hint.isValid())
        return m_hint;
    const QFontMetrics fm(font());
    int w = 0;
    for (const QString& line : text().split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    // One line with a spacing of 17 gives 35 and is raised to 40; two such lines give 52.
    const int lines = int(text().count(QLatin1Char('\n'))) + 1;
    return {w + 28, std::max(40, fm.lineSpacing() * lines + 18)};
}

void TintButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    if (m_ring)
        m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void TintButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal bw = m_look.borderWidth;
    // The pen is centred on the path, so insetting by half its width keeps the whole outline
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    p.setPen(bw > 0 ? QPen(m_look.border, bw) : Qt::NoPen);
    p.setBrush(m_look.fill);
    p.drawRoundedRect(box, m_look.radius, m_look.radius);
    if (m_busy)
        return;
    QColor textColor = m_look.text;
    if (!isEnabled())
        textColor = AppColors::withOpacity(textColor, 0.5);
    p.setPen(textColor);
    p.setFont(font());
    p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextWordWrap, text());
}
