/*
 * Shows a user's own posts and liked posts as read-only cards under three tabs. Own posts are
 * requested once, on construction; liked posts wait until their tab is first opened, and the media
 * tab only filters the own posts already in memory. Tab changes and finished reads store their
 * result in members and then call redraw(), which rebuilds the whole list from the current tab,
 * the loading flags and the two stored lists.
 */
#include "features/profiles/profile_posts_section.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/community/rich_post_text.h"
#include "features/profiles/profile_format.h"
#include "features/profiles/user_profile_parts.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A missing, null or non-text field reads as empty, which the callers treat as "leave this part
// out".
QString ownPostText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// A counter as it comes, 0 when missing.
QString ownPostCount(const QJsonObject& o, const char* key)
{
    // Numbers are printed in full, without the K and M shortening (1500 stays "1500"); a text is
    // passed through unchanged.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble())
        return QString::number(v.toInteger());
    if (v.isString())
        return v.toString();
    return QStringLiteral("0");
}

QList<QJsonObject> postsOf(const QJsonObject& answer)
{
    QList<QJsonObject> out;
    // Entries that aren't objects are skipped, and an answer without a "posts" array gives an
    // empty list. The order of the answer is kept.
    for (const QJsonValue& v : answer.value(QLatin1String("posts")).toArray())
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

// One read-only card: the author (liked posts only), the text, the picture, the counters.
class OwnPostCard : public QWidget {
public:
    // Builds the card from top to bottom, leaving out the parts the post lacks; the footer with
    // the counters is always there. The texts are fixed here, so a card's age only moves on when
    // redraw() builds a new card.
    OwnPostCard(ProviderContainer& ref, const QJsonObject& post, bool showAuthor, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("profilePostCard"));
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(14, 12, 14, 12);
        col->setSpacing(0);
        const QString age = profileformat::postAge(post.value(QLatin1String("created_at")),
                                                   ref.read(clockProvider)->nowUtc());
        // True once something has been placed, so that gaps come only between parts. A post with
        // just a picture starts at the top margin, has no 8 px gap above the picture, and gets 10
        // px before the footer.
        bool above = false;
        if (showAuthor) {
            const QString author = ownPostText(post, "author_username");
            auto* head = new QHBoxLayout;
            head->setSpacing(8);
            NetAvatarParams ap;
            const QString picture = ownPostText(post, "author_profile_picture");
            // Without a picture the url keeps its default, and the fallback made from the author's
            // name is there to stand in.
            if (!picture.isEmpty())
                ap.url = picture;
            ap.radius = 14;
            ap.size = NetImageSize::avatarSm;
            ap.backgroundColor = AppColors::withOpacity(AppColors::primary, 0.2);
            ap.fallback = NetAvatar::initialFallback(author, 14);
            head->addWidget(new NetAvatar(ap, this));
            auto* name = StyledText::label(author, 13, 700, AppColors::text, this,
                                           StyledText::Option::paletteColour);
            name->setObjectName(QStringLiteral("postAuthor"));
            head->addWidget(name);
            auto* when =
                StyledText::label(QStringLiteral("· ") + age, 12, 400, AppColors::textSecondary,
                                  this, StyledText::Option::paletteColour);
            when->setObjectName(QStringLiteral("postAge"));
            head->addWidget(when);
            head->addStretch(1);
            col->addLayout(head);
            above = true;
        }
        const QString content = ownPostText(post, "content");
        if (!content.isEmpty()) {
            if (above)
                col->addSpacing(10);
            auto* text = new RichPostText(ref, content, AppTheme::font(14), AppColors::text, std::nullopt, this);
            text->setObjectName(QStringLiteral("postContent"));
            col->addWidget(text);
            above = true;
        }
        const QString image = ownPostText(post, "image_url");
        if (!image.isEmpty()) {
            if (above)
                col->addSpacing(8);
            NetImageParams ip;
            ip.url = image;
            ip.size = NetImageSize::feed;
            ip.fit = ImageFit::cover;
            ip.cornerRadius = 12;
            ip.backgroundColor = AppColors::raised;
            auto* pic = new NetImage(ip, this);
            pic->setObjectName(QStringLiteral("postImage"));
            // The height doesn't depend on the picture, so the cards below don't move when it
            // arrives.
            pic->setFixedHeight(220);
            col->addWidget(pic);
            above = true;
        }
        if (above)
            col->addSpacing(10);
        auto* foot = new QHBoxLayout;
        foot->setSpacing(6);
        foot->addWidget(
            new IconsaxIcon(QStringLiteral("favorite"), 15, AppColors::textSecondary, this));
        auto* likes =
            StyledText::label(ownPostCount(post, "likes_count"), 12, 600, AppColors::textSecondary,
                              this, StyledText::Option::paletteColour);
        likes->setObjectName(QStringLiteral("postLikes"));
        foot->addWidget(likes);
        foot->addSpacing(12);
        foot->addWidget(new IconsaxIcon(QStringLiteral("conversation-box"), 15, AppColors::textSecondary, this));
        auto* comments =
            StyledText::label(ownPostCount(post, "comments_count"), 12, 600,
                              AppColors::textSecondary, this, StyledText::Option::paletteColour);
        comments->setObjectName(QStringLiteral("postComments"));
        foot->addWidget(comments);
        foot->addSpacing(12);
        foot->addWidget(
            new IconsaxIcon(QStringLiteral("bookmark"), 15, AppColors::textSecondary, this));
        foot->addStretch(1);
        // The age appears once per card: beside the author when there is a header, otherwise at
        // the right end of the footer. Both labels carry the same object name, so a lookup works
        // for either layout.
        if (!showAuthor) {
            auto* when = StyledText::label(age, 11, 400, AppColors::textSecondary, this,
                                           StyledText::Option::paletteColour);
            when->setObjectName(QStringLiteral("postAge"));
            foot->addWidget(when);
        }
        col->addLayout(foot);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::white(0.06), 1));
        p.setBrush(AppColors::white(0.03));
        // The half-pixel inset centres the 1 px outline on whole pixels; on the bare rectangle
        // half of the line would fall outside the widget and be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

// The centred icon and line of text that take the place of the cards when a tab has nothing to
// show.
QWidget* postsEmptyState(const QString& icon, const QString& text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("postsEmpty"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 40, 0, 40);
    col->setSpacing(12);
    col->addWidget(new IconsaxIcon(icon, 48, AppColors::textHint, box), 0, Qt::AlignHCenter);
    auto* label = StyledText::label(text, 14, 500, AppColors::textSecondary, box,
                                    StyledText::Option::paletteColour);
    label->setObjectName(QStringLiteral("postsEmptyText"));
    col->addWidget(label, 0, Qt::AlignHCenter);
    return box;
}

} // namespace

ProfilePostsSection::ProfilePostsSection(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("profilePostsSection"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* tabs = new QWidget(this);
    tabs->setObjectName(QStringLiteral("profilePostsTabs"));
    // A plain QWidget needs this attribute to paint the border given in its style sheet. The id
    // selector keeps that border off the buttons inside.
    tabs->setAttribute(Qt::WA_StyledBackground, true);
    // HexArgb keeps the alpha in the colour name; the plain name would drop it and draw the line
    // in solid white.
    tabs->setStyleSheet(QStringLiteral("#profilePostsTabs { border-bottom: 1px solid %1; }")
                            .arg(AppColors::white(0.08).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(tabs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The position in this list is the tab number handed to selectTab() and compared with m_tab,
    // so the order has to match the posts, media and liked values.
    const QStringList labels{QStringLiteral("Post"), QStringLiteral("Media"), QStringLiteral("Mi piace")};
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new QPushButton(labels[i], tabs);
        b->setObjectName(QStringLiteral("postsTab%1").arg(i));
        b->setCursor(Qt::PointingHandCursor);
        b->setFlat(true);
        connect(b, &QPushButton::clicked, this, [this, i] { selectTab(i); });
        row->addWidget(b, 1);
        m_tabs.append(b);
    }
    col->addWidget(tabs);
    auto* list = new QWidget(this);
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    col->addWidget(list);
    // Has to come after m_tabs and m_list are filled, since redraw() walks both.
    redraw();
    fireAndForget(loadOwnPosts(), "[Profile]");
}

void ProfilePostsSection::selectTab(int tab)
{
    // An out-of-range number goes to the nearest end. m_tab is set before the read starts because
    // the redraw() inside loadLikedPosts() already depends on it.
    m_tab = std::clamp(tab, int(posts), int(liked));
    // The read shows its spinner at once; otherwise the tab's list.
    if (m_tab == liked && !m_likedLoaded && !m_likedLoading)
        fireAndForget(loadLikedPosts(), "[Profile]");
    else
        redraw();
}

// The posts behind the current tab, in the order they arrived. For media these are the own posts
// with a non-empty image_url, picked afresh on each call.
QList<QJsonObject> ProfilePostsSection::shownPosts() const
{
    if (m_tab == liked)
        return m_liked;
    if (m_tab == posts)
        return m_own;
    QList<QJsonObject> out;
    for (const QJsonObject& p : m_own)
        if (!ownPostText(p, "image_url").isEmpty())
            out.append(p);
    return out;
}

QCoro::Task<> ProfilePostsSection::loadOwnPosts()
{
    // The widget can be destroyed while the request is pending. The guarded pointer is checked
    // after the wait and before any member is touched.
    QPointer<ProfilePostsSection> self = this;
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    QList<QJsonObject> posts;
    try {
        posts = postsOf(co_await ops->getMyPosts());
    } catch (const std::exception& e) {
        qDebug() << "[Profile] Own posts not read:" << e.what();
    }
    if (!self)
        co_return;
    // After a failed read the list is empty, so the tab shows its empty state; this method isn't
    // called again by the section.
    m_own = posts;
    m_loading = false;
    redraw();
    Q_EMIT ownPostsLoaded();
}

QCoro::Task<> ProfilePostsSection::loadLikedPosts()
{
    // Only one liked request runs at a time, and none follows a successful one. This early exit
    // neither redraws nor emits likedPostsEnded().
    if (m_likedLoaded || m_likedLoading)
        co_return;
    QPointer<ProfilePostsSection> self = this;
    // Set before the wait, so that a second click on the tab meanwhile finds a read in progress
    // and just redraws.
    m_likedLoading = true;
    redraw();
    const std::shared_ptr<ClientCommunityOps> ops = m_ref.read(clientCommunityOpsProvider);
    // The optional tells a failed read from an answer with no posts: an empty answer still counts
    // as loaded and isn't requested again.
    std::optional<QList<QJsonObject>> posts;
    try {
        posts = postsOf(co_await ops->getLikedPosts());
    } catch (const std::exception& e) {
        qDebug() << "[Profile] Liked posts not read:" << e.what();
    }
    if (!self)
        co_return;
    m_likedLoading = false;
    // A failed read leaves the flag clear: the next opening of the tab reads again.
    if (posts) {
        m_liked = *posts;
        m_likedLoaded = true;
    }
    // Draws whichever tab is current by now. If the user has moved on, the liked posts stay stored
    // and appear when that tab is opened again.
    redraw();
    Q_EMIT likedPostsEnded();
}

// Restyles the tabs and rebuilds the list from scratch, with exactly one outcome: the spinner, an
// empty state or the cards. Call it after changing m_tab, a loading flag or a stored list, as
// nothing else updates the view.
void ProfilePostsSection::redraw()
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool current = i == m_tab;
        m_tabs[i]->setFont(AppTheme::font(14, current ? 700 : 500));
        // Unselected tabs keep a transparent 2 px line, so the labels don't shift on selection.
        // border-bottom must follow "border: none", which would otherwise clear it.
        m_tabs[i]->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none; border-bottom: 2px solid %2;"
                           " padding: 10px 0; }")
                .arg((current ? AppColors::primary : AppColors::grey500).name(),
                     current ? AppColors::primary.name() : QStringLiteral("transparent")));
    }
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() waits for the event loop, so the old widget is hidden first; otherwise
            // it could still be painted over the new content. takeAt() hands over the layout item,
            // which is why it is deleted separately.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QWidget* parent = m_list->parentWidget();
    // m_loading covers every tab: even liked posts that have already arrived stay behind the
    // spinner until the own posts' read has ended.
    if (m_loading || (m_tab == liked && m_likedLoading)) {
        auto* spinner = new ProgressRing(22, 2.5, AppColors::primary, parent);
        spinner->setObjectName(QStringLiteral("postsSpinner"));
        m_list->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    const QList<QJsonObject> shown = shownPosts();
    if (shown.isEmpty()) {
        if (m_tab == posts)
            m_list->addWidget(postsEmptyState(QStringLiteral("conversation-box"),
                                              QStringLiteral("Nessun post"), parent));
        else if (m_tab == media)
            m_list->addWidget(
                postsEmptyState(QStringLiteral("image"), QStringLiteral("Nessuna foto"), parent));
        else
            m_list->addWidget(
                postsEmptyState(QStringLiteral("favorite"), QStringLiteral("Nessun like"), parent));
        return;
    }
    // Only liked posts show their author, as the posts in the other two tabs are the user's own.
    for (const QJsonObject& post : shown)
        m_list->addWidget(new OwnPostCard(m_ref, post, m_tab == liked, parent));
}
