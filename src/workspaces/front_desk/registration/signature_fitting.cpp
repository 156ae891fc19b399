/*
 * Turns signature strokes into a fixed-size PNG and its data URL. renderPng calls render, which
 * asks fitFor for one scale and offset shared by all strokes, places the points, thins them with
 * simplified and draws what is left. Nothing is kept between calls. Strokes without a point give a
 * null image or an empty optional, so callers must test the result.
 */
#include "workspaces/front_desk/registration/signature_fitting.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace signaturefit {

namespace {
// Qt's PNG quality: 0 compresses most, 100 least.
constexpr int kPngQuality = 80;
// In output pixels: what a skipped point may stray from the drawn line.
constexpr qreal kSignatureTolerance = 0.25;
// Also bounds the work: each new point is checked against at most 31 earlier ones, so the time for
// a long straight stroke does not grow with the square of its length.
constexpr int kSignatureMaxSkipped = 32;

// Distance from p to the segment a-b.
qreal signatureSegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const qreal len2 = QPointF::dotProduct(ab, ab);
    // Coinciding ends give no direction to project on, and the division below would be by zero.
    if (len2 <= 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // The clamp measures a point beyond an end to that end, not to the endless line, so a pen that
    // overshoots and turns back keeps its turning point.
    const qreal t = std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0);
    const QPointF q = a + ab * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}
} // namespace

std::optional<Fit> fitFor(const QList<SignatureStroke>& strokes)
{
    qreal minX = std::numeric_limits<qreal>::max();
    qreal minY = minX;
    // lowest() is the most negative value; min() would be the smallest positive one and give a
    // wrong box for negative coordinates.
    qreal maxX = std::numeric_limits<qreal>::lowest();
    qreal maxY = maxX;
    bool any = false;
    for (const SignatureStroke& stroke : strokes)
        for (const QPointF& p : stroke) {
            any = true;
            minX = std::min(minX, p.x());
            minY = std::min(minY, p.y());
            maxX = std::max(maxX, p.x());
            maxY = std::max(maxY, p.y());
        }
    if (!any)
        return std::nullopt;
    // At least 1, so a tap or a perfectly flat line does not divide by zero.
    const qreal w = std::max<qreal>(maxX - minX, 1);
    const qreal h = std::max<qreal>(maxY - minY, 1);
    Fit fit;
    // Points spanning x 100 to 380 and y 50 to 110 give min(560 / 280, 180 / 60) = 2 and the
    // offset (-180, -60): they land on x 20 to 580 and y 40 to 160.
    fit.scale = std::min(kBoxWidth / w, kBoxHeight / h);
    fit.offset = QPointF((kWidth - w * fit.scale) / 2 - minX * fit.scale,
                         (kHeight - h * fit.scale) / 2 - minY * fit.scale);
    return fit;
}

SignatureStroke simplified(const SignatureStroke& points, qreal tolerance)
{
    const qsizetype n = points.size();
    if (n <= 2)
        return points;
    SignatureStroke out{points.first()};
    qsizetype anchor = 0;
    for (qsizetype i = 2; i < n; ++i) {
        // Can the line anchor-i stand for every point between them?
        bool fits = i - anchor <= kSignatureMaxSkipped;
        for (qsizetype k = anchor + 1; fits && k < i; ++k)
            fits = signatureSegmentDistance(points.at(k), points.at(anchor), points.at(i)) <= tolerance;
        // The line failed at i, so i - 1, the last end that fitted, is kept and becomes the
        // anchor. Nothing lies between it and i, so i needs no second check.
        if (!fits) {
            anchor = i - 1;
            out << points.at(anchor);
        }
    }
    out << points.last();
    return out;
}

QImage render(const QList<SignatureStroke>& strokes)
{
    const std::optional<Fit> fit = fitFor(strokes);
    if (!fit)
        return {};
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black);
    pen.setWidthF(2.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&](const QPointF& q) { return q * fit->scale + fit->offset; };
    for (const SignatureStroke& stroke : strokes) {
        if (stroke.size() < 2)
            continue;
        SignatureStroke placed;
        placed.reserve(stroke.size());
        for (const QPointF& q : stroke)
            placed << at(q);
        // Thinned after placing, so the tolerance is in output pixels whatever the scale.
        const SignatureStroke drawn = simplified(placed, kSignatureTolerance);
        QPainterPath path(drawn.first());
        for (qsizetype i = 1; i < drawn.size(); ++i)
            path.lineTo(drawn.at(i));
        p.drawPath(path);
    }
    p.end();
    return image;
}

std::optional<QByteArray> renderPng(const QList<SignatureStroke>& strokes)
{
    const QImage picture = render(strokes);
    if (picture.isNull())
        return std::nullopt;
    // Black on white: one grey channel, and a light compression, encode in a fraction of the
    // time of the default (the picture is about 25 KB either way).
    const QImage image = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG", kPngQuality) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

void warmEncoder()
{
    // Takes the same conversion, format and quality as renderPng; the bytes are dropped and a
    // failure is ignored.
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tiny.convertToFormat(QImage::Format_Grayscale8).save(&buffer, "PNG", kPngQuality);
}

QString pngDataUrl(const QByteArray& png)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace signaturefit
