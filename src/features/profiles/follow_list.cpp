#include "features/profiles/follow_list.h"

#include "core/net/user_error_text.h"
#include "core/platform/provider_container.h"
#include "core/theme/theme.h"
#include "core/utils/image_urls.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/profiles/profile_format.h"
#include "kit/app_overlay.h"
#include "kit/net_image_loader.h"
#include "kit/progress_ring.h"
#include "kit/pull_refresh_area.h"

#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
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

QString followPersonId(const QJsonObject& o) { return profileformat::idText(o.value(QStringLiteral("id"))); }

} // namespace

// ---- Model

int FollowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FollowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const QJsonObject& item = m_items.at(index.row());
    if (role == ItemRole)
        return item;
    if (role == BusyRole)
        return m_busy.contains(followPersonId(item));
    if (role == Qt::DisplayRole)
        return followText(item, "username");
    return {};
}

void FollowListModel::append(const QList<QJsonObject>& items)
{
    if (items.isEmpty())
        return;
    beginInsertRows({}, int(m_items.size()), int(m_items.size() + items.size() - 1));
    m_items.append(items);
    endInsertRows();
}

void FollowListModel::clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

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
{
}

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

void FollowRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QJsonObject item = index.data(FollowListModel::ItemRole).toJsonObject();
    const bool busy = index.data(FollowListModel::BusyRole).toBool();
    const QString username = followText(item, "username");
    const QString name = item.contains(QStringLiteral("name")) ? followText(item, "name") : username;
    const bool self = item.value(QStringLiteral("is_self")).toBool();
    const bool following = item.value(QStringLiteral("is_following")).toBool();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    // Avatar: the picture when loaded, else the initial on the accent tint.
    const int d = 2 * kFollowAvatarRadius;
    const QRect avatar(r.left() + kFollowPadH, r.top() + (r.height() - d) / 2, d, d);
    QColor tint = AppColors::primary;
    tint.setAlphaF(0.2);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawEllipse(avatar);
    const std::optional<QString> url = avatarSm(item.value(QStringLiteral("profile_picture")).isString()
                                                    ? std::optional<QString>(followText(item, "profile_picture"))
                                                    : std::nullopt);
    QImage picture;
    if (url && !url->isEmpty()) {
        const std::shared_ptr<ImageLoader> loader = ImageLoader::shared();
        picture = loader->cached(*url, avatar.size());
        if (picture.isNull()) {
            auto* self_ = const_cast<FollowRowDelegate*>(this);
            loader->load(*url, avatar.size(), self_, [self_](const ImageResult& result) {
                if (result.ok())
                    Q_EMIT self_->avatarArrived();
            });
        }
    }
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(avatar);
        p->setClipPath(clip);
        p->drawImage(avatar, picture.scaled(avatar.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        p->setClipping(false);
    } else {
        p->setPen(AppColors::primary);
        p->setFont(AppTheme::font(16, 800));
        p->drawText(avatar, Qt::AlignCenter, username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper());
    }

    // Texts, up to the button.
    const int textLeft = avatar.right() + 12;
    const int textRight = self ? r.right() - kFollowPadH : buttonRect(r).left() - 12;
    const bool twoLines = !name.isEmpty() && name != username;
    QFont handleFont = AppTheme::font(14, 700);
    QFontMetrics hm(handleFont);
    const int width = qMax(0, textRight - textLeft);
    const int top = twoLines ? r.top() + r.height() / 2 - hm.height() : r.top() + (r.height() - hm.height()) / 2;
    p->setFont(handleFont);
    p->setPen(AppColors::text);
    p->drawText(QRect(textLeft, top, width, hm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                hm.elidedText(QLatin1Char('@') + username, Qt::ElideRight, width));
    if (twoLines) {
        QFont nameFont = AppTheme::font(12);
        QFontMetrics nm(nameFont);
        p->setFont(nameFont);
        p->setPen(AppColors::textSecondary);
        p->drawText(QRect(textLeft, top + hm.height() + 2, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nm.elidedText(name, Qt::ElideRight, width));
    }

    if (!self) {
        const QRectF b = QRectF(buttonRect(r)).adjusted(0.25, 0.25, -0.25, -0.25);
        p->setOpacity(busy ? 0.5 : 1.0);
        if (following) {
            QColor fill(Qt::white);
            fill.setAlphaF(0.06);
            QColor border(Qt::white);
            border.setAlphaF(0.10);
            p->setBrush(fill);
            p->setPen(QPen(border, 0.5));
        } else {
            p->setBrush(AppColors::primary);
            p->setPen(Qt::NoPen);
        }
        p->drawRoundedRect(b, 8, 8);
        p->setFont(AppTheme::font(12, 700));
        p->setPen(following ? AppColors::text : AppColors::onPrimary);
        p->drawText(b, Qt::AlignCenter, following ? QStringLiteral("Seguito") : QStringLiteral("Segui"));
        p->setOpacity(1.0);
    }

    // The separator: 1 px, white at 5 %.
    QColor line(Qt::white);
    line.setAlphaF(0.05);
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
    p->restore();
}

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
    if (!self && buttonRect(option.rect).contains(me->position().toPoint())) {
        if (!index.data(FollowListModel::BusyRole).toBool())
            Q_EMIT toggleRequested(index.row());
        return true;
    }
    Q_EMIT rowTapped(index.row());
    return true;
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
    , m_view(new QListView)
    , m_trailing(new QWidget)
{
    setObjectName(mode == FollowListMode::followers ? QStringLiteral("followersList")
                                                    : QStringLiteral("followingList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    auto* spinnerPage = new QWidget;
    auto* sl = new QVBoxLayout(spinnerPage);
    sl->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);

    m_message->setObjectName(QStringLiteral("followListMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(AppTheme::font(14));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    m_stack->addWidget(m_message);

    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    m_view->setObjectName(QStringLiteral("followListView"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setMouseTracking(true);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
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
    m_area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_area->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    m_stack->addWidget(m_area);

    // The list grows with its rows; the area around it scrolls.
    auto fitHeight = [this] { m_view->setFixedHeight(m_model->rowCount() * FollowRowDelegate::kRowHeight); };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, fitHeight);
    connect(m_model, &QAbstractItemModel::modelReset, this, fitHeight);
    fitHeight();
    connect(m_delegate, &FollowRowDelegate::avatarArrived, m_view->viewport(), qOverload<>(&QWidget::update));
    connect(m_delegate, &FollowRowDelegate::toggleRequested, this,
            [this](int row) { fireAndForget(toggle(row), "[Followers]"); });
    connect(m_delegate, &FollowRowDelegate::rowTapped, this, [this](int row) {
        const QString id = followPersonId(m_model->item(row));
        if (!id.isEmpty())
            Q_EMIT personOpened(id);
    });
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, &FollowList::checkPaging);
    connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &FollowList::checkPaging);
    connect(m_area, &PullRefreshArea::refreshRequested, this, [this] {
        QPointer<FollowList> self = this;
        auto run = [self]() -> QCoro::Task<> {
            co_await self->refresh();
            if (self)
                self->m_area->setRefreshing(false);
        };
        fireAndForget(run(), "[Followers]");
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
    return m_stack->currentWidget() == m_area && !m_trailing->isHidden();
}

QRect FollowList::rowRect(int row) const
{
    const QRect inView = m_view->visualRect(m_model->index(row, 0));
    return QRect(m_view->viewport()->mapTo(m_area->widget(), inView.topLeft()), inView.size());
}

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
    const quint64 generation = m_generation;
    QPointer<FollowList> self = this;
    auto ops = m_ref.read(clientCommunityOpsProvider);
    const QString userId = m_userId;
    const std::optional<QString> cursor = m_cursor;
    QJsonObject page;
    QString failure;
    try {
        page = m_mode == FollowListMode::followers ? co_await ops->getFollowers(userId, cursor)
                                                   : co_await ops->getFollowing(userId, cursor);
    } catch (const std::exception& e) {
        failure = userMessage(e, "[Followers]");
    }
    // Gone, or emptied by a refresh meanwhile: this page belongs to nobody.
    if (!self || generation != self->m_generation)
        co_return;
    self->m_loading = false;
    if (!failure.isEmpty()) {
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
    m_model->append(items);
    const QJsonValue next = page.value(QStringLiteral("next_cursor"));
    m_cursor = next.isString() ? std::optional<QString>(next.toString()) : std::nullopt;
    // Missing reads as the end, whatever the cursor says.
    m_hasMore = page.value(QStringLiteral("has_more")).toBool(false);
    render();
    Q_EMIT pageLoaded();
}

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
    const bool was = item.value(QStringLiteral("is_following")).toBool(false);
    m_model->setBusy(id, true);
    m_model->setFollowing(id, !was);
    QPointer<FollowList> self = this;
    auto ops = m_ref.read(clientCommunityOpsProvider);
    bool failed = false;
    try {
        if (was)
            co_await ops->unfollowUser(id);
        else
            co_await ops->followUser(id);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    // By the person's id: a refresh or a page meanwhile moved or replaced the rows.
    if (failed) {
        self->m_model->setFollowing(id, was);
        if (OverlayHost* host = OverlayHost::of(self))
            host->showSnack(QStringLiteral("Operazione non riuscita"), AppColors::error, 4000);
    }
    self->m_model->setBusy(id, false);
    Q_EMIT self->toggleFinished(id);
}
