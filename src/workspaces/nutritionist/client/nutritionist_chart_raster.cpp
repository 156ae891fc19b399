#include "workspaces/nutritionist/client/nutritionist_chart_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace nutritionistcharts {

namespace {

// c times f / 256 on every channel, f in 0..256.
inline quint32 rasterScaled(quint32 c, quint32 f)
{
    return (((c & 0x00FF00FFu) * f >> 8) & 0x00FF00FFu) | ((((c >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u);
}

// A coverage of 0..1 as a factor of 0..256, rounded down: the factors of disjoint shapes in one
// pixel never add up to more than 256, so their sum cannot carry into the next channel.
inline quint32 rasterFactor(double coverage)
{
    return quint32(std::clamp(coverage, 0.0, 1.0) * 256);
}

// Qt's wide fills can leave the upper halves of the vector registers in use; until they are
// cleared every SSE instruction after them pays for it (the whole paint took three times as
// long). Not needed when this file itself is built for AVX.
inline void rasterClearUpperVectors()
{
#if defined(__x86_64__) && !defined(__AVX__) && (defined(__GNUC__) || defined(__clang__))
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper");
#endif
}

inline double rasterOverlap(double a0, double a1, double b0, double b1)
{
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

constexpr int kDotPhases = 8;

// A dot's coverage for each of 8 x 8 sub-pixel positions of its centre (an eighth of a pixel
// off at most), built once per radius.
struct DotSprites {
    qreal radius = -1;
    int reach = 0; // pixels -reach..reach around the centre's pixel
    int side = 0;
    int stride = 0; // a row of a mask, at least 16 bytes: stamped 16 at a time
    std::vector<quint8> masks;
    const quint8* mask(int qx, int qy) const { return masks.data() + size_t((qy * kDotPhases + qx) * side * stride); }
};

const DotSprites& dotSprites(qreal radius)
{
    static DotSprites s;
    if (s.radius == radius)
        return s;
    s.radius = radius;
    // A pixel's coverage: how far its centre lies inside the edge, to within half a pixel.
    const double edge = radius + 0.5;
    s.reach = std::max(0, int(std::ceil(edge - 0.5)));
    s.side = 2 * s.reach + 1;
    s.stride = std::max(16, s.side);
    s.masks.assign(size_t(kDotPhases * kDotPhases * s.side * s.stride), 0);
    for (int qy = 0; qy < kDotPhases; ++qy)
        for (int qx = 0; qx < kDotPhases; ++qx) {
            quint8* m = s.masks.data() + size_t((qy * kDotPhases + qx) * s.side * s.stride);
            for (int k = 0; k < s.side; ++k)
                for (int j = 0; j < s.side; ++j) {
                    const double dx = j - s.reach + 0.5 - double(qx) / kDotPhases;
                    const double dy = k - s.reach + 0.5 - double(qy) / kDotPhases;
                    const double c = std::clamp(edge - std::hypot(dx, dy), 0.0, 1.0);
                    m[k * s.stride + j] = quint8(std::lround(c * 255));
                }
        }
    return s;
}

// The nearest pixel and sub-pixel phase of a coordinate.
inline void rasterPhase(double v, int& pixel, int& phase)
{
    pixel = int(v);
    if (pixel > v)
        --pixel;
    phase = int((v - pixel) * kDotPhases + 0.5);
    if (phase == kDotPhases) {
        ++pixel;
        phase = 0;
    }
}

#ifdef __SSE2__
// 16 pixels of d with solid laid over them at the 16 coverages of band, four at a time.
inline void blendBand16(quint32* d, const quint8* band, quint32 solid)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(solid)), zero);
    for (int i = 0; i < 16; i += 4) {
        int four;
        std::memcpy(&four, band + i, 4);
        if (!four)
            continue;
        // Each coverage 0..255 as 0..256, repeated over its pixel's four channels.
        __m128i k = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
        k = _mm_add_epi16(k, _mm_srli_epi16(k, 7));
        k = _mm_unpacklo_epi16(k, k);
        const __m128i k01 = _mm_unpacklo_epi32(k, k), k23 = _mm_unpackhi_epi32(k, k);
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i p01 = _mm_unpacklo_epi8(px, zero), p23 = _mm_unpackhi_epi8(px, zero);
        const __m128i r01 = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(colour, k01), _mm_mullo_epi16(p01, _mm_sub_epi16(full, k01))), 8);
        const __m128i r23 = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(colour, k23), _mm_mullo_epi16(p23, _mm_sub_epi16(full, k23))), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(r01, r23));
    }
}
#endif

// The coverage of pixel (x, y) by a rectangle with corners rounded by radius.
double roundedRectCoverage(int x, int y, const QRectF& r, qreal radius)
{
    double c = rasterOverlap(x, x + 1, r.left(), r.right()) * rasterOverlap(y, y + 1, r.top(), r.bottom());
    if (radius > 0 && c > 0) {
        const double cx = x + 0.5, cy = y + 0.5;
        const double qx = std::clamp(cx, r.left() + radius, r.right() - radius);
        const double qy = std::clamp(cy, r.top() + radius, r.bottom() - radius);
        if (qx != cx && qy != cy)
            c = std::min(c, std::clamp(radius + 0.5 - std::hypot(cx - qx, cy - qy), 0.0, 1.0));
    }
    return c;
}

} // namespace

quint32 premultipliedArgb(const QColor& c, double opacity)
{
    const int a = int(std::lround(std::clamp(c.alphaF() * opacity, 0.0, 1.0) * 255));
    return qPremultiply(qRgba(c.red(), c.green(), c.blue(), a));
}

int rasterLineChart(QImage& layer, RasterScratch& scratch, const QList<QPointF>& points, qreal areaRight,
                    const QColor& color, qreal dotRadius, qreal lineHalfWidth)
{
    rasterClearUpperVectors();
    const int W = layer.width(), H = layer.height();
    if (points.isEmpty() || W <= 0 || H <= 0)
        return H;
    uchar* bits = layer.bits();
    const qsizetype bpl = layer.bytesPerLine();
    auto row = [bits, bpl](int y) { return reinterpret_cast<quint32*>(bits + y * bpl); };
    const QPointF* pts = points.constData();
    const qsizetype n = points.size();

    // The band of dots and line as coverage in a buffer over the points' rows, with a margin all
    // round (no clipping while stamping); where two overlap the larger coverage wins.
    double ymin = pts[0].y(), ymax = pts[0].y();
    for (qsizetype i = 1; i < n; ++i) {
        ymin = std::min(ymin, pts[i].y());
        ymax = std::max(ymax, pts[i].y());
    }
    const double lineEdge = lineHalfWidth + 0.5;
    const int pad = int(std::ceil(std::max(dotRadius + 0.5, lineEdge))) + 2;
    const int originY = int(std::floor(std::clamp(ymin, 0.0, double(H)))) - pad;
    const int BW = W + 2 * pad;
    const int BH = int(std::ceil(std::clamp(ymax, 0.0, double(H)))) + pad + 1 - originY;
    // 16 spare bytes a row: 16-byte loads and stores may pass the margin.
    const size_t stride = size_t(BW) + 16;
    scratch.coverage.assign(stride * size_t(BH), 0);
    quint8* cov = scratch.coverage.data();

    const DotSprites& sprites = dotSprites(dotRadius);
    const int side = sprites.side;
    auto stamp = [&](const QPointF& pt) {
        int ix, qx, iy, qy;
        rasterPhase(pt.x() + pad, ix, qx);
        rasterPhase(pt.y() - originY, iy, qy);
        const int bx = ix - sprites.reach, by = iy - sprites.reach;
        if (bx < 0 || by < 0 || bx + side > BW || by + side > BH)
            return;
        const quint8* m = sprites.mask(qx, qy);
        for (int k = 0; k < side; ++k) {
            quint8* d = cov + size_t(by + k) * stride + size_t(bx);
            const quint8* s = m + k * sprites.stride;
#ifdef __SSE2__
            if (sprites.stride == 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_max_epu8(a, b));
                continue;
            }
#endif
            for (int j = 0; j < side; ++j)
                d[j] = std::max(d[j], s[j]);
        }
    };
    // Every 16th dot in turn: neighbours overlap, and a load over the bytes the last stamp has
    // just stored waits for them.
    for (qsizetype first = 0; first < std::min<qsizetype>(16, n); ++first)
        for (qsizetype i = first; i < n; i += 16)
            stamp(pts[i]);
    // A segment this short lies under the dots at its ends: the dots' coverage is the larger
    // everywhere on it (an eighth of a pixel kept for the sprites' phases).
    const double hidden = 2 * (dotRadius - lineHalfWidth) - 0.25;
    for (qsizetype i = 1; i < n; ++i) {
        const double ax = pts[i - 1].x() + pad, ay = pts[i - 1].y() - originY;
        const double dx = pts[i].x() - pts[i - 1].x(), dy = pts[i].y() - pts[i - 1].y();
        const double len2 = dx * dx + dy * dy;
        if (hidden > 0 && len2 <= hidden * hidden)
            continue;
        const int x0 = std::max(0, int(std::floor(std::min(ax, ax + dx) - lineEdge)));
        const int x1 = std::min(BW - 1, int(std::ceil(std::max(ax, ax + dx) + lineEdge)));
        const int y0 = std::max(0, int(std::floor(std::min(ay, ay + dy) - lineEdge)));
        const int y1 = std::min(BH - 1, int(std::ceil(std::max(ay, ay + dy) + lineEdge)));
        for (int y = y0; y <= y1; ++y) {
            quint8* d = cov + size_t(y) * stride;
            const double py = y + 0.5 - ay;
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5 - ax;
                const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                const double c = lineEdge - std::hypot(px - t * dx, py - t * dy);
                if (c > 0)
                    d[x] = std::max(d[x], quint8(std::min(c, 1.0) * 255 + 0.5));
            }
        }
    }

    // The area's top edge at each column's centre: the polyline, then on to the bottom right;
    // its rows are full from start[x] down.
    const bool tail = pts[n - 1].x() < areaRight;
    const qsizetype edges = n + (tail ? 1 : 0);
    const QPointF corner(areaRight, H);
    auto edgeAt = [pts, n, &corner](qsizetype i) -> const QPointF& { return i < n ? pts[i] : corner; };
    const double left = pts[0].x();
    const int xs = std::clamp(int(std::floor(left)), 0, W);
    scratch.tops.resize(size_t(W));
    scratch.columns.resize(size_t(W));
    float* tops = scratch.tops.data();
    int* start = scratch.columns.data();
    int rowTop = std::max(0, originY);
    qsizetype seg = 0;
    for (int x = xs; x < W; ++x) {
        const double xc = x + 0.5;
        while (seg + 2 < edges && edgeAt(seg + 1).x() < xc)
            ++seg;
        double t;
        if (edges == 1 || xc <= edgeAt(0).x()) {
            t = edgeAt(0).y();
        } else {
            const QPointF& a = edgeAt(seg);
            const QPointF& b = edgeAt(seg + 1);
            t = xc >= b.x() ? b.y() : a.y() + (b.y() - a.y()) * (xc - a.x()) / (b.x() - a.x());
        }
        const float top = float(std::clamp(t, 0.0, double(H)));
        tops[x] = top;
        const int whole = int(top);
        start[x] = whole + (float(whole) < top ? 1 : 0);
        rowTop = std::min(rowTop, start[x] - 1);
    }
    rowTop = std::clamp(rowTop, 0, H);

    // From 30 % at the top row to 0 % at the bottom, the band blended over it row by row.
    const double alpha = std::clamp(double(color.alphaF()), 0.0, 1.0);
    const double red = color.redF(), green = color.greenF(), blue = color.blueF();
    const quint32 solid = premultipliedArgb(color, 1.0);
    const bool opaque = qAlpha(solid) == 255;
    scratch.rows.resize(size_t(H));
    for (int y = rowTop; y < H; ++y) {
        const double a = 0.3 * alpha * (1.0 - (y + 0.5) / H) * 255;
        scratch.rows[size_t(y)] = (quint32(a + 0.5) << 24) | (quint32(red * a + 0.5) << 16)
            | (quint32(green * a + 0.5) << 8) | quint32(blue * a + 0.5);
    }
    // The pixel the edge crosses in each column, in part.
    scratch.edge.resize(size_t(W));
    quint32* edge = scratch.edge.data();
    for (int x = xs; x < W; ++x) {
        const int e = start[x] - 1;
        edge[x] = e >= rowTop && e < H ? rasterScaled(scratch.rows[size_t(e)], rasterFactor(start[x] - tops[x])) : 0u;
    }
    for (int y = rowTop; y < H; ++y) {
        quint32* r = row(y);
        const quint32 c = scratch.rows[size_t(y)];
        std::fill(r, r + xs, 0u);
        int x = xs;
#ifdef __SSE2__
        const __m128i next = _mm_set1_epi32(y + 1);
        const __m128i fill = _mm_set1_epi32(int(c));
        for (; x + 4 <= W; x += 4) {
            const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + x));
            const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge + x));
            const __m128i v = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi32(next, from), fill),
                                           _mm_and_si128(_mm_cmpeq_epi32(next, from), part));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), v);
        }
#endif
        for (; x < W; ++x)
            r[x] = y >= start[x] ? c : y + 1 == start[x] ? edge[x] : 0u;
        // The column the left edge crosses, in part.
        if (xs < W && left > xs)
            r[xs] = rasterScaled(r[xs], rasterFactor(xs + 1 - left));
        const int by = y - originY;
        if (by < 0 || by >= BH)
            continue;
        const quint8* band = cov + size_t(by) * stride + size_t(pad);
        int x0 = 0;
#ifdef __SSE2__
        for (; opaque && x0 + 16 <= W; x0 += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(band + x0));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF)
                blendBand16(r + x0, band + x0, solid);
        }
#endif
        for (; x0 < W; x0 += 16) {
            for (int x = x0; x < std::min(W, x0 + 16); ++x) {
                const quint32 k = band[x];
                if (!k)
                    continue;
                if (k == 255 && opaque) {
                    r[x] = solid;
                    continue;
                }
                // What shows through: 1 - coverage times the colour's alpha, rounded down.
                const quint32 f = k + (k >> 7);
                const quint32 through = opaque ? 256 - f : 256 - ((f * qAlpha(solid) + 255) >> 8);
                r[x] = rasterScaled(solid, f) + rasterScaled(r[x], through);
            }
        }
    }
    return rowTop;
}

int rasterBarChart(QImage& layer, RasterScratch& scratch, const QList<RasterBar>& bars)
{
    rasterClearUpperVectors();
    const int W = layer.width(), H = layer.height();
    if (bars.isEmpty() || W <= 0 || H <= 0)
        return H;
    uchar* bits = layer.bits();
    const qsizetype bpl = layer.bytesPerLine();
    auto row = [bits, bpl](int y) { return reinterpret_cast<quint32*>(bits + y * bpl); };

    // Rows where a column of a bar is covered in full (below the top corners, above the bottom
    // ones) go in as a start and an end on an accumulator swept down the rows; the edge rows
    // are added pixel by pixel afterwards.
    scratch.columns.assign(size_t(H), -1);
    int* heads = scratch.columns.data();
    scratch.events.clear();
    auto addEvent = [&](int y, int x, quint32 argb, bool remove) {
        scratch.events.push_back({x, heads[y], argb, remove});
        heads[y] = int(scratch.events.size()) - 1;
    };
    struct Span {
        int x0, x1, full0, full1;
    };
    auto spanOf = [W, H](const RasterBar& b) {
        const QRectF& r = b.rect;
        Span s{std::max(0, int(std::floor(r.left()))), std::min(W - 1, int(std::ceil(r.right())) - 1),
               std::clamp(int(std::ceil(r.top() + b.radius)), 0, H), std::clamp(int(std::floor(r.bottom() - b.radius)), 0, H)};
        return s;
    };
    int rowTop = H;
    for (const RasterBar& b : bars) {
        const Span s = spanOf(b);
        if (s.x1 < s.x0 || b.rect.height() <= 0)
            continue;
        rowTop = std::min(rowTop, std::max(0, int(std::floor(b.rect.top()))));
        if (s.full0 >= s.full1)
            continue;
        for (int x = s.x0; x <= s.x1; ++x) {
            const quint32 c = rasterScaled(b.argb, rasterFactor(rasterOverlap(x, x + 1, b.rect.left(), b.rect.right())));
            addEvent(s.full0, x, c, false);
            if (s.full1 < H)
                addEvent(s.full1, x, c, true);
        }
    }
    if (rowTop >= H)
        return H;
    scratch.rows.assign(size_t(W), 0u);
    quint32* acc = scratch.rows.data();
    for (int y = rowTop; y < H; ++y) {
        for (int e = heads[y]; e >= 0; e = scratch.events[size_t(e)].next) {
            const RasterScratch::Event& ev = scratch.events[size_t(e)];
            acc[ev.x] = ev.remove ? acc[ev.x] - ev.argb : acc[ev.x] + ev.argb;
        }
        std::memcpy(row(y), acc, size_t(W) * sizeof(quint32));
    }
    for (const RasterBar& b : bars) {
        const Span s = spanOf(b);
        if (s.x1 < s.x0 || b.rect.height() <= 0)
            continue;
        const int top = std::max(0, int(std::floor(b.rect.top())));
        const int bottom = std::min(H, int(std::ceil(b.rect.bottom())));
        auto addRows = [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                quint32* r = row(y);
                for (int x = s.x0; x <= s.x1; ++x)
                    r[x] += rasterScaled(b.argb, rasterFactor(roundedRectCoverage(x, y, b.rect, b.radius)));
            }
        };
        if (s.full0 < s.full1) {
            addRows(top, s.full0);
            addRows(s.full1, bottom);
        } else {
            addRows(top, bottom);
        }
    }
    return rowTop;
}

} // namespace nutritionistcharts
