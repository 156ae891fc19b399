#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

class QTimer;

class QMouseEvent;

#include <functional>
#include <memory>

class PostCard;

// The posts of a feed, one row each; a newer list with the same ids in the same order only
// refreshes the rows whose post changed.
class PostFeedModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { postRole = Qt::UserRole + 1, idRole };
    using QAbstractListModel::QAbstractListModel;

    void setPosts(QList<QJsonObject> posts);
    const QList<QJsonObject>& posts() const { return m_posts; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<QJsonObject> m_posts;
};

// Draws each row from a picture of a real post card, kept while the row is near the screen:
// a few cards live hidden under the view's viewport, each drawn again only when one of its
// parts changes; the mouse is passed to the part under it, and a tap on no part is a tap on
// the card. Far rows hold no widget.
class PostCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Builds the card of a post (its actions wired by the feed); the delegate owns it.
    using CardFactory = std::function<PostCard*(const QJsonObject& post, QWidget* parent)>;
    static constexpr int kKeptCards = 24;

    PostCardDelegate(QAbstractItemView* view, CardFactory factory);
    ~PostCardDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The card of a row, built when missing, laid out at the view's width and placed where
    // the row is drawn.
    PostCard* cardFor(const QModelIndex& index) const;
    int keptCards() const { return int(m_cards.size()); }
    // How many times a card was drawn into its picture.
    int renderCount() const { return m_renders; }
    // How many rows were drawn as a sketch (their texts only) while the list was moving.
    int sketchCount() const { return m_sketches; }
    // After the last move, how long rows without a card are still sketched. Timed by the event
    // loop: a frame that is slow to draw (a busy machine) is one frame, still or moving throughout.
    static constexpr int kSettleMs = 80;
    // The rows' width: the viewport's.
    int rowWidth() const;

Q_SIGNALS:
    // A tap on a card outside its buttons.
    void cardTapped(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        PostCard* card = nullptr;
        QPersistentModelIndex index;
        QPixmap picture;
        qreal pictureDpr = 0;
        int width = -1;
        int height = 0;
        bool stale = true;
        quint64 used = 0;
    };
    Entry& entryFor(const QModelIndex& index) const;
    void layOut(Entry& entry, int width) const;
    void onCardStale(const QString& key);
    void evict(const QString& keep) const;
    // True while the rows move on the screen (this list or the area around it scrolled).
    bool moving() const;
    void paintSketch(QPainter* painter, const QRect& rect, const QModelIndex& index) const;
    // Sends a copy of a viewport's mouse event to a part of the pressed card; true when taken.
    bool forward(QWidget* target, QMouseEvent* event, const QPoint& rowOrigin);

    QPointer<QAbstractItemView> m_view;
    QPointer<QWidget> m_viewport;
    CardFactory m_factory;
    QPointer<QWidget> m_host;
    mutable QHash<QString, Entry> m_cards;
    mutable quint64 m_clock = 0;
    mutable int m_renders = 0;
    mutable bool m_rendering = false;
    mutable int m_sketches = 0;
    mutable int m_lastOrigin = 0;
    mutable bool m_placed = false;
    mutable bool m_moving = false; // from a move until m_settle fires
    QTimer* m_settle = nullptr;
    // Heights measured at m_measuredWidth, kept after a card is let go.
    mutable QHash<QString, int> m_measured;
    mutable int m_measuredWidth = -1;
    mutable QHash<QString, int> m_guessed;
    mutable int m_guessedWidth = -1;
    QPointer<QWidget> m_pressed;
    QPointer<PostCard> m_pressedCard;
    QPersistentModelIndex m_pressedIndex;
    QPoint m_pressOrigin;
    QPoint m_pressAt;
    bool m_pressTaken = false;
};

// A feed's list: the model, the card delegate, pixel scrolling, no selection.
class PostFeedList : public QListView {
    Q_OBJECT
public:
    explicit PostFeedList(PostCardDelegate::CardFactory factory, QWidget* parent = nullptr);

    void setPosts(QList<QJsonObject> posts) { m_model->setPosts(std::move(posts)); }
    PostFeedModel* feedModel() const { return m_model; }
    PostCardDelegate* cardDelegate() const { return m_delegate; }
    // The card of row (built if needed); nullptr past the end.
    PostCard* cardAt(int row) const;
    // As tall as its rows, for a list inside a scroll area of its own (pull to refresh): the
    // rows drawn are still only those the area shows.
    void setFitsContent(bool on);

Q_SIGNALS:
    void postTapped(const QJsonObject& post);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;

private:
    bool m_fits = false;
    PostFeedModel* m_model;
    PostCardDelegate* m_delegate;
    int m_laidWidth = -1;
};
