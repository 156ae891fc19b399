#include "workspaces/front_desk/registration/signature_fitting.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

namespace {

// The ink's bounding box in a decoded picture (pixels darker than mid-grey).
QRect fittedInkBox(const QImage& image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The data URL's picture, decoded from the Base64 after its last comma.
QImage fittedDecoded(const QString& dataUrl)
{
    const QString b64 = dataUrl.mid(dataUrl.lastIndexOf(QLatin1Char(',')) + 1);
    return QImage::fromData(QByteArray::fromBase64(b64.toLatin1()), "PNG");
}

QImage fittedPicture(const QList<SignatureStroke>& strokes)
{
    const std::optional<QByteArray> png = signaturefit::renderPng(strokes);
    if (!png)
        return {};
    return fittedDecoded(signaturefit::pngDataUrl(*png));
}

} // namespace

TEST(SignatureFitting, AHorizontalLineSpans560PixelsAtMidHeight)
{
    const QImage image = fittedPicture({{QPointF(30, 77), QPointF(130, 77), QPointF(230, 77)}});
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(600, 200));
    const QRect ink = fittedInkBox(image);
    // 560 wide (round caps add about a pixel each side), centred; the height 0 counts as 1.
    EXPECT_NEAR(ink.width(), 560, 4);
    EXPECT_NEAR(ink.left(), 20, 2);
    EXPECT_NEAR(ink.center().y(), 100, 3);
    EXPECT_LE(ink.height(), 5);
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));

    const std::optional<signaturefit::Fit> fit = signaturefit::fitFor({{QPointF(30, 77), QPointF(230, 77)}});
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->scale, 2.8);
    EXPECT_DOUBLE_EQ(fit->offset.x(), 20 - 30 * 2.8);
    EXPECT_DOUBLE_EQ(fit->offset.y(), (200 - 2.8) / 2 - 77 * 2.8);
}

TEST(SignatureFitting, TallSignaturesFitTheHeightAndSmallOnesAreEnlarged)
{
    // A vertical stroke 50 high: scaled to 180 high, centred.
    QRect ink = fittedInkBox(fittedPicture({{QPointF(10, 10), QPointF(10, 60)}}));
    EXPECT_NEAR(ink.height(), 180, 4);
    EXPECT_NEAR(ink.center().x(), 300, 3);
    EXPECT_NEAR(ink.top(), 10, 2);
    // A tiny 4 by 2 zig-zag: enlarged 90 times (the height binds: 180 / 2 below 560 / 4).
    ink = fittedInkBox(fittedPicture({{QPointF(0, 0), QPointF(2, 2), QPointF(4, 0)}}));
    EXPECT_NEAR(ink.width(), 360, 6);
    EXPECT_NEAR(ink.height(), 180, 6);
}

TEST(SignatureFitting, AStrayDotShrinksTheSignatureAndDrawsNothingItself)
{
    const SignatureStroke line{QPointF(100, 100), QPointF(300, 100)};
    const QRect alone = fittedInkBox(fittedPicture({line}));
    const QRect withDot = fittedInkBox(fittedPicture({line, {QPointF(900, 100)}}));
    EXPECT_NEAR(alone.width(), 560, 4);
    // The box now runs from 100 to 900: the line takes a quarter of 560.
    EXPECT_NEAR(withDot.width(), 140, 4);
    EXPECT_NEAR(withDot.left(), 20, 2);
    // Only one-point strokes: a white picture; no point at all: no picture.
    const QImage dots = fittedPicture({{QPointF(5, 5)}, {QPointF(50, 40)}});
    ASSERT_FALSE(dots.isNull());
    EXPECT_TRUE(fittedInkBox(dots).isNull());
    EXPECT_FALSE(signaturefit::renderPng({}).has_value());
    EXPECT_FALSE(signaturefit::renderPng({{}}).has_value());
    EXPECT_TRUE(signaturefit::pngDataUrl("abc").startsWith(QStringLiteral("data:image/png;base64,")));
}

namespace {

// The largest distance from a point of the original to the simplified polyline.
qreal fittedWorstStray(const SignatureStroke& original, const SignatureStroke& kept)
{
    qreal worst = 0;
    for (const QPointF& p : original) {
        qreal best = std::numeric_limits<qreal>::max();
        for (qsizetype i = 1; i < kept.size(); ++i) {
            const QPointF a = kept.at(i - 1), b = kept.at(i), ab = b - a;
            const qreal len2 = QPointF::dotProduct(ab, ab);
            const qreal t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
            const QPointF q = a + ab * t;
            best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

} // namespace

TEST(SignatureFitting, DensePointerInputIsDrawnThroughThePointsThatShowOnly)
{
    // A circle sampled every 0.16 pixel: a few hundred points draw it within a quarter pixel.
    SignatureStroke circle;
    for (int i = 0; i <= 2000; ++i)
        circle << QPointF(300 + 50 * std::cos(i * M_PI / 1000), 100 + 50 * std::sin(i * M_PI / 1000));
    const SignatureStroke kept = signaturefit::simplified(circle, 0.25);
    EXPECT_EQ(kept.first(), circle.first());
    EXPECT_EQ(kept.last(), circle.last());
    EXPECT_LT(kept.size(), 200);
    EXPECT_LE(fittedWorstStray(circle, kept), 0.25);

    // Corners stay: a zig-zag of 10-pixel teeth keeps every point.
    SignatureStroke teeth;
    for (int i = 0; i < 40; ++i)
        teeth << QPointF(i * 5, (i % 2) ? 10 : 0);
    EXPECT_EQ(signaturefit::simplified(teeth, 0.25), teeth);

    // A straight run keeps a point at least every 32, and never fewer than its two ends.
    SignatureStroke straight;
    for (int i = 0; i < 1000; ++i)
        straight << QPointF(i * 0.5, 7);
    const SignatureStroke run = signaturefit::simplified(straight, 0.25);
    EXPECT_GE(run.size(), 1000 / 32);
    EXPECT_LE(run.size(), 1000 / 31 + 2);
    EXPECT_EQ(signaturefit::simplified({QPointF(1, 1), QPointF(2, 2)}, 0.25).size(), 2);

    // In the picture: the dense circle and its points every 3 degrees draw the same ink.
    SignatureStroke coarse;
    for (int i = 0; i <= 120; ++i)
        coarse << QPointF(300 + 50 * std::cos(i * M_PI / 60), 100 + 50 * std::sin(i * M_PI / 60));
    const QRect dense = fittedInkBox(fittedPicture({circle}));
    const QRect sparse = fittedInkBox(fittedPicture({coarse}));
    EXPECT_LE(std::abs(dense.width() - sparse.width()), 2);
    EXPECT_LE(std::abs(dense.height() - sparse.height()), 2);
}
