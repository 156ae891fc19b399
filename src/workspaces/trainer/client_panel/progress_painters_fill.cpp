/*
 * Fills polygons, rectangles, rounded bars and the area under a line in small portions, so that a
 * single draw call stays within a budget of spans. The public functions first switch the painter
 * to device pixels through a guard, and fall back to Qt's own fill when it is turned or sheared.
 * Polygons are then cut into rectangles of whole pixels and drawn part by part, while upright
 * blocks become plain pixel rectangles. Parts meet on pixel boundaries so that a translucent
 * colour is not laid twice over a pixel.
 */
#include "workspaces/trainer/client_panel/progress_painters_fill.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One side of the clip: keeps the points where inside(p) holds, crossing at the boundary.
template <typename Inside, typename Cross>
QPolygonF progressFillClipSide(const QPolygonF& in, Inside inside, Cross cross)
{
    QPolygonF out;
    const int n = in.size();
    if (n == 0)
        return out;
    out.reserve(n + 4);
    // Starting from the last point takes in the edge that closes the polygon.
    QPointF prev = in[n - 1];
    bool prevIn = inside(prev);
    for (const QPointF& cur : in) {
        const bool curIn = inside(cur);
        // cross() runs only for an edge with one end on either side of the boundary, so its ends
        // differ in that coordinate and the division in progressFillAtX() and progressFillAtY() is
        // not by zero.
        if (curIn != prevIn)
            out << cross(prev, cur);
        if (curIn)
            out << cur;
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

QPointF progressFillAtX(const QPointF& a, const QPointF& b, double x)
{
    const double t = (x - a.x()) / (b.x() - a.x());
    return {x, a.y() + t * (b.y() - a.y())};
}

QPointF progressFillAtY(const QPointF& a, const QPointF& b, double y)
{
    // The edge must not be horizontal. From (0, 0) to (10, 20) at y 5, t is 0.25 and x is 2.5.
    const double t = (y - a.y()) / (b.y() - a.y());
    return {a.x() + t * (b.x() - a.x()), y};
}

// The x range an edge covers inside pixel row row, the edge not horizontal.
std::pair<double, double> progressFillRowRange(const QPointF& a, const QPointF& b, int row)
{
    const QPointF& top = a.y() < b.y() ? a : b;
    const QPointF& low = a.y() < b.y() ? b : a;
    // The row is cut to the part that the edge really covers. An edge from (0, 0) to (10, 5) lies
    // in row 2 between y 2 and 3, so its x range is 4 to 6.
    const double y0 = std::max(top.y(), double(row));
    const double y1 = std::min(low.y(), double(row + 1));
    const double x0 = progressFillAtY(top, low, y0).x();
    const double x1 = progressFillAtY(top, low, y1).x();
    return {std::min(x0, x1), std::max(x0, x1)};
}

// Calls visit(row, xmin, xmax) for every pixel row each non-horizontal edge crosses. The
// raster engine leaves a cell in each pixel an edge touches and a run after it: two spans.
template <typename Visit> void progressFillEdgeRows(const QPolygonF& polygon, Visit visit)
{
    const int n = polygon.size();
    for (int i = 0; i < n; ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % n];
        // A horizontal edge crosses no row, and progressFillAtY() would divide by zero on it.
        if (a.y() == b.y())
            continue;
        const double lo = std::min(a.y(), b.y());
        const double hi = std::max(a.y(), b.y());
        // An edge from y 1.2 to 3.0 visits rows 1 and 2; ending exactly on 3 does not bring in row
        // 3.
        for (int row = int(std::floor(lo)); row < int(std::ceil(hi)); ++row) {
            const auto [x0, x1] = progressFillRowRange(a, b, row);
            visit(row, x0, x1);
        }
    }
}

// The pixel columns [first, last] an edge from x0 to x1 (x0 <= x1) touches; an end on a
// pixel boundary does not reach into the pixel beyond.
std::pair<int, int> progressFillColumns(double x0, double x1)
{
    const int first = int(std::floor(x0));
    // A range of 4 to 6 gives columns 4 and 5. For a vertical edge at 4, ceil(4) - 1 would be 3,
    // so max() holds it at column 4.
    return {first, std::max(first, int(std::ceil(x1)) - 1)};
}

int progressFillCells(double x0, double x1)
{
    const auto [first, last] = progressFillColumns(x0, x1);
    return last - first + 1;
}

// Paints in device pixels for the life of the guard, or reports that it cannot (a painter
// turned or sheared).
class ProgressFillDeviceSpace {
public:
    explicit ProgressFillDeviceSpace(QPainter& p) : m_p(p)
    {
        m_toDevice = p.deviceTransform();
        // The tests run before the painter is touched: without a usable transform there is neither
        // a save nor a restore.
        m_usable = m_toDevice.type() <= QTransform::TxScale && m_toDevice.isInvertible();
        if (!m_usable)
            return;
        p.save();
        // The device transform is the world transform followed by the view and the pixel ratio.
        // Putting its inverse in front of the world transform cancels the whole chain, the pixel
        // ratio included, so one unit is one device pixel.
        p.setWorldTransform(m_toDevice.inverted() * p.worldTransform());
        p.setPen(Qt::NoPen);
    }
    ~ProgressFillDeviceSpace()
    {
        if (m_usable)
            m_p.restore();
    }
    // A copy would restore the painter a second time.
    ProgressFillDeviceSpace(const ProgressFillDeviceSpace&) = delete;
    ProgressFillDeviceSpace& operator=(const ProgressFillDeviceSpace&) = delete;

    bool usable() const { return m_usable; }
    // The transform from before the switch, which callers use to map their own coordinates.
    const QTransform& toDevice() const { return m_toDevice; }

private:
    QPainter& m_p;
    QTransform m_toDevice;
    bool m_usable = false;
};

// Partial coverage of a pixel expressed as opacity: alpha 0.5 on a pixel covered by 0.4 becomes
// 0.2.
QColor progressFillScaled(QColor colour, double cover)
{
    colour.setAlphaF(float(colour.alphaF() * cover));
    return colour;
}

// Whole-pixel rectangle in device pixels, without antialiasing, in blocks of rows the
// engine fills on this thread.
void progressFillPixelRect(QPainter& p, int x0, int y0, int x1, int y1, const QColor& colour)
{
    if (x1 <= x0 || y1 <= y0 || colour.alpha() == 0)
        return;
    // A plain rectangle costs one span per row, so the span budget serves directly as the number
    // of rows in a block.
    const int rows = progressfill::kPieceSpanBudget;
    for (int y = y0; y < y1; y += rows)
        p.fillRect(QRect(x0, y, x1 - x0, std::min(rows, y1 - y)), colour);
}

void progressFillPolygonInDevice(QPainter& p, const QPolygonF& polygon, const QColor& colour)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(colour);
    // The painter must already be in device pixels and without a pen, as the guard leaves it.
    // Pieces have whole-pixel sides, so a pixel belongs to one piece and its soft edge is blended
    // once.
    for (const QRectF& piece : progressfill::pieces(polygon)) {
        const QPolygonF part = progressfill::clippedTo(polygon, piece);
        // Fewer than three points enclose no area, as when a piece lies wholly outside the
        // polygon.
        if (part.size() >= 3)
            p.drawPolygon(part);
    }
}

void progressFillRectInDevice(QPainter& p, const QRectF& r, const QColor& colour)
{
    // The whole pixels inside the rectangle, with the partly covered ones around them handled
    // apart. From x 2.3 to 7.6 the inside is columns 3 to 6, with column 2 covered by 0.7 and
    // column 7 by 0.6.
    const int ix0 = int(std::ceil(r.left()));
    const int ix1 = int(std::floor(r.right()));
    const int iy0 = int(std::ceil(r.top()));
    const int iy1 = int(std::floor(r.bottom()));
    // From 2.2 to 2.8 the rounding gives 3 and 2, which leaves no strips to build from. From 2.5
    // to 3.5 both are 3: the middle is empty, but the two strips of one half still work.
    if (ix1 < ix0 || iy1 < iy0) { // thinner than a pixel: a polygon this small is one piece
        progressFillPolygonInDevice(p, QPolygonF(r), colour);
        return;
    }
    // The strips bring their coverage as opacity, so the engine must not soften the edges again.
    p.setRenderHint(QPainter::Antialiasing, false);
    const double left = ix0 - r.left();
    const double right = r.right() - ix1;
    const double top = iy0 - r.top();
    const double bottom = r.bottom() - iy1;
    const int fx0 = ix0 - 1;
    const int fy0 = iy0 - 1;
    progressFillPixelRect(p, ix0, iy0, ix1, iy1, colour);
    if (left > 0)
        progressFillPixelRect(p, fx0, iy0, ix0, iy1, progressFillScaled(colour, left));
    if (right > 0)
        progressFillPixelRect(p, ix1, iy0, ix1 + 1, iy1, progressFillScaled(colour, right));
    if (top > 0) {
        // The edge strips leave out the corners, which are painted on their own with the product
        // of both coverages: 0.5 of a row and 0.7 of a column give 0.35.
        progressFillPixelRect(p, ix0, fy0, ix1, iy0, progressFillScaled(colour, top));
        if (left > 0)
            progressFillPixelRect(p, fx0, fy0, ix0, iy0, progressFillScaled(colour, top * left));
        if (right > 0)
            progressFillPixelRect(p, ix1, fy0, ix1 + 1, iy0,
                                  progressFillScaled(colour, top * right));
    }
    if (bottom > 0) {
        progressFillPixelRect(p, ix0, iy1, ix1, iy1 + 1, progressFillScaled(colour, bottom));
        if (left > 0)
            progressFillPixelRect(p, fx0, iy1, ix0, iy1 + 1,
                                  progressFillScaled(colour, bottom * left));
        if (right > 0)
            progressFillPixelRect(p, ix1, iy1, ix1 + 1, iy1 + 1,
                                  progressFillScaled(colour, bottom * right));
    }
}

} // namespace

namespace progressfill {

QPolygonF clippedTo(const QPolygonF& polygon, const QRectF& rect)
{
    const double l = rect.left();
    const double r = rect.right();
    const double t = rect.top();
    const double b = rect.bottom();
    // Clips to one side after the other, each pass working on the result of the last. The triangle
    // (0, 0), (10, 0), (0, 10) cut at x <= 4 loses one corner and gains (4, 0) and (4, 6). A
    // polygon wholly outside comes back empty.
    QPolygonF out = progressFillClipSide(
        polygon, [&](const QPointF& q) { return q.x() >= l; },
        [&](const QPointF& a, const QPointF& c) { return progressFillAtX(a, c, l); });
    out = progressFillClipSide(
        out, [&](const QPointF& q) { return q.x() <= r; },
        [&](const QPointF& a, const QPointF& c) { return progressFillAtX(a, c, r); });
    out = progressFillClipSide(
        out, [&](const QPointF& q) { return q.y() >= t; },
        [&](const QPointF& a, const QPointF& c) { return progressFillAtY(a, c, t); });
    out = progressFillClipSide(
        out, [&](const QPointF& q) { return q.y() <= b; },
        [&](const QPointF& a, const QPointF& c) { return progressFillAtY(a, c, b); });
    return out;
}

// The row's cost by the same count that pieces() uses. It is an upper bound: edges that share a
// pixel are counted one by one.
int rowSpanBound(const QPolygonF& polygon, int row)
{
    int spans = 0;
    progressFillEdgeRows(polygon, [&](int r, double x0, double x1) {
        if (r == row)
            spans += 2 * progressFillCells(x0, x1);
    });
    return spans;
}

QList<QRectF> pieces(const QPolygonF& polygon)
{
    QList<QRectF> out;
    if (polygon.size() < 3)
        return out;
    // Rounded outwards, so the pieces together cover the pixels the polygon touches.
    const QRectF bounds = polygon.boundingRect();
    const int top = int(std::floor(bounds.top()));
    const int rowCount = int(std::ceil(bounds.bottom())) - top;
    const int left = int(std::floor(bounds.left()));
    const int right = int(std::ceil(bounds.right()));
    if (rowCount <= 0 || right <= left)
        return out;
    std::vector<int> perRow(size_t(rowCount), 0);
    // One walk over the edges prices all the rows; walking them again for each row would multiply
    // the work.
    progressFillEdgeRows(polygon, [&](int row, double x0, double x1) {
        perRow[size_t(row - top)] += 2 * progressFillCells(x0, x1);
    });

    // A row past the budget on its own is cut into columns.
    const auto splitRow = [&](int row) {
        // One slot more than there are columns, because the clamps below allow a column equal to
        // right.
        std::vector<int> perColumn(size_t(right - left + 1), 0);
        progressFillEdgeRows(polygon, [&](int r, double x0, double x1) {
            if (r != row)
                return;
            const auto [first, last] = progressFillColumns(x0, x1);
            const int c0 = std::clamp(first, left, right) - left;
            const int c1 = std::clamp(last, left, right) - left;
            for (int c = c0; c <= c1; ++c)
                perColumn[size_t(c)] += 2;
        });
        int start = left;
        int sum = 0;
        for (int c = left; c < right; ++c) {
            const int cost = perColumn[size_t(c - left)];
            // Without c > start, a single column dearer than the budget would close a piece of no
            // width. Such a column becomes a piece of its own and goes over the budget.
            if (sum + cost > kPieceSpanBudget && c > start) {
                out << QRectF(start, row, c - start, 1);
                start = c;
                sum = 0;
            }
            sum += cost;
        }
        // start stays below right, so the rest of the row is at least one column wide.
        out << QRectF(start, row, right - start, 1);
    };

    int start = top;
    int sum = 0;
    for (int row = top; row < top + rowCount; ++row) {
        const int cost = perRow[size_t(row - top)];
        // Rows are gathered while they fit. Were the budget 10 and the costs 4, 5 and 3, the first
        // two rows would form a piece of 9 and the third would start the next.
        if (sum + cost <= kPieceSpanBudget) {
            sum += cost;
            continue;
        }
        // When the row that does not fit is itself the start, there is nothing before it to close.
        if (row > start)
            out << QRectF(left, start, right - left, row - start);
        // Such a row fits in no piece, whatever is gathered with it, so gathering begins again
        // after it. Otherwise the row opens the next piece with its own cost.
        if (cost > kPieceSpanBudget) {
            splitRow(row);
            start = row + 1;
            sum = 0;
        } else {
            start = row;
            sum = cost;
        }
    }
    // Nothing is left over when the last row was cut into columns.
    if (top + rowCount > start)
        out << QRectF(left, start, right - left, top + rowCount - start);
    return out;
}

void fillPolygon(QPainter& p, const QPolygonF& polygon, const QColor& colour)
{
    ProgressFillDeviceSpace device(p);
    if (!device.usable()) {
        // The fallback fills in the caller's own coordinates and with the caller's render hints,
        // since the guard has changed nothing.
        QPainterPath path;
        path.addPolygon(polygon);
        p.fillPath(path, colour);
        return;
    }
    progressFillPolygonInDevice(p, device.toDevice().map(polygon), colour);
}

void fillRect(QPainter& p, const QRectF& rect, const QColor& colour)
{
    // Also stops negative sizes, which mapRect() would turn into positive ones.
    if (rect.isEmpty())
        return;
    ProgressFillDeviceSpace device(p);
    if (!device.usable()) {
        p.fillRect(rect, colour);
        return;
    }
    progressFillRectInDevice(p, device.toDevice().mapRect(rect), colour);
}

void fillRoundedRect(QPainter& p, const QRectF& rect, double radius, const QColor& colour)
{
    if (rect.isEmpty())
        return;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    ProgressFillDeviceSpace device(p);
    if (!device.usable()) {
        p.fillPath(path, colour);
        return;
    }
    // Flattened under the device transform, so the corners get as many points as their size on the
    // device needs.
    const QPolygonF outline = path.toFillPolygon(device.toDevice());
    const QRectF r = device.toDevice().mapRect(rect);
    // The ends as the path rounds them (a radius past half a side shrinks to it).
    const double ry = std::min(radius * device.toDevice().m22(), r.height() / 2);
    // With r from 10.3 to 50.8 and ry 4 the body runs from row 15 to 46. Whole rows keep the body
    // and the rounded ends from sharing pixels.
    const double bodyTop = std::ceil(r.top() + ry);
    const double bodyBottom = std::floor(r.bottom() - ry);
    // No full row lies between the curves, as with a low bar, so the outline is filled in one go.
    if (bodyBottom <= bodyTop) {
        progressFillPolygonInDevice(p, outline, colour);
        return;
    }
    // Only the left and the width are used. The pixel added on either side keeps the clip away
    // from the outline's own sides, where it would cut along their edge.
    const QRectF wide(r.left() - 1, 0, r.width() + 2, 0);
    progressFillPolygonInDevice(
        p, clippedTo(outline, QRectF(wide.left(), r.top() - 1, wide.width(), bodyTop - r.top() + 1)),
        colour);
    // The straight part needs no antialiased polygon; the fractions of a pixel at its left and
    // right become strips of lower opacity.
    progressFillRectInDevice(p, QRectF(r.left(), bodyTop, r.width(), bodyBottom - bodyTop), colour);
    progressFillPolygonInDevice(
        p,
        clippedTo(outline, QRectF(wide.left(), bodyBottom, wide.width(), r.bottom() + 1 - bodyBottom)),
        colour);
}

void fillUnder(QPainter& p, const QPolygonF& line, double bottom, const QColor& colour)
{
    if (line.size() < 2)
        return;
    ProgressFillDeviceSpace device(p);
    QPolygonF area = line;
    // Goes down from the last point and back under the first, which closes the area along the
    // bottom. The line is taken to run from one side to the other, with its outermost x at its
    // ends.
    area << QPointF(line.last().x(), bottom) << QPointF(line.first().x(), bottom);
    if (!device.usable()) {
        QPainterPath path;
        path.addPolygon(area);
        p.fillPath(path, colour);
        return;
    }
    const QTransform& t = device.toDevice();
    const QPolygonF d = t.map(line);
    // Without turning or shearing, y does not depend on x, so any x serves here.
    const double deviceBottom = t.map(QPointF(0, bottom)).y();
    double lowest = d.first().y();
    // y grows downwards, so the lowest point of the line is the largest y.
    for (const QPointF& q : d)
        lowest = std::max(lowest, q.y());
    const double bodyTop = std::ceil(lowest);
    double x0 = d.first().x();
    double x1 = d.last().x();
    // A line that runs from right to left still needs a rectangle of positive width.
    if (x1 < x0)
        std::swap(x0, x1);
    // The line reaches the last row or passes the bottom, or has no width between its ends, so no
    // plain block fits under it and the area is filled as one polygon.
    if (bodyTop >= deviceBottom || x1 <= x0) {
        progressFillPolygonInDevice(p, t.map(area), colour);
        return;
    }
    // The curve down to the first whole row under it, then the plain block to the bottom.
    QPolygonF cap = d;
    // With the lowest point at 83.4 and the bottom at 104, this part ends at 84 and the block
    // covers 84 to 104. Both end on the same whole row, so there is neither a gap nor a darker
    // seam.
    cap << QPointF(d.last().x(), bodyTop) << QPointF(d.first().x(), bodyTop);
    progressFillPolygonInDevice(p, cap, colour);
    progressFillRectInDevice(p, QRectF(x0, bodyTop, x1 - x0, deviceBottom - bodyTop), colour);
}

} // namespace progressfill
