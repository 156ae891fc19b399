/*
 * Shows a single community post, found by its id, to readers with or without a session.
 * PostByIdPage first puts up a loader, then load() fetches the post once, through the member or
 * the public call, and leaves the outcome in m_post, m_failed and m_forbidden. rebuild() alone
 * turns that state and the current sign-in into a widget; it runs from the constructor, at the end
 * of load() and on auth state changes. Signed-in readers get PostCommentsView, others get
 * PublicPostPreview, which ends in SignUpCtaButtons, and a failed load gets a message.
 */
#include "features/community/post_by_id_page.h"

#include "core/net/api_client.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_ops_provider.h"
#include "features/community/community_post.h"
#include "features/community/post_comments.h"
#include "features/community/post_media.h"
#include "features/community/promo_cards.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_loader.h"
#include "kit/net_avatar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Reads the state afresh on each call, so rebuild() sees the value that goes with the stateChanged
// it reacts to. A missing notifier and any status other than authenticated count as signed out.
bool signedIn(ProviderContainer& ref)
{
    const auto auth = ref.read(authProvider);
    return auth && auth->state().status == AuthStatus::authenticated;
}

// The label takes the whole width, which is what centres the title on the page. The failure view
// passes an empty title and still keeps the 52-pixel strip.
QWidget* postPageBar(QWidget* parent, const QString& title)
{
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(52);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 0, 16, 0);
    QLabel* label = communityLabel(title, AppTheme::font(17, 700), AppColors::text, bar);
    label->setAlignment(Qt::AlignCenter);
    h->addWidget(label, 1);
    return bar;
}

QPushButton* ctaButton(const QString& text, bool filled, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    // The outline is a translucent white, so it needs HexArgb; plain name() would write it without
    // alpha, as solid white.
    b->setStyleSheet(filled ? QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 14px;"
                                             " padding: 14px; font-weight: 700; }")
                                  .arg(AppColors::primary.name())
                            : QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                             " border-radius: 14px; padding: 14px; font-weight: 700; }")
                                  .arg(AppColors::text.name(), AppColors::white(0.25).name(QColor::HexArgb)));
    return b;
}

} // namespace

SignUpCtaButtons::SignUpCtaButtons(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_register(ctaButton(QStringLiteral("Crea un account"), true, this))
    , m_login(ctaButton(QStringLiteral("Ho già un account"), false, this))
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    m_register->setObjectName(QStringLiteral("postCtaRegister"));
    m_login->setObjectName(QStringLiteral("postCtaLogin"));
    v->addWidget(m_register);
    v->addWidget(m_login);
    // The lambdas keep a pointer to the container and look up the navigator at the click, so the
    // container must outlive these buttons.
    ProviderContainer* c = &ref;
    connect(m_register, &QPushButton::clicked, this, [c] { c->read(appNavigatorProvider)->go(QStringLiteral("/register")); });
    connect(m_login, &QPushButton::clicked, this, [c] { c->read(appNavigatorProvider)->go(QStringLiteral("/login")); });
}

// m_post is filled in the initialiser list because authorText() and avatarLetter() read it while
// the body runs. The parameter has been moved from by then, so the body must use the member. The
// content is laid out once and not updated later.
PublicPostPreview::PublicPostPreview(ProviderContainer& ref, QJsonObject post, QWidget* parent)
    : QWidget(parent)
    , m_post(std::move(post))
{
    setObjectName(QStringLiteral("publicPostPreview"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(postPageBar(this, QStringLiteral("Post")));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(16, 8, 16, 24);
    auto* column = new QWidget(body);
    column->setMaximumWidth(600);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto* author = new QHBoxLayout;
    author->setSpacing(10);
    NetAvatarParams avatar;
    const QString picture = communitypost::text(m_post, QStringLiteral("author_profile_picture"));
    if (!picture.isEmpty())
        avatar.url = picture;
    avatar.radius = 22;
    avatar.backgroundColor = AppColors::white(0.1);
    QLabel* initial = communityLabel(avatarLetter(), AppTheme::font(16, 700), AppColors::text, nullptr);
    initial->setObjectName(QStringLiteral("publicPostInitial"));
    initial->setAlignment(Qt::AlignCenter);
    avatar.fallback = initial;
    author->addWidget(new NetAvatar(avatar, column));
    QLabel* name = communityLabel(authorText(), AppTheme::font(15, 700), AppColors::text, column);
    name->setObjectName(QStringLiteral("publicPostAuthor"));
    author->addWidget(name, 1);
    v->addLayout(author);

    const QString content = communitypost::content(m_post);
    // Each optional block brings its own 14-pixel gap, so a post without text, images or source
    // preview leaves no empty band.
    if (!content.isEmpty()) {
        v->addSpacing(14);
        QLabel* text = communityLabel(content, AppTheme::font(15), AppColors::text, column);
        text->setObjectName(QStringLiteral("publicPostText"));
        text->setWordWrap(true);
        v->addWidget(text);
    }
    const QList<PostImage> images = imagesFromPost(m_post);
    if (!images.isEmpty()) {
        v->addSpacing(14);
        v->addWidget(new PostImageGallery(images, 360, column));
    }
    if (const std::optional<QJsonObject> preview = sourcepreview::previewOf(m_post)) {
        v->addSpacing(14);
        v->addWidget(new SourcePreviewCard(ref, communitypost::id(m_post), *preview, column), 0, Qt::AlignLeft);
    }
    v->addSpacing(16);
    auto* counts = new QHBoxLayout;
    counts->setSpacing(18);
    // The counts are for display only: the callback is empty, and the mouse attribute lets clicks
    // through to whatever lies beneath.
    auto* likes = new ActionBtn(QStringLiteral("heart"), CommunityColors::grey500, communitypost::likeCount(m_post), {},
                                false, true, column);
    likes->setObjectName(QStringLiteral("publicPostLikes"));
    likes->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* comments = new ActionBtn(QStringLiteral("bubble"), CommunityColors::grey500,
                                   communitypost::commentCount(m_post), {}, false, true, column);
    comments->setObjectName(QStringLiteral("publicPostComments"));
    comments->setAttribute(Qt::WA_TransparentForMouseEvents);
    counts->addWidget(likes);
    counts->addWidget(comments);
    counts->addStretch(1);
    auto* share = new QPushButton(column);
    share->setObjectName(QStringLiteral("publicPostShare"));
    share->setFlat(true);
    share->setFixedSize(32, 32);
    share->setCursor(Qt::PointingHandCursor);
    (new CommunityGlyph(QStringLiteral("share"), 20, CommunityColors::grey500, share))->move(6, 6);
    connect(share, &QPushButton::clicked, this, [this] { sharePost(this, m_post); });
    counts->addWidget(share);
    v->addLayout(counts);

    v->addSpacing(24);
    auto* panel = new QWidget(column);
    panel->setObjectName(QStringLiteral("publicPostInvite"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The id selector confines the border and background to the panel; a rule without a selector
    // would cascade to the labels and buttons inside.
    panel->setStyleSheet(QStringLiteral("#publicPostInvite { background: %1; border: 1px solid %2; border-radius: 16px; }")
                             .arg(CommunityColors::card.name(), AppColors::white(0.08).name(QColor::HexArgb)));
    auto* pv = new QVBoxLayout(panel);
    pv->setContentsMargins(20, 20, 20, 20);
    pv->setSpacing(8);
    auto* lock = new CommunityGlyph(QStringLiteral("lock-open"), 28, AppColors::primary, panel);
    pv->addWidget(lock, 0, Qt::AlignHCenter);
    QLabel* title = communityLabel(QStringLiteral("Accedi per interagire"), AppTheme::font(16, 700), AppColors::text, panel);
    title->setAlignment(Qt::AlignCenter);
    pv->addWidget(title);
    QLabel* line = communityLabel(
        QStringLiteral("Commenta, metti like e salva i contenuti che ti interessano nel tuo profilo."), AppTheme::font(13),
        CommunityColors::grey400, panel);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    pv->addWidget(line);
    pv->addSpacing(6);
    pv->addWidget(new SignUpCtaButtons(ref, panel));
    v->addWidget(panel);
    v->addStretch(1);

    centre->addStretch(1);
    // With stretches 1, 100 and 1 the column takes nearly the full width until it meets its
    // maximum of 600, and the side stretches then share the rest. With 1000 pixels available, 200
    // remain on each side.
    centre->addWidget(column, 100);
    centre->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

QString PublicPostPreview::authorText() const
{
    return communitypost::authorUsername(m_post, QStringLiteral("Corvanta"));
}

// Built from authorText(), so the letter agrees with the name beside the avatar: "marco" gives
// "M". An empty name has no first letter and gives "?".
QString PublicPostPreview::avatarLetter() const
{
    const QString name = authorText();
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

PostByIdPage::PostByIdPage(ProviderContainer& ref, QString postId, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_postId(std::move(postId))
{
    setObjectName(QStringLiteral("PostByIdPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background);
    setPalette(pal);
    // The stack has to exist before the first rebuild(), which adds its page to it.
    m_stack = new QStackedLayout(this);
    // The page follows sign-in and sign-out: the detail page or the preview.
    connect(ref.read(authProvider).get(), &AuthNotifier::stateChanged, this, &PostByIdPage::rebuild);
    // Puts up the loader before the request starts. load() is not awaited, so the constructor does
    // not depend on its result; load() calls rebuild() itself once the outcome is known.
    rebuild();
    fireAndForget(load(), "[Community]");
}

// One of "loading", "detail", "preview" or "failure", without the suffix that m_viewKey may carry.
QString PostByIdPage::view() const { return m_view; }

QWidget* PostByIdPage::currentContent() const { return m_content; }

// Ends in one of two ways: m_post set, or m_failed set with a log line. Both then clear m_loading
// and redraw, unless the page is gone, in which case the coroutine stops without touching it.
QCoro::Task<> PostByIdPage::load()
{
    QPointer<PostByIdPage> self = this;
    // The sign-in is read once, before the wait, and picks the call. If it changes while the
    // request is out, the call stays the same, but rebuild() reads the state again to choose the
    // view.
    const bool member = signedIn(m_ref);
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    // A local copy, because the handlers below log the id before they know whether the page still
    // exists.
    const QString id = m_postId;
    try {
        QJsonObject post;
        if (member)
            post = co_await ops->getPostById(id);
        else
            post = co_await ops->getPublicPostById(id);
        // The page can be destroyed during the wait, so self is tested after it and before any
        // member is written. The result sits in the local post until then.
        if (!self)
            co_return;
        m_post = std::move(post);
    } catch (const ApiError& e) {
        qDebug().noquote() << "[Community] Post" << id << "not loaded:" << e.what();
        if (!self)
            co_return;
        m_failed = true;
        // A 403 sets both flags, other status codes only m_failed. The failure view therefore has
        // to test m_forbidden first.
        m_forbidden = e.statusCode() == 403;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Community] Post" << id << "not loaded:" << e.what();
        if (!self)
            co_return;
        m_failed = true;
    }
    // Must be cleared before the call: rebuild() tests m_loading first and would find the
    // "loading" key unchanged and return, leaving the loader up.
    m_loading = false;
    rebuild();
}

// Works out a key for the wanted view, stops if that view is already up, and otherwise drops the
// old content and builds the new one. The key and the branches further down test the same
// conditions in the same order and must be changed together.
void PostByIdPage::rebuild()
{
    const bool member = signedIn(m_ref);
    QString next;
    if (m_loading)
        next = QStringLiteral("loading");
    else if (m_post)
        next = member ? QStringLiteral("detail") : QStringLiteral("preview");
    else
        next = QStringLiteral("failure") + (m_forbidden && !member ? QStringLiteral("+cta") : QString());
    // Auth changes that do not alter the view leave the widget alone, so a reader keeps the scroll
    // position and anything typed. m_content is tested as well so that the first call always
    // builds.
    if (m_content && next == m_viewKey)
        return;
    m_viewKey = next;
    if (m_content) {
        m_stack->removeWidget(m_content);
        // Deletion waits for the event loop, since this can run in the middle of a signal that
        // started in the old content, such as a click.
        m_content->deleteLater();
    }
    // Cuts the suffix: "failure+cta" becomes "failure", and a key without a plus stays whole.
    m_view = next.section(QLatin1Char('+'), 0, 0);
    // The label belonged to the content just dropped, so the pointer is cleared; only the failure
    // branch sets it again.
    m_message = nullptr;
    if (m_loading) {
        auto* box = new QWidget(this);
        auto* v = new QVBoxLayout(box);
        v->addWidget(new AppLoader(box), 0, Qt::AlignCenter);
        m_content = box;
    } else if (m_post && member) {
        auto* box = new QWidget(this);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(postPageBar(box, QStringLiteral("Post")));
        // No deletion here, even of one's own post, and no profile in place: this is no feed.
        auto* detail = new PostCommentsView(m_ref, *m_post, PostCommentsView::Kind::page, QStringLiteral("local"), {}, box);
        // The same width limit as the column in PublicPostPreview, so the post does not change its
        // measure at sign-in.
        detail->setMaximumWidth(600);
        v->addWidget(detail, 1, Qt::AlignHCenter);
        m_content = box;
    } else if (m_post) {
        m_content = new PublicPostPreview(m_ref, *m_post, this);
    } else {
        auto* box = new QWidget(this);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(postPageBar(box, QString()));
        auto* middle = new QVBoxLayout;
        middle->setContentsMargins(32, 32, 32, 32);
        middle->addStretch(1);
        auto* icon = new CommunityGlyph(m_forbidden ? QStringLiteral("lock") : QStringLiteral("link-broken"), 36,
                                        CommunityColors::grey700, box);
        middle->addWidget(icon, 0, Qt::AlignHCenter);
        m_message = communityLabel(m_forbidden ? QStringLiteral("Riservato ai membri della palestra")
                                   : m_failed  ? QStringLiteral("Impossibile caricare il post")
                                               : QStringLiteral("Post non trovato"),
                                   AppTheme::font(15), CommunityColors::grey400, box);
        m_message->setObjectName(QStringLiteral("postByIdMessage"));
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setWordWrap(true);
        middle->addWidget(m_message);
        // The same test as for the "+cta" suffix in the key. That suffix is what makes a sign-in
        // on this view rebuild it without the buttons.
        if (m_forbidden && !member) {
            middle->addSpacing(16);
            auto* cta = new SignUpCtaButtons(m_ref, box);
            cta->setMaximumWidth(360);
            middle->addWidget(cta, 0, Qt::AlignHCenter);
        }
        middle->addStretch(1);
        v->addLayout(middle, 1);
        m_content = box;
    }
    // Every branch has set m_content by now. The previous page was taken out above, so the stack
    // holds just this one.
    m_stack->addWidget(m_content);
    m_stack->setCurrentWidget(m_content);
}
