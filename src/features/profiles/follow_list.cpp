/*
 * Shows a paged list of followers or followed people and lets the user follow or unfollow from it.
 * The model holds rows as raw JSON plus a set of ids with a request under way; the delegate paints
 * a row and turns a mouse release into a signal; the rows view sizes itself to the model and
 * drives the delegate by hand. FollowList fetches pages through loadMore() and applyPage(), and
 * the model's signals resize and repaint the view. Taps travel the other way, from view to
 * delegate to toggle(). A generation number discards answers that a refresh has overtaken.
 */
#include "features/profiles/follow_list.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/profiles/profile_format.h"
#include "features/profiles/profile_safety.h"
#include "kit/app_overlay.h"
#include "kit/laid_out_text.h"
#include "kit/net_image_loader.h"
#include "kit/progress_ring.h"
#include "kit/pull_refresh_area.h"
#include "kit/styled_text.h"

#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kFollowAvatarRadius = 22;
constexpr int kFollowPadH = 16;

QString followText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Model lookups, busy marks and requests all use this text form of the id, so they can be compared
// directly.
QString followPersonId(const QJsonObject& o) { return profileformat::idText(o.value(QStringLiteral("id"))); }

} // namespace

// ---- Model

int FollowListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FollowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const QJsonObject& item = m_items.at(index.row());
    if (role == ItemRole)
        return item;
    // The busy state is not in the row's JSON but looked up by id, so a person who reappears after
    // a refresh still shows the request under way.
    if (role == BusyRole)
        return m_busy.contains(followPersonId(item));
    if (role == Qt::DisplayRole)
        return followText(item, "username");
    return {};
}

void FollowListModel::append(const QList<QJsonObject>& items)
{
    // An empty page has to stop here: with 20 rows loaded, the next call would announce rows 20 to
    // 19, a range beginInsertRows() does not allow. Ten new items give 20 to 29.
    if (items.isEmpty())
        return;
    beginInsertRows({}, int(m_items.size()), int(m_items.size() + items.size() - 1));
    m_items.append(items);
    endInsertRows();
}

void FollowListModel::clear()
{
    // m_busy is left alone on purpose of the running toggles, which clear their own marks when
    // they finish.
    beginResetModel();
    m_items.clear();
    endResetModel();
}

// Does not stop at the first match, so a person who occurs in more than one row changes in all of
// them. False means that no loaded row has this id, as can happen after a refresh.
bool FollowListModel::setFollowing(const QString& personId, bool following)
{
    bool found = false;
    for (int row = 0; row < m_items.size(); ++row) {
        if (followPersonId(m_items.at(row)) != personId)
            continue;
        m_items[row].insert(QStringLiteral("is_following"), following);
        found = true;
        Q_EMIT dataChanged(index(row), index(row));
    }
    return found;
}

// Works without a matching row too, so toggle() can clear its mark even when a refresh has emptied
// the list meanwhile.
void FollowListModel::setBusy(const QString& personId, bool busy)
{
    if (busy)
        m_busy.insert(personId);
    else
        m_busy.remove(personId);
    changedFor(personId);
}

void FollowListModel::changedFor(const QString& personId)
{
    for (int row = 0; row < m_items.size(); ++row)
        if (followPersonId(m_items.at(row)) == personId)
            Q_EMIT dataChanged(index(row), index(row));
}

// ---- Row painter

FollowRowDelegate::FollowRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_handleFont(AppTheme::font(14, 700))
    , m_nameFont(AppTheme::font(12))
    , m_initialFont(AppTheme::font(16, 800))
    , m_buttonFont(AppTheme::font(12, 700))
{
}

// paint() draws the button here and editorEvent() tests taps against the same rectangle, so the
// two stay in step. QRect::right() is the last pixel inside, hence the + 1: in a row 400 wide
// starting at 0 it is 399, and the button covers 292 to 383, leaving 16 pixels.
QRect FollowRowDelegate::buttonRect(const QRect& row)
{
    const int w = 92;
    const int h = 32;
    return QRect(row.right() - kFollowPadH - w + 1, row.top() + (row.height() - h) / 2, w, h);
}

QSize FollowRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

QPixmap FollowRowDelegate::initialPixmap(const QString& letter, qreal dpr) const
{
    // One picture per letter: the tinted disc and the initial, drawn once.
    const QString key = letter + QLatin1Char('@') + QString::number(dpr);
    // The pixel ratio is part of the key, so a screen with another density gets its own sharp
    // picture.
    if (const auto it = m_initials.constFind(key); it != m_initials.cend())
        return *it;
    const int d = 2 * kFollowAvatarRadius;
    // At a ratio of 2 the disc of 44 by 44 gets 88 by 88 real pixels. The ratio is set before the
    // painter opens, so the drawing below still counts in units of 44.
    QPixmap pix(QSize(d, d) * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = AppColors::primary;
    tint.setAlphaF(0.2);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(QRectF(0, 0, d, d));
    p.setPen(AppColors::primary);
    p.setFont(m_initialFont);
    p.drawText(QRect(0, 0, d, d), Qt::AlignCenter, letter);
    p.end();
    m_initials.insert(key, pix);
    return pix;
}

QPixmap FollowRowDelegate::buttonPixmap(bool following, qreal dpr) const
{
    // The two buttons never change: each drawn once.
    QPixmap& pix = m_buttons[following ? 1 : 0];
    // There is one slot for each state, so a different pixel ratio redraws that slot instead of
    // adding another.
    if (!pix.isNull() && qFuzzyCompare(pix.devicePixelRatio(), dpr))
        return pix;
    const QSize size = buttonRect(QRect(0, 0, 200, FollowRowDelegate::kRowHeight)).size();
    pix = QPixmap(size * dpr);
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen of 0.5 lies half on each side of its path; moving the edges in by 0.25 keeps the whole
    // border inside the pixmap.
    const QRectF b = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.25, 0.25, -0.25, -0.25);
    if (following) {
        QColor fill(Qt::white);
        fill.setAlphaF(0.06);
        QColor border(Qt::white);
        border.setAlphaF(0.10);
        p.setBrush(fill);
        p.setPen(QPen(border, 0.5));
    } else {
        p.setBrush(AppColors::primary);
        p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(b, 8, 8);
    p.setFont(m_buttonFont);
    p.setPen(following ? AppColors::text : AppColors::onPrimary);
    p.drawText(b, Qt::AlignCenter, following ? QStringLiteral("Seguito") : QStringLiteral("Segui"));
    p.end();
    return pix;
}

void FollowRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QJsonObject item = index.data(FollowListModel::ItemRole).toJsonObject();
    const bool busy = index.data(FollowListModel::BusyRole).toBool();
    const QString username = followText(item, "username");
    // Without a "name" key the username stands in and the second line is dropped. A null name
    // comes out empty and drops it as well.
    const QString name = item.contains(QStringLiteral("name")) ? followText(item, "name") : username;
    const bool self = item.value(QStringLiteral("is_self")).toBool();
    const bool following = item.value(QStringLiteral("is_following")).toBool();
    const QRect r = option.rect;
    const qreal dpr = p->device()->devicePixelRatioF();

    // Avatar: the picture when loaded, else the initial on the accent tint.
    const int d = 2 * kFollowAvatarRadius;
    const QRect avatar(r.left() + kFollowPadH, r.top() + (r.height() - d) / 2, d, d);
    const QString picture = followText(item, "profile_picture");
    QImage image;
    if (!picture.isEmpty()) {
        if (const std::optional<QString> url = avatarSm(picture); url && !url->isEmpty()) {
            const std::shared_ptr<ImageLoader> loader = ImageLoader::shared();
            // Painting does not wait for the network. If the cache has nothing, the initial is
            // drawn, a load is started, and avatarArrived() later makes the view paint again, when
            // the cache is asked once more for the same address and size.
            image = loader->cached(*url, avatar.size());
            if (image.isNull()) {
                auto* self_ = const_cast<FollowRowDelegate*>(this);
                loader->load(*url, avatar.size(), self_, [self_](const ImageResult& result) {
                    if (result.ok())
                        Q_EMIT self_->avatarArrived();
                });
            }
        }
    }
    if (!image.isNull()) {
        // Confines the round clip to the avatar; left in place, it would cut away the texts and
        // the button.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addEllipse(avatar);
        p->setClipPath(clip);
        p->drawImage(avatar, image.scaled(avatar.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        p->restore();
    } else {
        p->drawPixmap(avatar.topLeft(),
                      initialPixmap(username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper(), dpr));
    }

    // Texts, up to the button.
    const int textLeft = avatar.right() + 12;
    const int textRight = self ? r.right() - kFollowPadH : buttonRect(r).left() - 12;
    const bool twoLines = !name.isEmpty() && name != username;
    const QFontMetrics hm(m_handleFont);
    const int width = qMax(0, textRight - textLeft);
    // With two lines the handle ends at the row's middle and the name starts 2 pixels below it. In
    // a row 60 high with a handle 18 high the tops are 12 and 32; a single line is centred at 21.
    const int top = twoLines ? r.top() + r.height() / 2 - hm.height() : r.top() + (r.height() - hm.height()) / 2;
    p->setPen(AppColors::text);
    laidtext::draw(*p, QRect(textLeft, top, width, hm.height()), QLatin1Char('@') + username, m_handleFont);
    if (twoLines) {
        const QFontMetrics nm(m_nameFont);
        p->setPen(AppColors::textSecondary);
        laidtext::draw(*p, QRect(textLeft, top + hm.height() + 2, width, nm.height()), name, m_nameFont);
    }

    if (!self) {
        p->setOpacity(busy ? 0.5 : 1.0);
        p->drawPixmap(buttonRect(r).topLeft(), buttonPixmap(following, dpr));
        // The same painter goes on to the separator and the rows after this one, which would be
        // faded too.
        p->setOpacity(1.0);
    }

    // The separator: 1 px, white at 5 %.
    static const QColor line = [] {
        QColor c(Qt::white);
        c.setAlphaF(0.05);
        return c;
    }();
    // bottom() is the row's own last pixel line, so the next row does not paint over the
    // separator.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
}

// Splits a left-button release in two: on the button it asks for a toggle, elsewhere in the row it
// opens the person. True tells the view that the event has been used.
bool FollowRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton || !option.rect.contains(me->position().toPoint()))
        return false;
    const QJsonObject item = index.data(FollowListModel::ItemRole).toJsonObject();
    const bool self = item.value(QStringLiteral("is_self")).toBool();
    // A tap on a busy button is swallowed: it neither sends a second request nor opens the person.
    // The user's own row has no button, so the same spot counts as part of the row.
    if (!self && buttonRect(option.rect).contains(me->position().toPoint())) {
        if (!index.data(FollowListModel::BusyRole).toBool())
            Q_EMIT toggleRequested(index.row());
        return true;
    }
    Q_EMIT rowTapped(index.row());
    return true;
}

// ---- Rows

FollowRowsView::FollowRowsView(FollowListModel* model, FollowRowDelegate* delegate, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_delegate(delegate)
{
    setObjectName(QStringLiteral("followListView"));
    setMouseTracking(true);
    // The view is as tall as all its rows together and leaves scrolling to the area around it. The
    // model grows by append() and empties by clear(), so the two signals below cover its changes
    // of row count.
    auto fitHeight = [this] { setFixedHeight(m_model->rowCount() * FollowRowDelegate::kRowHeight); };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, fitHeight);
    connect(m_model, &QAbstractItemModel::modelReset, this, fitHeight);
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        update(rowRect(from.row()).united(rowRect(to.row())));
    });
    // The signal does not say whose picture arrived, so the whole view is repainted.
    connect(m_delegate, &FollowRowDelegate::avatarArrived, this, qOverload<>(&QWidget::update));
    fitHeight();
}

QRect FollowRowsView::rowRect(int row) const
{
    return QRect(0, row * FollowRowDelegate::kRowHeight, width(), FollowRowDelegate::kRowHeight);
}

int FollowRowsView::rowAt(const QPoint& pos) const
{
    const int row = pos.y() / FollowRowDelegate::kRowHeight;
    // Integer division rounds towards zero, so a y of -5 would also give row 0; the sign needs its
    // own test.
    return pos.y() >= 0 && row < m_model->rowCount() ? row : -1;
}

QStyleOptionViewItem FollowRowsView::optionFor(int row) const
{
    QStyleOptionViewItem option;
    option.initFrom(this);
    // Written after initFrom(), which sets the rectangle to that of the whole widget.
    option.rect = rowRect(row);
    return option;
}

void FollowRowsView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect area = event->rect();
    // Only rows that touch the exposed area are painted. Without rows, last is -1 and the loop
    // does not run.
    const int first = std::max(0, area.top() / FollowRowDelegate::kRowHeight);
    const int last = std::min(m_model->rowCount() - 1, area.bottom() / FollowRowDelegate::kRowHeight);
    for (int row = first; row <= last; ++row)
        m_delegate->paint(&p, optionFor(row), m_model->index(row));
}

void FollowRowsView::mouseReleaseEvent(QMouseEvent* event)
{
    // This is a plain widget and not one of Qt's item views, so nothing else would pass the event
    // to the delegate.
    const int row = rowAt(event->position().toPoint());
    if (row < 0 || !m_delegate->editorEvent(event, m_model, optionFor(row), m_model->index(row)))
        QWidget::mouseReleaseEvent(event);
}

// ---- List

FollowList::FollowList(ProviderContainer& ref, QString userId, FollowListMode mode, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_userId(std::move(userId))
    , m_mode(mode)
    , m_model(new FollowListModel(this))
    , m_delegate(new FollowRowDelegate(this))
    , m_stack(new QStackedWidget(this))
    , m_spinner(new ProgressRing(28, 3, AppColors::primary))
    , m_message(new QLabel)
    , m_area(new PullRefreshArea)
    , m_view(new FollowRowsView(m_model, m_delegate))
    , m_trailing(new QWidget)
{
    // m_view is built from m_model and m_delegate, so the class has to declare those two ahead of
    // it. The widgets created without a parent get one when they are added to the stack or to a
    // layout.
    setObjectName(mode == FollowListMode::followers ? QStringLiteral("followersList")
                                                    : QStringLiteral("followingList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    auto* spinnerPage = new QWidget;
    auto* sl = new QVBoxLayout(spinnerPage);
    sl->addWidget(m_spinner, 0, Qt::AlignCenter);
    // Has to be the first page added, because render() selects it as index 0.
    m_stack->addWidget(spinnerPage);

    m_message->setObjectName(QStringLiteral("followListMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(AppTheme::font(14));
    StyledText::setTextColour(m_message, AppColors::textSecondary);
    m_stack->addWidget(m_message);

    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(m_view);
    auto* tl = new QVBoxLayout(m_trailing);
    tl->setContentsMargins(0, 16, 0, 16);
    tl->addWidget(new ProgressRing(22, 2.5, AppColors::primary), 0, Qt::AlignCenter);
    m_trailing->setObjectName(QStringLiteral("followListTrailingSpinner"));
    cl->addWidget(m_trailing);
    cl->addStretch(1);
    m_area->setWidget(column);
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    m_stack->addWidget(m_area);

    connect(m_delegate, &FollowRowDelegate::toggleRequested, this,
            [this](int row) { fireAndForget(toggle(row), "[Followers]"); });
    connect(m_delegate, &FollowRowDelegate::rowTapped, this, [this](int row) {
        const QString id = followPersonId(m_model->item(row));
        if (!id.isEmpty())
            Q_EMIT personOpened(id);
    });
    // Scrolling triggers the first connection; the second covers a change in the height of the
    // content or the window that moves the limits without a scroll.
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &FollowList::checkPaging);
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &FollowList::checkPaging);
    connect(m_area, &PullRefreshArea::refreshRequested, this, [this] {
        // self a parameter, kept in the coroutine's frame: a capture would die with the
        // closure at the end of this slot, while the refresh still runs.
        auto run = [](QPointer<FollowList> self) -> QCoro::Task<> {
            co_await self->refresh();
            if (self)
                self->m_area->setRefreshing(false);
        };
        fireAndForget(run(QPointer<FollowList>(this)), "[Followers]");
    });
    render();
    fireAndForget(loadMore(), "[Followers]");
}

QString FollowList::stateText() const
{
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}

bool FollowList::trailingSpinnerShown() const
{
    // isHidden() reads the spinner's own flag. isVisible() would also be false whenever a parent
    // is not on screen.
    return m_stack->currentWidget() == m_area && !m_trailing->isHidden();
}

QRect FollowList::rowRect(int row) const
{
    const QRect inView = m_view->rowRect(row);
    return QRect(m_view->mapTo(m_area->widget(), inView.topLeft()), inView.size());
}

// Picks one of three pages from the row count, m_loading and m_error, so callers set these first.
// Once there are rows, they stay on screen while a further page loads or fails; the error text is
// for an empty list.
void FollowList::render()
{
    const bool empty = m_model->rowCount() == 0;
    if (empty && m_loading) {
        m_stack->setCurrentIndex(0);
    } else if (empty) {
        if (!m_error.isEmpty())
            m_message->setText(QStringLiteral("Errore: ") + m_error);
        else
            m_message->setText(m_mode == FollowListMode::followers ? QStringLiteral("Nessun follower")
                                                                   : QStringLiteral("Non segue nessuno"));
        m_stack->setCurrentWidget(m_message);
    } else {
        m_trailing->setVisible(m_hasMore);
        m_stack->setCurrentWidget(m_area);
    }
}

// Does nothing while another page is shown, while a request runs or after the last page, so the
// many signals of one scroll start a single load.
void FollowList::checkPaging()
{
    QScrollBar* bar = m_area->verticalScrollBar();
    if (m_stack->currentWidget() != m_area || m_loading || !m_hasMore)
        return;
    if (bar->value() > bar->maximum() - kPagingMargin)
        fireAndForget(loadMore(), "[Followers]");
}

QCoro::Task<> FollowList::loadMore()
{
    if (m_loading || !m_hasMore)
        co_return;
    m_loading = true;
    m_error.clear();
    render();
    // Compared again after the wait. A request begun in generation 0 and overtaken by refresh()
    // finds 1 and leaves without touching m_loading, which by then belongs to the newer request.
    const quint64 generation = m_generation;
    QPointer<FollowList> self = this;
    auto ops = m_ref.read(clientCommunityOpsProvider);
    // The user id and the cursor are copied into the coroutine's frame, so they outlast the list
    // if it is destroyed during the request.
    const QString userId = m_userId;
    const std::optional<QString> cursor = m_cursor;
    QJsonObject page;
    QString failure;
    try {
        // One co_await a statement: GCC miscompiles the two arms of a conditional.
        if (m_mode == FollowListMode::followers)
            page = co_await ops->getFollowers(userId, cursor);
        else
            page = co_await ops->getFollowing(userId, cursor);
    } catch (const std::exception& e) {
        failure = userMessage(e, "[Followers]");
    }
    // Gone, or emptied by a refresh meanwhile: this page belongs to nobody.
    if (!self || generation != self->m_generation)
        co_return;
    // Cleared before the next render(), or an empty result would leave the spinner showing.
    self->m_loading = false;
    if (!failure.isEmpty()) {
        // m_cursor and m_hasMore keep their values, so a later attempt asks for the same page
        // again.
        self->m_error = failure;
        self->render();
        Q_EMIT self->pageLoaded();
    } else {
        self->applyPage(page);
    }
}

void FollowList::applyPage(const QJsonObject& page)
{
    QList<QJsonObject> items;
    for (const QJsonValue& v : page.value(QStringLiteral("items")).toArray())
        if (v.isObject())
            items << v.toObject();
    // The rows go in before render(), which decides by the row count; entries that are not objects
    // have been dropped above.
    m_model->append(items);
    const QJsonValue next = page.value(QStringLiteral("next_cursor"));
    m_cursor = next.isString() ? std::optional<QString>(next.toString()) : std::nullopt;
    // Missing reads as the end, whatever the cursor says.
    m_hasMore = page.value(QStringLiteral("has_more")).toBool(false);
    render();
    Q_EMIT pageLoaded();
}

// Starts over from the first page. Raising the generation disowns a request still running, and
// m_loading is reset here because that request will no longer do it; otherwise loadMore() would
// return at once.
QCoro::Task<> FollowList::refresh()
{
    ++m_generation;
    m_model->clear();
    m_cursor.reset();
    m_hasMore = true;
    m_loading = false;
    co_await loadMore();
}

QCoro::Task<> FollowList::toggle(int row)
{
    const QJsonObject item = m_model->item(row);
    const QString id = followPersonId(item);
    if (id.isEmpty() || m_model->isBusy(id))
        co_return;
    // Taken from the copy made before the rows change. It decides both what is sent and what an
    // undo restores: if it was true, false is sent, and a failure puts true back.
    const bool was = item.value(QStringLiteral("is_following")).toBool(false);
    // Marked before the request starts, so a second tap during the wait stops at the isBusy()
    // test.
    m_model->setBusy(id, true);
    m_model->setFollowing(id, !was);
    QPointer<FollowList> self = this;
    auto ops = m_ref.read(clientCommunityOpsProvider);
    const bool sent = co_await profilesafety::sendFollow(*ops, id, !was);
    const bool failed = !sent;
    if (!self)
        co_return;
    // By the person's id: a refresh or a page meanwhile moved or replaced the rows.
    if (failed) {
        self->m_model->setFollowing(id, was);
        if (OverlayHost* host = OverlayHost::of(self))
            host->showSnack(QStringLiteral("Operazione non riuscita"), AppColors::error, 4000);
    }
    // Runs after success and failure alike, or the button would stay faded and ignore taps. After
    // a success the row already shows the new state.
    self->m_model->setBusy(id, false);
    Q_EMIT self->toggleFinished(id);
}
