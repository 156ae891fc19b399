/*
 * Draws the desk's line icons from painter primitives on a common 24 x 24 grid. paintDeskGlyph
 * maps that grid onto the caller's box, sets one pen and runs the case of the glyph; DeskGlyphIcon
 * is a small widget that calls it with its stored glyph and colour. Each case starts with the same
 * round pen and no brush, so shapes are outlines unless the case sets a brush itself.
 */
#include "workspaces/front_desk/desk/desk_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

void paintDeskGlyph(QPainter& p, const QRectF& box, DeskGlyph glyph, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = box.width();
    p.translate(box.topLeft());
    // The width alone sets the scale, which is why the box has to be square. The pen scales too:
    // an icon of 15 has a factor of 0.625, and its strokes of 2 units come out 1.25 wide.
    p.scale(s / 24.0, s / 24.0);
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // There is no default, so a compiler that warns about unhandled enum values can point here
    // when a glyph is added.
    switch (glyph) {
    case DeskGlyph::login:
        p.drawPolyline(QPolygonF({{14, 4}, {19, 4}, {19, 20}, {14, 20}}));
        p.drawLine(QPointF(4, 12), QPointF(14, 12));
        p.drawPolyline(QPolygonF({{10, 8}, {14, 12}, {10, 16}}));
        break;
    case DeskGlyph::event:
        p.drawRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
        p.drawLine(QPointF(4, 10), QPointF(20, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 6));
        p.drawLine(QPointF(16, 3), QPointF(16, 6));
        // Set after the outlines, so only the small square is filled.
        p.setBrush(colour);
        p.drawRect(QRectF(13, 14, 3, 3));
        break;
    case DeskGlyph::history:
        // Arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock,
        // and a negative span runs clockwise. From 200 degrees a sweep of 310 ends at 250, which
        // leaves 50 degrees open at the lower left.
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -310 * 16);
        p.drawPolyline(QPolygonF({{3, 8}, {4.5, 11}, {7.5, 9.5}}));
        p.drawPolyline(QPolygonF({{12, 8}, {12, 12}, {15, 14}}));
        break;
    case DeskGlyph::people:
        p.drawEllipse(QRectF(5, 4, 7, 7));
        // Half a turn from 0 draws the upper half of the ellipse, so the shoulders end at the
        // middle of the rectangle: y = 13 + 12 / 2 = 19.
        p.drawArc(QRectF(2, 13, 13, 12), 0, 180 * 16);
        p.drawEllipse(QRectF(14, 6, 5, 5));
        p.drawArc(QRectF(14, 13.5, 8, 9), 0, 180 * 16);
        break;
    case DeskGlyph::sports:
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        p.drawRoundedRect(QRectF(4, 8, 3, 8), 1, 1);
        p.drawRoundedRect(QRectF(17, 8, 3, 8), 1, 1);
        p.drawLine(QPointF(2.5, 11), QPointF(2.5, 13));
        p.drawLine(QPointF(21.5, 11), QPointF(21.5, 13));
        break;
    case DeskGlyph::qrCode:
        p.drawRect(QRectF(4, 4, 6, 6));
        p.drawRect(QRectF(14, 4, 6, 6));
        p.drawRect(QRectF(4, 14, 6, 6));
        // The three large squares above stay outlines. The pen adds one unit around each filled
        // block, so a 2 x 2 rectangle covers 4 x 4 and the blocks meet at their corners.
        p.setBrush(colour);
        p.drawRect(QRectF(14, 14, 2, 2));
        p.drawRect(QRectF(18, 18, 2, 2));
        p.drawRect(QRectF(14, 18, 2, 2));
        p.drawRect(QRectF(18, 14, 2, 2));
        break;
    case DeskGlyph::qrScanner:
        p.drawPolyline(QPolygonF({{3, 8}, {3, 3}, {8, 3}}));
        p.drawPolyline(QPolygonF({{16, 3}, {21, 3}, {21, 8}}));
        p.drawPolyline(QPolygonF({{3, 16}, {3, 21}, {8, 21}}));
        p.drawPolyline(QPolygonF({{16, 21}, {21, 21}, {21, 16}}));
        p.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    case DeskGlyph::personAdd:
        p.drawEllipse(QRectF(5, 4, 8, 8));
        p.drawArc(QRectF(2, 14, 14, 12), 0, 180 * 16);
        p.drawLine(QPointF(19, 7), QPointF(19, 13));
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
        break;
    case DeskGlyph::badge:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
        p.drawEllipse(QRectF(6, 10, 5, 5));
        p.drawLine(QPointF(14, 11), QPointF(18, 11));
        p.drawLine(QPointF(14, 15), QPointF(17, 15));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
        break;
    case DeskGlyph::building:
        p.drawRect(QRectF(5, 3, 14, 18));
        // Each pass draws one storey, two short window strokes at the same height.
        for (qreal y : {7.0, 11.0, 15.0}) {
            p.drawLine(QPointF(9, y), QPointF(10, y));
            p.drawLine(QPointF(14, y), QPointF(15, y));
        }
        break;
    case DeskGlyph::checkCircle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({{8, 12}, {11, 15}, {16, 9}}));
        break;
    case DeskGlyph::lockOpen:
        p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        // The half ellipse ends at y = 3 + 10 / 2 = 8 on both sides. Only the left end is carried
        // down to the body at y = 11, which leaves the shackle open on the right.
        p.drawArc(QRectF(8, 3, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 8), QPointF(8, 11));
        break;
    case DeskGlyph::devices:
        p.drawRoundedRect(QRectF(2, 5, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(6, 19), QPointF(12, 19));
        p.drawRoundedRect(QRectF(17, 8, 5, 12), 1.5, 1.5);
        break;
    case DeskGlyph::globe:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        // As high as the outer circle but only 8 wide, so it reads as a meridian.
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case DeskGlyph::clock:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({{12, 7}, {12, 12}, {15.5, 14}}));
        break;
    case DeskGlyph::feedback:
        p.drawRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        p.drawPolyline(QPolygonF({{8, 17}, {8, 21}, {12, 17}}));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 11));
        // A point takes the shape of the pen, here a round dot 2 units across.
        p.drawPoint(QPointF(12, 14));
        break;
    case DeskGlyph::signOut:
        p.drawPolyline(QPolygonF({{10, 4}, {5, 4}, {5, 20}, {10, 20}}));
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({{16, 8}, {20, 12}, {16, 16}}));
        break;
    case DeskGlyph::chevron:
        p.drawPolyline(QPolygonF({{9, 6}, {15, 12}, {9, 18}}));
        break;
    case DeskGlyph::arrowCheckIn:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        p.drawPolyline(QPolygonF({{13, 9}, {16, 12}, {13, 15}}));
        break;
    case DeskGlyph::document:
        p.drawPolygon(QPolygonF({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}));
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    case DeskGlyph::gear: {
        p.drawEllipse(QRectF(9, 9, 6, 6));
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            // Eight teeth 45 degrees apart run from radius 6, the ring drawn below, out to radius
            // 9. For i = 2 the angle is 90 degrees and the line goes from (12, 18) to (12, 21), as
            // y grows downwards.
            const qreal a = i * M_PI / 4;
            teeth.moveTo(12 + 6 * std::cos(a), 12 + 6 * std::sin(a));
            teeth.lineTo(12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
        }
        p.drawPath(teeth);
        p.drawEllipse(QRectF(6, 6, 12, 12));
        break;
    }
    }
    // Gives the caller back its transform, pen, brush and render hints; a case that returned
    // instead of breaking would skip this.
    p.restore();
}

DeskGlyphIcon::DeskGlyphIcon(DeskGlyph glyph, qreal size, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_colour(colour)
{
    // A fractional size is rounded up and the glyph fills the result: 12.5 gives a widget of 13 x
    // 13.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    // The icon sits on buttons and tappable rows, which must receive the click themselves.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DeskGlyphIcon::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void DeskGlyphIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintDeskGlyph(p, QRectF(0, 0, width(), height()), m_glyph, m_colour);
}
