/*
 * Opens a draggable sheet in a shown window and checks how a drag on its grab strip changes its
 * height, a fraction of the window's height kept between two stops. Mouse events sent by
 * dragGrabZone go to the strip, and the outcome is read back from the frame's fraction, the
 * panel's geometry and the fractionChanged signal. The later tests call the frame directly, for
 * starts beyond the stops, drag calls without a press, and the mode with dragging off.
 */
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"

#include "support/wait.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A narrow window with the overlay host, where a sheet rises from the bottom.
struct DraggableFrameArea {
    QWidget window;
    OverlayHost* host;
    explicit DraggableFrameArea(int width = 420, int height = 800)
    {
        window.resize(width, height);
        host = new OverlayHost(&window);
        window.show();
    }
};

DraggableSheetFrame* draggableFrameWithText(double initial, double min, double max)
{
    auto* frame = new DraggableSheetFrame(initial, min, max);
    frame->body()->addWidget(new QLabel(QStringLiteral("Contenuto")));
    return frame;
}

// Press on the grab zone, move dy in steps, release: screen positions from where the press
// was, as a pointer moves while the strip moves with the sheet under it.
void dragGrabZone(QWidget* grab, int dy)
{
    const QPointF local(grab->rect().center());
    // The start is fixed in screen coordinates before the first event. The local position is then
    // worked out anew for each event from where the strip is at that moment; a stale one would mix
    // the strip's own movement into the drag.
    const QPointF start = grab->mapToGlobal(local);
    auto send = [grab](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, grab->mapFromGlobal(global), global, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(grab, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // With dy = -800 the moves land 200, 400, 600 and 800 pixels above the press. The release
    // repeats the last position, so it adds no movement.
    for (int i = 1; i <= 4; ++i)
        send(QEvent::MouseMove, start + QPointF(0, dy * i / 4.0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPointF(0, dy), Qt::LeftButton, Qt::NoButton);
}

} // namespace

TEST(DraggableSheetFrameTest, OpensAtItsStopAndDragsBetweenItsLimitsThenClosesWhenPulledWellBelow)
{
    struct Case {
        const char* name;
        double initial, min, max;
    };
    for (const Case& k : {Case{"member sheet", 0.85, 0.5, 0.95}, Case{"wizard", 0.8, 0.5, 0.95},
                          Case{"reactivation", 0.7, 0.4, 0.9}, Case{"composer", 0.8, 0.6, 0.95}}) {
        SCOPED_TRACE(k.name);
        DraggableFrameArea a;
        DraggableSheetFrame* frame = draggableFrameWithText(k.initial, k.min, k.max);
        SheetOptions o;
        o.isScrollControlled = true; // a sheet that may pass 9/16 of the window
        AppSheet* sheet = a.host->openSheet(frame, AppColors::surface, o);
        // The sheet may be deleted once it closes, so the last wait looks at this guarded pointer
        // and not at the raw one.
        QPointer<AppSheet> alive = sheet;
        ASSERT_TRUE(testutil::waitUntil([&] {
            // int() cuts off parts of a pixel, hence the tolerance of 1. QRect's bottom is y +
            // height - 1, so 799 is the last row of the window.
            const QRect p = sheet->panelGeometry();
            return std::abs(p.height() - int(800 * k.initial)) <= 1 && p.bottom() == 799;
        }));
        EXPECT_DOUBLE_EQ(frame->fraction(), k.initial);
        ASSERT_TRUE(frame->grabZone()->isVisible());
        ASSERT_TRUE(sheet->isVisible());

        QList<double> reported;
        QObject::connect(frame, &DraggableSheetFrame::fractionChanged, frame,
                         [&](double f) { reported << f; });
        dragGrabZone(frame->grabZone(), -800); // far up: held at the top stop
        EXPECT_DOUBLE_EQ(frame->fraction(), k.max);
        EXPECT_LE(std::abs(sheet->panelGeometry().height() - int(800 * k.max)), 1);
        ASSERT_FALSE(reported.isEmpty());
        EXPECT_DOUBLE_EQ(reported.last(), k.max);
        EXPECT_TRUE(sheet->isVisible());

        // 5 % below the bottom stop: held there, still open.
        dragGrabZone(frame->grabZone(), int(800 * (k.max - k.min + 0.05)));
        // For the member sheet the pull is 800 × (0.95 - 0.5 + 0.05) = 400 pixels, from 760 down
        // to 360, which is 40 below the stop at 400.
        EXPECT_DOUBLE_EQ(frame->fraction(), k.min);
        EXPECT_LE(std::abs(sheet->panelGeometry().height() - int(800 * k.min)), 1);
        ASSERT_FALSE(alive.isNull());
        EXPECT_TRUE(sheet->isVisible());

        // 15 % below it: the sheet closes.
        dragGrabZone(frame->grabZone(), int(800 * 0.15));
        // This pull starts from the stop, not from where the last one ended: 120 pixels below 400
        // asks for 280.
        EXPECT_TRUE(testutil::waitUntil([&] { return alive.isNull() || !alive->isVisible(); }));
    }
}

TEST(DraggableSheetFrameTest, AStartOutsideTheStopsIsClampedAndAMoveWithoutAPressDoesNothing)
{
    DraggableSheetFrame low(0.2, 0.5, 0.95);
    EXPECT_DOUBLE_EQ(low.fraction(), 0.5);
    DraggableSheetFrame high(1.2, 0.5, 0.95);
    EXPECT_DOUBLE_EQ(high.fraction(), 0.95);
    high.dragTo(-400);
    high.endDrag();
    EXPECT_DOUBLE_EQ(high.fraction(), 0.95);
    high.setFraction(0.1);
    EXPECT_DOUBLE_EQ(high.fraction(), 0.5);
}

TEST(DraggableSheetFrameTest, NotDraggableItHidesTheGrabZoneAndAsksForItsContentsSize)
{
    DraggableFrameArea a(1280, 800);
    DraggableSheetFrame* frame = draggableFrameWithText(0.85, 0.5, 0.95);
    auto* tall = new QWidget;
    tall->setFixedHeight(300);
    frame->body()->addWidget(tall);
    frame->setDraggable(false);
    SheetOptions o;
    o.centerOnDesktop = true;
    o.isScrollControlled = true;
    AppSheet* sheet = a.host->openSheet(frame, AppColors::surface, o);
    ASSERT_TRUE(sheet->isDialog());
    EXPECT_FALSE(frame->grabZone()->isVisible());
    // The body holds a label and a 300-pixel widget, so the hint must be at least 300 yet below
    // 400, the height of the bottom stop. A hint taken from the fraction 0.85 would be 680.
    EXPECT_LT(frame->sizeHint().height(), int(800 * 0.5));
    EXPECT_GE(frame->sizeHint().height(), 300);
    // A press on the hidden strip starts no drag.
    frame->beginDrag();
    frame->dragTo(-400);
    frame->endDrag();
    EXPECT_DOUBLE_EQ(frame->fraction(), 0.85);
    EXPECT_TRUE(sheet->isVisible());
}
