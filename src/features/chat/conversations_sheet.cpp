/*
 * Shows the user's conversations in a searchable list with an inbox and a requests tab, and opens
 * chats from it. load() fills m_conversations from the run's cache or the local database while
 * nothing is shown yet, then from the server. Changes of tab, search text, rows or failure end in
 * render(), which alone decides which widget is visible. Closing a chat, starting a new one and a
 * realtime insert all lead back to load(). The coroutines hold the page through a QPointer, since
 * it can be destroyed while they wait.
 */
#include "features/chat/conversations_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/clock.h"
#include "core/platform/hosted_db.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/supabase.h"
#include "core/store/local_db.h"
#include "core/theme/theme.h"
#include "features/chat/chat_list_host.h"
#include "features/chat/chat_list_paint.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/chat_page.h"
#include "features/chat/client_messaging_ops.h"
#include "features/chat/conversation_rows.h"
#include "features/chat/new_chat_picker.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/retry_state.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int kConvRowHeight = 74;
// The role under which the model hands out a row's whole JSON record. The delegate paints from it
// and a click opens the chat from it.
constexpr int kConvRecordRole = Qt::UserRole + 1;

QString convCss(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QIcon convIcon(const QString& name, int side, const QColor& color)
{
    // The image has twice the pixels and a device pixel ratio of 2, so the painter still works in
    // logical units: a side of 20 gives 40 by 40 pixels painted through a 20 by 20 rectangle. The
    // painter has to end before the image is converted.
    QImage img(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2.0);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintChatListIcon(p, QRectF(0, 0, side, side), name, color);
    p.end();
    return QIcon(QPixmap::fromImage(img));
}

QPushButton* convIconButton(const QString& icon, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setIcon(convIcon(icon, 20, AppColors::text));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tip);
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;border-radius:18px;}"
                                    "QPushButton:hover{background:%1;}")
                         .arg(convCss(AppColors::white(0.06))));
    return b;
}

void styleConvChip(QPushButton* chip, bool active)
{
    // The 14px radius is half the chips' fixed height of 28, which makes them pills. Changing one
    // means changing the other.
    const QColor ink = active ? AppColors::primary : AppColors::textSecondary;
    const QColor fill = active ? AppColors::withOpacity(AppColors::primary, 0.18) : AppColors::white(0.04);
    const QColor border = active ? AppColors::withOpacity(AppColors::primary, 0.4) : AppColors::white(0.08);
    chip->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;"
                                       "border-radius:14px;padding:0 14px;font-size:12px;font-weight:700;}")
                            .arg(convCss(ink), convCss(fill), convCss(border)));
}

qint64 convUnreadOf(const QJsonObject& row)
{
    // A missing or non-numeric count reads as 0, so such a row is painted as read.
    const QJsonValue v = row.value(QLatin1String("unread_count"));
    return v.isDouble() ? v.toInteger() : 0;
}

// One conversation: avatar, name over the last message, time and unread badge at the right.
class ConversationRowDelegate : public QStyledItemDelegate {
public:
    ConversationRowDelegate(ChatListAvatars* avatars, std::shared_ptr<Clock> clock, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_avatars(avatars)
        , m_clock(std::move(clock))
    {
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Must stay the same for every row, because the list is set to uniform item sizes and
        // measures only one of them. The width can stay 0, as a vertical list stretches its rows
        // to the viewport.
        return {0, kConvRowHeight};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QJsonObject row = index.data(kConvRecordRole).toJsonObject();
        const qint64 unread = convUnreadOf(row);
        const bool isUnread = unread >= 1;
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The unread tint comes before the hover tint, so an unread row looks the same under the
        // mouse.
        if (isUnread)
            p->fillRect(r, AppColors::white(0.04));
        else if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, AppColors::white(0.02));

        const QRectF avatar(r.left() + 16, r.top() + (r.height() - 50) / 2.0, 50, 50);
        m_avatars->paint(*p, avatar,
                         convrows::profilePictureUrl(convrows::textOf(row, "other_user_profile_picture")));

        const QString time = chatTimeAgo(convrows::textOf(row, "last_message_at"), m_clock->nowUtc());
        const int rightW = 48;
        const QRect right(r.right() - 16 - rightW, r.top() + 14, rightW, r.height() - 28);
        p->setFont(AppTheme::font(11, isUnread ? 600 : 400));
        p->setPen(isUnread ? AppColors::primary : AppColors::textHint);
        p->drawText(QRect(right.left(), right.top(), rightW, 16), Qt::AlignRight | Qt::AlignTop, time);
        if (isUnread) {
            const QRectF badge(right.right() - 21, right.bottom() - 22, 22, 22);
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::primary);
            p->drawEllipse(badge);
            p->setPen(AppColors::onPrimary);
            p->setFont(AppTheme::font(11, 700));
            p->drawText(badge, Qt::AlignCenter, QString::number(unread));
        }

        const int textLeft = int(avatar.right()) + 14;
        // The text gets what the avatar and the 48px time column leave. In a row 400 wide starting
        // at 0, the avatar ends at 66, the text starts at 80 and the right column at 335, so textW
        // is 335 - 8 - 80 = 247.
        const int textW = right.left() - 8 - textLeft;
        QString name = convrows::textOf(row, "other_user_name");
        // The fallback is for a missing or null name only; an empty name is painted empty, as
        // convrows::chatMapForFriend() also keeps it.
        if (!row.contains(QLatin1String("other_user_name")) || row.value(QLatin1String("other_user_name")).isNull())
            name = QStringLiteral("Utente");
        p->setFont(AppTheme::font(15, isUnread ? 700 : 500));
        p->setPen(AppColors::text);
        const QRect nameRect(textLeft, r.top() + 14, textW, 22);
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(name, Qt::ElideRight, textW));
        p->setFont(AppTheme::font(13, isUnread ? 500 : 400));
        p->setPen(isUnread ? AppColors::textSecondary : AppColors::textHint);
        const QRect previewRect(textLeft, nameRect.bottom() + 3, textW, 20);
        // simplified() turns line breaks and runs of spaces into single spaces, so a message of
        // several lines still fits the one-line preview.
        const QString preview = convrows::textOf(row, "last_message_preview").simplified();
        p->drawText(previewRect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(preview, Qt::ElideRight, textW));
        p->restore();

        // The next three rows' pictures, ahead of scrolling.
        const QAbstractItemModel* model = index.model();
        for (int k = 1; k <= 3; ++k) {
            // Past the last row the index is invalid, which ends the loop early near the bottom of
            // the list.
            const QModelIndex next = model->index(index.row() + k, 0);
            if (!next.isValid())
                break;
            const QString pic = convrows::textOf(next.data(kConvRecordRole).toJsonObject(),
                                                 "other_user_profile_picture");
            if (!pic.isEmpty())
                m_avatars->precache(pic);
        }
    }

private:
    // Borrowed from the page, which owns it through a unique_ptr; it has to be there whenever a
    // row is painted.
    ChatListAvatars* m_avatars;
    std::shared_ptr<Clock> m_clock;
};

} // namespace

// ---- Model

void ConversationListModel::setRows(QList<QJsonObject> rows)
{
    // A reset invalidates every index into the old rows, so a caller must copy the record out of
    // an index before anything can lead to render().
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ConversationListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject& row = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return convrows::textOf(row, "other_user_name");
    if (role == kConvRecordRole)
        return row;
    return {};
}

// ---- Page

ConversationsPage::ConversationsPage(ProviderContainer& ref, bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_container(ref)
    , m_embedded(embedded)
{
    setObjectName(QStringLiteral("conversationsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("conversationsHeader"));
    auto* h = new QHBoxLayout(header);
    m_newChat = convIconButton(QStringLiteral("edit"), QStringLiteral("Nuova chat"), header);
    m_newChat->setObjectName(QStringLiteral("newChatButton"));
    connect(m_newChat, &QPushButton::clicked, this, [this] {
        // The picker runs as a coroutine that nobody waits for, so the click handler returns at
        // its first suspension.
        fireAndForget(showNewChatPicker(), "[Conversations]");
    });
    auto* title = new QLabel(QStringLiteral("Messaggi"), header);
    title->setObjectName(QStringLiteral("conversationsTitle"));
    StyledText::setTextColour(title, AppColors::text);
    if (embedded) {
        h->setContentsMargins(20, 16, 12, 8);
        title->setFont(AppTheme::font(22, 700));
        h->addWidget(title, 1);
        h->addWidget(m_newChat);
    } else {
        h->setContentsMargins(8, 8, 8, 8);
        // Only a page that is not embedded gets a back button; the embedded header has just the
        // title and the new-chat button.
        m_back = convIconButton(QStringLiteral("arrow_back"), QString(), header);
        m_back->setObjectName(QStringLiteral("conversationsBack"));
        connect(m_back, &QPushButton::clicked, this, [this] {
            // The host is looked up at the click, because the page is built before it is handed to
            // one. Without a host the click does nothing.
            if (ChatListHost* host = ChatListHost::of(this))
                host->closeList();
        });
        title->setFont(AppTheme::appBarTitleFont());
        title->setAlignment(Qt::AlignCenter);
        h->addWidget(m_back);
        h->addWidget(title, 1);
        h->addWidget(m_newChat);
    }
    layout->addWidget(header);

    m_stack = new QStackedWidget(this);
    // Added first so that it has index 0, the number by which render() selects it.
    m_stack->addWidget(new ConversationsShimmer(6, m_stack));

    m_content = new QWidget(m_stack);
    auto* c = new QVBoxLayout(m_content);
    c->setContentsMargins(0, 4, 0, 0);
    c->setSpacing(10);

    m_tabs = new QWidget(m_content);
    m_tabs->setObjectName(QStringLiteral("conversationTabs"));
    auto* tabs = new QHBoxLayout(m_tabs);
    tabs->setContentsMargins(16, 0, 16, 0);
    tabs->setSpacing(8);
    m_inboxChip = new QPushButton(QStringLiteral("Inbox"), m_tabs);
    m_inboxChip->setObjectName(QStringLiteral("inboxChip"));
    m_requestsChip = new QPushButton(m_tabs);
    m_requestsChip->setObjectName(QStringLiteral("requestsChip"));
    for (QPushButton* chip : {m_inboxChip, m_requestsChip}) {
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(28);
    }
    // Switching tabs only filters the rows already held in m_conversations; no request is made.
    connect(m_inboxChip, &QPushButton::clicked, this, [this] {
        m_showRequests = false;
        render();
    });
    connect(m_requestsChip, &QPushButton::clicked, this, [this] {
        m_showRequests = true;
        render();
    });
    tabs->addWidget(m_inboxChip);
    tabs->addWidget(m_requestsChip);
    tabs->addStretch(1);
    c->addWidget(m_tabs);

    auto* searchRow = new QWidget(m_content);
    auto* s = new QHBoxLayout(searchRow);
    s->setContentsMargins(16, 0, 16, 0);
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("conversationSearch"));
    m_search->setPlaceholderText(QStringLiteral("Cerca conversazione..."));
    m_search->addAction(convIcon(QStringLiteral("search"), 18, AppColors::textHint),
                        QLineEdit::LeadingPosition);
    m_clear = convIconButton(QStringLiteral("close"), QString(), m_search);
    m_clear->setObjectName(QStringLiteral("conversationSearchClear"));
    m_clear->setFixedSize(28, 28);
    m_clear->setIconSize(QSize(14, 14));
    m_clear->hide();
    auto* inField = new QHBoxLayout(m_search);
    inField->setContentsMargins(0, 0, 6, 0);
    inField->addStretch(1);
    inField->addWidget(m_clear);
    // Clearing the field fires textChanged, so the handler below resets the query, hides this
    // button and renders.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_search->clear(); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // convrows::filtered() lowers the row texts but not the query, so the query has to be
        // lower case already.
        m_query = text.toLower();
        m_clear->setVisible(!m_query.isEmpty());
        render();
    });
    s->addWidget(m_search);
    c->addWidget(searchRow);

    m_area = new QStackedWidget(m_content);
    m_model = new ConversationListModel(this);
    m_list = new QListView(m_area);
    m_list->setObjectName(QStringLiteral("conversationList"));
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_avatars = std::make_unique<ChatListAvatars>(m_list);
    // setItemDelegate() takes no ownership, so the delegate is given the list as its parent to be
    // freed with it. m_avatars must be created first, since the delegate keeps the raw pointer.
    m_list->setItemDelegate(new ConversationRowDelegate(m_avatars.get(), m_container.read(clockProvider), m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The record is copied out of the index and passed by value, because the chat stays open
        // across suspensions during which the model may be reset.
        fireAndForget(openChat(index.data(kConvRecordRole).toJsonObject()), "[Conversations]");
    });
    m_empty = new ChatListEmptyState(QStringLiteral("chat_bubble"), QStringLiteral("Nessuna conversazione"), m_area);
    m_error = new RetryState([this] { reload(); }, AppColors::textSecondary, m_area);
    m_error->setObjectName(QStringLiteral("conversationsError"));
    m_area->addWidget(m_list);
    m_area->addWidget(m_empty);
    m_area->addWidget(m_error);
    c->addWidget(m_area, 1);
    m_stack->addWidget(m_content);
    layout->addWidget(m_stack, 1);

    // The order matters: load() runs at once up to its first suspension, so cached or stored rows
    // can be on screen before the constructor ends. The limit then finds m_loading false when it
    // fires and does nothing.
    render();
    limitFirstLoad();
    fireAndForget(load(), "[Conversations]");
    subscribeToAllMessages();
}

void ConversationsPage::reload()
{
    // The old failure has to go before load() runs, because render() puts a failure before rows
    // and would hide cached ones behind it. Setting m_loading again brings back the shimmer and
    // lets load() use the cache and the stored rows.
    m_failure.clear();
    m_loading = true;
    render();
    limitFirstLoad();
    fireAndForget(load(), "[Conversations]");
}

void ConversationsPage::limitFirstLoad()
{
    m_container.afterFirstLoadLimit(this, [this] {
        if (!m_loading)
            return;
        // The read goes on: its answer, when it comes, replaces the failure.
        qDebug().noquote() << "[Conversations] list still loading past its limit";
        // Set before endLoading(), which renders at once and would otherwise show an empty list
        // instead of the error.
        m_failure = kFirstLoadTimedOut;
        endLoading();
    });
}

ConversationsPage::~ConversationsPage()
{
    // There is no channel when subscribeToAllMessages() found no usable client.
    if (m_channel)
        m_channel->unsubscribe();
}

QString ConversationsPage::userId() const
{
    // Empty when nobody is signed in; ConversationListCache::get() answers an empty id with
    // nothing.
    const auto& user = m_container.read(authProvider)->state().user;
    return user ? user->id : QString();
}

QList<QJsonObject> ConversationsPage::storedRows() const
{
    // A local database that cannot be read counts as one without rows, so the list still loads
    // from the server.
    try {
        return m_container.read(localDbProvider)->getConversations();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Conversations] stored conversations unavailable:" << e.what();
        return {};
    }
}

void ConversationsPage::setConversations(QJsonArray rows)
{
    // Only stores the rows. Each caller goes on to endLoading(), which puts them on screen.
    m_conversations = std::move(rows);
}

void ConversationsPage::endLoading()
{
    // Also called when loading had already ended, since it is the step that renders the result of
    // a refresh.
    m_loading = false;
    render();
}

QCoro::Task<> ConversationsPage::load()
{
    QPointer<ConversationsPage> self = this;
    // Read before the wait, so that the answer is cached under the user it was requested for, even
    // if another one is signed in by then. The cache and the operations are held as shared
    // pointers for the same stretch.
    const QString uid = userId();
    const std::shared_ptr<ConversationListCache> cache = m_container.read(conversationListCacheProvider);
    const std::shared_ptr<ClientMessagingOps> ops = m_container.read(clientMessagingOpsProvider);
    // The local copies only bridge the shimmer. When a list is already on screen, a refresh skips
    // them and goes straight to the server. The cache comes first; without a list for this user
    // the stored rows are shown, and without those the shimmer stays.
    if (m_loading) {
        if (const std::optional<QJsonArray> cached = cache->get(uid)) {
            setConversations(convrows::mergeLocalOverrides(*cached, storedRows()));
            endLoading();
        } else {
            const QList<QJsonObject> stored = storedRows();
            if (!stored.isEmpty()) {
                QJsonArray rows;
                for (const QJsonObject& r : stored)
                    rows.append(r);
                setConversations(rows);
                endLoading();
            }
        }
    }
    QJsonArray fetched;
    bool ok = false;
    QString failure;
    try {
        fetched = co_await ops->getConversations();
        ok = true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Conversations] load failed:" << e.what();
        failure = userMessage(e, "[Conversations]");
    }
    // Done before the check on self, so a list that arrives after the page has closed still serves
    // the next one.
    if (ok)
        cache->put(uid, fetched);
    if (!self)
        co_return;
    // The badge follows the list: its count is read again with it.
    if (ok)
        m_container.invalidate(QStringLiteral("unreadMessagesProvider"));
    if (ok) {
        // The stored rows are read again rather than reused from above, as they may have changed
        // during the request.
        setConversations(convrows::mergeLocalOverrides(fetched, storedRows()));
        m_failure.clear();
    } else {
        // A failed refresh keeps the rows on screen and sets no message. The failure is stored
        // only while the shimmer or an earlier failure is showing: after the first-load limit,
        // m_loading is false but m_failure is set, so the real reason replaces the timeout text.
        setConversations(convrows::applyNewerStoredPreviews(m_conversations, storedRows()));
        // Nothing was shown: an error, never "Nessuna conversazione".
        if (m_loading || !m_failure.isEmpty())
            m_failure = failure;
    }
    endLoading();
    Q_EMIT loadFinished();
}

QCoro::Task<> ConversationsPage::openChat(QJsonObject row)
{
    QPointer<ConversationsPage> self = this;
    ProviderContainer& ref = m_container;
    // Waits until the chat closes, then reads the list again for new previews and read marks.
    // m_loading is normally false by then, so the rows stay visible meanwhile.
    co_await showChatSheet(this, ref, row);
    if (self)
        co_await load();
}

namespace {

// Carries a failure as data instead of an exception, so each caller can first check that its page
// or sheet still exists. The test is isNull(), not isEmpty().
struct FriendsRead {
    QJsonArray friends;
    QString failure;   // null when read
};

QCoro::Task<FriendsRead> readFriends(std::shared_ptr<ClientCommunityOps> community)
{
    FriendsRead read;
    try {
        read.friends = co_await community->getFriends();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Conversations] friends unavailable:" << e.what();
        read.failure = userMessage(e, "[Conversations]");
    }
    co_return read;
}

// The new-chat sheet's "Riprova".
QCoro::Task<> readFriendsInto(QPointer<NewChatSheet> sheet, std::shared_ptr<ClientCommunityOps> community)
{
    const FriendsRead read = co_await readFriends(community);
    // The sheet may have been closed while the friends were being read.
    if (!sheet)
        co_return;
    if (read.failure.isNull())
        sheet->setFriends(read.friends);
    else
        sheet->showFailure(read.failure);
}

} // namespace

QCoro::Task<> ConversationsPage::showNewChatPicker()
{
    QPointer<ConversationsPage> self = this;
    ProviderContainer& ref = m_container;
    const std::shared_ptr<ClientCommunityOps> community = ref.read(clientCommunityOpsProvider);
    // The friends are read before the sheet exists, so it opens already filled or already showing
    // the failure.
    const FriendsRead read = co_await readFriends(community);
    if (!self)
        co_return;
    // The list may have started closing during the read, and a sheet must not open over it then.
    if (ChatListHost* host = ChatListHost::of(self); host && host->isClosing())
        co_return;
    auto* sheet = new NewChatSheet(read.friends);
    if (!read.failure.isNull())
        sheet->showFailure(read.failure);
    QPointer<NewChatSheet> s = sheet;
    // The chosen friend travels as the sheet's result and comes back below as chosen. The
    // enclosing AppSheet is looked up at the click, since the content is built before it is put
    // into one.
    connect(sheet, &NewChatSheet::friendChosen, sheet, [s](const QJsonObject& f) {
        if (AppSheet* open = s ? AppSheet::of(s) : nullptr)
            open->close(f);
    });
    // The retry holds the sheet weakly and the operations strongly, so it does not depend on the
    // page. With the sheet as context, the connection ends with it.
    connect(sheet, &NewChatSheet::retryRequested, sheet,
            [s, community] { fireAndForget(readFriendsInto(s, community), "[Conversations]"); });
    SheetOptions options;
    options.isScrollControlled = true;
    const QVariant chosen = co_await showAppBottomSheet(this, sheet, AppColors::surface, options);
    // An invalid result means the sheet was closed without choosing a friend, so no chat opens.
    if (!self || !chosen.isValid())
        co_return;
    const QJsonObject conversation = convrows::chatMapForFriend(chosen.toJsonObject());
    co_await showChatSheet(self, ref, conversation);
    if (self)
        co_await load();
}

void ConversationsPage::subscribeToAllMessages()
{
    HostedDbClient* db = supabaseOrNull(m_container);
    // Without an initialised client the page goes without live updates and refreshes only through
    // its own loads.
    if (!db || !db->isInitialized())
        return;
    QPointer<ConversationsPage> self = this;
    m_channel = db->channel(QStringLiteral("conversations-list"));
    // The inserted record is ignored: each event runs a full load(), which keeps previews, counts
    // and order as the server gives them. The handler is set before subscribe() so that no early
    // event is missed.
    m_channel->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                                 QStringLiteral("messages"), QString(),
                                 RealtimeChannel::Callback([self](const QJsonObject&) {
                                     if (self)
                                         fireAndForget(self->load(), "[Conversations]");
                                 }));
    m_channel->subscribe();
}

void ConversationsPage::render()
{
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentWidget(m_content);
    // Counted over all conversations, not the search result, so typing neither changes the number
    // nor hides the tabs.
    const int requestCount = int(convrows::requests(m_conversations).size());
    m_tabs->setVisible(requestCount > 0);
    m_requestsChip->setText(QStringLiteral("Richieste · ") + QString::number(requestCount));
    styleConvChip(m_inboxChip, !m_showRequests);
    styleConvChip(m_requestsChip, m_showRequests);
    const QList<QJsonObject> rows = convrows::filtered(m_conversations, m_showRequests, m_query);
    // The model is filled even when the error covers the list, so shownRows() always matches the
    // current tab and query once loading has ended.
    m_model->setRows(rows);
    if (!m_failure.isEmpty()) {
        m_error->setText(QStringLiteral("Impossibile caricare le conversazioni\n") + m_failure);
        m_area->setCurrentWidget(m_error);
    } else if (rows.isEmpty()) {
        // An empty result means no conversations without a query, and no match with one.
        if (m_query.isEmpty())
            m_empty->set(QStringLiteral("chat_bubble"), QStringLiteral("Nessuna conversazione"));
        else
            m_empty->set(QStringLiteral("search_off"), QStringLiteral("Nessun risultato"));
        m_area->setCurrentWidget(m_empty);
    } else {
        m_area->setCurrentWidget(m_list);
    }
}

QString ConversationsPage::areaState() const
{
    // Has to be asked first: while the shimmer is up, m_area keeps the widget of the previous
    // render.
    if (m_loading)
        return QStringLiteral("shimmer");
    if (m_area->currentWidget() == m_error)
        return QStringLiteral("error");
    return m_area->currentWidget() == m_list ? QStringLiteral("list") : QStringLiteral("empty");
}

QString ConversationsPage::emptyText() const
{
    return m_empty->text();
}

QList<QJsonObject> ConversationsPage::shownRows() const
{
    return m_model->rows();
}

QCoro::Task<> showConversationsSheet(QWidget* context, ProviderContainer& ref)
{
    // Decided once, from the window's width at opening. A popover gets the embedded header, any
    // other kind the one with a back button.
    const bool popover = ChatListHost::kindFor(context->window()->width()) == ChatListHost::Kind::popover;
    auto* page = new ConversationsPage(ref, popover);
    co_await presentChatList(context, page, ChatListHost::Entrance::none, QStringLiteral("Messaggi"));
}
