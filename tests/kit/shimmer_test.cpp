/*
 * Checks the loading placeholders: when their animation runs, what colours it paints, and how many
 * skeleton rows they hold and at what size. Visible placeholders share one process-wide clock,
 * which starts with the first one shown and stops when the last is hidden or destroyed. Its phase
 * places a single highlight band across each placeholder, and the shapes inside take their colour
 * from that band. Because the clock outlives each test, a test has to leave it stopped and its
 * phase released for the next one.
 */
#include "kit/shimmer.h"
#include "support/wait.h"

#include <QEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The two greys lie 16 steps apart in each channel (26 and 42), so the small tolerances used below
// cannot take one for the other.
const QColor kBase = QColor(0x1A, 0x1A, 0x1A);
const QColor kHighlight = QColor(0x2A, 0x2A, 0x2A);

// Compares channel by channel and leaves alpha out: with a tolerance of 1, a grey of 41 still
// passes for the highlight's 42, and 40 does not.
bool shimmerNear(QColor a, QColor b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The widget must exist: the result of a findChild goes straight in here and is dereferenced
    // without a check.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget, so counting a paint does not stop it.
        return false;
    }
};

// Releases the fixed phase whatever the test's outcome.
struct FixedPhase {
    explicit FixedPhase(qreal phase) { ShimmerClock::instance().setFixedPhase(phase); }
    // An empty phase hands the clock back to its own running; a phase left fixed would carry over
    // into later tests, since they use the same instance.
    ~FixedPhase() { ShimmerClock::instance().setFixedPhase(std::nullopt); }
};

// Gives the widths of the boxes of one height at any depth under root, in findChildren order.
// Height is the only thing that picks them, so boxes with another role but the same height come
// along too.
QList<int> boxWidths(QWidget& root, int height)
{
    QList<int> widths;
    for (ShimmerBox* box : root.findChildren<ShimmerBox*>())
        if (box->height() == height)
            widths << box->width();
    return widths;
}

} // namespace

TEST(ShimmerTest, AnimatesOnlyWhileVisible)
{
    ShimmerClock& clock = ShimmerClock::instance();
    // Holds only if no earlier test left a placeholder visible, as the clock is shared by the
    // whole process.
    ASSERT_FALSE(clock.isRunning());
    ListShimmer first(2);
    ListShimmer second(2);
    PaintCounter firstPaints(first.findChild<ShimmerCircle*>());
    PaintCounter secondPaints(second.findChild<ShimmerCircle*>());
    EXPECT_FALSE(clock.isRunning()) << "built but not shown";

    first.show();
    EXPECT_TRUE(clock.isRunning());
    // Read before the waits, so that the later comparison shows the phase has moved on since the
    // start.
    const qreal phase = clock.phase();
    ASSERT_TRUE(testutil::waitUntil([&] { return firstPaints.count >= 3; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return clock.phase() != phase; }));

    // The second keeps the clock going; the hidden one gets no more frames.
    second.show();
    // The order matters: with the second already visible, the clock never drops to zero users
    // here, and the frames that follow come from the same run.
    first.hide();
    const int frozen = firstPaints.count;
    // Starting again from zero makes the next three paints new ones, which proves that frames were
    // sent after the first was hidden while its own count stood still.
    secondPaints.count = 0;
    ASSERT_TRUE(testutil::waitUntil([&] { return secondPaints.count >= 3; }));
    EXPECT_EQ(firstPaints.count, frozen);
    EXPECT_EQ(clock.visibleCount(), 1);

    second.hide();
    EXPECT_FALSE(clock.isRunning());
    first.show();
    EXPECT_TRUE(clock.isRunning());
}

TEST(ShimmerTest, AHiddenPlaceholderDropsItsSkeletonAndMakesItAgainWhenShown)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* shimmer = new ListShimmer(3);
    layout->addWidget(shimmer);
    window.resize(320, 400);
    window.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return shimmer->isVisible(); }));
    ASSERT_EQ(shimmer->findChildren<ListItemSkeleton*>().size(), 3);
    // Both sizes are taken while the rows exist, to compare with what the placeholder answers once
    // it is empty.
    const QSize hint = shimmer->sizeHint();
    const QSize minimum = shimmer->minimumSizeHint();

    // Hidden (a loaded page shows in front of it): the rows go, the size it asks for stays.
    shimmer->hide();
    // The placeholder lets go of its child at once, but the row widgets may last a little longer,
    // so their end is waited for.
    EXPECT_EQ(shimmer->child(), nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return shimmer->findChildren<ListItemSkeleton*>().isEmpty(); }));
    EXPECT_EQ(shimmer->sizeHint(), hint);
    EXPECT_EQ(shimmer->minimumSizeHint(), minimum);

    // Shown again (a reload): the rows are back, on screen and swept by the clock.
    shimmer->show();
    // Stops the test here if there is no child, because the lines below call through that pointer.
    ASSERT_NE(shimmer->child(), nullptr);
    EXPECT_EQ(shimmer->findChildren<ListItemSkeleton*>().size(), 3);
    EXPECT_TRUE(shimmer->child()->isVisible());
    EXPECT_EQ(shimmer->sizeHint(), hint);
    EXPECT_TRUE(ShimmerClock::instance().isRunning());
    // The rows were made anew, so this has to look up a new circle; one found before the hide
    // would be gone.
    PaintCounter paints(shimmer->findChild<ShimmerCircle*>());
    ASSERT_TRUE(testutil::waitUntil([&] { return paints.count >= 2; }));

    // A wrap given its content keeps it.
    auto* own = new QWidget;
    // This wrap was handed a finished widget instead of making its own rows, so hiding must leave
    // that same widget in place.
    ShimmerWrap wrap(own);
    wrap.show();
    wrap.hide();
    EXPECT_EQ(wrap.child(), own);
}

TEST(ShimmerTest, DestroyedWhileShownLeavesTheClock)
{
    auto shimmer = std::make_unique<FeedShimmer>();
    shimmer->show();
    EXPECT_TRUE(ShimmerClock::instance().isRunning());
    // Destroyed without a hide first: the clock must lose this user all the same, or it would go
    // on running with nothing to paint.
    shimmer.reset();
    EXPECT_FALSE(ShimmerClock::instance().isRunning());
}

TEST(ShimmerTest, OneBandSweepsAllRowsTogether)
{
    // Rows of 44-pixel avatars: the circle spans x 16..60, the text lines x 72..212 and 72..272.
    enum Shape { circle, firstLine, secondLine };
    struct Case {
        qreal phase;
        int x;
        Shape shape;
        QColor expected; // invalid: anything but the highlight
    };
    // The band's centre is at -200 + 800 * phase, so phase 0.5 lights x 200 and phase 0.3 lights x
    // 40, inside the circle. Samples at 250 and 260 use the second line because the first ends at
    // 212.
    const std::vector<Case> cases{
        {0.0, 38, circle, kBase},          {0.0, 200, firstLine, kBase},  // band still left
        {1.0, 38, circle, kBase},          {1.0, 260, secondLine, kBase}, // band gone right
        {0.5, 200, firstLine, kHighlight}, {0.5, 200, secondLine, kHighlight},
        {0.5, 38, circle, QColor()}, // one band for the whole column: the circle is not lit
        {0.3, 40, circle, kHighlight},     {0.3, 250, secondLine, kBase},
    };
    ListShimmer shimmer(4);
    shimmer.resize(400, 400);
    shimmer.show();
    const QList<ListItemSkeleton*> rows = shimmer.findChildren<ListItemSkeleton*>();
    ASSERT_EQ(rows.size(), 4);
    // The y of each shape's middle in the shimmer, per row.
    const auto middleY = [&](ListItemSkeleton* row, Shape shape) {
        // The circle is the default target; the lines are sorted by y because findChildren returns
        // them in child order, which need not be their order on screen.
        QWidget* target = row->findChild<ShimmerCircle*>();
        if (shape != circle) {
            QList<ShimmerBox*> lines = row->findChildren<ShimmerBox*>();
            std::sort(lines.begin(), lines.end(),
                      [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
            target = lines.at(shape == firstLine ? 0 : 1);
        }
        // The shapes sit inside nested widgets, so the middle is mapped to the shimmer, whose
        // picture is sampled.
        return target->mapTo(&shimmer, target->rect().center()).y();
    };
    for (const Case& c : cases) {
        FixedPhase fixed(c.phase);
        // At a width of 400 the centre runs from half a width left of the column, -200 at phase 0,
        // to half a width past its right edge, 600 at phase 1.
        EXPECT_DOUBLE_EQ(shimmer.highlightCentre(), -200 + 800 * c.phase);
        const QImage shot = shimmer.grab().toImage();
        const QColor firstRow = shot.pixelColor(c.x, middleY(rows.first(), c.shape));
        for (ListItemSkeleton* row : rows) {
            const QColor got = shot.pixelColor(c.x, middleY(row, c.shape));
            // An invalid colour marks a case that only has to differ from the highlight, by more
            // than 3 in at least one channel.
            if (c.expected.isValid())
                EXPECT_TRUE(shimmerNear(got, c.expected))
                    << "phase " << c.phase << " x " << c.x << " got " << got.name().toStdString();
            else
                EXPECT_FALSE(shimmerNear(got, kHighlight, 3)) << "phase " << c.phase << " x " << c.x;
            // No tolerance here: at the same x and phase the rows must match exactly, which they
            // would not if each row had a band of its own.
            EXPECT_EQ(got, firstRow) << "rows differ at phase " << c.phase;
        }
    }
}

TEST(ShimmerTest, ShapesOutsideAShimmerArePlainWhite)
{
    ShimmerBox box(40, 20, 6);
    box.resize(40, 20);
    EXPECT_EQ(box.grab().toImage().pixelColor(20, 10), QColor(Qt::white));
    ShimmerCircle dot(30);
    EXPECT_EQ(dot.size(), QSize(30, 30));
    EXPECT_EQ(dot.grab().toImage().pixelColor(15, 15), QColor(Qt::white));
}

TEST(ShimmerTest, WindowProportionalWidthsFollowTheWindow)
{
    struct Case {
        std::function<QWidget*()> make;
        int boxHeight;
        QList<qreal> fractions;
    };
    const std::vector<Case> cases{
        {[] { return new NotificationsShimmer(2); }, 12, {0.6}},
        {[] { return new FeedShimmer(1); }, 12, {0.7, 0.5}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> shimmer(c.make());
        for (int width : {420, 760, 1000}) {
            shimmer->resize(width, 600);
            shimmer->show();
            for (qreal fraction : c.fractions) {
                // The fraction is of the full width, with no padding taken off: 0.6 of 420 gives
                // 252, and 0.7 gives 294.
                const int expected = qRound(fraction * width);
                EXPECT_TRUE(testutil::waitUntil(
                    [&] { return boxWidths(*shimmer, c.boxHeight).contains(expected); }, 2000))
                    << "width " << width << " fraction " << fraction;
            }
        }
    }
}

TEST(ShimmerTest, SkeletonRowsHaveTheirHeights)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        int height;
    };
    // The sums list the parts from top to bottom, so a changed gap is easy to find: a notification
    // comes to 48, a post to 114, a table row to 36.
    const std::vector<Case> cases{
        {"notification", [] { return new NotificationSkeleton; }, 10 + 12 + 6 + 10 + 10},
        {"conversation", [] { return new ConversationSkeleton; }, 12 + 50 + 12},
        {"friend", [] { return new FriendSkeleton; }, 10 + 44 + 10},
        {"post", [] { return new PostSkeleton; },
         12 + 13 + 4 + 10 + 10 + 12 + 5 + 12 + 12 + 12 + 12},
        {"leaderboard", [] { return new LeaderboardSkeleton; }, 8 + 40 + 8},
        {"list item", [] { return new ListItemSkeleton(44); }, 10 + 44 + 10},
        {"list item 60", [] { return new ListItemSkeleton(60); }, 10 + 60 + 10},
        {"table row", [] { return new TableRowSkeleton(4); }, 8 + 4 + 12 + 4 + 8},
        {"schedule", [] { return new ScheduleItemSkeleton; }, 8 + 60 + 8},
        {"dashboard card", [] { return new DashboardCardSkeleton(120); }, 120 + 12},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> row(c.make());
        // The size hint is enough here, so the rows are never shown and the clock stays out of it.
        EXPECT_EQ(row->sizeHint().height(), c.height) << c.name;
    }
}

TEST(ShimmerTest, PlaceholdersRepeatTheirSkeletons)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        std::function<int(QWidget&)> rows;
        int expected;
    };
    // The argument only carries a type: the null pointer is never dereferenced, and its pointee
    // becomes the class that the returned function counts.
    const auto countOf = [](auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        return [](QWidget& w) { return int(w.findChildren<T*>().size()); };
    };
    const std::vector<Case> cases{
        {"notifications", [] { return new NotificationsShimmer; },
         countOf((NotificationSkeleton*)nullptr), 8},
        {"conversations", [] { return new ConversationsShimmer; },
         countOf((ConversationSkeleton*)nullptr), 6},
        {"friends", [] { return new FriendsShimmer; }, countOf((FriendSkeleton*)nullptr), 8},
        {"feed", [] { return new FeedShimmer; }, countOf((PostSkeleton*)nullptr), 4},
        {"leaderboard", [] { return new LeaderboardShimmer; },
         countOf((LeaderboardSkeleton*)nullptr), 10},
        {"schedule", [] { return new ScheduleShimmer; }, countOf((ScheduleItemSkeleton*)nullptr),
         6},
        {"list", [] { return new ListShimmer(10, 44); }, countOf((ListItemSkeleton*)nullptr), 10},
        {"table rows", [] { return new TableShimmer; }, countOf((TableRowSkeleton*)nullptr), 10},
        {"table cells", [] { return new TableShimmer(3, 5); }, countOf((ShimmerBox*)nullptr), 15},
        {"dashboard", [] { return new DashboardShimmer; }, countOf((DashboardCardSkeleton*)nullptr),
         4},
        {"owner dashboard", [] { return new OwnerDashboardShimmer; },
         countOf((DashboardCardSkeleton*)nullptr), 6},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> shimmer(c.make());
        // Counted without a show, so the skeletons must already exist once the constructor is
        // done.
        EXPECT_EQ(c.rows(*shimmer), c.expected) << c.name;
    }
}

TEST(ShimmerTest, OwnerDashboardSharesRowsBetweenTwoCards)
{
    OwnerDashboardShimmer shimmer;
    shimmer.resize(400, 800);
    shimmer.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return shimmer.isVisible(); }));
    QList<int> widths;
    QList<int> heights;
    // The expected lists rely on findChildren order: the four paired cards first, then the two
    // that take the whole inner width, 400 - 32 = 368.
    for (DashboardCardSkeleton* card : shimmer.findChildren<DashboardCardSkeleton*>()) {
        widths << card->width();
        heights << card->height();
    }
    // 16 of padding each side, a gap of 12 between the pair: (400 - 32 - 12) / 2 = 178.
    EXPECT_EQ(widths, (QList<int>{178, 178, 178, 178, 368, 368}));
    EXPECT_EQ(heights, (QList<int>{92, 92, 92, 92, 212, 162}));
    const QList<DashboardCardSkeleton*> cards = shimmer.findChildren<DashboardCardSkeleton*>();
    EXPECT_EQ(cards[0]->x(), 16);
    // The second card starts after the left padding, the first card and the gap, at 206.
    EXPECT_EQ(cards[1]->x(), 16 + 178 + 12);
}
