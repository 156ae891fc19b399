#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class ShimmerWrap;

// The one timer behind every shimmer: it runs while at least one ShimmerWrap is visible and
// repaints the visible ones, so all highlights move in step.
class ShimmerClock : public QObject {
    Q_OBJECT
public:
    static constexpr int periodMs = 1500;
    static constexpr int frameMs = 16;

    static ShimmerClock& instance();

    // Where the sweep is, 0 (band left of the content) to 1 (right of it).
    qreal phase() const;
    bool isRunning() const { return m_timer.isActive(); }
    int visibleCount() const { return int(m_wraps.size()); }
    // Holds the sweep at one place (tests, screenshots); nothing lets it move again.
    void setFixedPhase(std::optional<qreal> phase);

Q_SIGNALS:
    void ticked();

private:
    friend class ShimmerWrap;
    ShimmerClock();
    void attach(ShimmerWrap* wrap);
    void detach(ShimmerWrap* wrap);
    void tick();

    QTimer m_timer;
    QElapsedTimer m_elapsed;
    QSet<ShimmerWrap*> m_wraps;
    std::optional<qreal> m_fixedPhase;
};

// Paints the shimmer over its child: the child's shimmer shapes show the base colour with a
// lighter band sweeping left to right, one band across the whole wrap.
class ShimmerWrap : public QWidget {
    Q_OBJECT
public:
    explicit ShimmerWrap(QWidget* child, QWidget* parent = nullptr);
    // The skeleton from make: made at once, dropped while the placeholder is hidden after it
    // showed (a loaded page keeps its placeholder hidden behind it) and made again when it shows.
    explicit ShimmerWrap(std::function<QWidget*()> make, QWidget* parent = nullptr);
    ~ShimmerWrap() override;

    // The skeleton, or null while it is dropped.
    QWidget* child() const { return m_child; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The brush for a shape inside this wrap, in the shape's own coordinates.
    QBrush brushFor(const QWidget* shape) const;
    // The centre of the band in this wrap's coordinates at the clock's phase.
    qreal highlightCentre() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setChild(QWidget* child);

    QPointer<QWidget> m_child;
    std::function<QWidget*()> m_make;
    // The dropped skeleton's hints, so that layouts do not move while it is away.
    QSize m_hint;
    QSize m_minimumHint;
};

// A shape of the skeletons: white outside a ShimmerWrap, the shimmer inside one.
class ShimmerShape : public QWidget {
    Q_OBJECT
public:
    explicit ShimmerShape(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void paintShape(QPainter& painter, const QBrush& brush) = 0;
};

// A rounded rectangle: of a set width (it may shrink), filling the space it is given, or a
// fraction of its window's width (following resizes of the window).
class ShimmerBox : public ShimmerShape {
    Q_OBJECT
public:
    ShimmerBox(qreal width, qreal height, qreal radius, QWidget* parent = nullptr);
    static ShimmerBox* filling(qreal height, qreal radius, qreal preferredWidth = 0);
    static ShimmerBox* ofWindowWidth(qreal fraction, qreal height, qreal radius);

    qreal radius() const { return m_radius; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintShape(QPainter& painter, const QBrush& brush) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal m_width;
    qreal m_height;
    qreal m_radius;
    std::optional<qreal> m_fraction;
    QPointer<QWidget> m_window;
};

class ShimmerCircle : public ShimmerShape {
    Q_OBJECT
public:
    explicit ShimmerCircle(qreal diameter, QWidget* parent = nullptr);

protected:
    void paintShape(QPainter& painter, const QBrush& brush) override;
};

// One skeleton per kind of row.
class NotificationSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit NotificationSkeleton(QWidget* parent = nullptr);
};
class ConversationSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit ConversationSkeleton(QWidget* parent = nullptr);
};
class FriendSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit FriendSkeleton(QWidget* parent = nullptr);
};
class PostSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit PostSkeleton(QWidget* parent = nullptr);
};
class LeaderboardSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit LeaderboardSkeleton(QWidget* parent = nullptr);
};
class ListItemSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit ListItemSkeleton(int avatarSize = 44, QWidget* parent = nullptr);
};
class TableRowSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit TableRowSkeleton(int columns = 4, QWidget* parent = nullptr);
};
class ScheduleItemSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleItemSkeleton(QWidget* parent = nullptr);
};
class DashboardCardSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit DashboardCardSkeleton(int height, QWidget* parent = nullptr);
};

// Ready-made placeholders: a skeleton repeated in a column under one shimmer.
class NotificationsShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit NotificationsShimmer(int count = 8, QWidget* parent = nullptr);
};
class ConversationsShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit ConversationsShimmer(int count = 6, QWidget* parent = nullptr);
};
class FriendsShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit FriendsShimmer(int count = 8, QWidget* parent = nullptr);
};
class FeedShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit FeedShimmer(int count = 4, QWidget* parent = nullptr);
};
class LeaderboardShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit LeaderboardShimmer(int count = 10, QWidget* parent = nullptr);
};
class ScheduleShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit ScheduleShimmer(int count = 6, QWidget* parent = nullptr);
};
class ListShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit ListShimmer(int count = 6, int avatarSize = 44, QWidget* parent = nullptr);
};
class TableShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit TableShimmer(int rows = 10, int columns = 4, QWidget* parent = nullptr);
};
class DashboardShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit DashboardShimmer(QWidget* parent = nullptr);
};
class OwnerDashboardShimmer : public ShimmerWrap {
    Q_OBJECT
public:
    explicit OwnerDashboardShimmer(QWidget* parent = nullptr);
};
