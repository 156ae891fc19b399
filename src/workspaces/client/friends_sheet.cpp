/*
 * Shows the client's friends and his open friend requests in a bottom sheet with two tabs, and
 * carries out what he taps there. FriendsContent loads JSON records into its own lists, copies
 * them into two list models, and lets two delegates paint the rows. The buttons in the rows are
 * only painted: eventFilter() finds the row under a mouse release and tests the point against the
 * same static rectangles that paint() uses, so drawing and tapping stay in step. The network work
 * runs in coroutines, which check after each await that the widget still exists before touching
 * it.
 */
#include "workspaces/client/friends_sheet.h"

#include "core/net/user_error_text.h"
#include "core/theme/social_palette.h"
#include "core/theme/theme.h"
#include "features/chat/chat_list_paint.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/client/appointments_sheet.h"
#include "workspaces/client/member_profile_sheet.h"
#include "workspaces/client/social_sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Pixel sizes that painting, size hints and hit testing share; kFriendButton is the side of both
// square buttons in a friend row.
constexpr int kFriendRowH = 60;
constexpr int kFriendButton = 36;
constexpr int kRequestHeadingH = 32;

// Takes the first key whose text isn't empty, so the order of the keys is their priority; an empty
// value is passed over like a missing one.
QString friendsFirstText(const QJsonObject& o, std::initializer_list<const char*> keys, const QString& fallback)
{
    for (const char* key : keys) {
        const QString v = social::text(o, key);
        if (!v.isEmpty())
            return v;
    }
    return fallback;
}

QListView* friendsListView(QAbstractItemModel* model, const char* name, QWidget* parent)
{
    auto* list = new QListView(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setModel(model);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Taps are handled by the content's event filter, so the view keeps no selection of its own.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Request rows differ in height (32 for a heading, 124 or 144 for a card), so the view has to
    // ask for each size.
    list->setUniformItemSizes(false);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    return list;
}

// Draws only the look of a button; the caller passes the rectangle that eventFilter() tests later.
// It changes pen, brush and font without restoring them.
void friendsPaintButton(QPainter* p, const QRect& r, const QString& text, const QColor& colour)
{
    p->setPen(QPen(AppColors::withOpacity(colour, 0.35), 1));
    p->setBrush(AppColors::withOpacity(colour, 0.15));
    p->drawRoundedRect(r, 10, 10);
    p->setPen(colour);
    p->setFont(AppTheme::font(13, 600));
    p->drawText(r, Qt::AlignCenter, text);
}

} // namespace

// Built anew from the record whenever a row is painted or tapped, so the raw JSON stays the only
// stored copy.
FriendRowView FriendRowView::of(const QJsonObject& r)
{
    FriendRowView v;
    v.id = friendsFirstText(r, {"id", "user_id"}, QString());
    v.name = social::text(r, "username", QStringLiteral("Utente"));
    v.picture = social::text(r, "profile_picture");
    return v;
}

// Serves both directions: the other person's name and picture are looked for under the "from_"
// keys, then the "to_" keys, then the plain ones.
FriendRequestView FriendRequestView::of(const QJsonObject& r)
{
    FriendRequestView v;
    // The fallback depends on the key being there, not on its value: an "id" that isn't a number
    // gives 0 and "request_id" isn't tried. Going through a double keeps whole numbers exact up to
    // 2^53.
    const QJsonValue id = r.contains(QLatin1String("id")) ? r.value(QLatin1String("id")) : r.value(QLatin1String("request_id"));
    v.id = qint64(id.toDouble());
    v.name = friendsFirstText(r, {"from_username", "to_username", "username"}, QStringLiteral("Utente"));
    v.picture = friendsFirstText(r, {"from_profile_picture", "to_profile_picture", "profile_picture"}, QString());
    v.message = social::text(r, "message");
    return v;
}

// A flat list: Qt asks with a valid parent for the children of a row, and there are none.
int FriendRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Gives only the name, for display and accessibility; the delegate takes everything else straight
// from record().
QVariant FriendRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return FriendRowView::of(m_rows.at(index.row())).name;
    return {};
}

// Replaces all rows in one model reset. An element that isn't an object becomes an empty record,
// so row numbers still match the positions in the array.
void FriendRowsModel::setRecords(const QJsonArray& records)
{
    beginResetModel();
    m_rows.clear();
    for (const QJsonValue& v : records)
        m_rows.append(v.toObject());
    endResetModel();
}

int FriendRequestRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FriendRequestRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& r = m_rows.at(index.row());
    // A heading has no record, so its own text is given instead of a name.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.kind == Kind::heading ? r.heading : FriendRequestView::of(r.record).name;
    return {};
}

// Flattens both lists into one, with a heading before each list that has entries. Two received and
// one sent request make five rows: heading, two cards, heading, one card. With both lists empty
// there are no rows at all.
void FriendRequestRowsModel::setLists(const QList<QJsonObject>& received, const QList<QJsonObject>& sent)
{
    beginResetModel();
    m_rows.clear();
    if (!received.isEmpty()) {
        m_rows.append({Kind::heading, QStringLiteral("RICEVUTE"), {}});
        for (const QJsonObject& r : received)
            m_rows.append({Kind::received, {}, r});
    }
    if (!sent.isEmpty()) {
        m_rows.append({Kind::heading, QStringLiteral("INVIATE"), {}});
        for (const QJsonObject& r : sent)
            m_rows.append({Kind::sent, {}, r});
    }
    endResetModel();
}

FriendRowDelegate::FriendRowDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , m_avatars(std::make_unique<ChatListAvatars>(view))
{
}
FriendRowDelegate::~FriendRowDelegate() = default;

// Sits 4 pixels in from the right edge and centred in height. In a row 360 wide starting at 0,
// right() is 359, so the button begins at 359 - 36 - 4 = 319. eventFilter() calls this too, so
// moving the button here moves its tap area as well.
QRect FriendRowDelegate::removeRect(const QRect& item)
{
    return {item.right() - kFriendButton - 4, item.center().y() - kFriendButton / 2, kFriendButton, kFriendButton};
}

// One button width and a gap of 8 to the left of the remove button: 319 - 36 - 8 = 275 in the same
// row.
QRect FriendRowDelegate::chatRect(const QRect& item)
{
    return removeRect(item).translated(-kFriendButton - 8, 0);
}

QSize FriendRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kFriendRowH};
}

void FriendRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast is unchecked: this delegate may only be set on a view whose model is a
    // FriendRowsModel itself, not a proxy around one.
    const auto* model = static_cast<const FriendRowsModel*>(index.model());
    const FriendRowView v = FriendRowView::of(model->record(index.row()));
    // Paired with the restore() at the end, as the painter is shared with the other rows.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QRectF avatar(r.left() + 4, r.center().y() - 22, 44, 44);
    social::paintAvatar(*p, avatar, v.picture, v.name, *m_avatars);
    const QRect chat = chatRect(r);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::white(0.06));
    p->drawRoundedRect(chat, 10, 10);
    IconsaxIcon::paint(*p, QPointF(chat.center()) - QPointF(9, 9), QStringLiteral("conversation-box"), 18, AppColors::text);
    const QRect remove = removeRect(r);
    p->setBrush(AppColors::withOpacity(SocialPalette::red, 0.15));
    p->drawRoundedRect(remove, 10, 10);
    IconsaxIcon::paint(*p, QPointF(remove.center()) - QPointF(8, 8), QStringLiteral("close"), 16, SocialPalette::red);
    p->setPen(AppColors::text);
    p->setFont(AppTheme::font(14, 600));
    // The 20 taken off are the gap of 12 after the avatar and 8 before the chat button. In a row
    // 360 wide the avatar ends at 48, so the name starts at 60 and gets 275 - 48 - 20 = 207
    // pixels; a longer one is elided.
    const QRect name(int(avatar.right()) + 12, r.top(), chat.left() - int(avatar.right()) - 20, r.height());
    p->drawText(name, Qt::AlignLeft | Qt::AlignVCenter, p->fontMetrics().elidedText(v.name, Qt::ElideRight, name.width()));
    p->restore();
}

FriendRequestDelegate::FriendRequestDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , m_avatars(std::make_unique<ChatListAvatars>(view))
{
}
FriendRequestDelegate::~FriendRequestDelegate() = default;

// The 40 are the two side margins of 14 and the gap of 12 between the buttons. A row 360 wide
// gives each button (360 - 40) / 2 = 160 pixels: accept starts at 14 and reject at 186.
QRect FriendRequestDelegate::acceptRect(const QRect& item)
{
    const int w = (item.width() - 40) / 2;
    return {item.left() + 14, item.bottom() - 48, w, 36};
}

// Derived from acceptRect(), so both buttons keep the same size and height.
QRect FriendRequestDelegate::rejectRect(const QRect& item)
{
    const QRect a = acceptRect(item);
    return a.translated(a.width() + 12, 0);
}

// One button over the whole width between the margins, in the place where a received request has
// two.
QRect FriendRequestDelegate::cancelRect(const QRect& item)
{
    return {item.left() + 14, item.bottom() - 48, item.width() - 28, 36};
}

QSize FriendRequestDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = static_cast<const FriendRequestRowsModel*>(index.model());
    const FriendRequestRowsModel::Row& row = model->row(index.row());
    if (row.kind == FriendRequestRowsModel::Kind::heading)
        return {option.rect.width(), kRequestHeadingH};
    // A message needs the extra 20 pixels. The buttons start 48 above the row's last pixel, at 75
    // in a row of 124, but the message area runs from 40 to 76; in a row of 144 they start at 95
    // and clear it.
    return {option.rect.width(), FriendRequestView::of(row.record).message.isEmpty() ? 124 : 144};
}

void FriendRequestDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // As with the friend rows, the view's model has to be a FriendRequestRowsModel itself, since
    // the cast isn't checked.
    const auto* model = static_cast<const FriendRequestRowsModel*>(index.model());
    const FriendRequestRowsModel::Row& row = model->row(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (row.kind == FriendRequestRowsModel::Kind::heading) {
        QFont f = AppTheme::font(11, 700);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        p->setFont(f);
        p->setPen(AppColors::textHint);
        p->drawText(r.adjusted(4, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, row.heading);
        // The early return needs its own restore(), or the saved painter state would be left on
        // the stack.
        p->restore();
        return;
    }
    const bool received = row.kind == FriendRequestRowsModel::Kind::received;
    const FriendRequestView v = FriendRequestView::of(row.record);
    // The card is 4 pixels shorter than its row at top and bottom, which leaves 8 between
    // neighbouring cards. The button rectangles are still taken from the full row, as in the hit
    // test.
    const QRectF card = QRectF(r).adjusted(0, 4, 0, -4);
    p->setPen(QPen(received ? AppColors::withOpacity(SocialPalette::orange, 0.15) : AppColors::white(0.06), 1));
    p->setBrush(AppColors::white(0.04));
    p->drawRoundedRect(card, 14, 14);
    const QRectF avatar(card.left() + 14, card.top() + 14, 40, 40);
    social::paintAvatar(*p, avatar, v.picture, v.name, *m_avatars);
    p->setPen(AppColors::text);
    p->setFont(AppTheme::font(14, 600));
    p->drawText(QRectF(avatar.right() + 12, avatar.top(), card.width() - 90, 20), Qt::AlignLeft | Qt::AlignVCenter, v.name);
    if (!v.message.isEmpty()) {
        QFont f = AppTheme::font(12, 400);
        f.setItalic(true);
        p->setFont(f);
        p->setPen(AppColors::textSecondary);
        p->drawText(QRectF(avatar.right() + 12, avatar.top() + 22, card.width() - 90, 36),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QLatin1Char('"') + v.message + QLatin1Char('"'));
    }
    // The same split by kind as in eventFilter(): a button painted for one kind must be tested for
    // that kind there.
    if (received) {
        friendsPaintButton(p, acceptRect(r), QStringLiteral("Accetta"), SocialPalette::green);
        friendsPaintButton(p, rejectRect(r), QStringLiteral("Rifiuta"), SocialPalette::red);
    } else {
        friendsPaintButton(p, cancelRect(r), QStringLiteral("Annulla"), SocialPalette::grey);
    }
    p->restore();
}

// ---- content

FriendsContent::FriendsContent(ProviderContainer& ref, QWidget* caller, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_caller(caller)
    , m_friendsModel(new FriendRowsModel(this))
    , m_requestsModel(new FriendRequestRowsModel(this))
{
    setObjectName(QStringLiteral("friendsContent"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 0, 16, 0);
    col->setSpacing(12);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // The transparent colours are placeholders: styleTabs() gives both chips their real look at
    // the end of the constructor and on each change of tab.
    m_friendsChip = social::button(QStringLiteral("Amici"), AppColors::text, Qt::transparent, Qt::transparent, this, 14);
    m_friendsChip->setObjectName(QStringLiteral("friendsTabFriends"));
    m_requestsChip = social::button(QStringLiteral("Richieste"), AppColors::text, Qt::transparent, Qt::transparent, this, 14);
    m_requestsChip->setObjectName(QStringLiteral("friendsTabRequests"));
    // The badge lies in a layout on the button itself; the stretch before it pushes it to the
    // right edge.
    auto* chipRow = new QHBoxLayout(m_requestsChip);
    chipRow->setContentsMargins(0, 0, 8, 0);
    chipRow->addStretch(1);
    m_badge = StyledText::label(QString(), 11, 700, Qt::white, m_requestsChip);
    m_badge->setObjectName(QStringLiteral("friendsPendingBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumWidth(20);
    m_badge->setFixedHeight(18);
    m_badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 9px; padding: 1px 6px;")
                               .arg(SocialPalette::red.name()));
    m_badge->hide();
    chipRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    chips->addWidget(m_friendsChip, 1);
    chips->addWidget(m_requestsChip, 1);
    col->addLayout(chips);
    connect(m_friendsChip, &QPushButton::clicked, this, [this] { selectTab(0); });
    connect(m_requestsChip, &QPushButton::clicked, this, [this] { selectTab(1); });

    m_pages = new QStackedWidget(this);
    // The order in which pages are added matters: showFriends() picks them by number, 0 for the
    // shimmer, 1 for the empty state and 2 for the list.
    m_friendsStack = new QStackedWidget(m_pages);
    m_friendsStack->addWidget(new FriendsShimmer(8, m_friendsStack));
    auto* noFriends = new ChatListEmptyState(QStringLiteral("people"), QStringLiteral("Nessun amico ancora"), m_friendsStack);
    noFriends->setObjectName(QStringLiteral("friendsEmpty"));
    m_friendsStack->addWidget(noFriends);
    m_friendsList = friendsListView(m_friendsModel, "friendsList", m_friendsStack);
    m_friendsList->setItemDelegate(new FriendRowDelegate(m_friendsList));
    // The filter goes on the viewport because that is the widget of a scroll area that receives
    // the mouse events.
    m_friendsList->viewport()->installEventFilter(this);
    m_friendsStack->addWidget(m_friendsList);
    m_pages->addWidget(m_friendsStack);

    // The same page order as for the friends, used by showRequests().
    m_requestsStack = new QStackedWidget(m_pages);
    m_requestsStack->addWidget(new ListShimmer(4, 44, m_requestsStack));
    auto* noRequests = new ChatListEmptyState(QStringLiteral("send"), QStringLiteral("Nessuna richiesta"), m_requestsStack);
    noRequests->setObjectName(QStringLiteral("requestsEmpty"));
    m_requestsStack->addWidget(noRequests);
    m_requestsList = friendsListView(m_requestsModel, "requestsList", m_requestsStack);
    m_requestsList->setItemDelegate(new FriendRequestDelegate(m_requestsList));
    m_requestsList->viewport()->installEventFilter(this);
    m_requestsStack->addWidget(m_requestsList);
    m_pages->addWidget(m_requestsStack);
    col->addWidget(m_pages, 1);

    styleTabs();
    // Puts up the page for the present state before the first answer can arrive.
    showFriends();
    fireAndForget(loadFriends(), "[Friends]");
    fireAndForget(loadPendingCount(), "[Friends]");
}

void FriendsContent::styleTabs()
{
    for (QPushButton* chip : {m_friendsChip, m_requestsChip}) {
        // True for the chip of the open tab: with tab 1 both comparisons are false for the
        // requests chip, and so equal.
        const bool on = (chip == m_friendsChip) == (m_tab == 0);
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 14px; padding: 0 12px; }")
                                .arg((on ? AppColors::primary : AppColors::textSecondary).name(QColor::HexArgb),
                                     (on ? AppColors::withOpacity(AppColors::primary, 0.15) : AppColors::white(0.04))
                                         .name(QColor::HexArgb),
                                     (on ? AppColors::withOpacity(AppColors::primary, 0.30) : AppColors::white(0.06))
                                         .name(QColor::HexArgb)));
    }
    m_pages->setCurrentIndex(m_tab);
}

// Any number other than 1 selects the friends. The requests are fetched when their tab is chosen
// and both lists are empty, so an empty tab asks again on each tap; otherwise the lists in memory
// are shown.
void FriendsContent::selectTab(int tab)
{
    m_tab = tab == 1 ? 1 : 0;
    styleTabs();
    if (m_tab == 1 && m_received.isEmpty() && m_sent.isEmpty())
        fireAndForget(loadRequests(), "[Friends]");
    else
        showRequests();
}

// Keeps the badge and the stored count together; a count of 0 hides the badge.
void FriendsContent::setPending(int count)
{
    m_pending = count;
    m_badge->setText(QString::number(count));
    m_badge->setVisible(count > 0);
}

// The loading flag goes before the contents, so a first load shows the shimmer and not the empty
// state.
void FriendsContent::showFriends()
{
    m_friendsModel->setRecords(m_friends);
    m_friendsStack->setCurrentIndex(m_friendsLoading ? 0 : m_friends.isEmpty() ? 1 : 2);
}

void FriendsContent::showRequests()
{
    m_requestsModel->setLists(m_received, m_sent);
    m_requestsStack->setCurrentIndex(m_requestsLoading ? 0 : (m_received.isEmpty() && m_sent.isEmpty()) ? 1 : 2);
}

// A failed load keeps the friends already held and only ends the loading state, so the list goes
// back to what it was, or to the empty state if there was nothing.
QCoro::Task<> FriendsContent::loadFriends()
{
    // The sheet can be closed while the call runs, and the coroutine goes on after that; the
    // guarded pointer tells whether the members may still be used.
    QPointer<FriendsContent> self(this);
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    std::optional<QJsonArray> friends;
    try {
        friends = co_await ops->getFriends();
    } catch (...) {
        userMessage(std::current_exception(), "[Friends]");
    }
    if (!self)
        co_return;
    if (friends)
        m_friends = *friends;
    m_friendsLoading = false;
    showFriends();
}

QCoro::Task<> FriendsContent::loadPendingCount()
{
    QPointer<FriendsContent> self(this);
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    std::optional<QJsonArray> incoming;
    try {
        incoming = co_await ops->getIncomingFriendRequests();
    } catch (...) {
        userMessage(std::current_exception(), "[Friends]");
    }
    // Only an answer changes the badge; after a failure it stays as it was.
    if (self && incoming)
        setPending(int(incoming->size()));
}

QCoro::Task<> FriendsContent::loadRequests()
{
    QPointer<FriendsContent> self(this);
    m_requestsLoading = true;
    showRequests();
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    // Both calls are started before the first await, so they run side by side and not one after
    // the other.
    QCoro::Task<QJsonArray> incomingTask = ops->getIncomingFriendRequests();
    QCoro::Task<QJsonArray> outgoingTask = ops->getOutgoingFriendRequests();
    std::optional<QJsonArray> incoming;
    std::optional<QJsonArray> outgoing;
    try {
        incoming = co_await std::move(incomingTask);
    } catch (...) {
        userMessage(std::current_exception(), "[Friends]");
    }
    // Awaited in its own try, so a failure of the first call doesn't skip the second.
    try {
        outgoing = co_await std::move(outgoingTask);
    } catch (...) {
        userMessage(std::current_exception(), "[Friends]");
    }
    if (!self)
        co_return;
    m_requestsLoading = false;
    // The lists are replaced only when both answers came; if either failed, both keep their old
    // contents and the badge its count.
    if (incoming && outgoing) {
        m_received.clear();
        for (const QJsonValue& v : *incoming)
            m_received.append(v.toObject());
        m_sent.clear();
        for (const QJsonValue& v : *outgoing)
            m_sent.append(v.toObject());
        setPending(int(m_received.size()));
    }
    showRequests();
}

// Takes the request off the list at once and puts it back if the backend call fails. The badge
// follows the list both times.
QCoro::Task<> FriendsContent::respondToRequest(qint64 requestId, bool accept)
{
    QPointer<FriendsContent> self(this);
    const auto matches = [requestId](const QJsonObject& r) {
        return qint64(r.value(QLatin1String("id")).toDouble()) == requestId;
    };
    // Stays empty if the id isn't in the list; the failure path then has nothing to put back.
    QJsonObject remembered;
    for (const QJsonObject& r : m_received)
        if (matches(r)) {
            remembered = r;
            break;
        }
    m_received.removeIf(matches);
    setPending(int(m_received.size()));
    showRequests();
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    bool ok = false;
    try {
        co_await ops->respondToFriendRequest(requestId, accept);
        ok = true;
    } catch (...) {
        userMessage(std::current_exception(), "[Friends]");
    }
    if (!self)
        co_return;
    if (ok) {
        showSnack(this, accept ? QStringLiteral("Richiesta accettata!") : QStringLiteral("Richiesta rifiutata"));
        // The new friend isn't in m_friends yet, so accepting reads that list again; after a
        // rejection nothing else has changed.
        if (accept)
            fireAndForget(loadFriends(), "[Friends]");
        co_return;
    }
    // A request put back goes to the end of the received list, not to its former place.
    if (!remembered.isEmpty())
        m_received.append(remembered);
    setPending(int(m_received.size()));
    showRequests();
    showSnack(this, QStringLiteral("Errore"), true);
}

// Unlike an answer to a received request, the row stays until the backend has agreed and the lists
// are read again. m_cancelling makes further taps on the same request do nothing meanwhile.
QCoro::Task<> FriendsContent::cancelRequest(qint64 requestId)
{
    if (m_cancelling.contains(requestId))
        co_return;
    m_cancelling.insert(requestId);
    QPointer<FriendsContent> self(this);
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    bool ok = false;
    try {
        co_await ops->cancelFriendRequest(requestId);
        ok = true;
    } catch (...) {
        userMessage(std::current_exception(), "[Friends]");
    }
    if (!self)
        co_return;
    // Released after a failure too, so that the user can try again.
    m_cancelling.remove(requestId);
    if (ok) {
        showSnack(this, QStringLiteral("Richiesta annullata"));
        fireAndForget(loadRequests(), "[Friends]");
    } else {
        showSnack(this, QStringLiteral("Errore"), true);
    }
}

// The id and name are taken by value because they are needed after the coroutine has been
// suspended, when the caller's strings are gone.
QCoro::Task<> FriendsContent::removeFriend(QString friendId, QString name)
{
    if (m_removing.contains(friendId))
        co_return;
    QPointer<FriendsContent> self(this);
    ConfirmRequest ask{QStringLiteral("Rimuovi amico"),
                       QStringLiteral("Vuoi rimuovere ") + name + QStringLiteral(" dalla lista amici?"),
                       QStringLiteral("Rimuovi"), QStringLiteral("Annulla"), true};
    const bool yes = co_await confirm(this, ask);
    // Checked again after the dialog, since the widget may have gone or another removal of the
    // same friend may have started while it was open.
    if (!self || !yes || m_removing.contains(friendId))
        co_return;
    m_removing.insert(friendId);
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    bool ok = false;
    try {
        co_await ops->removeFriend(friendId);
        ok = true;
    } catch (...) {
        userMessage(std::current_exception(), "[Friends]");
    }
    if (!self)
        co_return;
    m_removing.remove(friendId);
    if (ok) {
        showSnack(this, QStringLiteral("Amico rimosso"));
        fireAndForget(loadFriends(), "[Friends]");
    } else {
        showSnack(this, QStringLiteral("Errore"), true);
    }
}

void FriendsContent::closeSheet()
{
    if (AppSheet* sheet = AppSheet::of(this))
        sheet->close();
}

// Everything needed is copied out before the sheet closes, because closing it may end this
// widget's life. The profile is then opened from the widget that opened the sheet, if that still
// exists.
void FriendsContent::openProfile(int row)
{
    const FriendRowView v = FriendRowView::of(m_friendsModel->record(row));
    const QPointer<QWidget> caller = m_caller;
    ProviderContainer& ref = m_ref;
    closeSheet();
    if (caller)
        fireAndForget(showMemberProfileSheet(caller, ref, v.id), "[Friends]");
}

void FriendsContent::openChat(int row)
{
    // The record is kept beside the view because the chat gets the picture as its raw JSON value,
    // not as text.
    const QJsonObject record = m_friendsModel->record(row);
    const FriendRowView v = FriendRowView::of(record);
    const QPointer<QWidget> caller = m_caller;
    ProviderContainer& ref = m_ref;
    closeSheet();
    social::openChatWith(caller, ref, v.id, v.name, record.value(QLatin1String("profile_picture")));
}

// Turns a mouse release on either list into an action. A release on a row is consumed whether or
// not it hits a button, one on the empty area below the rows is passed on, and other events, such
// as presses and wheel turns, go through untouched.
bool FriendsContent::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    // The position is relative to the viewport, as are visualRect() and the button rectangles made
    // from it, so they can be compared directly.
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (watched == m_friendsList->viewport()) {
        const QModelIndex index = m_friendsList->indexAt(pos);
        if (!index.isValid())
            return false;
        const QRect item = m_friendsList->visualRect(index);
        const QJsonObject record = m_friendsModel->record(index.row());
        if (FriendRowDelegate::removeRect(item).contains(pos)) {
            const FriendRowView v = FriendRowView::of(record);
            fireAndForget(removeFriend(v.id, v.name), "[Friends]");
        } else if (FriendRowDelegate::chatRect(item).contains(pos)) {
            openChat(index.row());
        } else {
            // The rest of the row, including the gap between the two buttons, opens the profile.
            openProfile(index.row());
        }
        return true;
    }
    if (watched == m_requestsList->viewport()) {
        const QModelIndex index = m_requestsList->indexAt(pos);
        if (!index.isValid())
            return false;
        const QRect item = m_requestsList->visualRect(index);
        const FriendRequestRowsModel::Row row = m_requestsModel->row(index.row());
        // For a heading this is the id of an empty record, 0; it isn't used, as neither branch
        // below accepts a heading.
        const qint64 id = FriendRequestView::of(row.record).id;
        if (row.kind == FriendRequestRowsModel::Kind::received) {
            if (FriendRequestDelegate::acceptRect(item).contains(pos))
                fireAndForget(respondToRequest(id, true), "[Friends]");
            else if (FriendRequestDelegate::rejectRect(item).contains(pos))
                fireAndForget(respondToRequest(id, false), "[Friends]");
        } else if (row.kind == FriendRequestRowsModel::Kind::sent &&
                   FriendRequestDelegate::cancelRect(item).contains(pos)) {
            fireAndForget(cancelRequest(id), "[Friends]");
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Without a context widget nothing is shown and the task ends at once.
QCoro::Task<> showFriendsSheet(QWidget* context, ProviderContainer& ref)
{
    if (!context)
        co_return;
    auto* frame = new DraggableSheetFrame(0.75, 0.40, 0.90);
    frame->setObjectName(QStringLiteral("friendsSheet"));
    // The frame's own drag handle is hidden, as the client sheets' handle is added in its place.
    if (auto* stock = frame->grabZone()->findChild<SheetDragHandle*>())
        stock->hide();
    frame->grabZone()->layout()->setContentsMargins(0, 16, 0, 0);
    frame->grabZone()->layout()->addWidget(clientSheetHandle(frame->grabZone()));
    // The context is passed on as the caller: profile and chat open from it once this sheet has
    // closed.
    frame->body()->addWidget(new FriendsContent(ref, context, frame));
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, frame, SocialPalette::sheet, options);
}
