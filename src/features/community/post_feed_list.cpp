#include "features/community/post_feed_list.h"

#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "features/community/community_post.h"
#include "features/community/post_card.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Lays a hidden card's layouts out, parents first: a hidden widget gets no layout pass of its own.
void feedActivateLayouts(QWidget* root)
{
    if (root->layout())
        root->layout()->activate();
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* child : children)
        if (child->layout())
            child->layout()->activate();
}

// A first guess at a card's height before it is built: the rows it will hold.
int feedEstimatedHeight(const QJsonObject& post, int width)
{
    const int textWidth = qMax(80, width - 24 - 28 - 46);
    int h = 12 + 12 + 40 + 10 + 1 + 10 + 32 + 12;
    if (communitypost::isPinned(post))
        h += 32;
    const QString type = communitypost::postType(post);
    const QString content = communitypost::content(post);
    if (type != QLatin1String("promo") && !content.isEmpty()) {
        const QFontMetrics fm(AppTheme::font(15));
        const int chars = int(qMin<qsizetype>(content.size(), 300));
        const int lines = 1 + fm.horizontalAdvance(content.left(chars)) / textWidth + int(content.count(QLatin1Char('\n')));
        h += 10 + lines * fm.lineSpacing();
    }
    if (!imagesFromPost(post).isEmpty())
        h += 10 + 360;
    if (type == QLatin1String("event") || type == QLatin1String("quest"))
        h += 10 + 150;
    else if (type == QLatin1String("promo"))
        h += 10 + 170;
    if (post.value(QStringLiteral("source_preview")).isObject() || post.value(QStringLiteral("source_type")).isString())
        h += 10 + 56;
    if (post.value(QStringLiteral("first_comment")).isObject())
        h += 10 + 1 + 10 + 36;
    return h;
}

QString feedRowKey(const QModelIndex& index)
{
    const QString id = index.data(PostFeedModel::idRole).toString();
    return id.isEmpty() ? QStringLiteral("#%1").arg(index.row()) : id;
}

} // namespace

// ---- the model

void PostFeedModel::setPosts(QList<QJsonObject> posts)
{
    bool sameRows = posts.size() == m_posts.size();
    for (qsizetype i = 0; sameRows && i < posts.size(); ++i)
        sameRows = communitypost::id(posts[i]) == communitypost::id(m_posts[i]);
    if (!sameRows) {
        // Appended rows (the next page) keep the rows already there.
        bool appended = posts.size() > m_posts.size() && !m_posts.isEmpty();
        for (qsizetype i = 0; appended && i < m_posts.size(); ++i)
            appended = communitypost::id(posts[i]) == communitypost::id(m_posts[i]);
        if (appended) {
            const int first = int(m_posts.size());
            beginInsertRows({}, first, int(posts.size()) - 1);
            for (qsizetype i = first; i < posts.size(); ++i)
                m_posts.append(posts[i]);
            endInsertRows();
            for (qsizetype i = 0; i < first; ++i) {
                if (posts[i] != m_posts[i]) {
                    m_posts[i] = posts[i];
                    Q_EMIT dataChanged(index(int(i)), index(int(i)));
                }
            }
            return;
        }
        beginResetModel();
        m_posts = std::move(posts);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < posts.size(); ++i) {
        if (posts[i] != m_posts[i]) {
            m_posts[i] = posts[i];
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
}

int PostFeedModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_posts.size()); }

QVariant PostFeedModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_posts.size())
        return {};
    const QJsonObject& post = m_posts[index.row()];
    if (role == postRole)
        return post;
    if (role == idRole)
        return communitypost::id(post);
    return {};
}

// ---- the delegate

PostCardDelegate::PostCardDelegate(QAbstractItemView* view, CardFactory factory)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_factory(std::move(factory))
{
    // Hidden under the viewport: the cards' parts map to the screen where their row is drawn
    // (menus, sheets), and nothing of theirs is painted by the window.
    m_host = new QWidget(view->viewport());
    m_host->setObjectName(QStringLiteral("postCardHost"));
    // A viewport's children would take its roles (Base, Text): the cards draw as on a page.
    m_host->setBackgroundRole(QPalette::Window);
    m_host->setForegroundRole(QPalette::WindowText);
    m_host->hide();
    view->viewport()->installEventFilter(this);
    view->viewport()->setMouseTracking(true);
    // Once the rows stop, the sketched ones get their real card.
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, [this] {
        m_moving = false;
        if (m_view)
            m_view->viewport()->update();
    });
}

PostCardDelegate::~PostCardDelegate() = default;

int PostCardDelegate::rowWidth() const { return m_view ? m_view->viewport()->width() : 0; }

PostCardDelegate::Entry& PostCardDelegate::entryFor(const QModelIndex& index) const
{
    const QString key = feedRowKey(index);
    const QJsonObject post = index.data(PostFeedModel::postRole).toJsonObject();
    auto it = m_cards.find(key);
    if (it == m_cards.end()) {
        Entry entry;
        entry.card = m_factory(post, m_host);
        entry.card->setAttribute(Qt::WA_NoMousePropagation);
        auto* self = const_cast<PostCardDelegate*>(this);
        connect(entry.card, &PostCard::stale, self, [self, key] { self->onCardStale(key); });
        it = m_cards.insert(key, entry);
    } else if (it->card->post() != post) {
        it->card->setPost(post);
        it->stale = true;
        it->width = -1;
    }
    it->index = index;
    it->used = ++m_clock;
    if (m_cards.size() > kKeptCards)
        evict(key);
    return m_cards[key];
}

void PostCardDelegate::evict(const QString& keep) const
{
    // The cards used longest ago go, but never one of a row on the screen nor the one just
    // asked for (when every other kept card is on the screen).
    // Inside a scroll area (a feed with pull to refresh) only a part of the viewport shows.
    const QRect shown = m_view ? m_view->viewport()->visibleRegion().boundingRect() : QRect();
    QList<QPair<quint64, QString>> order;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) {
        const bool onScreen = m_view && it->index.isValid() && m_view->visualRect(it->index).intersects(shown);
        if (!onScreen && it->card != m_pressedCard && it.key() != keep)
            order.append({it->used, it.key()});
    }
    std::sort(order.begin(), order.end());
    for (qsizetype i = 0; i < order.size() && m_cards.size() > kKeptCards; ++i) {
        const Entry entry = m_cards.take(order[i].second);
        entry.card->deleteLater();
    }
}

void PostCardDelegate::layOut(Entry& entry, int width) const
{
    if (entry.width == width)
        return;
    if (m_measuredWidth != width) {
        m_measured.clear();
        m_measuredWidth = width;
    }
    PostCard* card = entry.card;
    // A card built again (a newer copy) holds parts not yet polished nor laid out: measured
    // as they are, they would read a fraction of their height.
    card->ensurePolished();
    feedActivateLayouts(card);
    const int h = card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
    card->resize(width, qMax(1, h));
    feedActivateLayouts(card);
    const int old = m_measured.value(feedRowKey(entry.index), -1);
    entry.width = width;
    entry.height = card->height();
    entry.stale = true;
    m_measured.insert(feedRowKey(entry.index), entry.height);
    if (old != entry.height && entry.index.isValid()) {
        // The row was placed with a guess or an older height: the view places it again.
        QPointer<PostCardDelegate> self = const_cast<PostCardDelegate*>(this);
        const QPersistentModelIndex index = entry.index;
        QMetaObject::invokeMethod(
            self, [self, index] { if (self && index.isValid()) Q_EMIT self->sizeHintChanged(index); },
            Qt::QueuedConnection);
    }
}

PostCard* PostCardDelegate::cardFor(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    Entry& entry = entryFor(index);
    layOut(entry, rowWidth());
    if (m_view)
        entry.card->move(m_view->visualRect(index).topLeft());
    return entry.card;
}

bool PostCardDelegate::moving() const
{
    if (!m_view)
        return false;
    // Where the list's first row sits in the window: it changes on a scroll of this list or
    // of an area holding it.
    const int origin = m_view->viewport()->mapTo(m_view->window(), QPoint()).y() - m_view->verticalScrollBar()->value();
    if (m_placed && origin != m_lastOrigin) {
        m_moving = true;
        m_settle->start();
    }
    m_lastOrigin = origin;
    m_placed = true;
    return m_moving;
}

void PostCardDelegate::paintSketch(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // The card's frame, avatar, name, text and counts where the card draws them.
    const QJsonObject post = index.data(PostFeedModel::postRole).toJsonObject();
    const QRect panel = rect.adjusted(12, 6, -13, -7);
    painter->save();
    painter->setClipRect(rect);
    paintRoundedPanel(*painter, panel, 16, CommunityColors::card, AppColors::white(0.06));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(CommunityColors::grey700);
    const QRect avatar(panel.left() + 12, panel.top() + 12, 40, 40);
    painter->drawEllipse(avatar);
    painter->setPen(AppColors::text);
    painter->setFont(AppTheme::font(14, 700));
    const int textLeft = avatar.right() + 11;
    painter->drawText(QRect(textLeft, avatar.top(), panel.right() - 12 - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
                      communitypost::authorUsername(post));
    const int actionsTop = panel.bottom() - 12 - 32;
    const QString content = communitypost::content(post);
    if (!content.isEmpty() && communitypost::postType(post) != QLatin1String("promo")) {
        painter->setFont(AppTheme::font(15));
        const QRect textRect(panel.left() + 12, avatar.bottom() + 11, panel.width() - 24, actionsTop - avatar.bottom() - 21);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, content);
    }
    painter->setPen(CommunityColors::grey500);
    painter->setFont(AppTheme::font(13));
    painter->drawText(QRect(panel.left() + 12, actionsTop, 80, 32), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::number(communitypost::likeCount(post)));
    painter->drawText(QRect(panel.left() + 92, actionsTop, 80, 32), Qt::AlignLeft | Qt::AlignVCenter,
                      QString::number(communitypost::commentCount(post)));
    painter->restore();
    ++m_sketches;
}

void PostCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A row coming into view while the rows move is sketched: building and drawing its card
    // waits until they stop, and a row that only passes by never gets one.
    if (moving() && !m_cards.contains(feedRowKey(index))) {
        paintSketch(painter, option.rect, index);
        return;
    }
    Entry& entry = entryFor(index);
    layOut(entry, option.rect.width());
    entry.card->move(option.rect.topLeft());
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (entry.stale || entry.pictureDpr != dpr || entry.picture.isNull()) {
        feedActivateLayouts(entry.card);
        const QSize size = entry.card->size();
        if (entry.picture.size() != size * dpr)
            entry.picture = QPixmap(size * dpr);
        entry.picture.setDevicePixelRatio(dpr);
        entry.picture.fill(Qt::transparent);
        m_rendering = true;
        entry.card->render(&entry.picture, QPoint(), QRegion(), QWidget::DrawChildren);
        m_rendering = false;
        entry.pictureDpr = dpr;
        entry.stale = false;
        ++m_renders;
    }
    painter->drawPixmap(option.rect.topLeft(), entry.picture);
}

QSize PostCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = rowWidth();
    const QString key = feedRowKey(index);
    const auto it = m_cards.find(key);
    if (it != m_cards.end()) {
        it->index = index;
        layOut(*it, width);
        return {width, it->height};
    }
    if (m_measuredWidth == width && m_measured.contains(key))
        return {width, m_measured.value(key)};
    // A guess is made once per row and width: the view asks every row again at each relayout.
    if (m_guessedWidth != width) {
        m_guessed.clear();
        m_guessedWidth = width;
    }
    auto guess = m_guessed.find(key);
    if (guess == m_guessed.end())
        guess = m_guessed.insert(key, feedEstimatedHeight(index.data(PostFeedModel::postRole).toJsonObject(), width));
    return {width, *guess};
}

void PostCardDelegate::onCardStale(const QString& key)
{
    if (m_rendering)
        return;
    const auto it = m_cards.find(key);
    if (it == m_cards.end())
        return;
    it->stale = true;
    if (!m_view || !it->index.isValid())
        return;
    // A part that grew or shrank (a text opened, a row shown) moves the rows below.
    if (it->width > 0) {
        const int width = it->width;
        it->width = -1;
        layOut(*it, width);
    }
    m_view->viewport()->update(m_view->visualRect(it->index));
}

bool PostCardDelegate::forward(QWidget* target, QMouseEvent* event, const QPoint& rowOrigin)
{
    PostCard* card = m_pressedCard;
    if (!target || !card)
        return false;
    const QPointF inCard = event->position() - QPointF(rowOrigin);
    const QPointF local = target->mapFrom(card, inCard);
    QMouseEvent copy(event->type(), local, event->scenePosition(), event->globalPosition(), event->button(),
                     event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(target, &copy);
    return copy.isAccepted();
}

bool PostCardDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport's own pointer, not m_view->viewport(): while the view is being destroyed its
    // viewport still sends events here (children removed), and the view is no longer one.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::eventFilter(watched, event);
    if (!m_viewport || watched != m_viewport || !m_view)
        return QStyledItemDelegate::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint at = me->position().toPoint();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        const QModelIndex index = m_view->indexAt(at);
        if (!index.isValid() || me->button() != Qt::LeftButton)
            return false;
        PostCard* card = cardFor(index);
        m_pressedCard = card;
        m_pressedIndex = index;
        m_pressOrigin = m_view->visualRect(index).topLeft();
        QWidget* target = card->childAt(at - m_pressOrigin);
        m_pressed = target ? target : card;
        m_pressAt = at;
        m_pressTaken = forward(m_pressed, me, m_pressOrigin);
        onCardStale(feedRowKey(index));
        return true;
    }
    if (type == QEvent::MouseMove) {
        if (m_pressed && (me->buttons() & Qt::LeftButton)) {
            forward(m_pressed, me, m_pressOrigin);
            if (m_pressedIndex.isValid())
                onCardStale(feedRowKey(m_pressedIndex));
            return true;
        }
        // The pointer takes the shape of the part under it.
        const QModelIndex index = m_view->indexAt(at);
        const auto it = index.isValid() ? m_cards.constFind(feedRowKey(index)) : m_cards.cend();
        if (it != m_cards.cend()) {
            QWidget* part = it->card->childAt(at - m_view->visualRect(index).topLeft());
            m_view->viewport()->setCursor(part ? part->cursor() : QCursor(Qt::ArrowCursor));
        }
        return false;
    }
    // Release: to the part that took the press.
    if (!m_pressed || !m_pressedCard)
        return false;
    QPointer<QWidget> target = m_pressed;
    const QPersistentModelIndex index = m_pressedIndex;
    const bool taken = forward(target, me, m_pressOrigin) || m_pressTaken;
    const bool still = (at - m_pressAt).manhattanLength() < QApplication::startDragDistance();
    m_pressed = nullptr;
    m_pressedCard = nullptr;
    m_pressedIndex = QPersistentModelIndex();
    if (index.isValid())
        onCardStale(feedRowKey(index));
    if (!taken && still && index.isValid())
        Q_EMIT cardTapped(index);
    return true;
}

// ---- the list

PostFeedList::PostFeedList(PostCardDelegate::CardFactory factory, QWidget* parent)
    : QListView(parent)
    , m_model(new PostFeedModel(this))
{
    setObjectName(QStringLiteral("postFeedList"));
    m_delegate = new PostCardDelegate(this, std::move(factory));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::SinglePass);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(24);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_delegate, &PostCardDelegate::cardTapped, this,
            [this](const QModelIndex& index) { Q_EMIT postTapped(index.data(PostFeedModel::postRole).toJsonObject()); });
}

void PostFeedList::setFitsContent(bool on)
{
    m_fits = on;
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateGeometries();
}

void PostFeedList::updateGeometries()
{
    QListView::updateGeometries();
    if (!m_fits)
        return;
    const int h = qMax(1, contentsSize().height());
    if (h != height())
        setFixedHeight(h);
}

PostCard* PostFeedList::cardAt(int row) const { return m_delegate->cardFor(m_model->index(row)); }

void PostFeedList::resizeEvent(QResizeEvent* e)
{
    QListView::resizeEvent(e);
    if (viewport()->width() != m_laidWidth) {
        m_laidWidth = viewport()->width();
        scheduleDelayedItemsLayout();
    }
}
