/*
 * Builds one post as a card with a painted background. The constructor lays everything out once
 * from the JSON post, top to bottom: head, text, picture, attached preview, counters. Text,
 * picture and preview are left out when the post has no data for them, while the counters are
 * shown even then. The labels are not updated afterwards, so a changed post needs a new card.
 * After construction paintEvent draws the background, and eventFilter turns a release on the
 * avatar into navigation; m_avatar and m_post are kept for that.
 */
#include "features/profiles/user_post_card.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/theme.h"
#include "features/community/community_post.h"
#include "features/community/promo_cards.h"
#include "features/community/rich_post_text.h"
#include "features/profiles/profile_format.h"
#include "features/profiles/user_profile_parts.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"
#include "kit/styled_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A missing key, a null and a value of another type all give an empty string, so the callers below
// need only isEmpty().
QString postCardText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}


} // namespace

UserPostCard::UserPostCard(ProviderContainer& ref, QJsonObject post, QWidget* parent)
    : UserPostCard(ref, std::move(post), Kind::profile, parent)
{
}

UserPostCard::UserPostCard(ProviderContainer& ref, QJsonObject post, Kind kind, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_post(std::move(post))
{
    setObjectName(QStringLiteral("userPostCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);
    // From here on the post is read through m_post: the parameter was moved from in the
    // initialiser list.
    const QString author = postCardText(m_post, "author_username");
    const bool gymPage = kind == Kind::gymPage;
    // On the gym's page the badge does not depend on the flag: posted_as_gym false still gives
    // asGym true there. In a profile the flag decides, and a missing one counts as false.
    const bool asGym = gymPage || m_post.value(QStringLiteral("posted_as_gym")).toBool();

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    NetAvatarParams ap;
    const QString picture = postCardText(m_post, "author_profile_picture");
    // Without a picture the url keeps its default instead of becoming an empty string.
    if (!picture.isEmpty())
        ap.url = picture;
    ap.radius = 16;
    ap.size = NetImageSize::avatarSm;
    ap.fallback = NetAvatar::initialFallback(author, 16);
    auto* avatar = new NetAvatar(ap, this);
    m_avatar = avatar;
    // Only a gym's post seen in a user's profile links to the gym. The filter is what brings the
    // avatar's events to eventFilter; without it the hand cursor would promise a click that does
    // nothing.
    if (asGym && !gymPage) {
        avatar->setCursor(Qt::PointingHandCursor);
        avatar->installEventFilter(this);
    }
    head->addWidget(avatar);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto* name = StyledText::label(author, 14, 700, AppColors::text, this,
                                   StyledText::Option::paletteColour);
    name->setObjectName(QStringLiteral("postAuthor"));
    name->setMinimumWidth(0);
    nameRow->addWidget(name);
    if (asGym) {
        auto* tag = StyledText::label(QStringLiteral("Palestra"), 10, 800, AppColors::primary, this,
                                      StyledText::Option::paletteColour);
        tag->setObjectName(QStringLiteral("postGymTag"));
        nameRow->addWidget(tag);
    }
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    // The age is worked out once, here; it does not advance while the card stays open.
    auto* age =
        StyledText::label(relativeTime(m_post.value(QStringLiteral("created_at")), m_ref), 11, 400,
                          AppColors::textSecondary, this, StyledText::Option::paletteColour);
    age->setObjectName(QStringLiteral("postAge"));
    who->addWidget(age);
    head->addLayout(who, 1);
    col->addLayout(head);

    const QString content = postCardText(m_post, "content");
    if (!content.isEmpty())
        col->addWidget(new RichPostText(m_ref, content, AppTheme::font(14), AppColors::text, std::nullopt, this));
    const QString image = postCardText(m_post, "image_url");
    if (!image.isEmpty()) {
        NetImageParams ip;
        ip.url = image;
        ip.size = NetImageSize::feed;
        ip.fit = ImageFit::cover;
        ip.cornerRadius = 12;
        ip.backgroundColor = AppColors::raised;
        auto* pic = new NetImage(ip, this);
        // A fixed height keeps the card's layout independent of the picture's own proportions.
        pic->setFixedHeight(240);
        col->addWidget(pic);
    }
    const QJsonValue preview = m_post.value(QStringLiteral("source_preview"));
    const QString postId = profileformat::idText(m_post.value(QStringLiteral("id")));
    // The preview needs all three: the gym's page, an object (a null source_preview is skipped)
    // and the post's id, which the preview card takes along with the data.
    if (gymPage && preview.isObject() && !postId.isEmpty())
        col->addWidget(new SourcePreviewCard(m_ref, postId, preview.toObject(), this));

    auto* foot = new QHBoxLayout;
    foot->setSpacing(6);
    foot->addWidget(StyledText::label(QStringLiteral("♡"), 15, 600, AppColors::textSecondary, this,
                                      StyledText::Option::paletteColour));
    // A missing or null count reads as 0. The number is written in full, so 12500 shows as
    // "12500".
    auto* likes = StyledText::label(
        QString::number(m_post.value(QStringLiteral("like_count")).toInteger()), 12, 600,
        AppColors::textSecondary, this, StyledText::Option::paletteColour);
    likes->setObjectName(QStringLiteral("postLikes"));
    foot->addWidget(likes);
    foot->addSpacing(12);
    foot->addWidget(new IconsaxIcon(QStringLiteral("conversation-box"), 15, AppColors::textSecondary, this));
    auto* comments = StyledText::label(
        QString::number(m_post.value(QStringLiteral("comment_count")).toInteger()), 12, 600,
        AppColors::textSecondary, this, StyledText::Option::paletteColour);
    comments->setObjectName(QStringLiteral("postComments"));
    foot->addWidget(comments);
    foot->addStretch(1);
    col->addLayout(foot);
}

bool UserPostCard::eventFilter(QObject* watched, QEvent* event)
{
    // Other events of the avatar, the press among them, go on to the base class. m_avatar is set
    // for every card, but its events arrive only where the constructor installed the filter.
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease) {
        // For a post made as a gym the author's id is the gym's id: "42" opens "/gym/42".
        const QString gym = profileformat::idText(m_post.value(QStringLiteral("author_id")));
        if (!gym.isEmpty())
            m_ref.read(appNavigatorProvider)->push(QStringLiteral("/gym/") + gym);
        // The release is consumed even when there is no id to open.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void UserPostCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::surface);
    // The half pixel inset keeps the smoothed edge inside the widget: at a width of 300 the shape
    // runs from 0.5 to 299.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
