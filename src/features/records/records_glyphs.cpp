/*
 * Draws the record's icons as vector strokes, with coordinates laid out on a 24-unit square grid.
 * paintRecordGlyph() maps that grid onto a box of the caller's painter and puts the painter's
 * state back afterwards. RecordGlyphIcon wraps it in a fixed-size widget that repaints its glyph
 * from the stored kind and colour.
 */
#include "features/records/records_glyphs.h"

#include <QPainter>
#include <QPainterPath>

// Scales both axes by the box's width, so glyphs keep their proportions; the height is ignored,
// and a box taller than wide leaves its lower part empty.
void paintRecordGlyph(QPainter& p, const QRectF& box, RecordGlyph glyph, const QColor& colour)
{
    // Paired with restore() at the end, so each case must leave the switch with break; a return
    // would leak the scaling, pen and font to the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // A box 48 wide gives a factor of 2, so the 2-unit pen draws 4 pixels; at 12 wide it draws 1.
    p.scale(box.width() / 24.0, box.width() / 24.0);
    // The round cap also matters for drawPoint(), which then leaves a round dot as wide as the
    // pen.
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A page with its top right corner cut from (14, 3) to (19, 8); the second stroke adds the
    // fold. Shared by the PDF and document glyphs.
    const auto sheetOutline = [&p] {
        p.drawPolygon(QPolygonF({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}));
        p.drawPolyline(QPolygonF({{14, 3}, {14, 8}, {19, 8}}));
    };
    // There is no default, so a kind added without its own case draws nothing.
    switch (glyph) {
    case RecordGlyph::pdf: {
        sheetOutline();
        QFont f = p.font();
        // The size is in grid units and grows with the painter's scale: 6 pixels in a box 24 wide,
        // 12 in one 48 wide.
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(5, 11, 15, 8), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case RecordGlyph::image:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawEllipse(QRectF(7, 8, 3, 3));
        p.drawPolyline(QPolygonF({{4, 17}, {10, 12}, {14, 15}, {17, 13}, {20, 16}}));
        break;
    case RecordGlyph::document:
        sheetOutline();
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(14, 17));
        break;
    case RecordGlyph::qrCode:
        p.drawRect(QRectF(4, 4, 6, 6));
        p.drawRect(QRectF(14, 4, 6, 6));
        p.drawRect(QRectF(4, 14, 6, 6));
        // The brush stays set for later shapes, so the three hollow squares must be drawn before
        // it.
        p.setBrush(colour);
        p.drawRect(QRectF(14, 14, 2, 2));
        p.drawRect(QRectF(18, 18, 2, 2));
        p.drawRect(QRectF(14, 18, 2, 2));
        p.drawRect(QRectF(18, 14, 2, 2));
        break;
    case RecordGlyph::hourglass:
        p.drawLine(QPointF(6, 3), QPointF(18, 3));
        p.drawLine(QPointF(6, 21), QPointF(18, 21));
        // The two halves mirror each other around x 12 and touch at (12, 12), the neck.
        p.drawPolyline(QPolygonF({{7, 3}, {7, 7}, {12, 12}, {7, 17}, {7, 21}}));
        p.drawPolyline(QPolygonF({{17, 3}, {17, 7}, {12, 12}, {17, 17}, {17, 21}}));
        break;
    case RecordGlyph::cancel:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
        break;
    case RecordGlyph::info:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.drawPoint(QPointF(12, 7.5));
        break;
    case RecordGlyph::upload:
        p.drawPolyline(QPolygonF({{4, 15}, {4, 20}, {20, 20}, {20, 15}}));
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF({{7, 9}, {12, 4}, {17, 9}}));
        break;
    case RecordGlyph::pen:
        p.drawPolygon(QPolygonF({{4, 20}, {5, 15}, {16, 4}, {20, 8}, {9, 19}}));
        // Both ends lie on the long edges of the shaft, so the band crosses it exactly; move them
        // together with the polygon.
        p.drawLine(QPointF(13, 7), QPointF(17, 11));
        break;
    case RecordGlyph::warning:
        p.drawPolygon(QPolygonF({{12, 3}, {22, 20}, {2, 20}}));
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17));
        break;
    case RecordGlyph::chevron:
        p.drawPolyline(QPolygonF({{9, 5}, {16, 12}, {9, 19}}));
        break;
    case RecordGlyph::fingerprint:
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // this one runs from 30 to 150 degrees, centred on the top. The next covers the upper
        // half, ending at (7, 12) and (17, 12), where the two side lines begin.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 120 * 16);
        p.drawArc(QRectF(7, 7, 10, 10), 0, 180 * 16);
        p.drawLine(QPointF(7, 12), QPointF(7, 17));
        p.drawLine(QPointF(17, 12), QPointF(17, 19));
        p.drawLine(QPointF(12, 11), QPointF(12, 20));
        break;
    case RecordGlyph::verified:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({{8, 12}, {11, 15}, {16, 9}}));
        break;
    case RecordGlyph::error:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case RecordGlyph::card:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(6, 15), QPointF(11, 15));
        break;
    case RecordGlyph::clock:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({{12, 7}, {12, 12}, {15.5, 14}}));
        break;
    }
    p.restore();
}

RecordGlyphIcon::RecordGlyphIcon(RecordGlyph glyph, qreal size, const QColor& colour, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_colour(colour)
{
    // The cast drops fractions, so 18.9 gives 18 pixels. The fixed size keeps layouts from
    // stretching the icon.
    setFixedSize(int(size), int(size));
    setAttribute(Qt::WA_TranslucentBackground);
}

void RecordGlyphIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintRecordGlyph(p, QRectF(0, 0, width(), height()), m_glyph, m_colour);
}
