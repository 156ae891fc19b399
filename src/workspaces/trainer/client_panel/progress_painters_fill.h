#pragma once

#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QRectF>

class QPainter;

// Translucent fills of the progress charts that stay on the painting thread. Qt's raster engine
// hands any one fill of 96 spans or more to its thread pool and waits for it, which costs far
// more than the fill itself on a chart this size; these helpers cut a fill into pieces below
// that, along whole pixel rows and columns, so the pixels come out as one antialiased fill.
namespace progressfill {

// The most spans one piece may be expected to give, in device pixels.
inline constexpr int kPieceSpanBudget = 90; // with a cut row's two clip edges, under 96

// The part of polygon inside rect (Sutherland–Hodgman; polygon may be concave).
QPolygonF clippedTo(const QPolygonF& polygon, const QRectF& rect);

// An upper bound of the spans an antialiased fill of polygon (in pixels) gives in pixel row row.
int rowSpanBound(const QPolygonF& polygon, int row);

// Whole-pixel rectangles covering polygon's bounds (in pixels), each bounded by
// kPieceSpanBudget spans.
QList<QRectF> pieces(const QPolygonF& polygon);

// The helpers below take the painter's own coordinates; a painter turned or sheared fills
// the plain way.

// polygon filled antialiased with colour, piece by piece.
void fillPolygon(QPainter& p, const QPolygonF& polygon, const QColor& colour);

// rect filled as an antialiased fill would: the whole pixels in blocks of rows, the partly
// covered edge rows and columns with the colour's alpha scaled by their cover.
void fillRect(QPainter& p, const QRectF& rect, const QColor& colour);

// A rounded rectangle: its straight middle through fillRect, its two rounded ends as polygons.
void fillRoundedRect(QPainter& p, const QRectF& rect, double radius, const QColor& colour);

// The area between a line of points (x rising) and the horizontal bottom below it.
void fillUnder(QPainter& p, const QPolygonF& line, double bottom, const QColor& colour);

} // namespace progressfill
