/*
 * Tests the cropping of a photo to a 600 × 600 JPEG, first the arithmetic and then the sheet the
 * user works in. The arithmetic turns gestures into a zoom and an offset, those into a rectangle
 * of the source, and the rectangle into the JPEG. Gradient pictures let one pixel of the result
 * tell which part of the source it came from. The sheet tests start a task that ends with the JPEG
 * or with nothing, drive the sheet by events or direct calls, and then run the task to its end.
 */
#include "kit/image_crop_math.h"
#include "kit/image_crop_sheet.h"

#include "support/wait.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ImageCrop::Request;
using ImageCrop::View;

// A colour field where every position has its own colour: red grows left to right, green top
// to bottom, so a pixel's colour tells where it came from.
QImage gradient(int width, int height)
{
    // At 1200 wide, x = 500 gives red 500 × 255 / 1199 = 106, with the rest cut off. The max keeps
    // an image one pixel wide or high from dividing by zero.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] =
                qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 128);
    }
    return image;
}

QByteArray encode(const QImage& image, const char* format = "png")
{
    // PNG loses nothing, so with the default format the tested code receives exactly the
    // gradient's colours; what differs later comes from scaling and from the JPEG.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

struct Decoded {
    QByteArray format;
    QImage image;
};
Decoded decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    return {format, reader.read()};
}

bool pixelNear(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The image point under the frame's centre: the frame sits at the area's centre and the
// image's centre at the area's centre plus the offset, one image pixel being s on screen.
QPointF framedCentre(const Request& r)
{
    // Worked out without the ImageCrop functions, so an error there shows as a difference. For
    // area 500 × 500, image 1200 × 800, zoom 3 and offset (120, -60), the frame is 400 and s = 3 ×
    // 400 / 800 = 1.5, which gives (600 - 80, 400 + 40) = (520, 440). The offset is subtracted
    // because moving the image right brings its left part under the frame.
    const qreal frame = 0.8 * std::min(r.area.width(), r.area.height());
    const qreal s = r.zoom * frame / std::min(r.image.width(), r.image.height());
    return QPointF(r.image.width() / 2, r.image.height() / 2) - r.offset / s;
}

void expectCentreMatches(const QByteArray& jpeg, const QImage& source, const QPointF& centre)
{
    const Decoded out = decode(jpeg);
    EXPECT_EQ(out.format, QByteArray("jpeg"));
    // A failed ASSERT leaves only this helper and the calling test goes on. The size must hold
    // before pixel (300, 300) is read.
    ASSERT_EQ(out.image.size(), QSize(600, 600));
    const QColor got = out.image.pixelColor(300, 300);
    const QColor want = source.pixelColor(int(std::floor(centre.x())), int(std::floor(centre.y())));
    EXPECT_TRUE(pixelNear(got, want, 8))
        << "got " << got.name().toStdString() << " want " << want.name().toStdString();
}

} // namespace

TEST(ImageCropMathTest, FrameAndBaseScale)
{
    struct Case {
        QSizeF area;
        QSizeF image;
        qreal frame;
        qreal base;
    };
    // The frame is 0.8 of the area's shorter side, and the base scale makes the image's shorter
    // side fill it: 320 / 800 = 0.4. Without an area or an image the scale is 0, where a plain
    // division could fail.
    const std::vector<Case> cases = {
        {{500, 500}, {1200, 800}, 400, 0.5}, {{400, 700}, {800, 1200}, 320, 0.4},
        {{1000, 300}, {100, 100}, 240, 2.4}, {{0, 300}, {100, 100}, 0, 0},
        {{500, 500}, {0, 0}, 400, 0},
    };
    for (const auto& c : cases) {
        const qreal frame = ImageCrop::frameDiameter(c.area);
        EXPECT_DOUBLE_EQ(frame, c.frame);
        EXPECT_DOUBLE_EQ(ImageCrop::baseScale(frame, c.image), c.base);
    }
}

TEST(ImageCropMathTest, GesturesClampZoomAndKeepTheFrameInsideTheImage)
{
    // One update within a gesture. The scale counts from the gesture's start, while the delta
    // counts from the previous step.
    struct Step {
        qreal scale;
        QPointF delta;
    };
    struct Case {
        const char* name;
        QSizeF image;
        View start;
        std::vector<Step> steps;
        qreal zoom;
        QPointF offset;
    };
    // The limit each way is half of what sticks out of the frame, (side × base × zoom - frame) /
    // 2. For the landscape photo at zoom 2 that is (1200 - 400) / 2 = 400 sideways and (800 - 400)
    // / 2 = 200 up or down.
    const QSizeF landscape(1200, 800);
    const QSizeF portrait(800, 1200);
    // Frame 400: at zoom 1 the landscape photo spans 600 × 400, so x may move ±100, y not at all.
    const std::vector<Case> cases = {
        {"drag at zoom 1 moves along the longer side only",
         landscape,
         {},
         {{1, {30, 40}}},
         1,
         {30, 0}},
        {"portrait drag", portrait, {}, {{1, {30, -40}}}, 1, {0, -40}},
        {"square photo cannot move at zoom 1", {500, 500}, {}, {{1, {80, 80}}}, 1, {0, 0}},
        {"drag stops at the edge", landscape, {}, {{1, {1000, -1000}}}, 1, {100, 0}},
        {"zoomed drag stops at both edges",
         landscape,
         {2, 2, {}},
         {{1, {-1000, 1000}}},
         2,
         {-400, 200}},
        {"drags add up", landscape, {}, {{1, {40, 0}}, {1, {-15, 5}}}, 1, {25, 0}},
        {"pinch beyond 6 stops at 6", landscape, {}, {{10, {}}}, 6, {0, 0}},
        {"pinch below 1 stops at 1", landscape, {3, 3, {}}, {{0.1, {}}}, 1, {0, 0}},
        {"scale is relative to the gesture's start", landscape, {}, {{2, {}}, {3, {}}}, 3, {}},
        {"zooming out pulls the offset back",
         landscape,
         {2, 2, {250, -150}},
         {{0.5, {}}},
         1,
         {100, 0}},
        {"a pinch moves with its focal point", landscape, {}, {{2, {50, 60}}}, 2, {50, 60}},
        {"a broken scale falls back to 1", landscape, {}, {{std::nan(""), {10, 0}}}, 1, {10, 0}},
        {"tiny image", {1, 1}, {}, {{4, {3, 3}}}, 4, {3, 3}},
    };
    const qreal frame = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View view = c.start;
        // The starting zoom is fixed here, so steps of scale 2 and 3 end at zoom 3, not 6. The
        // limits follow the new zoom: a pinch to 2 keeps a delta of (50, 60) although y could not
        // move at zoom 1, and going from 2 back to 1 pulls (250, -150) in to (100, 0).
        ImageCrop::beginGesture(view);
        for (const Step& step : c.steps)
            ImageCrop::updateGesture(view, step.scale, step.delta, c.image, frame);
        EXPECT_DOUBLE_EQ(view.zoom, c.zoom);
        EXPECT_DOUBLE_EQ(view.offset.x(), c.offset.x());
        EXPECT_DOUBLE_EQ(view.offset.y(), c.offset.y());
    }
}

TEST(ImageCropMathTest, CropRectangle)
{
    struct Case {
        const char* name;
        Request request;
        QSize decoded;
        QRect rect;
    };
    // With this area and the 1200 × 800 photo a gesture at zoom 1 allows x offsets up to ±100. The
    // cases with ±150 go beyond that, so cropRect has to stay inside the image by itself.
    const QSizeF area(500, 500); // frame 400
    // The crop's side is the image's shorter side divided by the zoom, and the offset divided by
    // the scale shifts it. An offset of -150 at scale 0.5 moves the left edge from 200 to 500,
    // leaving 700 columns. At the left border the edge stops at 0 and the width stays 800.
    const std::vector<Case> cases = {
        {"landscape: the centred square of the height",
         {area, {1200, 800}, 1, {}},
         {1200, 800},
         {200, 0, 800, 800}},
        {"portrait", {{400, 600}, {800, 1200}, 1, {}}, {800, 1200}, {0, 200, 800, 800}},
        {"square", {{1000, 800}, {500, 500}, 1, {}}, {500, 500}, {0, 0, 500, 500}},
        {"zoom 2 keeps the centre", {area, {1200, 800}, 2, {}}, {1200, 800}, {400, 200, 400, 400}},
        {"panned to the left edge",
         {area, {1200, 800}, 1, {100, 0}},
         {1200, 800},
         {0, 0, 800, 800}},
        {"beyond the left edge clamps to 0",
         {area, {1200, 800}, 1, {150, 0}},
         {1200, 800},
         {0, 0, 800, 800}},
        {"near the right edge it narrows",
         {area, {1200, 800}, 1, {-150, 0}},
         {1200, 800},
         {500, 0, 700, 800}},
        {"near the bottom edge it shortens",
         {area, {1200, 800}, 1, {0, -40}},
         {1200, 800},
         {200, 80, 800, 720}},
        {"zoom past 6 counts as 6", {area, {1200, 800}, 10, {}}, {1200, 800}, {533, 333, 133, 133}},
        {"tiny image", {{300, 300}, {1, 1}, 1, {}}, {1, 1}, {0, 0, 1, 1}},
        {"tiny image at zoom 6 keeps one pixel", {{300, 300}, {1, 1}, 6, {}}, {1, 1}, {0, 0, 1, 1}},
        {"halves round away from zero", {{100, 100}, {3, 2}, 1, {}}, {3, 2}, {1, 0, 2, 2}},
        {"no work area", {{0, 500}, {1200, 800}, 1, {}}, {1200, 800}, {}},
        {"no image", {area, {}, 1, {}}, {1200, 800}, {}},
        {"nothing decoded", {area, {1200, 800}, 1, {}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zoom 6 gives a side of 800 / 6 = 133.3 and a left edge of 600 - 66.7 = 533.3, rounded to
        // 133 and 533. The 3 × 2 image starts at 0.5, which becomes 1. A side of a sixth of a
        // pixel is raised to one pixel, and missing sizes give an empty rectangle.
        EXPECT_EQ(ImageCrop::cropRect(c.request, c.decoded), c.rect);
    }
}

TEST(ImageCropMathTest, OutputIsA600SquareJpegOfTheFramedCentre)
{
    const QImage landscape = gradient(1200, 800);
    const QImage portrait = gradient(600, 900);
    const QImage tiny = gradient(5, 5);
    struct Case {
        const char* name;
        const QImage* source;
        Request request;
    };
    const std::vector<Case> cases = {
        {"landscape", &landscape, {{500, 500}, {1200, 800}, 1, {}}},
        {"landscape zoomed and panned", &landscape, {{500, 500}, {1200, 800}, 3, {120, -60}}},
        {"portrait panned", &portrait, {{400, 640}, {600, 900}, 1.5, {0, 90}}},
        {"at the maximum zoom", &landscape, {{500, 500}, {1200, 800}, 6, {-300, 150}}},
        {"tiny", &tiny, {{300, 300}, {5, 5}, 1, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto jpeg = ImageCrop::cropToJpeg(encode(*c.source), c.request);
        ASSERT_TRUE(jpeg.has_value());
        expectCentreMatches(*jpeg, *c.source, framedCentre(c.request));
    }

    // A crop narrowed by the edge is still stretched to the full square.
    const QRect narrow = ImageCrop::cropRect({{500, 500}, {1200, 800}, 1, {-150, 0}}, {1200, 800});
    // The 700 × 800 rectangle becomes 600 × 600, so width and height shrink by different factors.
    // Output column 2 comes from about 500 + 2.5 × 700 / 600 = 503; the tolerance of 10 covers the
    // small gap to the column compared below.
    const auto stretched = ImageCrop::encodeCrop(landscape, narrow);
    ASSERT_TRUE(stretched.has_value());
    const Decoded out = decode(*stretched);
    EXPECT_EQ(out.image.size(), QSize(600, 600));
    // Its left column comes from x = 500, its right one from the image's last column.
    EXPECT_TRUE(pixelNear(out.image.pixelColor(2, 300), landscape.pixelColor(501, 400), 10));
    EXPECT_TRUE(pixelNear(out.image.pixelColor(597, 300), landscape.pixelColor(1198, 400), 10));
}

TEST(ImageCropMathTest, UnreadableInputGivesNothing)
{
    // Failure is an empty optional, not a blank picture. A PNG begins with an 8-byte signature and
    // a 25-byte header chunk, so 30 bytes break off inside the header. A rectangle wholly outside
    // the image gives nothing either.
    const Request request{{500, 500}, {1200, 800}, 1, {}};
    EXPECT_FALSE(ImageCrop::cropToJpeg(QByteArray(), request).has_value());
    EXPECT_FALSE(ImageCrop::cropToJpeg(QByteArray("not an image at all"), request).has_value());
    // A truncated PNG header.
    EXPECT_FALSE(ImageCrop::cropToJpeg(encode(gradient(40, 40)).left(30), request).has_value());
    EXPECT_FALSE(ImageCrop::encodeCrop(QImage(), QRect(0, 0, 10, 10)).has_value());
    EXPECT_FALSE(ImageCrop::encodeCrop(gradient(10, 10), QRect(20, 20, 5, 5)).has_value());
}

namespace {

// The fixture gives its tests a fresh 420 × 700 window. The sheet is a child of that window and
// goes away some time after its task ends, so m_sheet is a guarded pointer that turns null by
// itself.
class ImageCropSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(420, 700);
        m_host->show();
    }

    // Starts the sheet's task; the sheet is then a child of the host.
    QCoro::Task<std::optional<QByteArray>> open(const QByteArray& bytes)
    {
        // The task gets as far as building the sheet before the call returns, so the child can be
        // found at once. findChild takes one match, so an earlier sheet must be gone before
        // another is opened on the same host.
        auto task = showImageCropSheet(m_host.get(), bytes);
        m_sheet = m_host->findChild<ImageCropSheet*>();
        return task;
    }

    bool waitReady() const
    {
        return testutil::waitUntil([this] { return m_sheet && m_sheet->isImageReady(); });
    }

    QAbstractButton* button(const char* name) const
    {
        return m_sheet->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    void drag(QWidget* w, QPointF from, QPointF to) const
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(w, &press);
        // The way is split in two, so the sheet has to add up the deltas: a drag by (30, 45)
        // arrives as two moves of (15, 22.5).
        const QPointF mid = (from + to) / 2;
        for (const QPointF& p : {mid, to}) {
            QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             {});
            QApplication::sendEvent(w, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, {});
        QApplication::sendEvent(w, &release);
    }

    void wheel(QWidget* w, int angle) const
    {
        const QPointF p = QRectF(w->rect()).center();
        QWheelEvent event(p, w->mapToGlobal(p), QPoint(), QPoint(0, angle), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }

    std::unique_ptr<QWidget> m_host;
    QPointer<ImageCropSheet> m_sheet;
};

// Whether a rendered button's text is drawn in the primary orange or in grey.
struct ButtonInk {
    bool orange = false;
    bool grey = false;
};
ButtonInk buttonInk(QWidget* button)
{
    const QImage image = button->grab().toImage();
    ButtonInk ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200)
                continue;
            if (c.red() > c.green() + 80 && c.green() > c.blue())
                ink.orange = true;
            // Channels less than 10 apart make a neutral tone. The floor of 0x70 keeps a dark
            // background from counting as grey; white would count.
            if (std::abs(c.red() - c.green()) < 10 && std::abs(c.green() - c.blue()) < 10 &&
                c.red() > 0x70)
                ink.grey = true;
        }
    }
    return ink;
}

} // namespace

TEST_F(ImageCropSheetTest, ShowsOverTheWindowAndConfirmGivesTheCrop)
{
    const QImage source = gradient(1200, 800);
    auto task = open(encode(source));
    ASSERT_NE(m_sheet, nullptr);
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_EQ(m_sheet->geometry(), m_host->rect());
    QAbstractButton* done = button("imageCropDone");
    QAbstractButton* close = button("imageCropClose");
    ASSERT_NE(done, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("Fatto"));
    // Nothing to crop until the photo is decoded.
    EXPECT_FALSE(done->isEnabled());

    ASSERT_TRUE(waitReady());
    EXPECT_TRUE(done->isEnabled());
    EXPECT_EQ(m_sheet->workArea()->imageSize(), QSize(1200, 800));

    // The sheet follows the window's size.
    m_host->resize(480, 760);
    EXPECT_TRUE(testutil::waitUntil([this] { return m_sheet->size() == QSize(480, 760); }));
    EXPECT_EQ(m_sheet->geometry(), m_host->rect());

    // Read before the press, because the sheet does not outlast its task for long. The request
    // carries the resized area, which framedCentre needs.
    const Request request = m_sheet->workArea()->request();
    QTest::mouseClick(done, Qt::LeftButton);
    const auto result = testutil::run(std::move(task));
    ASSERT_TRUE(result.has_value());
    expectCentreMatches(*result, source, framedCentre(request));
    EXPECT_TRUE(testutil::waitUntil([this] { return m_sheet.isNull(); }));
}

TEST_F(ImageCropSheetTest, DragAndWheelMoveTheCrop)
{
    const QImage source = gradient(1200, 800);
    auto task = open(encode(source));
    ASSERT_TRUE(waitReady());
    CropWorkArea* area = m_sheet->workArea();
    const QSizeF image(1200, 800);
    const qreal frame = area->frameDiameter();

    // At zoom 1 only the longer side moves.
    const QPointF centre = QRectF(area->rect()).center();
    drag(area, centre, centre + QPointF(30, 45));
    EXPECT_DOUBLE_EQ(area->view().offset.x(), 30);
    EXPECT_DOUBLE_EQ(area->view().offset.y(), 0);

    // Two notches double the zoom; many more stop at 6; back out stops at 1.
    wheel(area, 8 * 120);
    // The zoom grows by a power of the wheel angle: 960 units give 4 here and 480 units give 2 at
    // the end of the test. Powers need not come out exact, hence EXPECT_NEAR.
    EXPECT_NEAR(area->view().zoom, 4.0, 1e-9);
    drag(area, centre, centre + QPointF(-20, 50));
    // The wheel left the offset at 30, so x is now 30 - 20 = 10. At zoom 4 the image is four
    // frames high, which gives y room to move.
    EXPECT_DOUBLE_EQ(area->view().offset.x(), 10);
    EXPECT_DOUBLE_EQ(area->view().offset.y(), 50);
    wheel(area, 40 * 120);
    EXPECT_DOUBLE_EQ(area->view().zoom, 6.0);
    // A huge drag stops where the frame meets the image's edge.
    drag(area, centre, centre + QPointF(5000, 5000));
    const qreal base = ImageCrop::baseScale(frame, image);
    EXPECT_DOUBLE_EQ(area->view().offset.x(), (1200 * 6 * base - frame) / 2);
    EXPECT_DOUBLE_EQ(area->view().offset.y(), (800 * 6 * base - frame) / 2);
    // This turn takes 6 down to 6 / 2^2.5, about 1.06. The next one runs into the stop at 1, where
    // y has no room left and returns to 0.
    wheel(area, -10 * 120);
    wheel(area, -40 * 120);
    EXPECT_DOUBLE_EQ(area->view().zoom, 1.0);
    EXPECT_DOUBLE_EQ(area->view().offset.y(), 0);
    wheel(area, 4 * 120);
    EXPECT_NEAR(area->view().zoom, 2.0, 1e-9);

    const Request request = area->request();
    m_sheet->confirm();
    const auto result = testutil::run(std::move(task));
    ASSERT_TRUE(result.has_value());
    expectCentreMatches(*result, source, framedCentre(request));
}

TEST_F(ImageCropSheetTest, PaintsThePhotoUnderTheRoundFrame)
{
    QImage flat(800, 800, QImage::Format_RGB32);
    flat.fill(QColor(200, 200, 200));
    auto task = open(encode(flat));
    ASSERT_TRUE(waitReady());
    CropWorkArea* area = m_sheet->workArea();
    const QImage shot = area->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    auto at = [&](QPointF p) { return shot.pixelColor((p * dpr).toPoint()); };
    const QPointF c = QRectF(area->rect()).center();
    const qreal r = area->frameDiameter() / 2;
    // Inside the frame the photo shows as it is; outside it is darkened to 45%.
    EXPECT_TRUE(pixelNear(at(c), QColor(200, 200, 200), 2));
    // 0.7 × 1.2 = 0.84 of the radius along both axes lies 1.19 radii from the centre: outside the
    // circle, yet still on the square photo, which reaches one radius each way. The expected grey
    // is 200 × 0.45 = 90.
    EXPECT_TRUE(pixelNear(at(c + QPointF(r * 0.7, r * 0.7) * 1.2), QColor(90, 90, 90), 3));
    // The white ring on the frame's edge.
    EXPECT_GT(at(c + QPointF(r, 0)).red(), 235);
    EXPECT_GT(at(c - QPointF(0, r)).red(), 235);
    m_sheet->cancel();
    EXPECT_FALSE(testutil::run(std::move(task)).has_value());
}

TEST_F(ImageCropSheetTest, CloseAndEscapeGiveNothing)
{
    const QByteArray bytes = encode(gradient(300, 200));
    struct Case {
        const char* name;
        bool waitForImage;
        std::function<void(ImageCropSheet*)> close;
    };
    const std::vector<Case> cases = {
        {"X while loading", false,
         [](ImageCropSheet* s) {
             QTest::mouseClick(s->findChild<QAbstractButton*>("imageCropClose"), Qt::LeftButton);
         }},
        {"X when ready", true,
         [](ImageCropSheet* s) {
             QTest::mouseClick(s->findChild<QAbstractButton*>("imageCropClose"), Qt::LeftButton);
         }},
        {"back key", true, [](ImageCropSheet* s) { QTest::keyClick(s, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = open(bytes);
        ASSERT_NE(m_sheet, nullptr);
        if (c.waitForImage) {
            ASSERT_TRUE(waitReady());
        }
        QSignalSpy finished(m_sheet.data(), &ImageCropSheet::finished);
        c.close(m_sheet);
        EXPECT_FALSE(testutil::run(std::move(task)).has_value());
        EXPECT_EQ(finished.count(), 1);
        // The next round opens a sheet on the same host and looks it up with findChild, which
        // could return this one if it were still there.
        EXPECT_TRUE(testutil::waitUntil([this] { return m_sheet.isNull(); }));
    }
}

TEST_F(ImageCropSheetTest, DoublePressCropsOnce)
{
    auto task = open(encode(gradient(900, 600)));
    ASSERT_TRUE(waitReady());
    QAbstractButton* done = button("imageCropDone");
    QSignalSpy busy(m_sheet.data(), &ImageCropSheet::busyChanged);
    QSignalSpy finished(m_sheet.data(), &ImageCropSheet::finished);
    EXPECT_TRUE(buttonInk(done).orange);

    QTest::mouseClick(done, Qt::LeftButton);
    // Busy: the button greys out and ignores presses until the crop ends.
    EXPECT_TRUE(m_sheet->isBusy());
    EXPECT_FALSE(done->isEnabled());
    const ButtonInk busyInk = buttonInk(done);
    EXPECT_TRUE(busyInk.grey);
    EXPECT_FALSE(busyInk.orange);
    QTest::mouseClick(done, Qt::LeftButton);
    // This call goes past the disabled button, so the sheet itself has to refuse a second crop
    // while one is running.
    m_sheet->confirm();
    EXPECT_EQ(m_sheet->cropsStarted(), 1);

    const auto result = testutil::run(std::move(task));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(decode(*result).image.size(), QSize(600, 600));
    EXPECT_EQ(finished.count(), 1);
    // One signal, carrying true: a crop that succeeds finishes the sheet without announcing a
    // change back to not busy.
    ASSERT_EQ(busy.count(), 1);
    EXPECT_TRUE(busy.at(0).at(0).toBool());
}

TEST_F(ImageCropSheetTest, UnreadableBytesKeepThePageOpen)
{
    auto task = open(QByteArray("\x89PNG garbage", 12));
    ASSERT_NE(m_sheet, nullptr);
    // Connected straight after opening, before the wait lets events run, so that the result of
    // loading is caught.
    QSignalSpy loaded(m_sheet.data(), &ImageCropSheet::loaded);
    ASSERT_TRUE(testutil::waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_FALSE(loaded.at(0).at(0).toBool());
    EXPECT_FALSE(m_sheet->isImageReady());
    EXPECT_FALSE(button("imageCropDone")->isEnabled());

    QSignalSpy finished(m_sheet.data(), &ImageCropSheet::finished);
    // Without an image confirm neither starts a crop nor finishes the sheet. The task stays
    // pending until the close button ends it with nothing.
    m_sheet->confirm();
    EXPECT_FALSE(m_sheet->isBusy());
    EXPECT_EQ(m_sheet->cropsStarted(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(m_sheet->isVisible());

    QTest::mouseClick(button("imageCropClose"), Qt::LeftButton);
    EXPECT_FALSE(testutil::run(std::move(task)).has_value());
}

TEST_F(ImageCropSheetTest, ClosingTheWindowEndsTheTask)
{
    auto task = open(encode(gradient(300, 200)));
    ASSERT_TRUE(waitReady());
    // Deletes the window, and the sheet with it, while the task is still waiting. The task has to
    // end empty and not wait for an answer that can no longer come.
    m_host.reset();
    EXPECT_FALSE(testutil::run(std::move(task), 2000).has_value());
    EXPECT_TRUE(testutil::waitUntil([this] { return m_sheet.isNull(); }));
}

TEST(ImageCropSheetNoHostTest, NoWindowGivesNothing)
{
    // With no window to show a sheet over, the task ends with nothing and needs no user action.
    EXPECT_FALSE(testutil::run(showImageCropSheet(nullptr, QByteArray("x"))).has_value());
}
