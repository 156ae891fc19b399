/*
 * Paints loading skeletons whose shapes share one moving highlight. A single clock keeps the set
 * of wraps on show and, while that set is not empty, its timer asks them to repaint. A shape being
 * painted looks up its parents for the nearest wrap, gets a gradient shifted into its own
 * coordinates and fills itself with it. The rows are put together from boxes and circles by small
 * layout helpers. The ready-made placeholders give their wrap a maker instead of a widget, so the
 * skeleton can be dropped while hidden and built again.
 */
#include "kit/shimmer.h"

#include "core/theme/theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHideEvent>
#include <QLinearGradient>
#include <QPainter>

#include <functional>

namespace {

// The skeletons' own greys; the theme has no tokens for them.
const QColor kShimmerBase = AppColors::shimmerBase;
const QColor kShimmerHighlight = AppColors::shimmerHighlight;

// A layout entry: a widget or a gap of empty space.
struct Item {
    // Both constructors convert implicitly, so a list such as {box(20, 20, 4), 12} reads as a box
    // followed by 12 pixels of space.
    Item(QWidget* w)
        : widget(w)
    {
    }
    Item(int space)
        : gap(space)
    {
    }
    // Null marks a gap: addItems looks at this before it reads gap.
    QWidget* widget = nullptr;
    int gap = 0;
};

void addItems(QBoxLayout* layout, std::initializer_list<Item> items, Qt::Alignment align = {})
{
    for (const Item& item : items) {
        if (item.widget)
            layout->addWidget(item.widget, 0, align);
        else
            layout->addSpacing(item.gap);
    }
}

// The fixed vertical policy holds the row at its hinted height while its width follows the column
// around it. Layout spacing is zero, so the gaps are those the caller adds.
QHBoxLayout* rowOf(QWidget* owner, int horizontal, int vertical)
{
    owner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(horizontal, vertical, horizontal, vertical);
    row->setSpacing(0);
    return row;
}

// The column has no parent yet, and neither do its boxes: the caller must add it to a row's
// layout, which gives the boxes their parent widget.
QVBoxLayout* columnOf(std::initializer_list<Item> items, Qt::Alignment align = Qt::AlignLeft)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Centred in the row's height, like the toolkit's shrink-wrapped columns.
    column->addStretch(1);
    addItems(column, items, align);
    column->addStretch(1);
    return column;
}

ShimmerBox* box(qreal width, qreal height, qreal radius)
{
    return new ShimmerBox(width, height, radius);
}

ShimmerCircle* circle(qreal diameter)
{
    return new ShimmerCircle(diameter);
}

// Makers of a placeholder's skeleton (a ShimmerWrap makes it again each time it shows).
// count rows from make, one under the other.
std::function<QWidget*()> repeated(int count, std::function<QWidget*()> make)
{
    // Captured by value: the maker outlives this call and runs again for each rebuild. The column
    // it returns has no parent until the wrap's layout takes it.
    return [count, make = std::move(make)] {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < count; ++i)
            layout->addWidget(make());
        // Takes the spare height, so the rows keep their own height and stay at the top. With a
        // count of zero this is the column's sole entry.
        layout->addStretch(1);
        return column;
    };
}

// A padded column that fill lays out.
std::function<QWidget*()> paddedColumn(std::function<void(QVBoxLayout*)> fill)
{
    return [fill = std::move(fill)] {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(0);
        fill(layout);
        layout->addStretch(1);
        return column;
    };
}

} // namespace

// ---- clock

ShimmerClock& ShimmerClock::instance()
{
    // A wrap's destructor calls detach, so the clock has to outlast the last wrap, even at exit.
    static ShimmerClock* clock = new ShimmerClock; // lives for the process, like the timers
    return *clock;
}

// The elapsed time starts here and runs on while the repaint timer is stopped; phase reads it, so
// late or missed ticks do not slow the sweep.
ShimmerClock::ShimmerClock()
{
    m_timer.setInterval(frameMs);
    connect(&m_timer, &QTimer::timeout, this, &ShimmerClock::tick);
    m_elapsed.start();
}

qreal ShimmerClock::phase() const
{
    if (m_fixedPhase)
        return std::clamp<qreal>(*m_fixedPhase, 0.0, 1.0);
    // 2000 ms after the start gives 2000 % 1500 = 500, a phase of 0.33. The running value stays
    // below 1; a fixed phase may be exactly 1.
    return qreal(m_elapsed.elapsed() % periodMs) / periodMs;
}

void ShimmerClock::setFixedPhase(std::optional<qreal> phase)
{
    m_fixedPhase = phase;
    // Repaints the wraps on show at once, without waiting for a tick.
    for (ShimmerWrap* wrap : std::as_const(m_wraps))
        wrap->update();
}

void ShimmerClock::attach(ShimmerWrap* wrap)
{
    // A set, so attaching a wrap that is already in changes nothing.
    m_wraps.insert(wrap);
    if (!m_timer.isActive())
        m_timer.start();
}

void ShimmerClock::detach(ShimmerWrap* wrap)
{
    // Harmless for a wrap that is not in the set, as when the destructor follows a hideEvent.
    m_wraps.remove(wrap);
    if (m_wraps.isEmpty())
        m_timer.stop();
}

void ShimmerClock::tick()
{
    // Updating a wrap repaints the shapes inside it too, and they ask for a new brush as they
    // paint.
    for (ShimmerWrap* wrap : std::as_const(m_wraps))
        wrap->update();
    emit ticked();
}

// ---- wrap and shapes

ShimmerWrap::ShimmerWrap(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Comes after the layout is made, since setChild adds to it.
    setChild(child);
}

ShimmerWrap::ShimmerWrap(std::function<QWidget*()> make, QWidget* parent)
    : ShimmerWrap(make ? make() : nullptr, parent)
{
    // make has already run once for the delegated constructor, so the wrap has its real size
    // before it first shows. m_make is also what allows dropping: a wrap built from a plain child
    // leaves it empty and keeps that child.
    m_make = std::move(make);
}

void ShimmerWrap::setChild(QWidget* child)
{
    m_child = child;
    if (m_child)
        layout()->addWidget(m_child);
}

QSize ShimmerWrap::sizeHint() const
{
    // The remembered hint answers only while the skeleton is away; until one has been stored it is
    // invalid and the layout's own hint is used.
    return m_child || !m_hint.isValid() ? QWidget::sizeHint() : m_hint;
}

QSize ShimmerWrap::minimumSizeHint() const
{
    return m_child || !m_minimumHint.isValid() ? QWidget::minimumSizeHint() : m_minimumHint;
}

ShimmerWrap::~ShimmerWrap()
{
    // The clock holds bare pointers, so the wrap must leave the set before it is gone, whether or
    // not it was hidden first.
    ShimmerClock::instance().detach(this);
}

qreal ShimmerWrap::highlightCentre() const
{
    // From half a width left of the content to half a width right of it: the band (0.9 of the
    // width) is fully outside at both ends, so the loop has no visible jump.
    const qreal w = width();
    // For a width of 400 the centre runs from -200 at phase 0 through 200 at 0.5 to 600 at 1.
    return -0.5 * w + 2.0 * w * ShimmerClock::instance().phase();
}

QBrush ShimmerWrap::brushFor(const QWidget* shape) const
{
    const qreal w = width();
    // Without a width the gradient would start and end at one point, so the plain base colour is
    // used.
    if (w <= 0)
        return kShimmerBase;
    // From the wrap's coordinates to the shape's: a centre at 200 is 100 for a shape that starts
    // at x = 100. The shape must be inside this wrap, or mapTo has no path to follow.
    const qreal centre = highlightCentre() - shape->mapTo(this, QPoint(0, 0)).x();
    // The gradient is three widths long and its lighter part runs from 0.35 to 0.65: for a width
    // of 400 that is 0.3 * 1200 = 360 pixels.
    QLinearGradient gradient(centre - 1.5 * w, 0, centre + 1.5 * w, 0);
    gradient.setColorAt(0.0, kShimmerBase);
    gradient.setColorAt(0.35, kShimmerBase);
    gradient.setColorAt(0.5, kShimmerHighlight);
    gradient.setColorAt(0.65, kShimmerBase);
    gradient.setColorAt(1.0, kShimmerBase);
    return gradient;
}

void ShimmerWrap::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_make && !m_child) {
        setChild(m_make());
        // Qt shows a widget's children before it sends this event, so a child made here has to be
        // shown by hand.
        if (m_child)
            m_child->show();
    }
    ShimmerClock::instance().attach(this);
}

void ShimmerWrap::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ShimmerClock::instance().detach(this);
    // Hidden by the program (not a minimised window): the skeleton's widgets go until it shows.
    if (m_make && m_child && !event->spontaneous()) {
        // Measured while m_child is still set, when both functions ask the layout; once it is null
        // they would return the stored values.
        m_hint = sizeHint();
        m_minimumHint = minimumSizeHint();
        m_child->hide();
        // The widgets are destroyed later from the event loop, not in the middle of this event.
        // Clearing m_child at once lets a show that comes before then build a new skeleton.
        m_child->deleteLater();
        m_child = nullptr;
    }
}

ShimmerShape::ShimmerShape(QWidget* parent)
    : QWidget(parent)
{
}

void ShimmerShape::paintEvent(QPaintEvent*)
{
    const ShimmerWrap* wrap = nullptr;
    // Looked up at each paint, so a shape moved to another parent needs no notice; with nested
    // wraps the nearest one gives the brush.
    for (QWidget* w = parentWidget(); w && !wrap; w = w->parentWidget())
        wrap = qobject_cast<const ShimmerWrap*>(w);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    paintShape(painter, wrap ? wrap->brushFor(this) : QBrush(Qt::white));
}

ShimmerBox::ShimmerBox(qreal width, qreal height, qreal radius, QWidget* parent)
    : ShimmerShape(parent)
    , m_width(width)
    , m_height(height)
    , m_radius(radius)
{
    // The hinted width is an upper limit: with the zero minimum width below, a box narrows rather
    // than forcing its row wider.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

ShimmerBox* ShimmerBox::filling(qreal height, qreal radius, qreal preferredWidth)
{
    auto* b = new ShimmerBox(preferredWidth, height, radius);
    // Takes whatever width the layout offers; preferredWidth only feeds the hint.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

ShimmerBox* ShimmerBox::ofWindowWidth(qreal fraction, qreal height, qreal radius)
{
    // The width of 0 is unused, since m_fraction makes sizeHint go by the window.
    auto* b = new ShimmerBox(0, height, radius);
    b->m_fraction = fraction;
    return b;
}

QSize ShimmerBox::sizeHint() const
{
    // A fraction of 0.6 in a window 1000 wide asks for 600. Before the box is placed, window() is
    // just its topmost parent, so showEvent has the layout measure again.
    const qreal w = m_fraction ? *m_fraction * window()->width() : m_width;
    return {qRound(std::max<qreal>(0, w)), qRound(m_height)};
}

QSize ShimmerBox::minimumSizeHint() const
{
    return {0, qRound(m_height)};
}

void ShimmerBox::paintShape(QPainter& painter, const QBrush& brush)
{
    painter.setBrush(brush);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

void ShimmerBox::showEvent(QShowEvent* event)
{
    ShimmerShape::showEvent(event);
    // Showing again in the same window changes nothing. In a different one the filter moves over,
    // so resizes of the old window no longer reach this box.
    if (!m_fraction || window() == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window();
    m_window->installEventFilter(this);
    updateGeometry();
}

bool ShimmerBox::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event goes on to the window, whose new width changes this box's hint.
    if (watched == m_window && event->type() == QEvent::Resize)
        updateGeometry();
    return ShimmerShape::eventFilter(watched, event);
}

ShimmerCircle::ShimmerCircle(qreal diameter, QWidget* parent)
    : ShimmerShape(parent)
{
    setFixedSize(qRound(diameter), qRound(diameter));
}

void ShimmerCircle::paintShape(QPainter& painter, const QBrush& brush)
{
    painter.setBrush(brush);
    painter.drawEllipse(QRectF(rect()));
}

// ---- skeletons

NotificationSkeleton::NotificationSkeleton(QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = rowOf(this, 16, 10);
    addItems(row, {box(20, 20, 4), 12});
    // The stretch of 1 gives the text column the width left beside the icon.
    row->addLayout(columnOf({ShimmerBox::ofWindowWidth(0.6, 12, 6), 6, box(80, 10, 6)}), 1);
}

ConversationSkeleton::ConversationSkeleton(QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = rowOf(this, 12, 12);
    addItems(row, {circle(50), 12});
    row->addLayout(columnOf({box(120, 14, 6), 6, box(180, 12, 6)}), 1);
    row->addSpacing(8);
    row->addLayout(columnOf({box(36, 10, 6), 6, circle(20)}, Qt::AlignRight));
}

FriendSkeleton::FriendSkeleton(QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = rowOf(this, 12, 10);
    addItems(row, {circle(44), 12});
    // The filling box takes the free width and pushes the small one to the right edge.
    row->addWidget(ShimmerBox::filling(14, 6, 140), 1);
    row->addWidget(box(20, 20, 4));
}

PostSkeleton::PostSkeleton(QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = rowOf(this, 16, 12);
    // The text column is taller than the circle, so without this the avatar would sit at
    // mid-height instead of level with the first line.
    row->addWidget(circle(40), 0, Qt::AlignTop);
    row->addSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(0);
    addItems(actions, {box(50, 12, 6), 20, box(50, 12, 6), 20, box(50, 12, 6)});
    actions->addStretch(1);
    QVBoxLayout* column =
        columnOf({box(120, 13, 6), 4, box(80, 10, 6), 10, ShimmerBox::ofWindowWidth(0.7, 12, 6), 5,
                  ShimmerBox::ofWindowWidth(0.5, 12, 6), 12});
    // Lands below the column's closing stretch. That leaves no hole: the column's own 90 pixels
    // exceed the circle's 40, and the row is fixed at that height, so the stretch gets nothing.
    column->addLayout(actions);
    row->addLayout(column, 1);
}

LeaderboardSkeleton::LeaderboardSkeleton(QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = rowOf(this, 12, 8);
    addItems(row, {box(32, 32, 8), 10, circle(40), 12});
    row->addLayout(columnOf({box(100, 13, 6), 4, box(60, 10, 6)}), 1);
    row->addWidget(box(50, 14, 6));
}

ListItemSkeleton::ListItemSkeleton(int avatarSize, QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = rowOf(this, 16, 10);
    addItems(row, {circle(avatarSize), 12});
    // The text column is 13 + 5 + 11 = 29 high, so the default avatar of 44 sets the row's height:
    // 44 + 20 = 64.
    row->addLayout(columnOf({box(140, 13, 6), 5, box(200, 11, 6)}), 1);
}

TableRowSkeleton::TableRowSkeleton(int columns, QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = rowOf(this, 16, 8);
    // At least one cell, even for zero or negative columns; equal stretches make the cells equally
    // wide.
    for (int i = 0; i < std::max(1, columns); ++i) {
        auto* cell = new QVBoxLayout;
        cell->setContentsMargins(4, 4, 4, 4);
        cell->addWidget(ShimmerBox::filling(12, 6));
        row->addLayout(cell, 1);
    }
}

ScheduleItemSkeleton::ScheduleItemSkeleton(QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* row = rowOf(this, 16, 8);
    addItems(row, {box(48, 14, 6), 12});
    row->addWidget(ShimmerBox::filling(60, 12), 1);
}

DashboardCardSkeleton::DashboardCardSkeleton(int height, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    // The bottom margin is the gap to the next card: a height of 80 takes up 92.
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(ShimmerBox::filling(height, 20));
}

// ---- placeholders

NotificationsShimmer::NotificationsShimmer(int count, QWidget* parent)
    : ShimmerWrap(repeated(count, [] { return new NotificationSkeleton; }), parent)
{
}

ConversationsShimmer::ConversationsShimmer(int count, QWidget* parent)
    : ShimmerWrap(repeated(count, [] { return new ConversationSkeleton; }), parent)
{
}

FriendsShimmer::FriendsShimmer(int count, QWidget* parent)
    : ShimmerWrap(repeated(count, [] { return new FriendSkeleton; }), parent)
{
}

FeedShimmer::FeedShimmer(int count, QWidget* parent)
    : ShimmerWrap(repeated(count, [] { return new PostSkeleton; }), parent)
{
}

LeaderboardShimmer::LeaderboardShimmer(int count, QWidget* parent)
    : ShimmerWrap(repeated(count, [] { return new LeaderboardSkeleton; }), parent)
{
}

ScheduleShimmer::ScheduleShimmer(int count, QWidget* parent)
    : ShimmerWrap(repeated(count, [] { return new ScheduleItemSkeleton; }), parent)
{
}

// avatarSize is captured by value, because the maker runs again long after the constructor's
// arguments are gone.
ListShimmer::ListShimmer(int count, int avatarSize, QWidget* parent)
    : ShimmerWrap(repeated(count, [avatarSize] { return new ListItemSkeleton(avatarSize); }),
                  parent)
{
}

TableShimmer::TableShimmer(int rows, int columns, QWidget* parent)
    : ShimmerWrap(repeated(rows, [columns] { return new TableRowSkeleton(columns); }), parent)
{
}

DashboardShimmer::DashboardShimmer(QWidget* parent)
    : ShimmerWrap(paddedColumn([](QVBoxLayout* layout) {
                      // With their 12-pixel gaps the cards take 92 + 132 + 102 + 92 = 418, and the
                      // padding brings the column to 450.
                      for (int height : {80, 120, 90, 80})
                          layout->addWidget(new DashboardCardSkeleton(height));
                  }),
                  parent)
{
}

OwnerDashboardShimmer::OwnerDashboardShimmer(QWidget* parent)
    : ShimmerWrap(paddedColumn([](QVBoxLayout* layout) {
                      for (int i = 0; i < 2; ++i) {
                          auto* pair = new QHBoxLayout;
                          // Matches the cards' bottom margin, so the gaps are equal across and
                          // down; the stretches split the width in half.
                          pair->setSpacing(12);
                          pair->addWidget(new DashboardCardSkeleton(80), 1);
                          pair->addWidget(new DashboardCardSkeleton(80), 1);
                          layout->addLayout(pair);
                      }
                      layout->addWidget(new DashboardCardSkeleton(200));
                      layout->addWidget(new DashboardCardSkeleton(150));
                  }),
                  parent)
{
}
