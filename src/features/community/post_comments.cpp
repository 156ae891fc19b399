/*
 * Shows the comments of a post and sends new ones, as a bottom sheet or as a full page, chosen by
 * Kind. load() fills the model and the delegate paints its rows; a realtime channel reports new
 * comments to onInserted(), which loads again unless the comment is already known. sendText()
 * shows the comment at once, then replaces that row with the server's answer or takes it out and
 * gives the text back. m_pending holds texts sent from here, so that their realtime echo is
 * recognised. The coroutines hold a QPointer to the view, which may close while they wait.
 */
#include "features/community/post_comments.h"

#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/hosted_db.h"
#include "core/platform/provider_container.h"
#include "core/platform/realtime_client.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/offline_providers.h"
#include "core/state/supabase.h"
#include "core/store/offline_mutations.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "core/utils/server_time.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_post.h"
#include "features/community/community_provider.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/community/post_media.h"
#include "features/community/promo_cards.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_menu.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoroTimer>

namespace {

// paint(), authorRect() and sizeHint() share this geometry; a row measured with other numbers than
// it is painted with would clip its text.
constexpr int kCommentAvatar = 32;
constexpr int kCommentPad = 12;

// The sheet and the page differ just for a name that is missing or no string: "U" against "?". An
// empty name gives "?" in both, and "anna" gives "A".
QString commentLetter(const QJsonObject& comment, bool sheet)
{
    const QJsonValue name = comment.value(QStringLiteral("author_username"));
    if (!name.isString())
        return sheet ? QStringLiteral("U") : QStringLiteral("?");
    const QString text = name.toString();
    return text.isEmpty() ? QStringLiteral("?") : text.left(1).toUpper();
}

QString commentAuthorId(const QJsonObject& comment)
{
    return communityfeed::textOf(comment.value(QStringLiteral("author_id")));
}

} // namespace

// ---- model and rows

void PostCommentsModel::setComments(QList<QJsonObject> comments)
{
    beginResetModel();
    m_comments = std::move(comments);
    endResetModel();
}

int PostCommentsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_comments.size()); }

QVariant PostCommentsModel::data(const QModelIndex& index, int role) const
{
    // Roles other than commentRole get an empty value, because the delegate draws the row itself
    // from the whole comment object.
    if (!index.isValid() || index.row() >= m_comments.size() || role != commentRole)
        return {};
    return m_comments[index.row()];
}

PostCommentDelegate::PostCommentDelegate(ProviderContainer& ref, bool sheet, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_ref(ref)
    , m_sheet(sheet)
{
}

// The tap area of avatar and name: for a row 400 wide at the origin it runs from x 12 over 200
// pixels, and from y 8 over the avatar's 32.
QRect PostCommentDelegate::authorRect(const QRect& row)
{
    return QRect(row.left() + kCommentPad, row.top() + 8, row.width() / 2, kCommentAvatar);
}

void PostCommentDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QJsonObject c = index.data(PostCommentsModel::commentRole).toJsonObject();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF avatar(r.left() + kCommentPad, r.top() + 8, kCommentAvatar, kCommentAvatar);
    p->setPen(Qt::NoPen);
    p->setBrush(AppColors::white(0.1));
    p->drawEllipse(avatar);
    p->setPen(AppColors::text);
    p->setFont(AppTheme::font(13, 700));
    p->drawText(avatar, Qt::AlignCenter, commentLetter(c, m_sheet));
    const int left = int(avatar.right()) + 10;
    const int width = r.right() - kCommentPad - left;
    const QString name = communitypost::text(c, QStringLiteral("author_username"));
    const QFontMetrics bold(AppTheme::font(13, 700));
    p->drawText(QRect(left, r.top() + 8, width, bold.height()), Qt::AlignLeft | Qt::AlignVCenter,
                bold.elidedText(name, Qt::ElideRight, width));
    p->setFont(AppTheme::font(11));
    p->setPen(CommunityColors::grey500);
    p->drawText(QRect(left + bold.horizontalAdvance(name) + 8, r.top() + 8, width, bold.height()),
                Qt::AlignLeft | Qt::AlignVCenter, relativeTime(c.value(QStringLiteral("created_at")), m_ref));
    p->setFont(AppTheme::font(m_sheet ? 13 : 14));
    p->setPen(m_sheet ? AppColors::white(0.55) : AppColors::text);
    p->drawText(QRect(left, r.top() + 8 + bold.height() + 2, width, r.height()), Qt::TextWordWrap,
                communitypost::text(c, QStringLiteral("content")));
    p->restore();
}

QSize PostCommentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QJsonObject c = index.data(PostCommentsModel::commentRole).toJsonObject();
    // The text's width is the row less both pads, the avatar and the gap of 10, as in paint(): 400
    // leaves 334. Before the view has a width, 400 is assumed, and a very narrow row is measured
    // as if 100 were left.
    const int width = qMax(100, option.rect.width() > 0 ? option.rect.width() - 2 * kCommentPad - kCommentAvatar - 10 : 400);
    const QFontMetrics text(AppTheme::font(m_sheet ? 13 : 14));
    const QRect body = text.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap,
                                         communitypost::text(c, QStringLiteral("content")));
    // The same steps down as in paint(): 8 above, the name's line, 2 between, then the body, with
    // 10 to spare below.
    const int h = 8 + QFontMetrics(AppTheme::font(13, 700)).height() + 2 + body.height() + 10;
    // A short comment still gets 48, the avatar's 32 with 8 above and below.
    return {option.rect.width(), qMax(h, kCommentAvatar + 16)};
}

// The list view passes mouse events on a row here. The signal carries the row number, and the view
// looks the comment up. Returning false leaves the event to the list.
bool PostCommentDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton && authorRect(option.rect).contains(me->position().toPoint())) {
        Q_EMIT authorTapped(index.row());
        return true;
    }
    return false;
}

// ---- the view

PostCommentsView::PostCommentsView(ProviderContainer& ref, QJsonObject post, Kind kind, QString scope,
                                   Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_post(std::move(post))
    , m_kind(kind)
    , m_scope(std::move(scope))
    , m_actions(std::move(actions))
    , m_model(new PostCommentsModel(this))
{
    setObjectName(kind == Kind::page ? QStringLiteral("postDetailPage") : QStringLiteral("commentsSheet"));
    // Must come before buildHeader(), which draws the like button from these two. From here on the
    // view keeps its own like state and no longer reads it from the post.
    m_liked = communitypost::isLikedByMe(m_post);
    m_likeCount = communitypost::likeCount(m_post);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(buildHeader());

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("commentsList"));
    m_list->setModel(m_model);
    auto* delegate = new PostCommentDelegate(ref, kind == Kind::sheet, m_list);
    // A view does not own its delegate; the list as parent is what deletes it.
    m_list->setItemDelegate(delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Row heights depend on the width through word wrap, so the rows are laid out again when the
    // list is resized.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    m_list->viewport()->setAutoFillBackground(false);
    connect(delegate, &PostCommentDelegate::authorTapped, this, [this](int row) {
        // value() gives an empty object for a row that is gone, hence an empty id and no tap. "me"
        // marks a comment still as sendText() made it, with no profile to open.
        const QString id = commentAuthorId(comments().value(row));
        if (!id.isEmpty() && id != QLatin1String("me") && m_actions.onOpenProfile)
            m_actions.onOpenProfile(id);
    });
    v->addWidget(m_list, 1);
    m_spinner = new ProgressRing(24, 2, AppColors::primary, this);
    v->addWidget(m_spinner, 0, Qt::AlignCenter);
    if (kind == Kind::sheet) {
        m_emptyLabel = communityLabel(QStringLiteral("Nessun commento"), AppTheme::font(14), CommunityColors::grey500, this);
        m_emptyLabel->setObjectName(QStringLiteral("commentsEmpty"));
        m_emptyLabel->hide();
        v->addWidget(m_emptyLabel, 0, Qt::AlignCenter);
    }

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 12);
    bar->setSpacing(8);
    // Exactly one of m_mention and m_input is made, and inputText() and setInputText() choose by
    // which one exists. In the page's single line Enter sends; in the sheet sending goes through
    // the button.
    if (kind == Kind::sheet) {
        // The composer's field: "@" and a name list the people to mention; Enter is a new line.
        m_mention = new MentionAutocompleteField(ref, std::nullopt, this);
        m_mention->setObjectName(QStringLiteral("commentInput"));
        m_mention->setPlaceholderText(QStringLiteral("Scrivi un commento..."));
        m_mention->editor()->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: 18px; "
                           "padding: 4px 10px; color: white; }")
                .arg(AppColors::white(0.06).name(QColor::HexArgb)));
        bar->addWidget(m_mention, 1, Qt::AlignBottom);
    } else {
        m_input = new QLineEdit(this);
        m_input->setObjectName(QStringLiteral("commentInput"));
        m_input->setPlaceholderText(QStringLiteral("Scrivi un commento..."));
        m_input->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 18px; "
                           "padding: 8px 14px; color: white; }")
                .arg(AppColors::white(0.06).name(QColor::HexArgb)));
        connect(m_input, &QLineEdit::returnPressed, this, &PostCommentsView::send);
        bar->addWidget(m_input, 1);
    }
    m_send = new QPushButton(this);
    m_send->setObjectName(QStringLiteral("commentSend"));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setFixedSize(40, 40);
    m_send->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border-radius: 20px; }")
                              .arg(AppColors::primary.name()));
    auto* sendIcon = new QHBoxLayout(m_send);
    sendIcon->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new IconsaxIcon(QStringLiteral("send"), 18, Qt::white, m_send);
    // Clicks on the icon pass through to the button, which would otherwise react just around it.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    sendIcon->addWidget(glyph, 0, Qt::AlignCenter);
    connect(m_send, &QPushButton::clicked, this, &PostCommentsView::send);
    bar->addWidget(m_send);
    v->addLayout(bar);

    // Started last because a QCoro task runs at once up to its first wait, and setComments()
    // touches the spinner, the empty label and the count, which have to exist by then.
    fireAndForget(load(true), "[Comments]");
    subscribe();
}

PostCommentsView::~PostCommentsView()
{
    // Null when there was no client or subscribing threw, since subscribe() stores the channel as
    // its last step.
    if (m_channel)
        m_channel->unsubscribe();
}

QSize PostCommentsView::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return m_preferredHeight > 0 ? QSize(hint.width(), m_preferredHeight) : hint;
}

QString PostCommentsView::postId() const { return communitypost::id(m_post); }

// A page and a sheet on the same post get names of their own, "comments:7" and "sheet-comments:7",
// which keeps their channels apart.
QString PostCommentsView::channelName() const
{
    return (m_kind == Kind::page ? QStringLiteral("comments:") : QStringLiteral("sheet-comments:")) + postId();
}

QString PostCommentsView::myId() const
{
    const auto auth = m_ref.read(authProvider);
    return auth && auth->state().user ? auth->state().user->id : QString();
}

QWidget* PostCommentsView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("commentsHeader"));
    auto* v = new QVBoxLayout(header);
    v->setContentsMargins(16, 12, 16, 8);
    v->setSpacing(8);
    const QString name =
        communitypost::text(m_post, QStringLiteral("author_username"), QStringLiteral("Utente"));
    if (m_kind == Kind::sheet) {
        auto* title = communityLabel(QStringLiteral("Commenti"), AppTheme::font(16, 700), AppColors::text, header);
        title->setAlignment(Qt::AlignCenter);
        v->addWidget(title);
        // The sheet may be opened with a post that holds little more than its id; it then shows
        // the title alone, without an author row of placeholders.
        const bool preview = m_post.contains(QStringLiteral("author_username")) ||
                             m_post.contains(QStringLiteral("content")) || m_post.contains(QStringLiteral("image_url"));
        if (!preview)
            return header;
    }
    auto* author = new QPushButton(name, header);
    author->setObjectName(QStringLiteral("commentsPostAuthor"));
    author->setFlat(true);
    author->setFont(AppTheme::font(m_kind == Kind::page ? 15 : 13, 700));
    author->setCursor(Qt::PointingHandCursor);
    connect(author, &QPushButton::clicked, this, [this] {
        const QString id = communitypost::authorId(m_post);
        if (m_kind == Kind::page && communitypost::postedAsGym(m_post)) {
            if (!id.isEmpty())
                m_ref.read(appNavigatorProvider)->push(QStringLiteral("/gym/") + id);
            return;
        }
        if (!id.isEmpty() && m_actions.onOpenProfile)
            m_actions.onOpenProfile(id);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(author, 0);
    row->addWidget(communityLabel(relativeTime(m_post.value(QStringLiteral("created_at")), m_ref), AppTheme::font(12),
                                  CommunityColors::grey500, header));
    row->addStretch(1);
    // The menu depends on the callback being there, so its action can call onDelete without a
    // test.
    if (m_kind == Kind::page && m_actions.onDelete) {
        // The own post's menu: three dots holding "Elimina".
        auto* more = new QToolButton(header);
        more->setObjectName(QStringLiteral("postDetailMenu"));
        more->setCursor(Qt::PointingHandCursor);
        more->setAutoRaise(true);
        more->setFixedSize(32, 32);
        more->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
        (new CommunityGlyph(QStringLiteral("more"), 20, CommunityColors::grey400, more))->move(6, 6);
        auto* menu = new AppMenu(more);
        menu->setObjectName(QStringLiteral("postDetailMenuList"));
        QAction* remove = menu->addAction(QStringLiteral("Elimina"));
        remove->setObjectName(QStringLiteral("postDetailDelete"));
        remove->setData(QStringLiteral("delete"));
        AppMenu::setDanger(remove);
        connect(remove, &QAction::triggered, this, [this] {
            m_actions.onDelete();
            // What has to close depends on where the view sits: the sheet around it, or the page
            // widget that openPostDetail() made. A view that is its own window closes nothing. The
            // page goes by deleteLater() because this code runs in an action of a menu inside it.
            if (AppSheet* sheet = AppSheet::of(this))
                sheet->close();
            else if (QWidget* page = window() != this ? parentWidget() : nullptr)
                page->deleteLater();
        });
        // Opened by the kit's menu, which keeps it inside the window.
        connect(more, &QToolButton::clicked, menu, [menu, more] { menu->popupUnder(more); });
        row->addWidget(more);
    }
    v->addLayout(row);
    const QString content = communitypost::content(m_post);
    if (!content.isEmpty()) {
        auto* text = communityLabel(content, AppTheme::font(m_kind == Kind::page ? 15 : 13), AppColors::text, header);
        text->setWordWrap(true);
        // In the sheet the post's text is held to four lines, to leave the height to the comments.
        if (m_kind == Kind::sheet)
            text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 4);
        v->addWidget(text);
    }
    if (m_kind == Kind::page) {
        const QList<PostImage> images = imagesFromPost(m_post);
        if (!images.isEmpty())
            v->addWidget(new PostImageGallery(images, 360, header));
        if (const auto preview = sourcepreview::previewOf(m_post))
            v->addWidget(new SourcePreviewCard(m_ref, postId(), *preview, header), 0, Qt::AlignLeft);
        auto* actions = new QHBoxLayout;
        actions->setSpacing(24);
        QPointer<PostCommentsView> self = this;
        m_like = new ActionBtn(QStringLiteral("heart"), CommunityColors::grey500, m_likeCount, [self] {
            if (self)
                fireAndForget(self->toggleLike(), "[Comments]");
        }, true, true, header);
        m_like->setObjectName(QStringLiteral("detailLike"));
        // The count starts at 0 and has no callback; setComments() sets it to the number of rows
        // shown.
        m_commentCount = new ActionBtn(QStringLiteral("bubble"), CommunityColors::grey500, 0, {}, false, true, header);
        actions->addWidget(m_like);
        actions->addWidget(m_commentCount);
        actions->addStretch(1);
        v->addLayout(actions);
        // The heart was made hollow above; this gives it the state read from the post.
        refreshLike();
    }
    return header;
}

void PostCommentsView::refreshLike()
{
    if (!m_like)
        return;
    m_like->setState(m_liked ? QStringLiteral("heart-filled") : QStringLiteral("heart"),
                     m_liked ? AppColors::primary : CommunityColors::grey500, m_likeCount);
}

// A tap while the previous one is unanswered is dropped, not queued, so two opposite requests are
// not under way together. With 5 likes a tap shows 6 at once, and a refusal brings back 5.
QCoro::Task<> PostCommentsView::toggleLike()
{
    // The page keeps its own state: redrawn now, the next value sent, undone on a refusal
    // (a post opened by its link is in no feed).
    if (m_likeInFlight)
        co_return;
    QPointer<PostCommentsView> self = this;
    const bool next = !m_liked;
    const QString id = postId();
    m_liked = next;
    // The floor of 0 covers a post whose count is already 0 although it is marked as liked.
    m_likeCount = qMax<qint64>(0, m_likeCount + (next ? 1 : -1));
    refreshLike();
    m_likeInFlight = true;
    const auto offline = m_ref.read(offlineMutationsProvider);
    bool ok = true;
    try {
        co_await offline->toggleLike(next, id);
    } catch (const std::exception& e) {
        qDebug() << "[Comments] like refused:" << e.what();
        ok = false;
    }
    // Up to here just locals are touched after the wait, because the view may have been closed
    // meanwhile.
    if (!self)
        co_return;
    m_likeInFlight = false;
    if (!ok) {
        m_liked = !next;
        m_likeCount = qMax<qint64>(0, m_likeCount + (next ? -1 : 1));
        refreshLike();
    }
}

// The one place where rows, count, spinner and empty label are brought into line. It reads
// m_loading, so a caller that changes the flag does so before calling.
void PostCommentsView::setComments(QList<QJsonObject> comments)
{
    m_model->setComments(std::move(comments));
    if (m_commentCount)
        m_commentCount->setState(QStringLiteral("bubble"), CommunityColors::grey500, m_model->rowCount());
    m_spinner->setVisible(m_loading);
    if (m_emptyLabel)
        m_emptyLabel->setVisible(!m_loading && m_model->rowCount() == 0);
}

// Called with first set when the view opens, and without it when onInserted() hears of a new
// comment. The answer replaces the whole list, including a row that sendText() put in and is still
// waiting for.
QCoro::Task<> PostCommentsView::load(bool first)
{
    QPointer<PostCommentsView> self = this;
    const auto ops = m_ref.read(clientCommunityOpsProvider);
    const QString id = postId();
    try {
        const QJsonObject answer = co_await ops->getPostComments(id);
        if (!self)
            co_return;
        QList<QJsonObject> list;
        for (const QJsonValue& c : answer.value(QStringLiteral("comments")).toArray())
            if (c.isObject())
                list.append(c.toObject());
        // On the page a reload that overtakes the first load leaves the spinner on; in the sheet
        // whichever answer comes first ends the loading.
        if (first || m_kind == Kind::sheet)
            m_loading = false;
        setComments(std::move(list));
    } catch (const std::exception& e) {
        qDebug() << "[Comments] not loaded:" << e.what();
        // A failed first load still ends the spinner and keeps the rows there are; handing them
        // back to setComments() redraws the rest. A failed reload changes nothing.
        if (self && first) {
            m_loading = false;
            setComments(comments());
        }
    }
}

void PostCommentsView::subscribe()
{
    try {
        HostedDbClient* db = supabaseOrNull(m_ref);
        // Without a client the view works on, just without live comments; an exception further
        // down has the same outcome and is logged.
        if (!db)
            return;
        RealtimeChannel* channel = db->channel(channelName());
        QPointer<PostCommentsView> self = this;
        RealtimeChannel::Callback onInsert = [self](const QJsonObject& row) {
            if (self)
                self->onInserted(row);
        };
        // The filter, "post_id=eq.7" for post 7, limits the channel to this post. Just inserts are
        // followed, so a comment changed or deleted elsewhere shows with the next load.
        channel->onPostgresChanges(RealtimeEvent::insert, QStringLiteral("public"), QStringLiteral("community_comments"),
                                   QStringLiteral("post_id=eq.") + postId(), onInsert);
        channel->subscribe();
        m_channel = channel;
    } catch (const std::exception& e) {
        qDebug() << "[Comments] live comments not followed:" << e.what();
    }
}

void PostCommentsView::onInserted(const QJsonObject& row)
{
    const QString content = communitypost::text(row, QStringLiteral("content"));
    const QString author = commentAuthorId(row);
    // Mended fault: another user's identical text is his comment, not the echo of ours.
    const bool mine = author.isEmpty() || author == myId();
    // The echo of our own comment: its row is already on screen, so it is taken off the pending
    // texts and nothing is loaded. Taking it off means that the same words sent later are matched
    // anew.
    if (mine && m_pending.contains(content)) {
        m_pending.remove(content);
        return;
    }
    const QString id = communityfeed::textOf(row.value(QStringLiteral("id")));
    // A comment already listed under its id needs no reload. A row without an id cannot be
    // compared and leads to one.
    for (const QJsonObject& c : comments())
        if (!id.isEmpty() && communityfeed::textOf(c.value(QStringLiteral("id"))) == id)
            return;
    fireAndForget(load(false), "[Comments]");
}

QString PostCommentsView::inputText() const
{
    return m_mention ? m_mention->text() : m_input->text();
}

void PostCommentsView::setInputText(const QString& text)
{
    if (m_mention)
        m_mention->setText(text);
    else
        m_input->setText(text);
}

void PostCommentsView::send()
{
    // Blank text is ignored, and so is a second send while one is under way, which matters in the
    // sheet, where the button stays enabled.
    const QString text = inputText().trimmed();
    if (text.isEmpty() || m_sending)
        return;
    fireAndForget(sendText(text), "[Comments]");
}

// The text is taken by value: the coroutine outlives send(), and a reference to its local string
// would dangle after the first wait.
QCoro::Task<> PostCommentsView::sendText(QString text)
{
    QPointer<PostCommentsView> self = this;
    setInputText(QString());
    // Noted before the request goes out, since the realtime echo can arrive ahead of the answer.
    // After a success it stays until onInserted() takes it off.
    m_pending.insert(text);
    const qint64 nowMs = m_ref.read(clockProvider)->nowMs();
    // The row's temporary id is the negated clock: at 1700000000000 ms it is -1700000000000. The
    // same number as text finds the row again after the wait.
    const QString optimisticId = QString::number(-nowMs);
    // Mended fault: the optimistic time is the server's form (UTC with "Z").
    const QJsonObject optimistic{{QStringLiteral("id"), -nowMs},
                                 {QStringLiteral("content"), text},
                                 {QStringLiteral("author_id"), QStringLiteral("me")},
                                 {QStringLiteral("author_username"), QStringLiteral("Tu")},
                                 {QStringLiteral("created_at"), toServerTime(QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC))},
                                 {QStringLiteral("like_count"), 0},
                                 {QStringLiteral("is_liked_by_me"), false}};
    QList<QJsonObject> list = comments();
    // New comments go to the bottom on the page and to the top in the sheet.
    if (m_kind == Kind::page)
        list.append(optimistic);
    else
        list.prepend(optimistic);
    m_sending = true;
    m_send->setEnabled(m_kind == Kind::sheet);
    setComments(std::move(list));
    const QString id = postId();
    const QString scope = m_scope;
    ProviderContainer& ref = m_ref;
    if (m_kind == Kind::page) {
        // The feed's count is raised just if that feed exists: a post opened by its link may have
        // none, and asking for the notifier is no reason to create one.
        if (ref.exists(communityFeedProvider(scope).name))
            ref.notifier(communityFeedProvider(scope))->incrementCommentCount(id);
    } else if (m_actions.onCommentAdded) {
        m_actions.onCommentAdded();
    }
    const auto offline = ref.read(offlineMutationsProvider);
    std::optional<QJsonObject> answer;
    QString failure;
    // The second round is reached in one case: the sheet, status 429, first attempt. A success or
    // another error leaves the loop at once, so the page sends once and the sheet at most twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Cleared for each attempt, or the first refusal would turn a successful retry into a
        // failure below.
        failure.clear();
        try {
            answer = co_await offline->addComment(text, id);
            break;
        } catch (const ApiError& e) {
            failure = userMessage(e, "[Comments]");
            if (m_kind != Kind::sheet || e.statusCode() != 429 || attempt > 0 || !self)
                break;
        } catch (const std::exception& e) {
            failure = userMessage(e, "[Comments]");
            break;
        }
        // The sheet's one retry of a rate-limited send.
        co_await QCoro::sleepFor(std::chrono::milliseconds(kSheetRetryMs));
        if (!self)
            co_return;
    }
    if (!self)
        co_return;
    // The list is read afresh because a reload may have replaced it during the wait. If the
    // temporary row is gone, at stays -1 and there is nothing to replace or remove.
    QList<QJsonObject> now = comments();
    qsizetype at = -1;
    for (qsizetype i = 0; i < now.size(); ++i)
        if (communityfeed::textOf(now[i].value(QStringLiteral("id"))) == optimisticId)
            at = i;
    m_sending = false;
    m_send->setEnabled(true);
    if (failure.isEmpty()) {
        if (answer && at >= 0) {
            // The answer's fields win; what it leaves out stays as sent.
            QJsonObject made = *answer;
            // An answer with just "id" and "content" gives a row with the server's id that keeps
            // "Tu", "me" and the time from the temporary one.
            for (auto it = optimistic.begin(); it != optimistic.end(); ++it)
                if (!made.contains(it.key()))
                    made.insert(it.key(), it.value());
            now[at] = made;
        }
        setComments(std::move(now));
        co_return;
    }
    // Mended faults: nothing stays pending for a comment that was never made, and its text
    // comes back in the input with the reason.
    m_pending.remove(text);
    if (at >= 0)
        now.removeAt(at);
    setComments(std::move(now));
    // Given back just into an empty field, so that what the user has typed in the meantime is not
    // overwritten.
    if (inputText().isEmpty())
        setInputText(text);
    communitySnack(this, QStringLiteral("Errore: ") + failure);
    if (m_kind == Kind::page) {
        // Takes back the step made before sending, by the same way: the feed's notifier for the
        // page, the callback for the sheet.
        if (ref.exists(communityFeedProvider(scope).name))
            ref.notifier(communityFeedProvider(scope))->incrementCommentCount(id, -1);
    } else if (m_actions.onCommentFailed) {
        m_actions.onCommentFailed();
    }
}

// ---- where they open

void openCommentsSheet(ProviderContainer& ref, QWidget* context, const QJsonObject& post, const QString& scope,
                       std::function<void(const QString& userId)> openProfile)
{
    const QString id = communitypost::id(post);
    PostCommentsView::Actions actions;
    // The callbacks outlive this function and keep a plain pointer, so the container has to live
    // longer than the sheet.
    ProviderContainer* container = &ref;
    actions.onCommentAdded = [container, scope, id] {
        container->notifier(communityFeedProvider(scope))->incrementCommentCount(id);
    };
    actions.onCommentFailed = [container, scope, id] {
        container->notifier(communityFeedProvider(scope))->incrementCommentCount(id, -1);
    };
    // The callback has to reach the view, but is moved into the view's constructor before the view
    // exists. The shared holder bridges that: it is empty at first and filled right after. As a
    // QPointer it turns null when the view goes.
    auto holder = std::make_shared<QPointer<PostCommentsView>>();
    actions.onOpenProfile = [holder, openProfile](const QString& userId) {
        if (*holder)
            if (AppSheet* sheet = AppSheet::of(*holder))
                sheet->close();
        if (openProfile)
            openProfile(userId);
    };
    auto* view = new PostCommentsView(ref, post, PostCommentsView::Kind::sheet, scope, std::move(actions), nullptr);
    *holder = view;
    // Three quarters of the window, but at least 320: a window 800 high gives 600, one of 400
    // gives 320 instead of 300.
    view->setPreferredHeight(qMax(320, int(context->window()->height() * 0.75)));
    SheetOptions options;
    options.isScrollControlled = true;
    // The values come in as parameters, not captures: parameters are copied into the coroutine's
    // frame, while captures live in the lambda object, which is gone when this function returns.
    auto open = [](QWidget* ctx, QWidget* content, SheetOptions o) -> QCoro::Task<> {
        co_await showAppBottomSheet(ctx, content, CommunityColors::card, o);
    };
    fireAndForget(open(context, view, options), "[Comments]");
}

// Covers the context's overlay layer with a new page and returns it. The page ends itself, by the
// back arrow, by opening a profile or by deleting the post, so a caller that keeps the pointer
// needs a QPointer.
QWidget* openPostDetail(ProviderContainer& ref, QWidget* context, const QJsonObject& post, const QString& scope,
                        std::function<void(const QString& userId)> openProfile, std::function<void()> onDelete)
{
    QWidget* layer = OverlayHost::layerOf(context);
    auto* page = new QWidget(layer);
    page->setObjectName(QStringLiteral("postDetail"));
    // Filled with the background colour, since the page lies over the widgets of the layer and
    // they would show through.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, AppColors::background);
    page->setPalette(palette);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("←"), page);
    back->setObjectName(QStringLiteral("postDetailBack"));
    back->setFlat(true);
    QObject::connect(back, &QPushButton::clicked, page, &QObject::deleteLater);
    top->addWidget(back);
    auto* title = communityLabel(QStringLiteral("Post"), AppTheme::font(17, 700), AppColors::text, page);
    title->setAlignment(Qt::AlignCenter);
    top->addWidget(title, 1);
    // As wide as the back arrow on the other side, which keeps the title in the middle of the
    // page.
    top->addSpacing(back->sizeHint().width());
    v->addLayout(top);
    PostCommentsView::Actions actions;
    QPointer<QWidget> guard = page;
    actions.onOpenProfile = [guard, openProfile](const QString& userId) {
        // The page is told to go before the profile opens. deleteLater() waits for the event loop,
        // so the click handler inside the page can still finish.
        if (guard)
            guard->deleteLater();
        if (openProfile)
            openProfile(userId);
    };
    // An empty callback means that the header shows no menu, so a caller passes one just for a
    // post that may be deleted.
    actions.onDelete = std::move(onDelete);
    auto* view = new PostCommentsView(ref, post, PostCommentsView::Kind::page, scope, std::move(actions), page);
    view->setMaximumWidth(600);
    v->addWidget(view, 1, Qt::AlignHCenter);
    page->setGeometry(layer->rect());
    page->show();
    page->raise();
    return page;
}
