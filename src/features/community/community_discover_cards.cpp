/*
 * Builds the widgets that show one person or gym from a JSON record: a narrow carousel card and a
 * search result row. The constructors do all the work: they read the record, lay out the labels
 * and keep the few strings the accessors return, so changed data needs a new card. The free
 * functions turn a role or a username into a label, initials or a colour. A request to open a
 * profile leaves the carousel card through a callback and the row through its signal, and an empty
 * id stops both. The follower and member texts come from the discover tab's functions, so their
 * wording is decided there.
 */
#include "features/community/community_discover_cards.h"

#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "core/utils/display_labels.h"
#include "features/community/community_discover_tab.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_post.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The background is the text colour at 15% opacity. It has to be written as HexArgb, since plain
// name() gives "#rrggbb" and would lose the alpha.
QLabel* discoverPill(const QString& text, const QColor& colour, QWidget* parent)
{
    QLabel* pill = communityLabel(text, AppTheme::font(10, 700), colour, parent);
    pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 1px 7px;")
                            .arg(colour.name(), AppColors::withOpacity(colour, 0.15).name(QColor::HexArgb)));
    return pill;
}

// Cuts the text to a width in pixels, measured with the same font the label uses. This happens
// once, at construction, so a later resize does not bring the cut text back; the tooltip carries
// the full text.
QLabel* elidedLabel(const QString& text, const QFont& font, const QColor& colour, int width, QWidget* parent)
{
    QLabel* l = communityLabel(QFontMetrics(font).elidedText(text, Qt::ElideRight, width), font, colour, parent);
    l->setToolTip(text);
    return l;
}

} // namespace

QString discoverRoleLabel(const QString& role)
{
    if (role == QLatin1String("trainer"))
        return QStringLiteral("Personal Trainer");
    if (role == QLatin1String("nutritionist"))
        return QStringLiteral("Nutrizionista");
    return QStringLiteral("Atleta");
}

QString discoverResultPill(const QString& role)
{
    // An empty result tells the caller to add no pill at all, which differs from a pill with empty
    // text.
    if (role == QLatin1String("client"))
        return {};
    if (role == QLatin1String("trainer"))
        return QStringLiteral("Trainer");
    if (role == QLatin1String("nutritionist"))
        return QStringLiteral("Nutrizionista");
    return labels::role(role);
}

QString discoverInitials(const QString& username)
{
    if (username.isEmpty())
        return QStringLiteral("?");
    // "m" gives "M" and "marco" gives "MA". The cut counts UTF-16 units.
    return username.left(username.size() == 1 ? 1 : 2).toUpper();
}

QColor discoverAccent(const QString& username)
{
    // FNV-1a over the UTF-16 text: qHash is seeded per process, this is the same every run.
    quint32 h = 2166136261u;
    for (const QChar c : username) {
        // Mixes in a whole 16-bit unit per step and relies on quint32 wrapping at 2^32. For "a"
        // the result is 3826002220. An empty name skips the loop and keeps the start value, so it
        // still gets a colour.
        h ^= c.unicode();
        h *= 16777619u;
    }
    // The remainder picks the palette entry, so adding or removing an accent shifts the colours of
    // existing names.
    return CommunityColors::peopleAccents[h % CommunityColors::peopleAccents.size()];
}

DiscoverPersonCard::DiscoverPersonCard(const QJsonObject& p, std::function<void(const QString&)> openProfile,
                                       std::function<void()> follow, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("discoverPerson"));
    setFixedWidth(kWidth);
    // A QWidget subclass paints no stylesheet background without this attribute. The
    // "#discoverPerson" selector keeps the border and fill on the card, off the labels and buttons
    // inside it.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#discoverPerson { background: %1; border: 1px solid %2; border-radius: 16px; }")
                      .arg(CommunityColors::card.name(), AppColors::white(0.06).name(QColor::HexArgb)));
    const QString username = communitypost::text(p, QStringLiteral("username"));
    const QString name = communitypost::text(p, QStringLiteral("name"), username);
    // The key's presence decides, not its value: a record with friends_count 0 and follower_count
    // 12 shows "0 follower".
    const qint64 followers = p.contains(QStringLiteral("friends_count"))
                                 ? communitypost::integer(p, QStringLiteral("friends_count"))
                                 : communitypost::integer(p, QStringLiteral("follower_count"));
    const QString role = discoverRoleLabel(communitypost::text(p, QStringLiteral("role"), QStringLiteral("trainer")));
    const QString followerText = discoverFollowerText(followers);
    // Built from the full name, so summary() and the accessible name stay complete when the label
    // below is cut.
    m_summary = name + QLatin1Char('\n') + role + QLatin1Char('\n') + followerText;
    setAccessibleName(m_summary);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 14, 12, 12);
    v->setSpacing(4);
    m_avatar = new QPushButton(this);
    m_avatar->setObjectName(QStringLiteral("discoverPersonAvatar"));
    m_avatar->setFlat(true);
    m_avatar->setFixedSize(56, 56);
    m_avatar->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    const QString id = communitypost::text(p, QStringLiteral("id"));
    m_avatar->setCursor(id.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const QColor accent = discoverAccent(username);
    NetAvatarParams a;
    const QString picture = communitypost::text(p, QStringLiteral("profile_picture"));
    // The url stays unset for a person without a picture, instead of being set to an empty text.
    if (!picture.isEmpty())
        a.url = picture;
    // Half of the 56 pixel button, so the round avatar fills it exactly.
    a.radius = 28;
    a.backgroundColor = AppColors::withOpacity(accent, 0.25);
    // Has no parent yet because the avatar that will show it is created further down; it is passed
    // on through a.fallback.
    QLabel* initials = communityLabel(discoverInitials(username), AppTheme::font(17, 800), accent, nullptr);
    // Inside the styled button a palette is not kept.
    initials->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(accent.name()));
    initials->setAlignment(Qt::AlignCenter);
    a.fallback = initials;
    auto* avatar = new NetAvatar(a, m_avatar);
    // The avatar covers the whole button, so without this it would be the target of the mouse
    // events and the button's clicked would depend on it.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The id and the callback are captured by value, since the constructor's arguments are gone by
    // the time of a click. The test also covers an empty std::function, which would throw if
    // called.
    connect(m_avatar, &QPushButton::clicked, this, [id, openProfile] {
        if (!id.isEmpty() && openProfile)
            openProfile(id);
    });
    v->addWidget(m_avatar, 0, Qt::AlignHCenter);
    v->addSpacing(4);
    // The card's 150 pixels less the 12 pixel margin on either side leave 126 for the name.
    QLabel* nameLabel = elidedLabel(name, AppTheme::font(14, 700), AppColors::text, kWidth - 24, this);
    nameLabel->setAlignment(Qt::AlignCenter);
    v->addWidget(nameLabel);
    QLabel* roleLabel = communityLabel(role, AppTheme::font(11), CommunityColors::grey400, this);
    roleLabel->setAlignment(Qt::AlignCenter);
    v->addWidget(roleLabel);
    QLabel* followLabel = communityLabel(followerText, AppTheme::font(10), CommunityColors::grey500, this);
    followLabel->setAlignment(Qt::AlignCenter);
    v->addWidget(followLabel);
    v->addSpacing(6);
    m_follow = new QPushButton(QStringLiteral("Segui"), this);
    m_follow->setObjectName(QStringLiteral("discoverFollow"));
    m_follow->setCursor(Qt::PointingHandCursor);
    m_follow->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                                           " padding: 7px; font-weight: 700; }")
                                .arg(AppColors::primary.name()));
    connect(m_follow, &QPushButton::clicked, this, [follow] {
        if (follow)
            follow();
    });
    v->addWidget(m_follow);
}

// The kind chooses which keys are read: users fill the row with avatar, name, pills, handle, bio
// and gym, gyms with logo, name, place and members. Both branches set m_title and fill titleRow
// and the text column, which are joined after them.
DiscoverResultCard::DiscoverResultCard(Kind kind, const QJsonObject& r, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_id(communitypost::text(r, QStringLiteral("id")))
{
    setObjectName(QStringLiteral("discoverRow"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#discoverRow { background: %1; border-radius: 14px; }")
                      .arg(AppColors::white(0.04).name(QColor::HexArgb)));
    setCursor(m_id.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    if (kind == Kind::user) {
        const QString username = communitypost::text(r, QStringLiteral("username"));
        // Keeps the full name for title(); the label shows it cut to 260 pixels, less than the 320
        // of a gym, whose row has no pills.
        m_title = communitypost::text(r, QStringLiteral("name"), username);
        NetAvatarParams a;
        const QString picture = communitypost::text(r, QStringLiteral("profile_picture"));
        if (!picture.isEmpty())
            a.url = picture;
        a.radius = 22;
        a.backgroundColor = AppColors::withOpacity(AppColors::primary, 0.2);
        QLabel* initial = communityLabel(username.isEmpty() ? QStringLiteral("?") : username.left(1).toUpper(),
                                         AppTheme::font(16, 800), AppColors::primary, nullptr);
        initial->setAlignment(Qt::AlignCenter);
        a.fallback = initial;
        h->addWidget(new NetAvatar(a, this));
        titleRow->addWidget(elidedLabel(m_title, AppTheme::font(14, 700), AppColors::text, 260, this));
        // A record without a role is taken as a client and so gets no pill.
        const QString pill = discoverResultPill(communitypost::text(r, QStringLiteral("role"), QStringLiteral("client")));
        if (!pill.isEmpty())
            titleRow->addWidget(discoverPill(pill, AppColors::primary, this));
        // Only a JSON true counts; a number or a text under this key reads as false.
        if (r.value(QStringLiteral("is_blocked_by_me")).toBool(false))
            titleRow->addWidget(discoverPill(QStringLiteral("Bloccato"), CommunityColors::red, this));
        titleRow->addStretch(1);
        text->addLayout(titleRow);
        text->addWidget(communityLabel(QStringLiteral("@") + username, AppTheme::font(12), CommunityColors::grey500, this));
        const QString bio = communitypost::text(r, QStringLiteral("bio"));
        if (!bio.isEmpty())
            text->addWidget(elidedLabel(bio, AppTheme::font(12), CommunityColors::grey400, 320, this));
        const QString gym = communitypost::text(r, QStringLiteral("gym_name"));
        if (!gym.isEmpty())
            text->addWidget(communityLabel(gym, AppTheme::font(11), CommunityColors::grey500, this));
    } else {
        m_title = communitypost::text(r, QStringLiteral("name"), QStringLiteral("Palestra"));
        const QString logo = communitypost::text(r, QStringLiteral("logo"));
        auto* mark = new QWidget(this);
        mark->setFixedSize(44, 44);
        if (!logo.isEmpty()) {
            NetImageParams ip;
            ip.url = logo;
            ip.size = NetImageSize::avatarSm;
            ip.width = 44;
            ip.height = 44;
            ip.cornerRadius = 10;
            (new NetImage(ip, mark))->setGeometry(0, 0, 44, 44);
        } else {
            // Without a logo the 44 pixel square is painted here and a 22 pixel glyph is centred
            // in it: (44 - 22) / 2 = 11.
            mark->setAttribute(Qt::WA_StyledBackground);
            mark->setObjectName(QStringLiteral("discoverGymMark"));
            mark->setStyleSheet(QStringLiteral("#discoverGymMark { background: %1; border-radius: 10px; }")
                                    .arg(AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
            (new CommunityGlyph(QStringLiteral("dumbbell"), 22, AppColors::primary, mark))->move(11, 11);
        }
        h->addWidget(mark);
        titleRow->addWidget(elidedLabel(m_title, AppTheme::font(14, 700), AppColors::text, 320, this));
        titleRow->addStretch(1);
        text->addLayout(titleRow);
        const QString city = communitypost::text(r, QStringLiteral("city"));
        const QString address = communitypost::text(r, QStringLiteral("address"));
        // The address appears only together with a city: "Via Roma 1" and "Milano" give "Via Roma
        // 1, Milano", while an address alone adds no line.
        if (!city.isEmpty())
            text->addWidget(communityLabel(address.isEmpty() ? city : address + QStringLiteral(", ") + city,
                                           AppTheme::font(12), CommunityColors::grey500, this));
        // The member count in grey, the friends part in the primary colour.
        const QString line = discoverMemberLine(r);
        // The separator must equal the one discoverMemberLine writes, five characters long. In "12
        // membri  ·  3 amici qui" it is found at 9, so left(9) is the grey part and mid(14) the
        // coloured one. With no separator the whole line stays grey.
        const qsizetype dot = line.indexOf(QStringLiteral("  ·  "));
        auto* members = new QHBoxLayout;
        members->setSpacing(0);
        members->addWidget(communityLabel(line.left(dot < 0 ? line.size() : dot), AppTheme::font(12),
                                          CommunityColors::grey500, this));
        if (dot >= 0) {
            members->addWidget(communityLabel(QStringLiteral("  ·  "), AppTheme::font(12), CommunityColors::grey500, this));
            members->addWidget(new CommunityGlyph(QStringLiteral("contact"), 12, AppColors::primary, this));
            members->addWidget(communityLabel(QStringLiteral(" ") + line.mid(dot + 5), AppTheme::font(12, 600),
                                              AppColors::primary, this));
        }
        members->addStretch(1);
        text->addLayout(members);
    }
    // The text column takes the spare width, which keeps the chevron at the right edge.
    h->addLayout(text, 1);
    h->addWidget(communityLabel(QStringLiteral("›"), AppTheme::font(20), CommunityColors::grey500, this));
    setAccessibleName(m_title);
}

QStringList DiscoverResultCard::lines() const
{
    QStringList out;
    // The search is recursive and covers every label under the row, so the chevron and the pieces
    // of a split member line appear as entries of their own. Cut texts are returned as cut.
    for (const QLabel* l : findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

void DiscoverResultCard::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Releasing outside the row cancels the click, as with a button. The signal is the last step,
    // so nothing here touches the row after a slot has run.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_id.isEmpty())
        Q_EMIT opened(m_id);
}
