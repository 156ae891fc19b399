/*
 * Draws line icons from coordinates given as fractions of a square, so one set of numbers serves
 * every size. The widget holds the kind, colour and tint; paintEvent draws the optional tinted
 * circle, shrinks the square and calls the static paint, which needs no widget. The switch has no
 * default branch, so a new kind draws nothing until it gets its own case.
 */
#include "features/payments/checkout/checkout_glyph.h"

#include "core/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

CheckoutGlyph::CheckoutGlyph(CheckoutGlyphKind kind, int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_size(size)
    , m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CheckoutGlyph::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void CheckoutGlyph::setTinted(bool tinted)
{
    m_tinted = tinted;
    update();
}

void CheckoutGlyph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF square = rect();
    if (m_tinted) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::withOpacity(m_color, 0.15));
        p.drawEllipse(square);
        // The glyph keeps 46% of the width inside the circle: at 40 pixels the inset is 10.8 on
        // each side and 18.4 remain.
        const qreal inset = square.width() * 0.27;
        square = square.adjusted(inset, inset, -inset, -inset);
    }
    paint(p, square, m_kind, m_color);
}

void CheckoutGlyph::paint(QPainter& p, const QRectF& r, CheckoutGlyphKind kind, const QColor& color)
{
    // Pen and brush change below, so the caller's painter state is saved here and given back at
    // the end; leaving a case with return instead of break would skip that.
    p.save();
    // Only the width sets the scale. In a rectangle that is not square the glyph keeps its
    // proportions and starts at the top left corner.
    const qreal s = r.width();
    // The stroke is a twelfth of the size but at least 1.5: size 24 gives 2, size 12 gives 1.5
    // instead of 1.
    QPen pen(color, qMax<qreal>(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    switch (kind) {
    case CheckoutGlyphKind::check: {
        QPainterPath path(at(0.18, 0.52));
        path.lineTo(at(0.42, 0.75));
        path.lineTo(at(0.84, 0.28));
        p.drawPath(path);
        break;
    }
    case CheckoutGlyphKind::error:
        p.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
        p.drawLine(at(0.5, 0.28), at(0.5, 0.56));
        // The round cap turns this point into a dot as wide as the stroke.
        p.drawPoint(at(0.5, 0.72));
        break;
    case CheckoutGlyphKind::clock:
        p.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
        p.drawLine(at(0.5, 0.5), at(0.5, 0.26));
        p.drawLine(at(0.5, 0.5), at(0.68, 0.6));
        break;
    case CheckoutGlyphKind::history: {
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. Starting
        // at 200 and sweeping 320 clockwise ends at 240, which leaves a 40 degree gap at the lower
        // left.
        p.drawArc(QRectF(at(0.12, 0.12), at(0.88, 0.88)), 200 * 16, -320 * 16);
        QPainterPath arrow(at(0.08, 0.3));
        arrow.lineTo(at(0.16, 0.46));
        arrow.lineTo(at(0.32, 0.38));
        p.drawPath(arrow);
        p.drawLine(at(0.5, 0.5), at(0.5, 0.3));
        p.drawLine(at(0.5, 0.5), at(0.64, 0.6));
        break;
    }
    case CheckoutGlyphKind::warning: {
        QPainterPath tri(at(0.5, 0.1));
        tri.lineTo(at(0.92, 0.86));
        tri.lineTo(at(0.08, 0.86));
        tri.closeSubpath();
        p.drawPath(tri);
        p.drawLine(at(0.5, 0.38), at(0.5, 0.6));
        p.drawPoint(at(0.5, 0.74));
        break;
    }
    case CheckoutGlyphKind::receipt: {
        QPainterPath slip(at(0.2, 0.08));
        slip.lineTo(at(0.8, 0.08));
        slip.lineTo(at(0.8, 0.92));
        // The bottom edge zigzags between 0.92 and 0.84 like torn paper.
        slip.lineTo(at(0.65, 0.84));
        slip.lineTo(at(0.5, 0.92));
        slip.lineTo(at(0.35, 0.84));
        slip.lineTo(at(0.2, 0.92));
        slip.closeSubpath();
        p.drawPath(slip);
        p.drawLine(at(0.34, 0.32), at(0.66, 0.32));
        p.drawLine(at(0.34, 0.5), at(0.66, 0.5));
        break;
    }
    case CheckoutGlyphKind::card:
        p.drawRoundedRect(QRectF(at(0.08, 0.2), at(0.92, 0.8)), s * 0.08, s * 0.08);
        p.drawLine(at(0.08, 0.38), at(0.92, 0.38));
        p.drawLine(at(0.2, 0.62), at(0.45, 0.62));
        break;
    case CheckoutGlyphKind::badge: {
        QPainterPath star;
        // Ten corners, 36 degrees apart, alternate between the outer radius 0.42 and the inner
        // 0.18. The start at -90 degrees points up because y grows downwards: corner 0 lies at
        // (0.5, 0.10), corner 5 at (0.5, 0.70).
        for (int i = 0; i < 10; ++i) {
            const qreal radius = (i % 2 == 0) ? 0.42 : 0.18;
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt = at(0.5 + radius * qCos(angle), 0.52 + radius * qSin(angle));
            if (i == 0)
                star.moveTo(pt);
            else
                star.lineTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
        break;
    }
    case CheckoutGlyphKind::chevron: {
        QPainterPath path(at(0.38, 0.22));
        path.lineTo(at(0.66, 0.5));
        path.lineTo(at(0.38, 0.78));
        p.drawPath(path);
        break;
    }
    case CheckoutGlyphKind::external: {
        QPainterPath box(at(0.45, 0.18));
        box.lineTo(at(0.18, 0.18));
        box.lineTo(at(0.18, 0.82));
        box.lineTo(at(0.82, 0.82));
        box.lineTo(at(0.82, 0.55));
        p.drawPath(box);
        p.drawLine(at(0.48, 0.52), at(0.84, 0.16));
        p.drawLine(at(0.6, 0.16), at(0.84, 0.16));
        p.drawLine(at(0.84, 0.16), at(0.84, 0.4));
        break;
    }
    case CheckoutGlyphKind::bolt: {
        QPainterPath bolt(at(0.58, 0.06));
        bolt.lineTo(at(0.22, 0.56));
        bolt.lineTo(at(0.48, 0.56));
        bolt.lineTo(at(0.4, 0.94));
        bolt.lineTo(at(0.78, 0.42));
        bolt.lineTo(at(0.52, 0.42));
        bolt.closeSubpath();
        // The one glyph that is filled; the pen still outlines it, which rounds its corners.
        p.setBrush(color);
        p.drawPath(bolt);
        break;
    }
    case CheckoutGlyphKind::person:
        p.drawEllipse(QRectF(at(0.32, 0.1), at(0.68, 0.46)));
        // The rectangle reaches down to 1.2, outside the square, but only its upper half is drawn,
        // from 0.56 to the middle at 0.88.
        p.drawArc(QRectF(at(0.14, 0.56), at(0.86, 1.2)), 0, 180 * 16);
        break;
    case CheckoutGlyphKind::close:
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
        break;
    }
    p.restore();
}
