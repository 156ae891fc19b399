#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <optional>

// The geometry of the photo crop: a round frame centred in the work area over an image that
// the user pans and zooms. Pure functions, so the sheet and the tests share one truth.
namespace ImageCrop {

inline constexpr qreal minZoom = 1.0;
inline constexpr qreal maxZoom = 6.0;
inline constexpr qreal frameFraction = 0.8;
inline constexpr int outputSide = 600;
inline constexpr int jpegQuality = 88;

// Frame diameter: 0.8 of the area's shorter side.
qreal frameDiameter(const QSizeF& area);
// The scale at which the image's shorter side spans the frame (0 for an empty image).
qreal baseScale(qreal frame, const QSizeF& image);
qreal clampZoom(qreal zoom);
// Keeps the frame inside the image: each axis within ±max(0, (side × zoom × base − frame) / 2).
QPointF clampOffset(const QPointF& offset, const QSizeF& image, qreal zoom, qreal frame);

// The pan and zoom of the image, moved by one scale gesture at a time (a drag is a gesture of
// scale 1).
struct View {
    qreal zoom = 1.0;
    qreal gestureStartZoom = 1.0;
    QPointF offset;
};

void beginGesture(View& view);
// Applies one gesture update: zoom from the gesture's start times scale, then the focal point's
// movement since the last update, both clamped.
void updateGesture(View& view, qreal scale, const QPointF& focalDelta, const QSizeF& image,
                   qreal frame);

// What the crop is computed from: the work area, the displayed image's size and the view.
struct Request {
    QSizeF area;
    QSizeF image;
    qreal zoom = 1.0;
    QPointF offset;
};

// The rectangle of the decoded image (of size decoded) under the frame; it is clamped to the
// image, so near an edge it may be narrower or shorter than a square. Empty when the request
// or the decoded size is empty.
QRect cropRect(const Request& request, const QSize& decoded);
// Cuts rect out of image, resizes it to 600 × 600 and encodes it as a JPEG of quality 88.
std::optional<QByteArray> encodeCrop(const QImage& image, const QRect& rect);
// Decodes the first frame of bytes (orientation applied); a null image when unreadable.
QImage decodeImage(const QByteArray& bytes);
// The whole crop from the picked bytes; nothing when they cannot be decoded.
std::optional<QByteArray> cropToJpeg(const QByteArray& bytes, const Request& request);

} // namespace ImageCrop
