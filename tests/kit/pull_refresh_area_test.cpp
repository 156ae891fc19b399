/*
 * Drives the pull-to-refresh scroll area with hand-made mouse and wheel events and counts the
 * refreshes it asks for. The fixture shows the area around a column taller than itself and adds
 * one to a counter at each request. The tests then watch that counter: one drags to either side of
 * the threshold, the other scrolls away from the top and turns the wheel.
 */
#include "kit/progress_ring.h"
#include "kit/pull_refresh_area.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A tall column in a 300 x 200 area, shown.
struct PullAreaFixture {
    PullRefreshArea area;
    int requests = 0;
    PullAreaFixture()
    {
        auto* tall = new QWidget;
        tall->setMinimumHeight(1000);
        area.setWidget(tall);
        area.resize(300, 200);
        area.show();
        QObject::connect(&area, &PullRefreshArea::refreshRequested, [this] { ++requests; });
    }
    void drag(int from, int distance)
    {
        QWidget* port = area.viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(100, from));
        const QPointF to(100, from + distance);
        // A move names no button of its own and carries the left one as held, which is what makes
        // it a drag.
        QMouseEvent move(QEvent::MouseMove, to, port->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, {}, to.toPoint());
    }
    void wheelUp()
    {
        QWidget* port = area.viewport();
        const QPointF at(100, 100);
        // 120 is one notch of an ordinary wheel, in eighths of a degree; positive turns towards
        // the top.
        QWheelEvent e(at, port->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(port, &e);
    }
};

} // namespace

TEST(PullRefreshArea, ADragPastTheThresholdAtTheTopAsksOnceUntilTheRefreshEnds)
{
    PullAreaFixture f;
    f.drag(20, PullRefreshArea::kPullThreshold - 10);
    EXPECT_EQ(f.requests, 0);
    EXPECT_FALSE(f.area.isRefreshing());

    f.drag(20, PullRefreshArea::kPullThreshold + 10);
    EXPECT_EQ(f.requests, 1);
    EXPECT_TRUE(f.area.isRefreshing());
    EXPECT_TRUE(f.area.indicator()->isVisible());
    f.drag(20, PullRefreshArea::kPullThreshold + 40); // while it runs: nothing more
    EXPECT_EQ(f.requests, 1);

    // The fixture only counts requests, so the refresh goes on until this call ends it and lets
    // the next drag ask again.
    f.area.setRefreshing(false);
    EXPECT_FALSE(f.area.indicator()->isVisible());
    f.drag(20, PullRefreshArea::kPullThreshold + 10);
    EXPECT_EQ(f.requests, 2);
}

TEST(PullRefreshArea, NothingWhenScrolledDownAndTheWheelCountsHalfItsTurn)
{
    PullAreaFixture f;
    f.area.verticalScrollBar()->setValue(50);
    f.drag(20, PullRefreshArea::kPullThreshold + 40);
    EXPECT_EQ(f.requests, 0);

    f.area.verticalScrollBar()->setValue(0);
    f.wheelUp(); // 60 of pull
    EXPECT_EQ(f.requests, 0);
    f.wheelUp(); // 120
    EXPECT_EQ(f.requests, 1);
    EXPECT_TRUE(f.area.isRefreshing());
}
