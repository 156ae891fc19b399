#include "workspaces/front_desk/registration/signature_pad.h"
#include "workspaces/front_desk/registration/signature_painter.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The painter over a white image of size.
QImage paintedSignature(const QList<SignatureStroke>& strokes, const SignatureStroke& current,
                        QSize size = QSize(300, 100))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    SignaturePainter(strokes, current).paint(p, QSizeF(size));
    return image;
}

// Pixels darker than mid-grey: the ink.
int signatureInkPixels(const QImage& image, QRect within = {})
{
    const QRect r = within.isNull() ? image.rect() : within;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++n;
    return n;
}

// Pixels that are not white (the guide is faint).
int signatureMarkedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ++n;
    return n;
}

} // namespace

TEST(SignaturePainter, EmptyPadShowsTheGuideAndASingleTapLeavesItBlank)
{
    const QImage empty = paintedSignature({}, {});
    EXPECT_EQ(signatureInkPixels(empty), 0);
    // The faint line at 70 % of the height, from 10 % to 90 % of the width.
    EXPECT_NE(empty.pixel(150, 70), qRgb(255, 255, 255));
    EXPECT_EQ(empty.pixel(20, 70), qRgb(255, 255, 255)); // left of the line: the cross ends at 8 %+10
    EXPECT_EQ(empty.pixel(150, 50), qRgb(255, 255, 255));
    // The cross just above the line's left end (x 8 % = 24, y from 58 to 70).
    EXPECT_NE(empty.pixel(29, 64), qRgb(255, 255, 255));

    // A point in the current stroke or one finished single-point stroke: no guide, no ink.
    EXPECT_EQ(signatureMarkedPixels(paintedSignature({}, {QPointF(50, 50)})), 0);
    EXPECT_EQ(signatureMarkedPixels(paintedSignature({{QPointF(50, 50)}}, {})), 0);
}

TEST(SignaturePainter, TwoPointsAreAStraightLineAndCurvesEndOnTheLastPoint)
{
    const QImage line = paintedSignature({{QPointF(20, 30), QPointF(280, 30)}}, {});
    EXPECT_LT(qGray(line.pixel(150, 30)), 80);
    EXPECT_LT(qGray(line.pixel(21, 30)), 128);
    EXPECT_LT(qGray(line.pixel(279, 30)), 128);
    EXPECT_EQ(signatureInkPixels(line, QRect(0, 0, 300, 26)), 0);
    EXPECT_EQ(signatureInkPixels(line, QRect(0, 35, 300, 65)), 0);

    // Through the midpoints: the inner point (150, 10) is not reached, the last point is.
    const SignatureStroke vee{QPointF(20, 90), QPointF(150, 10), QPointF(280, 90)};
    const QImage curve = paintedSignature({}, vee);
    EXPECT_GT(qGray(curve.pixel(150, 10)), 200);
    EXPECT_LT(qGray(curve.pixel(279, 89)), 160);
    EXPECT_LT(qGray(curve.pixel(21, 89)), 160);
    // From p0 with control p1 to the midpoint (215, 50) of p1 and p2: halfway at (133.75, 40);
    // then straight to p2, through (247, 70).
    EXPECT_LT(qGray(curve.pixel(134, 40)), 128);
    EXPECT_LT(qGray(curve.pixel(247, 70)), 128);
    // Finished and current strokes are both drawn.
    const QImage both = paintedSignature({{QPointF(20, 20), QPointF(100, 20)}}, {QPointF(20, 80), QPointF(100, 80)});
    EXPECT_GT(signatureInkPixels(both, QRect(0, 15, 300, 10)), 0);
    EXPECT_GT(signatureInkPixels(both, QRect(0, 75, 300, 10)), 0);
}

TEST(SignaturePad, GesturesBuildStrokesAndItsPaintMatchesThePainter)
{
    SignaturePad pad;
    pad.resize(408, 208);
    pad.show();
    EXPECT_FALSE(pad.hasStrokes());
    int changes = 0;
    QObject::connect(&pad, &SignaturePad::strokesChanged, &pad, [&] { ++changes; });

    // A tap: a stroke of one point, which counts as a stroke but not as a drawn line.
    QTest::mouseClick(&pad, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_EQ(pad.strokes().size(), 1);
    EXPECT_EQ(pad.strokes().first().size(), 1);
    EXPECT_TRUE(pad.hasStrokes());
    EXPECT_FALSE(pad.hasDrawnLine());
    EXPECT_EQ(changes, 1);

    // A zig-zag drawn point by point, painted while it grows, then finished.
    pad.panStart(QPointF(20, 100));
    SignatureStroke drawn{QPointF(20, 100)};
    for (int i = 1; i <= 60; ++i) {
        const QPointF at(20 + i * 6, 100 + ((i % 2) ? 40 : -40));
        pad.panUpdate(at);
        drawn << at;
        if (i % 7 == 0)
            pad.grab(); // paints mid-stroke: pieces go to the cache
    }
    EXPECT_EQ(pad.currentStroke(), drawn);
    const QImage live = pad.grab().toImage();
    pad.panEnd();
    EXPECT_TRUE(pad.currentStroke().isEmpty());
    EXPECT_EQ(pad.strokes().last(), drawn);
    EXPECT_TRUE(pad.hasDrawnLine());
    EXPECT_EQ(changes, 2);
    const QImage finished = pad.grab().toImage();

    // The piecewise paint while drawing and the whole paint after agree with each other.
    const QRect inner(10, 10, 380, 180);
    const int liveInk = signatureInkPixels(live.convertToFormat(QImage::Format_ARGB32), inner);
    const int finishedInk = signatureInkPixels(finished.convertToFormat(QImage::Format_ARGB32), inner);
    EXPECT_GT(finishedInk, 500);
    EXPECT_NEAR(liveInk, finishedInk, finishedInk / 20);

    pad.clear();
    EXPECT_FALSE(pad.hasStrokes());
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(signatureInkPixels(pad.grab().toImage().convertToFormat(QImage::Format_ARGB32), inner), 0);
    // A move without a press draws nothing.
    pad.panUpdate(QPointF(50, 50));
    EXPECT_TRUE(pad.currentStroke().isEmpty());
}
