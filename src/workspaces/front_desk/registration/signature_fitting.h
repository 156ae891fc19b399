#pragma once

#include "workspaces/front_desk/registration/signature_painter.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The stored signature: the finished strokes fitted, proportions kept, into a 560 by 180 box
// centred in a white 600 by 200 picture, each stroke of two points or more as straight
// segments in black 2.5 wide with round ends and joins. Every point (one-point strokes too)
// sets the bounding box; small signatures are enlarged.
namespace signaturefit {

inline constexpr int kWidth = 600;
inline constexpr int kHeight = 200;
inline constexpr qreal kBoxWidth = 560;
inline constexpr qreal kBoxHeight = 180;

// Scale and offsets that map a stroke point p to p * scale + offset.
struct Fit {
    qreal scale = 1;
    QPointF offset;
};
// None when the strokes hold no point.
std::optional<Fit> fitFor(const QList<SignatureStroke>& strokes);
// The points of a polyline that change its picture: the first and the last, and each point
// that strays more than tolerance from the line joining the kept points around it (at most
// 32 points are skipped in a row). Pointer input comes at sub-pixel steps; the ones dropped
// are closer than a quarter pixel to the drawn line, under a 2.5-pixel pen.
SignatureStroke simplified(const SignatureStroke& points, qreal tolerance);
// A null image when the strokes hold no point.
QImage render(const QList<SignatureStroke>& strokes);
// The picture as PNG bytes (8-bit grey); none with no point or when the encoder gives nothing.
std::optional<QByteArray> renderPng(const QList<SignatureStroke>& strokes);
// Encodes a tiny picture, so that the first real one does not pay for the image writer's first
// use (finding its format among the image plugins): the signing page calls it when it opens.
void warmEncoder();
// "data:image/png;base64," and the Base64 of the bytes.
QString pngDataUrl(const QByteArray& png);

} // namespace signaturefit
