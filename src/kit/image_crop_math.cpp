/*
 * Turns what the user sees under the round frame into a rectangle of image pixels, and that
 * rectangle into JPEG bytes. On screen the image is drawn at the base scale times the zoom, and
 * the offset moves its centre away from the area's centre. cropRect inverts that placement, so a
 * change to how the image is painted must be matched here. cropToJpeg chains decoding, cropRect
 * and encodeCrop, and a failure at one step ends it with nothing.
 */
#include "kit/image_crop_math.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

namespace ImageCrop {

namespace {

qreal shorterSide(const QSizeF& size)
{
    return std::min(size.width(), size.height());
}

qreal clampAxis(qreal value, qreal side, qreal zoom, qreal base, qreal frame)
{
    // Half of what the scaled side exceeds the frame by: 2000 pixels at zoom 1 and base 0.4 with a
    // frame of 400 give (800 - 400) / 2 = 200. The floor of 0 keeps the bounds of std::clamp in
    // order.
    const qreal limit = std::max(0.0, (side * zoom * base - frame) / 2.0);
    return std::clamp(value, -limit, limit);
}

bool finite(qreal value)
{
    return std::isfinite(value);
}

} // namespace

qreal frameDiameter(const QSizeF& area)
{
    return frameFraction * std::max(0.0, shorterSide(area));
}

qreal baseScale(qreal frame, const QSizeF& image)
{
    const qreal side = shorterSide(image);
    return side > 0.0 ? frame / side : 0.0;
}

qreal clampZoom(qreal zoom)
{
    // std::clamp would let a NaN through, since its comparisons are all false.
    if (!finite(zoom))
        return minZoom;
    return std::clamp(zoom, minZoom, maxZoom);
}

QPointF clampOffset(const QPointF& offset, const QSizeF& image, qreal zoom, qreal frame)
{
    const qreal base = baseScale(frame, image);
    const qreal x = finite(offset.x()) ? offset.x() : 0.0;
    const qreal y = finite(offset.y()) ? offset.y() : 0.0;
    return {clampAxis(x, image.width(), zoom, base, frame),
            clampAxis(y, image.height(), zoom, base, frame)};
}

void beginGesture(View& view)
{
    view.gestureStartZoom = view.zoom;
}

void updateGesture(View& view, qreal scale, const QPointF& focalDelta, const QSizeF& image,
                   qreal frame)
{
    // The zoom is settled first, because zooming out narrows the range the offset is clamped to.
    view.zoom = clampZoom(view.gestureStartZoom * scale);
    view.offset = clampOffset(view.offset + focalDelta, image, view.zoom, frame);
}

QRect cropRect(const Request& request, const QSize& decoded)
{
    const QSizeF& area = request.area;
    const QSizeF& image = request.image;
    if (area.width() <= 0 || area.height() <= 0 || image.isEmpty() || decoded.isEmpty())
        return {};
    const qreal frame = frameDiameter(area);
    // One image pixel's size on screen.
    const qreal s = clampZoom(request.zoom) * frame / shorterSide(image);
    const qreal left = (area.width() - image.width() * s) / 2.0 + request.offset.x();
    const qreal top = (area.height() - image.height() * s) / 2.0 + request.offset.y();
    // In a 1000 × 500 area the frame is 400; a 2000 × 1000 image at zoom 1 has s = 0.4 and left =
    // 100, so fx = (300 - 100) / 0.4 = 500 and fside = 1000. These are pixels of request.image
    // applied directly to decoded, so the two sizes must agree.
    const qreal fx = ((area.width() - frame) / 2.0 - left) / s;
    const qreal fy = ((area.height() - frame) / 2.0 - top) / s;
    const qreal fside = frame / s;
    if (!finite(fx) || !finite(fy) || !finite(fside))
        return {};
    // Halves round away from zero (lround), not to even.
    const int x = int(std::clamp<long>(std::lround(fx), 0, decoded.width() - 1));
    const int y = int(std::clamp<long>(std::lround(fy), 0, decoded.height() - 1));
    const long side = std::lround(fside);
    const int w = int(std::clamp<long>(side, 1, decoded.width() - x));
    const int h = int(std::clamp<long>(side, 1, decoded.height() - y));
    return {x, y, w, h};
}

std::optional<QByteArray> encodeCrop(const QImage& image, const QRect& rect)
{
    const QRect cut = rect.intersected(image.rect());
    if (image.isNull() || cut.isEmpty())
        return std::nullopt;
    // RGB32 drops the alpha channel, which JPEG cannot store; a cut that is not square is
    // stretched to fill the output.
    const QImage square =
        image.copy(cut)
            .convertToFormat(QImage::Format_RGB32)
            .scaled(outputSide, outputSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(square))
        return std::nullopt;
    return bytes;
}

QImage decodeImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before read, so that size and pixels are those of the upright image.
    reader.setAutoTransform(true);
    return reader.read();
}

std::optional<QByteArray> cropToJpeg(const QByteArray& bytes, const Request& request)
{
    const QImage decoded = decodeImage(bytes);
    if (decoded.isNull())
        return std::nullopt;
    const QRect rect = cropRect(request, decoded.size());
    if (rect.isEmpty())
        return std::nullopt;
    return encodeCrop(decoded, rect);
}

} // namespace ImageCrop
