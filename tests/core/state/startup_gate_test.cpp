/*
 * Checks when work put off at startup is allowed to run. Jobs wait in the gate from arm until a
 * chosen page has painted or the fallback time is over; after that they run at once. afterPaintOf
 * and afterNextFrame put off a single callback in a similar way, without the gate being armed in
 * their tests. Work tied to a destroyed object is dropped.
 */
#include "core/state/startup_gate.h"
#include "support/wait.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {
// Counts its paint events, so a test can tell whether a callback ran before or after a frame.
struct Counted : QWidget {
    using QWidget::QWidget;
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
};
} // namespace

// The gate is process-wide: each case releases it before it ends.
TEST(StartupGateTest, WorkWaitsForThePageToPaintThenRunsOnceSkippingGoneContexts)
{
    // Far longer than the 10000 ms waits below, so within them only a paint can open the gate, not
    // the fallback.
    StartupGate::arm(60000);
    ASSERT_TRUE(StartupGate::isWaiting());
    QWidget window;
    window.resize(320, 240);
    auto* loader = new Counted(&window);
    loader->setGeometry(0, 0, 320, 240);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 0, 320, 240);
    // Hidden while the loader covers the same area, so the window's first frames contain no paint
    // of the page.
    page->hide();
    QObject context;
    auto gone = std::make_unique<QObject>();
    QStringList ran;
    StartupGate::run(&context, [&] { ran << "context"; });
    StartupGate::run(nullptr, [&] { ran << "none"; });
    StartupGate::run(gone.get(), [&] { ran << "gone"; });
    // Destroyed after its job was queued but before the release, so the gate has to notice that
    // the context is gone when it runs the jobs.
    gone.reset();
    StartupGate::releaseAfterPaintOf(page);

    // Frames without the page (the loader alone) release nothing.
    window.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return loader->paints > 0; }, 10000));
    // One more turn of the event loop, in case a release was queued by the loader's paint.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(StartupGate::isWaiting());

    page->show();
    page->raise();
    ASSERT_TRUE(testutil::waitUntil([&] { return ran.size() >= 2; }, 10000));
    // The wait ends at two entries; this turn gives the job of the gone context a chance to show
    // up wrongly.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{"context", "none"}));
    EXPECT_FALSE(StartupGate::isWaiting());

    // Released: work runs at once.
    StartupGate::run(&context, [&] { ran << "later"; });
    // No events are processed in between, so the job must have run inside the call itself.
    EXPECT_EQ(ran.last(), QStringLiteral("later"));
    page->update();
    QCoreApplication::processEvents();
    // Another paint of the page must not run the old jobs again: two from the queue and "later"
    // make three.
    EXPECT_EQ(ran.size(), 3);
}

TEST(StartupGateTest, WithoutAPaintTheFallbackReleases)
{
    // No widget exists here, so only the 50 ms fallback can open the gate.
    StartupGate::arm(50);
    bool ran = false;
    StartupGate::run(nullptr, [&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(testutil::waitUntil([&] { return ran; }, 10000));
    EXPECT_FALSE(StartupGate::isWaiting());
}

TEST(StartupGateTest, AfterPaintOfRunsOnceAfterTheRootsFrameAndNeverForAGoneRoot)
{
    QWidget window;
    window.resize(320, 240);
    auto* page = new Counted(&window);
    page->setGeometry(0, 0, 320, 240);
    page->hide();
    int ran = 0;
    // Stays -1 until the callback runs, so a value of at least 1 proves that the page had painted
    // by then.
    int paintsThen = -1;
    StartupGate::afterPaintOf(page, [&] {
        ++ran;
        paintsThen = page->paints;
    });
    auto* gone = new QWidget(&window);
    bool goneRan = false;
    StartupGate::afterPaintOf(gone, [&] { goneRan = true; });
    // Deleted before the window is shown, so its paint can never come and its callback must be
    // dropped.
    delete gone;

    window.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);   // hidden: no frame of it yet

    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return ran > 0; }, 10000));
    EXPECT_GE(paintsThen, 1);
    // A second frame of the same page; the callback was for one frame only, so the count stays 1.
    page->update();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(goneRan);
}

TEST(StartupGateTest, AfterNextFrameWaitsForAShownWindowsPaintOnlyAndSkipsAGoneContext)
{
    QObject context;
    // No window shown: on the next turns.
    bool alone = false;
    StartupGate::afterNextFrame(&context, [&] { alone = true; }, 60000);
    // Even with no window to wait for, the callback does not run inside the call.
    EXPECT_FALSE(alone);
    ASSERT_TRUE(testutil::waitUntil([&] { return alone; }, 10000));

    Counted window;
    window.resize(320, 240);
    window.show();
    // The first frame has to be over before the next callback is registered, or that frame would
    // trigger it.
    ASSERT_TRUE(testutil::waitUntil([&] { return window.paints > 0; }, 10000));
    int paintsThen = -1;
    StartupGate::afterNextFrame(&context, [&] { paintsThen = window.paints; }, 60000);
    auto gone = std::make_unique<QObject>();
    bool goneRan = false;
    StartupGate::afterNextFrame(gone.get(), [&] { goneRan = true; }, 60000);
    gone.reset();
    // Read before any events are processed, as the baseline for the frame still to come.
    const int before = window.paints;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(paintsThen, -1); // nothing painted since
    // Asks for the frame the callback is waiting for. Its count must be above the baseline, which
    // shows that it ran after the new paint.
    window.update();
    ASSERT_TRUE(testutil::waitUntil([&] { return paintsThen >= 0; }, 10000));
    EXPECT_GT(paintsThen, before);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(goneRan);

    // A shown window that paints nothing: at the fallback time.
    bool late = false;
    // No update is requested, so the 30 ms fallback is what has to run it.
    StartupGate::afterNextFrame(&context, [&] { late = true; }, 30);
    ASSERT_TRUE(testutil::waitUntil([&] { return late; }, 10000));
}

TEST(StartupGateTest, FirstJobsGoAheadOfTheRestInTheOrderGiven)
{
    StartupGate::arm(60000);
    QStringList ran;
    // Queued as a, first 1, b, first 2 and expected as first 1, first 2, a, b: runFirst jobs
    // overtake the others, but each group keeps its own order.
    StartupGate::run(nullptr, [&] { ran << "a"; });
    StartupGate::runFirst(nullptr, [&] { ran << "first 1"; });
    StartupGate::run(nullptr, [&] { ran << "b"; });
    StartupGate::runFirst(nullptr, [&] { ran << "first 2"; });
    QWidget page;
    page.resize(200, 100);
    // Registered before show, so the page's first frame can't be missed.
    StartupGate::releaseAfterPaintOf(&page);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return ran.size() == 4; }, 10000));
    EXPECT_EQ(ran, (QStringList{"first 1", "first 2", "a", "b"}));
    // Released with nothing left: at once.
    StartupGate::runFirst(nullptr, [&] { ran << "now"; });
    EXPECT_EQ(ran.last(), QStringLiteral("now"));
}
