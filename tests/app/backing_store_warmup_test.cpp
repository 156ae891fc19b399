#include "app/backing_store_warmup.h"

#include <QBackingStore>
#include <QImage>
#include <QPalette>
#include <QRegion>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The window store's image between beginPaint and endPaint, copied.
QImage storeImage(QWidget& window)
{
    QBackingStore* store = window.backingStore();
    store->beginPaint(QRegion());
    const auto* image = dynamic_cast<QImage*>(store->paintDevice());
    QImage copy = image ? image->copy() : QImage();
    store->endPaint();
    return copy;
}

} // namespace

// The touched pages are the first frame's: what the window paints afterwards is intact at every
// page's first byte (a write racing or following the paint shows there as a dark pixel).
TEST(BackingStoreWarmUpTest, FirstFrameIsIntactAtEveryTouchedPage)
{
    QWidget window;
    window.resize(640, 400);
    QPalette palette = window.palette();
    const QColor fill(0xf2, 0xc9, 0x4c);
    palette.setColor(QPalette::Window, fill);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.show();

    BackingStoreWarmUp warmUp(&window);
    warmUp.join();
    EXPECT_EQ(window.backingStore()->size(), window.size());

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.repaint();
    const QImage image = storeImage(window);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), window.size() * window.devicePixelRatio());

    const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    const int bytesPerPixel = image.depth() / 8;
    int wrong = 0;
    int checked = 0;
    for (qsizetype at = 0; at < image.sizeInBytes(); at += page) {
        const int y = int(at / image.bytesPerLine());
        const int x = int((at % image.bytesPerLine()) / bytesPerPixel);
        if (x >= image.width())
            continue;   // the padding at a line's end
        ++checked;
        if (image.pixelColor(x, y).rgb() != fill.rgb())
            ++wrong;
    }
    EXPECT_GT(checked, 200);
    EXPECT_EQ(wrong, 0);
}

// No window, or a window never shown (its store is made at its first show): nothing to touch,
// no store made for it, and the join returns at once (twice is no fault).
TEST(BackingStoreWarmUpTest, NothingToTouchIsNoFault)
{
    {
        BackingStoreWarmUp none(nullptr);
        none.join();
    }
    QWidget hidden;
    hidden.resize(300, 200);
    {
        BackingStoreWarmUp notShown(&hidden);
        notShown.join();
        notShown.join();
    }
    EXPECT_EQ(hidden.backingStore(), nullptr);
}
