// The pinned showcase's card: a post (or a banner) drawn as one page of the pager, with its
// countdown ticking while it is on screen.
#include "features/community/pinned_pager.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/theme/profile_palette.h"
#include "core/theme/theme.h"
#include "features/community/banners/banner_card_view.h"
#include "features/community/mention_autocomplete_field.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStaticText>
#include <QTextLayout>

#include <chrono>

using namespace pinnedshowcase;

namespace {

// Inset on all four sides; a card 400 wide leaves 368 for the text and the time tag.
constexpr int kPinnedMargin = 16;
constexpr int kPinnedRadius = 20;

// text in at most maxLines lines of width, the last one cut with an ellipsis when more remains.
QStringList pinnedLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    // An empty text or a width of 0 gives an empty list, so the caller draws nothing and its
    // running height stays where it was.
    QStringList out;
    if (text.isEmpty() || width <= 0)
        return out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // createLine() carries on where the previous line ended. With maxLines 2 the first line is
    // stored whole, and the second finds out.size() == 1 and takes the cut below.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.size() == maxLines - 1) {
            // Everything up to the end of the text, not just this line: elidedText() needs to see
            // what is left over to know whether an ellipsis is due. A rest that fits comes back
            // unchanged.
            const QString rest = text.mid(line.textStart());
            out << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Trimmed because a wrapped line keeps the space it was broken at.
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QFont pinnedCaps(qreal size)
{
    QFont f = AppTheme::font(size, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return f;
}

bool pinnedTimed(const QJsonObject& post)
{
    // A post whose type is missing or is not a string reads as "text" and so gets no timer.
    const QString type = post.value(QStringLiteral("post_type")).toString(QStringLiteral("text"));
    return type == QLatin1String("promo") || type == QLatin1String("event") || type == QLatin1String("quest");
}

} // namespace

// ---- card

PinnedCard::PinnedCard(ProviderContainer& ref, QJsonObject post, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_post(std::move(post))
    , m_onTap(std::move(onTap))
    , m_title(titleOf(m_post))
    , m_body(restOf(m_post, QStringLiteral(" ")).value_or(QString()))
{
    // The initialisers above read m_post because post has already been moved from. They rely on
    // m_post being declared before m_title and m_body in the class.
    setObjectName(QStringLiteral("pinnedCard"));
    setCursor(Qt::PointingHandCursor);
    // Computed before the banner is built, which takes its label and accent from it.
    m_style = styleFor(m_post, m_ref.read(clockProvider)->nowUtc());
    if (!m_post.value(QStringLiteral("banner_headline")).toString().trimmed().isEmpty()) {
        BannerCardInputs inputs = BannerCardInputs::fromPost(m_post);
        inputs.headline = inputs.headline.trimmed();
        inputs.categoryLabel = m_style.label;
        inputs.categoryAccent = m_style.colour;
        // The function is copied before the call, so it stays alive even if the action ends up
        // deleting this card and m_onTap with it.
        auto tap = [this] {
            if (auto action = m_onTap)
                action();
        };
        inputs.onTap = tap;
        inputs.onCta = tap;
        m_banner = new BannerCardView(inputs, this);
        m_banner->setObjectName(QStringLiteral("pinnedBanner"));
    } else if (m_post.contains(QStringLiteral("image_url"))) {
        // An empty address counts as an image: black under the gradient, as for a failed load.
        NetImageParams params;
        // A blank address leaves params.url unset but still creates the loader, and a non-null
        // m_image is what makes face() choose the image look.
        const QString url = m_post.value(QStringLiteral("image_url")).toString();
        if (!url.trimmed().isEmpty())
            params.url = url;
        params.size = NetImageSize::feed;
        params.blurHash = m_post.value(QStringLiteral("image_url_blurhash")).toString();
        m_image = new NetImage(params, this);
        m_image->hide();
        // The repaint asks face() again. A newly loaded image has another cache key, which makes
        // the stored face out of date.
        connect(m_image, &NetImage::stateChanged, this, qOverload<>(&QWidget::update));
    }
    // The plain card paints every pixel of itself (its corners in the showcase's surface).
    if (!m_banner)
        setAttribute(Qt::WA_OpaquePaintEvent);
    if (pinnedTimed(m_post)) {
        // The callback holds a QPointer, which turns null when the card is deleted, so a late call
        // does nothing.
        QPointer<PinnedCard> self = this;
        m_tick = m_ref.read(communityTimersProvider)->repeating(std::chrono::seconds(60), [self] {
            if (self)
                self->tick();
        });
    }
}

// Defined here because the header only forward-declares ArmedTimer, and unique_ptr needs the
// complete type to delete it.
PinnedCard::~PinnedCard() = default;

bool PinnedCard::isInView() const
{
    // A page scrolled aside still counts as visible to isVisible(). Its visible region is clipped
    // by the viewport and is empty then, so both tests are needed.
    return isVisible() && !visibleRegion().isEmpty();
}

void PinnedCard::restyle()
{
    // Asks for no repaint itself, as paintEvent() calls it too; tick() decides what to update.
    m_stale = false;
    const PostStyle before = m_style;
    m_style = styleFor(m_post, m_ref.read(clockProvider)->nowUtc());
    if (m_banner && m_style.colour != before.colour) {
        // The banner's present inputs are taken and one field replaced, which keeps its texts and
        // tap handlers.
        BannerCardInputs inputs = m_banner->inputs();
        inputs.categoryAccent = m_style.colour;
        m_banner->setInputs(inputs);
    }
}

void PinnedCard::tick()
{
    // Off screen the card waits: its next paint computes the time itself.
    if (!isInView()) {
        m_stale = true;
        return;
    }
    // Kept as a copy, since restyle() overwrites m_style.
    const QColor before = m_style.colour;
    restyle();
    if (m_banner)
        return; // setInputs repainted it when the accent moved
    // A new colour changes the face as well as the tag, so the whole card repaints. Otherwise the
    // strip that holds the tag is enough.
    if (m_style.colour != before)
        update();
    else
        update(metaRect());
}

void PinnedCard::resizeEvent(QResizeEvent*)
{
    if (m_banner)
        m_banner->setGeometry(rect());
}

void PinnedCard::mouseReleaseEvent(QMouseEvent* e)
{
    // A release outside the card is no tap. PromoPager relies on this after a drag, when it sends
    // a release at (-1, -1).
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) {
        // Called through a copy, and no member is touched afterwards, because the action may
        // delete the card.
        auto action = m_onTap;
        action();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

QRect PinnedCard::metaRect() const
{
    // At a card height of 180 the strip starts at 180 - 16 - 24 = 140 and ends 16 above the bottom
    // edge.
    return QRect(kPinnedMargin, height() - kPinnedMargin - 24, width() - 2 * kPinnedMargin, 24);
}

const QPixmap& PinnedCard::face()
{
    const qreal dpr = devicePixelRatioF();
    // Until the image is loaded, or if it fails, the placeholder stands in. Without a loader the
    // image stays null and the key's last part is 0.
    const QImage image = !m_image                                        ? QImage()
                         : m_image->state() == NetImage::State::loaded ? m_image->image()
                                                                       : m_image->placeholder();
    // Whatever can change the face while the card lives belongs in this key. Title and body are
    // left out because they are set once, and the time because it is painted over the face.
    const FaceKey key{size(), dpr, m_style.colour.rgba(), image.cacheKey()};
    // The null test covers the first call and a card without a size, whose pixmap is null too.
    if (key == m_faceKey && !m_face.isNull())
        return m_face;
    m_faceKey = key;
    // Device pixels here, logical ones for the painter once the ratio is set: 400 x 180 at a ratio
    // of 2 gives 800 x 360.
    m_face = QPixmap(size() * dpr);
    m_face.setDevicePixelRatio(dpr);
    // The showcase's surface in the corners: the card paints all of itself, nothing beneath.
    m_face.fill(AppColors::surface);
    QPainter p(&m_face);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 px outline falls on whole pixels and is not cut at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kPinnedRadius, kPinnedRadius);
    const bool onImage = m_image != nullptr;
    p.save();
    p.setClipPath(shape);
    if (onImage) {
        p.fillRect(rect(), Qt::black);
        if (!image.isNull())
            p.drawImage(fittedImageRect(image.size(), box, ImageFit::cover, Qt::AlignCenter), image);
        QLinearGradient shade(box.topLeft(), box.bottomLeft());
        shade.setColorAt(0, AppColors::withOpacity(QColor(Qt::black), 0.15));
        shade.setColorAt(1, AppColors::withOpacity(QColor(Qt::black), 0.80));
        p.fillRect(rect(), shade);
    } else {
        QLinearGradient wash(box.topLeft(), box.bottomRight());
        wash.setColorAt(0, AppColors::withOpacity(m_style.colour, 0.22));
        wash.setColorAt(1, AppColors::withOpacity(m_style.colour, 0.06));
        p.fillRect(rect(), wash);
    }
    // Drops the clip before the outline is drawn, since half the pen's width lies outside the
    // path.
    p.restore();
    p.setPen(QPen(AppColors::white(0.08), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    const qreal left = kPinnedMargin;
    const qreal inner = width() - 2 * kPinnedMargin;
    qreal y = kPinnedMargin;
    // The category pill: the icon when the set holds it, then the label.
    const QFont caps = pinnedCaps(10);
    const qreal capsW = QFontMetricsF(caps).horizontalAdvance(m_style.label);
    const bool icon = IconsaxIcon::hasGlyphs(m_style.icon);
    // A label 40 wide gives 8 + 16 + 40 + 8 = 72 with an icon (12 for it, 4 for the gap) and 56
    // without.
    const QRectF pill(left, y, 8 + (icon ? 16 : 0) + capsW + 8, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(m_style.colour, 0.22));
    p.drawRoundedRect(pill, 8, 8);
    if (icon)
        IconsaxIcon::paint(p, QPointF(pill.left() + 8, pill.top() + 5), m_style.icon, 12, m_style.colour);
    p.setFont(caps);
    p.setPen(m_style.colour);
    p.drawText(pill.adjusted(8 + (icon ? 16 : 0), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_style.label);
    // The pill spans 16 to 38, so the title starts at 48.
    y = pill.bottom() + 10;

    // Moves y down by a line height per line, so the body begins below the title whether that took
    // one line or two.
    auto drawLines = [&](const QStringList& lines, const QFont& font, const QColor& colour) {
        const QFontMetricsF fm(font);
        p.setFont(font);
        for (const QString& line : lines) {
            const QRectF at(left, y, inner, fm.height());
            // A dark copy one pixel lower keeps the text legible over a bright picture.
            if (onImage) {
                p.setPen(AppColors::withOpacity(QColor(Qt::black), 0.6));
                p.drawText(at.translated(0, 1), Qt::AlignLeft | Qt::AlignTop, line);
            }
            p.setPen(colour);
            p.drawText(at, Qt::AlignLeft | Qt::AlignTop, line);
            y += fm.height();
        }
    };
    drawLines(pinnedLines(m_title, AppTheme::font(16, 800), inner, 2), AppTheme::font(16, 800), AppColors::text);
    if (!m_body.isEmpty()) {
        y += 4;
        drawLines(pinnedLines(m_body, AppTheme::font(12, 400), inner, 2), AppTheme::font(12, 400),
                  onImage ? ShowcaseColors::bodyOnImage : AppColors::textSecondary);
    }
    return m_face;
}

void PinnedCard::paintEvent(QPaintEvent*)
{
    ++m_paints;
    // The banner is a child that fills the card and paints itself.
    if (m_banner)
        return;
    // A card that skipped ticks out of view takes the time now.
    if (m_stale)
        restyle();
    QPainter p(this);
    // The face is drawn once per size and colour; a tick repaints only the tag over it.
    p.drawPixmap(0, 0, face());
    if (!m_style.meta)
        return;
    const QRect row = metaRect();
    // The width counts as well as the text, because the ellipsis depends on it.
    if (m_tagFor != *m_style.meta || m_tagWidth != row.width()) {
        // The tag's text laid out once per text: most ticks move a minute only.
        static const QFont metaFont = AppTheme::font(11, 700);
        const QFontMetricsF fm(metaFont);
        m_tagFor = *m_style.meta;
        m_tagWidth = row.width();
        // 24 are kept free for the arrow at the right. In a row 368 wide the tag may take 344; a
        // text 100 wide needs 116, with 8 of padding on either side.
        const qreal metaW = std::min<qreal>(row.width() - 24, fm.horizontalAdvance(m_tagFor) + 16);
        m_tagText.setText(fm.elidedText(m_tagFor, Qt::ElideRight, metaW - 16));
        m_tagText.setTextFormat(Qt::PlainText);
        // Prepared with the font used for drawing below; another font there would make Qt lay the
        // text out again.
        m_tagText.prepare(QTransform(), metaFont);
        m_tagBox = QRectF(row.left() + 0.5, row.top() + 0.5, metaW - 1, row.height() - 1);
    }
    // Its box drawn once per width and colour (an antialiased outline costs more than the
    // rest of the tick's paint).
    const qreal dpr = devicePixelRatioF();
    // The same size expression is used to test and to create, so rounding cannot make them differ.
    // A tag 116 wide has a box of 115 x 23, hence a pixmap of 116 x 24, or 232 x 48 at a ratio of
    // 2.
    if (m_tagFace.isNull() || m_tagFace.size() != (m_tagBox.size().toSize() + QSize(1, 1)) * dpr
        || m_tagFaceColour != m_style.colour.rgba()) {
        m_tagFaceColour = m_style.colour.rgba();
        m_tagFace = QPixmap((m_tagBox.size().toSize() + QSize(1, 1)) * dpr);
        m_tagFace.setDevicePixelRatio(dpr);
        m_tagFace.fill(Qt::transparent);
        QPainter tp(&m_tagFace);
        tp.setRenderHint(QPainter::Antialiasing);
        tp.setPen(QPen(AppColors::withOpacity(m_style.colour, 0.30), 1));
        tp.setBrush(AppColors::withOpacity(m_style.colour, 0.18));
        tp.drawRoundedRect(QRectF(QPointF(0.5, 0.5), m_tagBox.size()), 8, 8);
    }
    // Takes back the half pixel by which the outline is inset within its own pixmap.
    p.drawPixmap(QPointF(m_tagBox.left() - 0.5, m_tagBox.top() - 0.5), m_tagFace);
    static const QFont tagFont = AppTheme::font(11, 700);
    p.setFont(tagFont);
    p.setPen(m_style.colour);
    p.drawStaticText(QPointF(m_tagBox.left() + 8, m_tagBox.center().y() - m_tagText.size().height() / 2), m_tagText);
    static const bool arrow = IconsaxIcon::hasGlyphs(QStringLiteral("arrow-right-1"));
    if (arrow)
        IconsaxIcon::paint(p, QPointF(row.right() - 14, row.center().y() - 7), QStringLiteral("arrow-right-1"), 14,
                           m_style.colour);
}
