/*
 * Shows the notifications, keeps them in step with the backend and carries out taps. The
 * constructor shows a first page, then starts the time limit, load() and the live channel; load()
 * replaces the rows, insertLive() puts one on top, and both finish in render(), which picks the
 * page. A tap marks its record read, is turned into a NotificationTap and goes to perform(), which
 * closes the list first when something is to open in its place. The coroutines can outlast the
 * widget, so they hold a QPointer and check it after waiting. Effects outside the list go through
 * ChatListTargets, whose callbacks may be unset.
 */
#include "features/chat/notifications_sheet.h"

#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/hosted_db.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/supabase.h"
#include "core/state/url_opener_provider.h"
#include "core/store/local_db.h"
#include "core/theme/theme.h"
#include "core/utils/exception_text.h"
#include "features/chat/chat_list_host.h"
#include "features/chat/chat_list_paint.h"
#include "features/chat/chat_ops_provider.h"
#include "features/chat/chat_page.h"
#include "features/chat/client_messaging_ops.h"
#include "features/chat/conversation_rows.h"
#include "features/chat/conversations_sheet.h"
#include "features/live/intent_sheets.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "kit/confirm_dialog.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/primary_button.h"
#include "kit/retry_state.h"
#include "kit/shimmer.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Carries the whole record, for the delegate and for the tap.
constexpr int kNotifRecordRole = Qt::UserRole + 1;
// Part of the row's height but left unpainted: sizeHint() adds it and paint() takes it off the
// card again.
constexpr int kNotifCardGap = 8;
constexpr int kNotifSideMargin = 16;
constexpr int kNotifPad = 14;
constexpr int kNotifIconBox = 36;

// Used where the alpha matters, because QColor::name() drops it by default.
QString notifCss(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

bool notifIsRead(const QJsonObject& record)
{
    const QJsonValue v = record.value(QLatin1String("read"));
    // Only a JSON true counts as read: a missing field, null, 1 or "true" leaves the notification
    // unread.
    return v.isBool() && v.toBool();
}

QString notifIdOf(const QJsonObject& record)
{
    // The id as text, so that a number and its text form compare equal between the backend's
    // answer, live rows and stored ones.
    return LocalDb::idText(record.value(QLatin1String("id")));
}

// The message laid out at a width, 1.3 line height; returns its height.
qreal notifMessageHeight(const QString& text, const QFont& font, qreal width, QPainter* p = nullptr,
                         QPointF at = {}, const QColor& color = {})
{
    // Measuring and painting share this layout, so the height sizeHint() reserves matches the
    // lines paint() draws. Without a painter it only measures.
    QTextLayout layout(text, font);
    QTextOption opt;
    // Breaks inside a word when the word alone is wider than the line, so a long link cannot run
    // out of the card.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    const qreal lineH = QFontMetricsF(font).height() * 1.3;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Centres the text in its taller line: with a font 16 high a line takes 20.8, so the first
        // is drawn at 2.4 and the second at 23.2.
        line.setPosition(QPointF(0, y + (lineH - line.height()) / 2));
        y += lineH;
    }
    layout.endLayout();
    if (p) {
        p->setPen(color);
        layout.draw(p, at);
    }
    // Never less than one line, so a record without a message still keeps its place above the age.
    return std::max(y, lineH);
}

// One notification card: the kind's tinted square and icon, the message over its age, the
// unread dot at the right.
class NotificationCardDelegate : public QStyledItemDelegate {
public:
    NotificationCardDelegate(QListView* view, std::shared_ptr<Clock> clock)
        : QStyledItemDelegate(view)
        , m_view(view)
        , m_clock(std::move(clock))
    {
    }

    // The weight changes where the text wraps, so measuring and painting must both ask here with
    // the same read state.
    static QFont messageFont(bool unread) { return AppTheme::font(13, unread ? 600 : 400); }
    static QFont timeFont() { return AppTheme::font(11, 400); }

    qreal textWidth(int viewWidth) const
    {
        // Taken off are the side margins, the padding, the icon, 12 after the icon, 8 for the dot
        // and 12 before it. A view 400 wide leaves 400 - 32 - 28 - 36 - 12 - 8 - 12 = 272; the
        // text then runs from 78 to 350 and the dot starts at 362.
        return viewWidth - 2 * kNotifSideMargin - 2 * kNotifPad - kNotifIconBox - 12 - 8 - 12;
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const QJsonObject record = index.data(kNotifRecordRole).toJsonObject();
        const bool unread = !notifIsRead(record);
        // The height depends on the wrapping, so it is measured at the viewport's real width. The
        // minimum of 200 keeps the text width positive while the view is still tiny or not laid
        // out.
        const int width = std::max(200, m_view->viewport()->width());
        const qreal msg = notifMessageHeight(convrows::textOf(record, "message"), messageFont(unread),
                                             textWidth(width));
        const qreal body = msg + 4 + QFontMetricsF(timeFont()).height();
        // The taller of icon and text decides. A message of 20.8 with an age of 14 makes 38.8,
        // rounded up to 39; with the padding the card is 67 and the row 75. Rounding up keeps the
        // last line from being cut.
        const int card = int(std::ceil(std::max<qreal>(kNotifIconBox, body))) + 2 * kNotifPad;
        return {width, card + kNotifCardGap};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QJsonObject record = index.data(kNotifRecordRole).toJsonObject();
        const bool unread = !notifIsRead(record);
        const NotificationKind kind = notificationKindOf(convrows::textOf(record, "type"));
        const QRectF card = QRectF(option.rect).adjusted(kNotifSideMargin, 0, -kNotifSideMargin, -kNotifCardGap);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(card, 12, 12);
        p->fillPath(path, (option.state & QStyle::State_MouseOver) ? AppColors::raised : AppColors::surface);

        const QRectF box(card.left() + kNotifPad, card.top() + kNotifPad, kNotifIconBox, kNotifIconBox);
        QPainterPath square;
        square.addRoundedRect(box, 10, 10);
        p->fillPath(square, AppColors::withOpacity(kind.color, 0.12));
        // The inset of 9 leaves an 18 px icon in the 36 px square.
        paintChatListIcon(*p, box.adjusted(9, 9, -9, -9), kind.icon, kind.color);

        const qreal left = box.right() + 12;
        const qreal width = textWidth(option.rect.width());
        // Draws the message and returns its height, which places the age right below it.
        const qreal msg = notifMessageHeight(convrows::textOf(record, "message"), messageFont(unread),
                                             width, p, QPointF(left, card.top() + kNotifPad),
                                             AppColors::text);
        p->setFont(timeFont());
        p->setPen(AppColors::grey600);
        p->drawText(QRectF(left, card.top() + kNotifPad + msg + 4, width, QFontMetricsF(timeFont()).height()),
                    Qt::AlignLeft | Qt::AlignTop,
                    chatTimeAgo(convrows::textOf(record, "created_at"), m_clock->nowUtc()));
        if (unread) {
            p->setPen(Qt::NoPen);
            p->setBrush(AppColors::primary);
            p->drawEllipse(QRectF(card.right() - kNotifPad - 8, card.center().y() - 4, 8, 8));
        }
        p->restore();
    }

private:
    // The view is also the delegate's parent, so it outlives this pointer's use.
    QListView* m_view;
    std::shared_ptr<Clock> m_clock;
};

QPushButton* notifBackButton(QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("\u2190"), parent);
    b->setObjectName(QStringLiteral("notificationsBack"));
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;border-radius:18px;"
                                    "padding:0;color:%1;font-size:18px;}QPushButton:hover{background:%2;}")
                         .arg(AppColors::text.name(), notifCss(AppColors::white(0.06))));
    return b;
}

// "Password reimpostata": the temporary password to copy and pass on.
QWidget* staffTempPasswordContent(const QString& username, const QString& password)
{
    // Built without a parent; the caller hands it to the sheet that shows it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("staffTempPasswordDialog"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(24, 22, 24, 20);
    v->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* check = new QLabel(QStringLiteral("\u2714"), content);
    check->setStyleSheet(QStringLiteral("color:%1;font-size:20px;").arg(AppColors::success.name()));
    auto* title = new QLabel(QStringLiteral("Password reimpostata"), content);
    title->setFont(AppTheme::font(18, 700));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::text.name()));
    titleRow->addWidget(check);
    titleRow->addWidget(title, 1);
    v->addLayout(titleRow);
    auto* forLabel = new QLabel(QStringLiteral("Per ") + username + QLatin1Char(':'), content);
    forLabel->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::text.name()));
    v->addWidget(forLabel);

    auto* box = new QWidget(content);
    box->setObjectName(QStringLiteral("staffTempPasswordBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#staffTempPasswordBox{background:%1;border-radius:8px;}")
                           .arg(AppColors::background.name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 8, 10);
    auto* pw = new QLabel(password, box);
    pw->setObjectName(QStringLiteral("staffTempPassword"));
    // The password can also be selected by hand, besides the copy button.
    pw->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(16);
    mono.setBold(true);
    pw->setFont(mono);
    pw->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::success.name()));
    auto* copy = new QPushButton(box);
    copy->setObjectName(QStringLiteral("staffTempPasswordCopy"));
    copy->setToolTip(QStringLiteral("Copia"));
    copy->setCursor(Qt::PointingHandCursor);
    copy->setFixedSize(32, 32);
    copy->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("document-copy"), 18, AppColors::text,
                                            content->devicePixelRatioF())));
    copy->setIconSize(QSize(18, 18));
    copy->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;}"));
    // The lambda holds its own copy of the password, because the parameter is gone by the time of
    // the click; with content as the context object the connection ends together with the dialog.
    QObject::connect(copy, &QPushButton::clicked, content, [content, password] {
        QApplication::clipboard()->setText(password);
        showSnack(content, QStringLiteral("Copiato!"));
    });
    row->addWidget(pw, 1);
    row->addWidget(copy);
    v->addWidget(box);
    auto* note = new QLabel(QStringLiteral("Lo staff dovrà cambiarla al primo accesso. Condividila tramite "
                                           "WhatsApp o altro canale sicuro."),
                            content);
    note->setWordWrap(true);
    // HexArgb keeps the colour's alpha, which the short form of name() would lose.
    note->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(AppColors::textSecondary.name(QColor::HexArgb)));
    v->addWidget(note);
    // The sheet is looked up at the click, since the content is not inside one yet while it is
    // being built.
    auto* ok = new PrimaryButton(QStringLiteral("OK"), [content] {
        if (AppSheet* sheet = AppSheet::of(content))
            sheet->close();
    }, content);
    ok->setObjectName(QStringLiteral("staffTempPasswordOk"));
    v->addWidget(ok);
    return content;
}

} // namespace

// Starts with no callbacks installed, which is why each use in this code tests the one it needs
// before calling it.
const Provider<ChatListTargets> chatListTargetsProvider{
    QStringLiteral("chatListTargetsProvider"),
    [](ProviderContainer&) { return std::make_shared<ChatListTargets>(); }};

// ---- Model

void NotificationListModel::setRows(QList<QJsonObject> rows)
{
    // A full reset: persistent indexes and the selection are dropped, as the new rows need not
    // relate to the old ones.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void NotificationListModel::insertTop(const QJsonObject& row)
{
    // Announced as a single insertion and not as a reset, so the view keeps what it knows of the
    // other rows.
    beginInsertRows({}, 0, 0);
    m_rows.prepend(row);
    endInsertRows();
}

bool NotificationListModel::markRead(const QString& id)
{
    bool any = false;
    for (int i = 0; i < m_rows.size(); ++i) {
        // The scan goes on after a match, so if an id is listed twice both rows change. The result
        // tells whether the id was found.
        if (notifIdOf(m_rows[i]) != id)
            continue;
        m_rows[i].insert(QStringLiteral("read"), true);
        any = true;
        Q_EMIT dataChanged(index(i), index(i));
    }
    return any;
}

bool NotificationListModel::containsId(const QString& id) const
{
    // A record without an id cannot be recognised again, so it never counts as already listed.
    if (id.isEmpty())
        return false;
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [&](const QJsonObject& r) { return notifIdOf(r) == id; });
}

int NotificationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NotificationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject& row = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return convrows::textOf(row, "message");
    if (role == kNotifRecordRole)
        return row;
    // Roles other than the text and the record get an invalid value; the delegate supplies the
    // fonts and colours itself.
    return {};
}

// ---- Content

NotificationsContent::NotificationsContent(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_container(ref)
{
    setObjectName(QStringLiteral("notificationsContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 14, 12, 10);
    m_back = notifBackButton(header);
    connect(m_back, &QPushButton::clicked, this, [this] {
        // Looked up at the click, because the content is created before it is placed in its host.
        if (ChatListHost* host = ChatListHost::of(this))
            host->closeList();
    });
    auto* title = new QLabel(QStringLiteral("Notifiche"), header);
    title->setObjectName(QStringLiteral("notificationsTitle"));
    title->setFont(AppTheme::font(22, 700));
    title->setStyleSheet(QStringLiteral("color:%1;padding-left:6px;").arg(AppColors::text.name()));
    m_markAll = new QPushButton(QStringLiteral("Segna tutte lette"), header);
    m_markAll->setObjectName(QStringLiteral("markAllRead"));
    m_markAll->setCursor(Qt::PointingHandCursor);
    m_markAll->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:%1;"
                                            "font-size:13px;padding:6px;}")
                                 .arg(AppColors::primary.name()));
    connect(m_markAll, &QPushButton::clicked, this, [this] {
        fireAndForget(markAllRead(), "[Notifications]");
    });
    h->addWidget(m_back);
    h->addWidget(title, 1);
    h->addWidget(m_markAll);
    layout->addWidget(header);

    m_stack = new QStackedWidget(this);
    // Must stay the first page added: render() and areaState() refer to the shimmer by index 0.
    m_stack->addWidget(new NotificationsShimmer(8, m_stack));
    m_model = new NotificationListModel(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("notificationList"));
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Lays the rows out again when the view is resized, which is needed because their heights
    // depend on the width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_list->setItemDelegate(new NotificationCardDelegate(m_list, m_container.read(clockProvider)));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The record is a copy taken from the model, so the tap is not affected if the rows change
        // or the list closes while it is handled.
        handleNotificationTap(index.data(kNotifRecordRole).toJsonObject());
    });
    m_empty = new ChatListEmptyState(QStringLiteral("notifications_off"), QStringLiteral("Nessuna notifica"), m_stack);
    m_error = new RetryState([this] { reload(); }, AppColors::textSecondary, m_stack);
    m_error->setObjectName(QStringLiteral("notificationsError"));
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_error);
    layout->addWidget(m_stack, 1);

    // These calls need the model and all pages above. The limit starts before the request, and
    // load() runs at once up to its first wait, so it is already counted as running when the
    // channel starts to deliver rows.
    render();
    limitFirstLoad();
    fireAndForget(load(), "[Notifications]");
    subscribeToNotifications();
}

void NotificationsContent::reload()
{
    // Both are needed to bring the shimmer back: the old failure must not reappear, and render()
    // looks at the loading flag first. The new attempt gets its own time limit.
    m_failure.clear();
    m_loading = true;
    render();
    limitFirstLoad();
    fireAndForget(load(), "[Notifications]");
}

void NotificationsContent::limitFirstLoad()
{
    m_container.afterFirstLoadLimit(this, [this] {
        // The load has already finished, well or badly, and its result stands.
        if (!m_loading)
            return;
        // The read goes on: its answer, when it comes, replaces the failure.
        qDebug().noquote() << "[Notifications] list still loading past its limit";
        // With a failure set and loading over, render() shows the error page unless live rows have
        // arrived meanwhile, in which case it shows those.
        m_failure = kFirstLoadTimedOut;
        m_loading = false;
        render();
    });
}

NotificationsContent::~NotificationsContent()
{
    // Ends the live subscription with the list. The channel is null when there was no initialised
    // client to open it on.
    if (m_channel)
        m_channel->unsubscribe();
}

void NotificationsContent::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The window can cross the desktop breakpoint while the list is open, so the button is decided
    // again at each resize.
    m_back->setVisible(!layoutbreakpoint::isDesktop(this));
}

QList<QJsonObject> NotificationsContent::notifications() const
{
    return m_model->rows();
}

void NotificationsContent::render()
{
    // There is nothing to mark without rows, so the button goes with them.
    m_markAll->setVisible(!m_model->rows().isEmpty());
    m_back->setVisible(!layoutbreakpoint::isDesktop(this));
    // The order is the rule: loading hides everything, rows win over a failure, and a failure wins
    // over the empty page. So a refresh that fails leaves the rows already shown in view.
    if (m_loading) {
        m_stack->setCurrentIndex(0);
    } else if (!m_model->rows().isEmpty()) {
        m_stack->setCurrentWidget(m_list);
    } else if (!m_failure.isEmpty()) {
        m_error->setText(QStringLiteral("Impossibile caricare le notifiche\n") + m_failure);
        m_stack->setCurrentWidget(m_error);
    } else {
        m_stack->setCurrentWidget(m_empty);
    }
}

QString NotificationsContent::areaState() const
{
    // By index, matching the order in which the constructor adds the pages.
    if (m_stack->currentIndex() == 0)
        return QStringLiteral("shimmer");
    if (m_stack->currentWidget() == m_error)
        return QStringLiteral("error");
    return m_stack->currentWidget() == m_list ? QStringLiteral("list") : QStringLiteral("empty");
}

QCoro::Task<> NotificationsContent::load()
{
    QPointer<NotificationsContent> self = this;
    // Held by a shared_ptr across the wait, so the object stays alive even if the container lets
    // go of it.
    const std::shared_ptr<ClientMessagingOps> ops = m_container.read(clientMessagingOpsProvider);
    QJsonArray fetched;
    bool ok = false;
    QString failure;
    // Loads can overlap, for example a retry while the first request is still out. Only the first
    // of them clears the list of live rows; a later one must keep what the earlier still has to
    // merge.
    if (m_loadsRunning++ == 0)
        m_liveDuringLoad.clear();
    try {
        fetched = co_await ops->getNotifications();
        ok = true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Notifications] load failed:" << e.what();
        // Kept only if nothing was read yet. When a list is already shown the failed refresh is
        // just logged and the rows stay.
        failure = userMessage(e, "[Notifications]");
    }
    if (!self)
        co_return;
    // Counted down on both outcomes, and only after the check above, since the counter belongs to
    // the widget.
    --m_loadsRunning;
    if (ok) {
        QList<QJsonObject> rows;
        // The ids of the answer prevent doubles in the merge below. If A and then B arrive live
        // and the answer is A, X, Y, then A is skipped and B goes on top: B, A, X, Y.
        QSet<QString> ids;
        for (const QJsonValue& v : fetched) {
            rows.append(v.toObject());
            ids.insert(notifIdOf(rows.last()));
        }
        // What arrived live during the request stays listed, newest first, above the answer.
        for (const QJsonObject& live : std::as_const(m_liveDuringLoad))
            if (!ids.contains(notifIdOf(live)))
                rows.prepend(live);
        m_model->setRows(rows);
        // The bell shows at least what the list shows unread (never less: live insertions
        // may have raised it past the page read).
        qint64 unreadRows = 0;
        for (const QJsonObject& r : std::as_const(rows))
            if (!notifIsRead(r))
                ++unreadRows;
        if (const auto targets = m_container.read(chatListTargetsProvider); targets->unreadAtLeast)
            targets->unreadAtLeast(unreadRows);
        // Also removes a time-limit failure when the answer comes late.
        m_failure.clear();
    } else if (m_loading || !m_failure.isEmpty()) {
        // Nothing read yet: an error, never "Nessuna notifica".
        m_failure = failure;
    }
    // Only the last load may drop these rows: another one still waiting may have been answered
    // before they existed, and would remove them from the list.
    if (m_loadsRunning == 0)
        m_liveDuringLoad.clear();
    m_loading = false;
    render();
    // Sent after render(), so a listener already sees the final page; it comes after failures too.
    Q_EMIT loadFinished();
}

QCoro::Task<> NotificationsContent::markAllRead()
{
    QPointer<NotificationsContent> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_container.read(clientMessagingOpsProvider);
    // Read before the wait, because the container is reached through this widget, which may be
    // gone afterwards.
    const std::shared_ptr<ChatListTargets> targets = m_container.read(chatListTargetsProvider);
    try {
        co_await ops->markAllNotificationsRead();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Notifications] mark all read failed:" << e.what();
        // The rows keep their unread look, since the backend did not confirm the change.
        co_return;
    }
    // Told even if the list has been closed meanwhile, as the unread count lives outside it.
    if (targets->unreadChanged)
        targets->unreadChanged();
    // The rows are not changed by hand: loading again takes their read state from the backend.
    if (self)
        co_await self->load();
}

void NotificationsContent::subscribeToNotifications()
{
    HostedDbClient* db = supabaseOrNull(m_container);
    // Without a client the list still works, only without live rows.
    if (!db || !db->isInitialized())
        return;
    QPointer<NotificationsContent> self = this;
    m_channel = db->channel(QStringLiteral("sheet-notifications"));
    m_channel->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"),
                                 QStringLiteral("notifications"), QString(),
                                 RealtimeChannel::Callback([self](const QJsonObject& row) {
                                     // The channel may still deliver a row after the widget is
                                     // gone; the QPointer captured by the callback turns that into
                                     // nothing.
                                     if (self)
                                         self->insertLive(row);
                                 }));
    // After the listener is registered, because Supabase Realtime takes the wanted changes along
    // with the join.
    m_channel->subscribe();
}

void NotificationsContent::insertLive(const QJsonObject& row)
{
    // The same insertion can reach this list twice (and the home's channel too): one row,
    // one raise of the badge per id.
    const QString id = notifIdOf(row);
    if (m_model->containsId(id))
        return;
    m_model->insertTop(row);
    // A load in flight will replace all rows, perhaps with an answer older than this one, so the
    // row is also kept aside for load() to merge.
    if (m_loadsRunning > 0)
        m_liveDuringLoad.append(row);
    // Needed even though the model has announced the row: the first one has to switch the empty or
    // error page to the list and bring out the mark-all button.
    render();
    const std::shared_ptr<ChatListTargets> targets = m_container.read(chatListTargetsProvider);
    if (targets->unreadInserted)
        targets->unreadInserted(id);
}

// The id is taken by value because the coroutine uses it after its wait, when a caller's reference
// could be dead.
QCoro::Task<> NotificationsContent::markRead(QString id)
{
    QPointer<NotificationsContent> self = this;
    const std::shared_ptr<ClientMessagingOps> ops = m_container.read(clientMessagingOpsProvider);
    const std::shared_ptr<ChatListTargets> targets = m_container.read(chatListTargetsProvider);
    try {
        co_await ops->markNotificationRead(id);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Notifications] mark read failed:" << e.what();
        // On failure the row stays unread, so a later tap asks again; the signal tells listeners
        // that the attempt is over.
        if (self)
            Q_EMIT self->markReadFinished(id, false);
        co_return;
    }
    // Comes before the check on the widget, because a tap often closes the list while this request
    // is running and the unread count still has to follow.
    if (targets->unreadChanged)
        targets->unreadChanged();
    if (!self)
        co_return;
    // The row changes only once the backend has accepted it.
    m_model->markRead(id);
    Q_EMIT markReadFinished(id, true);
}

void NotificationsContent::handleNotificationTap(const QJsonObject& record)
{
    const QString id = notifIdOf(record);
    // Not waited for: the tap's action starts at once and goes ahead even if marking fails. A
    // record without an id or already read causes no request.
    if (!id.isEmpty() && !notifIsRead(record))
        fireAndForget(markRead(id), "[Notifications]");
    const QJsonObject params = notificationParams(record);
    // The role is read at each tap, so the routes follow the session as it is now; with no role
    // the client's routes apply.
    const Role role = notificationRoleOf(m_container.read(authProvider)->state().role());
    perform(routeNotificationTap(convrows::textOf(record, "type"), params, role));
}

void NotificationsContent::perform(const NotificationTap& tap)
{
    using Action = NotificationTap::Action;
    // Closing the list may destroy this widget. Everything needed later is therefore taken into
    // locals first, and the switch below uses no member.
    ProviderContainer& ref = m_container;
    // What opens after the list closes opens over the window the list was shown in.
    QPointer<QWidget> window = this->window();
    ChatListHost* host = ChatListHost::of(this);
    const std::shared_ptr<ChatListTargets> targets = ref.read(chatListTargetsProvider);
    // Stored before the navigation, so that the community page can find the post when it opens.
    if (tap.pendingPostId)
        ref.set(pendingOpenPostId, std::optional<QString>(*tap.pendingPostId));
    // A list shown without a host has nothing to close, and the action still runs.
    if (tap.closesList() && host)
        host->closeList();
    switch (tap.action) {
    case Action::none:
        return;
    case Action::openChat: {
        // The id alone is the fallback. When the local store holds the conversation its full
        // record is used, and when the store cannot be read the chat is opened with just the id.
        QJsonObject conversation{{QStringLiteral("id"), tap.id}};
        try {
            for (const QJsonObject& stored : ref.read(localDbProvider)->getConversations()) {
                if (LocalDb::idText(stored.value(QLatin1String("id"))) == tap.id) {
                    conversation = stored;
                    break;
                }
            }
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Notifications] stored conversations unavailable:" << e.what();
        }
        fireAndForget(showChatSheet(window, ref, conversation), "[Notifications]");
        return;
    }
    case Action::openConversations:
        fireAndForget(showConversationsSheet(window, ref), "[Notifications]");
        return;
    case Action::goRoute:
        // The role has no such page; closesList() was false as well, so the list is still there.
        if (tap.route.isEmpty())
            return;
        try {
            // A route that throws is logged and goes no further, so the exception does not reach
            // the click handler.
            ref.read(appNavigatorProvider)->go(tap.route);
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Notifications] route failed:" << e.what();
        }
        return;
    case Action::bookAppointment: {
        const std::shared_ptr<IntentSheets> sheets = ref.read(intentSheetsProvider);
        if (sheets->bookAppointment)
            sheets->bookAppointment(window, ref, QString());
        else
            qDebug().noquote() << "[Notifications] no booking sheet installed";
        return;
    }
    case Action::openFriends:
        if (targets->friends)
            targets->friends(window);
        else
            qDebug().noquote() << "[Notifications] no friends sheet installed";
        return;
    case Action::openLink: {
        // A credentials link leaves the application only as https, through the one opener.
        const QUrl url(tap.link.trimmed(), QUrl::StrictMode);
        // Strict parsing rejects a malformed link where the tolerant mode would repair it. A plain
        // http link, a relative path or a link without a host is refused, and the log lines leave
        // the link itself out.
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
            qDebug().noquote() << "[Notifications] credentials link refused";
            return;
        }
        if (!ref.read(urlOpenerProvider)->open(url))
            qDebug().noquote() << "[Notifications] credentials link not opened";
        return;
    }
    case Action::openGymInvite:
        if (targets->gymInvite)
            targets->gymInvite(window, tap.id);
        else
            qDebug().noquote() << "[Notifications] no invitation sheet installed";
        return;
    case Action::openPaymentPicker:
        if (targets->paymentPicker)
            targets->paymentPicker(window, tap.id);
        else
            qDebug().noquote() << "[Notifications] no payment picker installed";
        return;
    case Action::refreshGymInvites:
        // Nothing opens here, so the list stays and a missing callback is passed over without a
        // log line.
        if (targets->gymInvitesChanged)
            targets->gymInvitesChanged();
        return;
    case Action::resetStaffPassword:
        // A free coroutine and not a method, since it asks, waits and shows its result after the
        // list has closed.
        fireAndForget(resetStaffPasswordFlow(window, ref, tap.id, tap.name), "[Notifications]");
        return;
    }
}

QCoro::Task<> resetStaffPasswordFlow(QPointer<QWidget> context, ProviderContainer& ref,
                                     QString staffId, QString username)
{
    // The window is held by a QPointer and checked again after each wait that is followed by its
    // use, because the user may close it meanwhile.
    if (!context)
        co_return;
    ConfirmRequest request;
    request.title = QStringLiteral("Reimposta password staff");
    request.message = QStringLiteral("Generare una nuova password temporanea per ") + username +
                      QLatin1Char('?');
    const bool yes = co_await confirm(context, request);
    // Nothing has been requested up to this point, so a refusal or a closed window leaves the
    // password as it was.
    if (!yes || !context)
        co_return;
    const std::shared_ptr<ChatListTargets> targets = ref.read(chatListTargetsProvider);
    // Tested after the question: with no callback installed the flow ends with a log line only.
    if (!targets->resetStaffPassword) {
        qDebug().noquote() << "[Notifications] no staff password reset installed";
        co_return;
    }
    QJsonObject answer;
    try {
        answer = co_await targets->resetStaffPassword(staffId);
    } catch (...) {
        // kindMessage() works on the current exception, which exists only inside this handler;
        // catching everything also covers types not derived from std::exception.
        const QString text = kindMessage(std::current_exception(), "[Notifications]");
        if (context)
            showSnack(context, QStringLiteral("Errore: ") + text, true);
        co_return;
    }
    if (!context)
        co_return;
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 420;
    // The temporary password is taken from the answer straight into the dialog's content and is
    // not logged here.
    co_await showAppBottomSheet(
        context, staffTempPasswordContent(username, convrows::textOf(answer, "temporary_password")),
        AppColors::surface, options);
}

QCoro::Task<> showNotificationsSheet(QWidget* context, ProviderContainer& ref)
{
    // Created without a parent and handed to presentChatList(), which places it in the window. Its
    // constructor already starts loading, before the list is on screen.
    auto* content = new NotificationsContent(ref);
    co_await presentChatList(context, content, ChatListHost::Entrance::fromRight,
                             QStringLiteral("Notifiche"));
}

void installChatListSheets(ProviderContainer& container, IntentSheets& sheets)
{
    // The callbacks keep this pointer and not a copy, so the container has to outlive the
    // IntentSheets they are stored in.
    ProviderContainer* c = &container;
    sheets.notifications = [c](QWidget* context) {
        fireAndForget(showNotificationsSheet(context, *c), "[Notifications]");
    };
    // Started without waiting, like the one above: the callback returns while the list is still
    // open, and errors go to the log under the given tag.
    sheets.conversations = [c](QWidget* context) {
        fireAndForget(showConversationsSheet(context, *c), "[Conversations]");
    };
}
