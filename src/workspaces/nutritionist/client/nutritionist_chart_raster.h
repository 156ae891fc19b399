#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <vector>

// The two progress charts rasterised by hand into a premultiplied layer, in device pixels: Qt's
// stroker and antialiased fills cost tens of times a plain polyline on a few hundred points.
// Each function writes every pixel of the rows it returns onwards, so the layer needs no
// clearing; rows above it are left as they were.
namespace nutritionistcharts {

// Premultiplied 0xAARRGGBB of c at opacity times its own alpha.
quint32 premultipliedArgb(const QColor& c, double opacity);

// Scratch kept by a view between paints: the band's coverage and the per-column spans.
struct RasterScratch {
    struct Event {
        int x;
        int next;
        quint32 argb;
        bool remove;
    };
    std::vector<quint8> coverage;
    std::vector<int> columns;
    std::vector<float> tops;
    std::vector<quint32> rows;
    std::vector<quint32> edge;
    std::vector<Event> events;
};

// The line chart: the area under the polyline (down to the bottom edge, closed at the bottom
// right corner) in a colour fading from 30 % at the top row to 0 % at the bottom, then the
// line (2 px, round ends and joins) and a dot of radius 3 on every point, both in the colour.
// points and the widths are in device pixels (dotRadius and lineHalfWidth already scaled).
int rasterLineChart(QImage& layer, RasterScratch& scratch, const QList<QPointF>& points, qreal areaRight,
                    const QColor& color, qreal dotRadius, qreal lineHalfWidth);

struct RasterBar {
    QRectF rect;    // device pixels
    quint32 argb;   // premultiplied
    qreal radius;   // device pixels, 0 for square corners
};
// Disjoint bars, each with its own colour and corner radius.
int rasterBarChart(QImage& layer, RasterScratch& scratch, const QList<RasterBar>& bars);

} // namespace nutritionistcharts
