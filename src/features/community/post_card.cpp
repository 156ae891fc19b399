/*
 * Shows one post of a community feed as child widgets laid over a painted rounded panel. The
 * constructor stores the post and calls build(), which puts the parts under a single content
 * widget; setPost() deletes that widget and builds again from the newer post. Taps leave through
 * the callbacks in PostCardActions, except that a gym's author opens through the navigator. Once
 * the parts stand, their animations and pictures are tied to stale(), so that whoever keeps a
 * picture of the card can draw it anew.
 */
#include "features/community/post_card.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_post.h"
#include "features/community/community_provider.h"
#include "features/community/event_quest_card.h"
#include "features/community/post_media.h"
#include "features/community/promo_cards.h"
#include "kit/app_menu.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The column under the author row starts where the name does: an avatar of radius 18 is 36 wide,
// plus the row's spacing of 10, makes 46. Change it together with those two numbers in build().
constexpr int kCardIndent = 46;

// Serves the post's author and the first commenter alike; source is whichever object holds the
// fields. The placeholder's key is the picture's key with a suffix, so "author_profile_picture"
// goes with "author_profile_picture_blurhash".
QWidget* cardAvatar(const QJsonObject& source, const QString& pictureKey, const QString& name, qreal radius,
                    QWidget* parent)
{
    NetAvatarParams params;
    const QString url = communitypost::text(source, pictureKey);
    if (!url.isEmpty())
        params.url = url;
    params.radius = radius;
    params.blurHash = communitypost::text(source, pictureKey + QStringLiteral("_blurhash"));
    params.backgroundColor = AppColors::white(0.1);
    params.fallback = NetAvatar::initialFallback(name, radius);
    auto* avatar = new NetAvatar(params, parent);
    return avatar;
}

// The line is nothing but its background: a plain child widget does not paint its Window colour
// unless autoFillBackground is on, so without that call nothing would show.
QWidget* hairline(qreal alpha, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppColors::white(alpha));
    line->setPalette(palette);
    return line;
}

} // namespace

// Leaves the painter's pen, brush and hints as it found them: the path for small panels saves and
// restores, the other draws pixmaps and fillRect, which take their colours as arguments.
void paintRoundedPanel(QPainter& p, const QRect& r, int radius, const QColor& fill, const QColor& border)
{
    // The four corners come from one small picture; the edges and the inside are plain
    // rectangles (a tall card's antialiased outline costs far more than these).
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Two quadrants of radius + 1: radius 16 gives a picture 34 wide, cut into corners of 17. The
    // extra pixel is needed because the outline is inset by half a pixel and its arc ends at 16.5.
    const int side = 2 * radius + 2;
    // Whatever changes the picture belongs in the key, or a panel would get the corners of
    // another. The scale counts too: at 2 the same 34 units take 68 pixels a side.
    const QString key = QStringLiteral("corvanta-panel-%1-%2-%3-%4")
                            .arg(radius)
                            .arg(fill.rgba(), 0, 16)
                            .arg(border.rgba(), 0, 16)
                            .arg(dpr);
    QPixmap corners;
    if (!QPixmapCache::find(key, &corners)) {
        corners = QPixmap(QSize(side, side) * dpr);
        corners.setDevicePixelRatio(dpr);
        corners.fill(Qt::transparent);
        QPainter cp(&corners);
        cp.setRenderHint(QPainter::Antialiasing);
        cp.setPen(QPen(border, 1));
        cp.setBrush(fill);
        // A one-pixel pen is centred on its path, so the inset of 0.5 puts the border on whole
        // pixels instead of smearing it over two.
        cp.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), radius, radius);
        cp.end();
        QPixmapCache::insert(key, corners);
    }
    // Below this size the four quadrants would overlap (under 34 either way for radius 16), so the
    // shape is drawn outright.
    if (r.width() < side || r.height() < side) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.restore();
        return;
    }
    const int c = radius + 1;
    // The target is in logical units, but the source rectangle of a pixmap is in its own pixels,
    // hence dpr on the source alone.
    const auto corner = [&](int x, int y, int sx, int sy) {
        p.drawPixmap(QRectF(x, y, c, c), corners, QRectF(sx * dpr, sy * dpr, c * dpr, c * dpr));
    };
    // QRect::right() is the last pixel inside, not the edge: with left 0, width 100 and c 17 this
    // is 99 + 1 - 17 = 83, and the corner covers 83 to 99.
    const int right = r.right() + 1 - c;
    const int bottom = r.bottom() + 1 - c;
    corner(r.left(), r.top(), 0, 0);
    corner(right, r.top(), side - c, 0);
    corner(r.left(), bottom, 0, side - c);
    corner(right, bottom, side - c, side - c);
    // Inside, then the edges over it.
    // In bands: the raster engine hands a tall fill to its thread pool, which costs more than
    // the fill itself for a card.
    constexpr int kPanelBand = 48;
    // The fills meet without overlapping: this middle part has the full width, while the top and
    // bottom strips run between the corners. With a translucent fill an overlap would show as a
    // denser band.
    const QRect inside(r.left(), r.top() + c, r.width(), r.height() - 2 * c);
    p.fillRect(QRect(r.left() + c, r.top(), r.width() - 2 * c, c), fill);
    p.fillRect(QRect(r.left() + c, bottom, r.width() - 2 * c, c), fill);
    // The last band takes what is left: 100 rows go as 48, 48 and 4. A panel exactly two corners
    // high has no middle; bottom() is then top() - 1 and the loop does not run.
    for (int y = inside.top(); y <= inside.bottom(); y += kPanelBand)
        p.fillRect(QRect(inside.left(), y, inside.width(), qMin(kPanelBand, inside.bottom() + 1 - y)), fill);
    p.fillRect(QRect(r.left() + c, r.top(), r.width() - 2 * c, 1), border);
    p.fillRect(QRect(r.left() + c, r.bottom(), r.width() - 2 * c, 1), border);
    p.fillRect(QRect(r.left(), r.top() + c, 1, r.height() - 2 * c), border);
    p.fillRect(QRect(r.right(), r.top() + c, 1, r.height() - 2 * c), border);
}

// Climbs from the part itself through its parents to the nearest card, so a part needs no pointer
// to it. With no card above, or a null part, nothing is emitted.
void markPostCardStale(QWidget* part)
{
    for (QWidget* w = part; w; w = w->parentWidget()) {
        if (auto* card = qobject_cast<PostCard*>(w)) {
            Q_EMIT card->stale();
            return;
        }
    }
}

// Posting as the gym outranks the author's role: such a post by a trainer says "Palestra", not
// "Trainer". A missing or unknown role gives no pill.
std::optional<PostRolePill> postRolePill(const QJsonObject& post)
{
    if (communitypost::postedAsGym(post))
        return PostRolePill{QStringLiteral("Palestra"), AppColors::primary};
    const QString role = post.value(QStringLiteral("author_role")).toString();
    if (role == QLatin1String("owner"))
        return PostRolePill{QStringLiteral("Gym"), AppColors::primary};
    if (role == QLatin1String("trainer"))
        return PostRolePill{QStringLiteral("Trainer"), CommunityColors::trainerBlue};
    return std::nullopt;
}

// ---- first comment

FirstCommentLine::FirstCommentLine(QString name, bool nameIsLink, QString comment, QWidget* parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_link(nameIsLink)
    , m_comment(std::move(comment))
{
    setObjectName(QStringLiteral("firstComment"));
    // Without tracking, move events come just while a button is held, and the cursor would not
    // change on hovering over the name.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Lays the text out for a width and keeps the result. The width is key enough because name and
// comment are fixed at construction; a setter for either would have to put m_laidWidth back to -1.
int FirstCommentLine::layoutAt(int width) const
{
    if (width == m_laidWidth)
        return m_laidHeight;
    m_laidWidth = width;
    m_layout.setText(text());
    m_layout.setFont(AppTheme::font(13));
    QTextCharFormat bold;
    bold.setFontWeight(600);
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = int(m_name.size());
    range.format = bold;
    m_layout.setFormats({range});
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout.setTextOption(option);
    m_layout.beginLayout();
    qreal y = 0;
    // Stops after two lines even when text is left over, which paintEvent() detects from the last
    // line's end. A short comment runs out earlier, and createLine() then returns an invalid line.
    for (int i = 0; i < 2; ++i) {
        QTextLine line = m_layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout.endLayout();
    m_laidHeight = int(std::ceil(y));
    return m_laidHeight;
}

// Lays out for the widget's own width first, since the layout kept may belong to a width that
// heightForWidth() was asked about. For a name that wraps, the rectangle ends with the first line.
QRect FirstCommentLine::nameRect() const
{
    layoutAt(width());
    if (m_layout.lineCount() == 0)
        return {};
    const QTextLine line = m_layout.lineAt(0);
    const qreal end = line.cursorToX(qMin<int>(int(m_name.size()), line.textStart() + line.textLength()));
    return QRect(0, 0, int(std::ceil(end)), int(std::ceil(line.height())));
}

int FirstCommentLine::heightForWidth(int width) const { return layoutAt(width); }

QSize FirstCommentLine::sizeHint() const { return {200, QFontMetrics(AppTheme::font(13)).height() * 2}; }

void FirstCommentLine::paintEvent(QPaintEvent*)
{
    layoutAt(width());
    QPainter p(this);
    p.setPen(CommunityColors::grey400);
    const int count = m_layout.lineCount();
    for (int i = 0; i < count; ++i) {
        QTextLine line = m_layout.lineAt(i);
        const bool last = i == count - 1;
        // With 120 characters and a second line that starts at 50 and holds 45, the line ends at
        // 95, short of 120, and is drawn again with an ellipsis.
        const bool cut = last && line.textStart() + line.textLength() < text().size();
        if (!cut) {
            line.draw(&p, QPointF(0, 0));
            continue;
        }
        // The second line ends in "…" when the comment goes on.
        const QString rest = text().mid(line.textStart());
        p.setFont(AppTheme::font(13));
        p.drawText(QRectF(0, line.y(), width(), line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(rest, Qt::ElideRight, width()));
    }
}

void FirstCommentLine::mouseMoveEvent(QMouseEvent* e)
{
    setCursor(m_link && nameRect().contains(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

// Releasing outside the line cancels the tap. When the name is no link, a tap on it counts as one
// on the text.
void FirstCommentLine::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    if (m_link && nameRect().contains(e->position().toPoint()))
        Q_EMIT nameTapped();
    else
        Q_EMIT textTapped();
}

// ---- the card

PostCard::PostCard(ProviderContainer& ref, QJsonObject post, PostCardActions actions, bool isOwn, QString scope,
                   QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_post(std::move(post))
    , m_actions(std::move(actions))
    , m_isOwn(isOwn)
    , m_scope(std::move(scope))
{
    setObjectName(QStringLiteral("postCard"));
    auto* outer = new QVBoxLayout(this);
    // This is the gap around the panel, repeated in paintEvent() as 12.5 and 6.5, so the two
    // change together. The layout must exist before build(), which adds the content to it.
    outer->setContentsMargins(12, 6, 12, 6);
    build();
}

PostCard::~PostCard() = default;

// The parts are made anew, so pointers taken earlier from body(), likeButton() and their like
// dangle after this call. Callbacks, ownership flag and scope stay as constructed.
void PostCard::setPost(const QJsonObject& post)
{
    m_post = post;
    clear();
    build();
}

// Deleting the content takes its child widgets along. The pointers reset here belong to parts that
// build() makes just for some posts, and they would dangle if the next post lacked the part; a new
// optional part needs its line here. The menu is a child of the card itself and lives on.
void PostCard::clear()
{
    delete m_content;
    m_content = nullptr;
    m_body = nullptr;
    m_gallery = nullptr;
    m_event = nullptr;
    m_promo = nullptr;
    m_source = nullptr;
    m_firstComment = nullptr;
    m_firstAvatar = nullptr;
    m_menuButton = nullptr;
}

QString PostCard::authorName() const { return communitypost::authorUsername(m_post); }

QString PostCard::roleLabel() const
{
    const auto pill = postRolePill(m_post);
    return pill ? pill->label : QString();
}

QString PostCard::ageText() const { return m_age ? m_age->text() : QString(); }

// A gym post's author id goes into the gym's route, so "12" opens "/gym/12", and openProfile stays
// out of it even when the id is empty. The callback is tested because calling an empty
// std::function throws.
void PostCard::tapAuthor()
{
    const QString author = communitypost::authorId(m_post);
    if (communitypost::postedAsGym(m_post)) {
        if (!author.isEmpty())
            m_ref.read(appNavigatorProvider)->push(QStringLiteral("/gym/") + author);
        return;
    }
    if (!author.isEmpty() && m_actions.openProfile)
        m_actions.openProfile(QStringLiteral("user"), author);
}

// The menu is made on first use and survives setPost(). onDelete is looked up when "Elimina" is
// chosen, not when the menu is made. Without a button to hang from, it opens at the card's top
// left corner.
QMenu* PostCard::openMenu()
{
    if (!m_isOwn)
        return nullptr;
    if (!m_menu) {
        m_menu = new AppMenu(this);
        m_menu->setObjectName(QStringLiteral("postMenu"));
        QAction* remove = m_menu->addAction(QStringLiteral("Elimina"));
        remove->setData(QStringLiteral("delete"));
        AppMenu::setDanger(remove);
        connect(remove, &QAction::triggered, this, [this] {
            if (m_actions.onDelete)
                m_actions.onDelete();
        });
    }
    if (m_menuButton)
        m_menu->popupUnder(m_menuButton);
    else
        m_menu->popupAt(mapToGlobal(QPoint()));
    return m_menu;
}

void PostCard::build()
{
    m_pinned = communitypost::isPinned(m_post);
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(0);

    if (m_pinned) {
        auto* strip = new QWidget(m_content);
        // paintEvent() finds the strip by this name to learn how high the tint goes; the two must
        // stay equal.
        strip->setObjectName(QStringLiteral("pinnedStrip"));
        auto* h = new QHBoxLayout(strip);
        h->setContentsMargins(14, 8, 14, 8);
        h->setSpacing(6);
        h->addWidget(new CommunityGlyph(QStringLiteral("pin"), 14, AppColors::primary, strip));
        QFont caps = AppTheme::font(11, 800);
        caps.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        h->addWidget(communityLabel(QStringLiteral("ANNUNCIO FISSATO"), caps, AppColors::primary, strip));
        h->addStretch(1);
        v->addWidget(strip);
    }

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(14, 12, 14, 0);
    inner->setSpacing(10);
    v->addLayout(inner);

    // Author row.
    const QString name = authorName();
    auto* author = new QHBoxLayout;
    author->setSpacing(10);
    m_avatar = cardAvatar(m_post, QStringLiteral("author_profile_picture"), name, 18, m_content);
    m_avatar->setCursor(Qt::PointingHandCursor);
    // The avatar and the name get no click handler of their own: eventFilter() catches their
    // release and calls tapAuthor().
    m_avatar->installEventFilter(this);
    author->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name = communityLabel(name, AppTheme::font(14, 700), AppColors::text, m_content);
    m_name->setObjectName(QStringLiteral("postAuthor"));
    m_name->setCursor(Qt::PointingHandCursor);
    m_name->installEventFilter(this);
    nameRow->addWidget(m_name, 0);
    // clear() leaves the pill's pointer alone, so it is reset here; a post without a role would
    // otherwise keep the deleted one.
    m_pill = nullptr;
    if (const auto pill = postRolePill(m_post)) {
        m_pill = communityLabel(pill->label, AppTheme::font(9, 700), pill->colour, m_content);
        m_pill->setObjectName(QStringLiteral("rolePill"));
        // The background needs HexArgb, which a style sheet reads as #aarrggbb; the plain name()
        // would drop the alpha and paint the pill solid.
        m_pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 1px 5px;")
                                  .arg(pill->colour.name(), AppColors::withOpacity(pill->colour, 0.15).name(QColor::HexArgb)));
        nameRow->addWidget(m_pill, 0, Qt::AlignVCenter);
    }
    nameRow->addStretch(1);
    names->addLayout(nameRow);
    QString age = relativeTime(m_post.value(QStringLiteral("created_at")), m_ref);
    const QString gym = communitypost::text(m_post, QStringLiteral("gym_name"));
    auto* ageRow = new QHBoxLayout;
    ageRow->setSpacing(4);
    m_age = communityLabel(age, AppTheme::font(12), CommunityColors::grey500, m_content);
    ageRow->addWidget(m_age);
    if (!gym.isEmpty()) {
        ageRow->addWidget(communityLabel(QStringLiteral("  ·  "), AppTheme::font(12), CommunityColors::grey700, m_content));
        ageRow->addWidget(new CommunityGlyph(QStringLiteral("dumbbell"), 12, CommunityColors::grey500, m_content));
        auto* gymLabel = communityLabel(gym, AppTheme::font(12), CommunityColors::grey500, m_content);
        // Ignoring the width hint keeps a long gym name from widening the card; the stretch of 1
        // gives it what the row has left.
        gymLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        ageRow->addWidget(gymLabel, 1);
    } else {
        ageRow->addStretch(1);
    }
    names->addLayout(ageRow);
    author->addLayout(names, 1);
    if (m_isOwn) {
        m_menuButton = new QPushButton(m_content);
        m_menuButton->setObjectName(QStringLiteral("postMenuButton"));
        m_menuButton->setFixedSize(28, 28);
        m_menuButton->setFlat(true);
        m_menuButton->setCursor(Qt::PointingHandCursor);
        auto* dots = new QHBoxLayout(m_menuButton);
        dots->setContentsMargins(0, 0, 0, 0);
        dots->addWidget(new CommunityGlyph(QStringLiteral("more"), 18, CommunityColors::grey500, m_menuButton), 0,
                        Qt::AlignCenter);
        connect(m_menuButton, &QPushButton::clicked, this, [this] { openMenu(); });
        author->addWidget(m_menuButton, 0, Qt::AlignTop);
    }
    inner->addLayout(author);
    inner->setAlignment(author, Qt::AlignTop);

    // The rest sits under the name.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(kCardIndent, 0, 0, 0);
    column->setSpacing(10);
    inner->addLayout(column);
    const QString type = communitypost::postType(m_post);
    const QString content = communitypost::content(m_post);
    // A promo gets no text block, as the whole post goes to its own card below. body() is null
    // then, and for an empty text.
    if (type != QLatin1String("promo") && !content.isEmpty()) {
        m_body = new ExpandableContent(m_ref, content, AppTheme::font(15), AppColors::text, m_content);
        column->addWidget(m_body);
    }
    const QList<PostImage> images = imagesFromPost(m_post);
    if (!images.isEmpty()) {
        m_gallery = new PostImageGallery(images, 360, m_content);
        column->addWidget(m_gallery);
    }
    if (type == QLatin1String("event") || type == QLatin1String("quest")) {
        m_event = new EventQuestCard(m_ref, m_post, type, m_scope, m_actions.onParticipate, m_content);
        column->addWidget(m_event);
    } else if (type == QLatin1String("promo")) {
        m_promo = new PromoCard(m_ref, m_post, m_content);
        column->addWidget(m_promo);
    }
    if (const auto preview = sourcepreview::previewOf(m_post)) {
        m_source = new SourcePreviewCard(m_ref, communitypost::id(m_post), *preview, m_content);
        column->addWidget(m_source, 0, Qt::AlignLeft);
    }
    column->addWidget(hairline(0.06, m_content));

    // Action row.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(24);
    const bool liked = communitypost::isLikedByMe(m_post);
    m_like = new ActionBtn(liked ? QStringLiteral("heart-filled") : QStringLiteral("heart"),
                           liked ? AppColors::primary : CommunityColors::grey500, communitypost::likeCount(m_post),
                           m_actions.onLike, true, true, m_content);
    m_like->setObjectName(QStringLiteral("likeButton"));
    m_comment = new ActionBtn(QStringLiteral("bubble"), CommunityColors::grey500, communitypost::commentCount(m_post),
                              m_actions.onComment, false, true, m_content);
    m_comment->setObjectName(QStringLiteral("commentButton"));
    const bool saved = communitypost::isSavedByMe(m_post);
    m_save = new ActionBtn(saved ? QStringLiteral("bookmark-filled") : QStringLiteral("bookmark"),
                           saved ? QColor(Qt::white) : CommunityColors::grey500, 0, m_actions.onSave, true, false,
                           m_content);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // A call after the card is gone finds a null pointer and does nothing; otherwise the post is
    // read at the tap.
    QPointer<PostCard> self = this;
    m_share = new ActionBtn(QStringLiteral("share"), CommunityColors::grey500, 0, [self] {
        if (self)
            sharePost(self, self->m_post);
    }, false, false, m_content);
    m_share->setObjectName(QStringLiteral("shareButton"));
    actions->addWidget(m_like);
    actions->addWidget(m_comment);
    actions->addWidget(m_save);
    actions->addStretch(1);
    actions->addWidget(m_share);
    column->addLayout(actions);

    // First comment.
    const QJsonObject first = m_post.value(QStringLiteral("first_comment")).toObject();
    // A null or an object without "content" makes no comment block. The key alone is tested, so an
    // empty text still gets its line.
    if (m_post.value(QStringLiteral("first_comment")).isObject() && first.contains(QStringLiteral("content"))) {
        column->addWidget(hairline(0.05, m_content));
        const QString commenter = communitypost::text(first, QStringLiteral("author_username"));
        const QString commenterId = communityfeed::textOf(first.value(QStringLiteral("author_id")));
        // No link without an id, nor for "me", the author id that the comments view gives to a
        // comment just sent from here.
        const bool link = !commenterId.isEmpty() && commenterId != QLatin1String("me");
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        m_firstAvatar = cardAvatar(first, QStringLiteral("author_profile_picture"), commenter, 12, m_content);
        m_firstAvatar->setObjectName(QStringLiteral("firstCommentAvatar"));
        m_firstAvatar->installEventFilter(this);
        row->addWidget(m_firstAvatar, 0, Qt::AlignTop);
        m_firstComment = new FirstCommentLine(commenter, link, communitypost::text(first, QStringLiteral("content")),
                                              m_content);
        connect(m_firstComment, &FirstCommentLine::textTapped, this, [this] {
            if (m_actions.onComment)
                m_actions.onComment();
        });
        connect(m_firstComment, &FirstCommentLine::nameTapped, this, [this, commenterId] {
            if (m_actions.openProfile)
                m_actions.openProfile(QStringLiteral("user"), commenterId);
        });
        row->addWidget(m_firstComment, 1);
        column->addLayout(row);
    }
    v->addStretch(1);

    // What moves by itself (a bounce, the lock, a picture arriving) makes the card stale.
    const auto animations = m_content->findChildren<QVariantAnimation*>();
    // Has to come after the parts are built, since findChildren() sees what exists at this moment.
    // The connections go with the children when clear() deletes them.
    for (QVariantAnimation* animation : animations)
        connect(animation, &QVariantAnimation::valueChanged, this, &PostCard::stale);
    const auto pictures = m_content->findChildren<NetImage*>();
    for (NetImage* image : pictures)
        connect(image, &NetImage::stateChanged, this, &PostCard::stale);
}

bool PostCard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_avatar || watched == m_name) {
            tapAuthor();
            return true;
        }
        if (watched == m_firstAvatar && m_firstComment && m_firstComment->nameIsLink()) {
            // The avatar borrows the line's signal, so both lead to the one handler set in
            // build().
            Q_EMIT m_firstComment->nameTapped();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PostCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Half a pixel beyond the layout's margins, so that the border falls on whole pixels: a card
    // 400 wide has its outline from 12.5 to 387.5.
    const QRectF panel = QRectF(rect()).adjusted(12.5, 6.5, -12.5, -6.5);
    const QColor border = m_pinned ? AppColors::withOpacity(AppColors::primary, 0.25) : AppColors::white(0.06);
    // The plain card takes the cheap way with cached corners. The pinned one needs its outline as
    // a path, to keep the strip's tint inside the round top corners.
    if (!m_pinned) {
        paintRoundedPanel(p, panel.toAlignedRect().adjusted(0, 0, -1, -1), 16, CommunityColors::card, border);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(panel, 16, 16);
    p.fillPath(shape, CommunityColors::card);
    if (m_content) {
        if (QWidget* strip = m_content->findChild<QWidget*>(QStringLiteral("pinnedStrip"))) {
            // The clip must be gone before the border is drawn, or the outer half of the line
            // would be cut away.
            p.save();
            p.setClipPath(shape);
            p.fillRect(QRectF(panel.left(), panel.top(), panel.width(), strip->height()),
                       AppColors::withOpacity(AppColors::primary, 0.1));
            p.restore();
        }
    }
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}
