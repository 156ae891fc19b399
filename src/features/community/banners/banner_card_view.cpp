/*
 * Reads banner data from offer and post records, maps button targets to and from links, and paints
 * a banner as a card that reacts to presses. Numbers pass from the record to the card unchecked;
 * focal point, zoom and overlay strength are brought into range only where the card uses them. In
 * the widget, setInputs stores the data, points the hidden loader at the right URL and asks for a
 * repaint. Painting then pulls the picture, text layout and shadow through caches whose keys
 * describe their content, so setInputs clears none of them. Painting also records the button's
 * box, which the mouse handlers use to tell a press on the button from a press on the card.
 */
#include "features/community/banners/banner_card_view.h"

#include "core/theme/theme.h"
#include "kit/net_image.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QJsonValue>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Picked photos are decoded no larger than this on their long side: the card never draws
// them larger (full width at zoom 4 on a dense screen).
constexpr int kBannerDecodeMaxSide = 2400;
constexpr qreal kBannerHeadlineSize = 20;
constexpr qreal kBannerSubheadSize = 13;
constexpr int kBannerShadowRadius = 5;

// Keeps value within low and high: a zoom of 7 with range 1 to 4 gives 4. NaN and both infinities
// give the fallback instead of a bound; without that test NaN would pass through std::clamp and
// spoil the geometry computed from it.
double bannerClamped(double value, double low, double high, double fallback)
{
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, low, high);
}

// A missing key, a JSON null and any other non-string value give nothing, while an empty string
// counts as present. Callers that try a second key therefore do so only in the first case.
std::optional<QString> bannerText(const QJsonObject& record, const QString& key)
{
    const QJsonValue v = record.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Only a JSON number is taken: a number stored as text, such as "0.7", gives the fallback.
double bannerNumber(const QJsonObject& record, const QString& key, double fallback)
{
    const QJsonValue v = record.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

bool bannerIsBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// Text already broken into lines, with the figures needed to draw it. lineHeight is the step from
// one line to the next, and ascent the distance from a line's top to its baseline, so line i is
// drawn at top + i * lineHeight + ascent.
struct BannerLaidLines {
    QFont font;
    QStringList lines;
    qreal lineHeight = 0;
    qreal ascent = 0;
    qreal height() const { return lineHeight * lines.size(); }
};

// Breaks text to the width with QTextLayout and keeps at most maxLines pieces, the last one ending
// in an ellipsis when more text follows. The layout serves only to find the breaks; the pieces are
// copied out as plain strings so that the shadow and the visible text can be drawn from the same
// lines.
BannerLaidLines bannerLayLines(const QString& text, const QFont& font, qreal width, int maxLines,
                               qreal lineFactor)
{
    BannerLaidLines out;
    out.font = font;
    const QFontMetricsF fm(font);
    // The font must be sized in pixels: pixelSize() is -1 for one set in points, which would turn
    // the height negative. A 20 pixel headline with factor 1.15 steps by 23.
    out.lineHeight = font.pixelSize() * lineFactor;
    // Spreads the difference between the wanted line height and the font's own evenly above and
    // below. With a font height of 27 and a line height of 23 the baseline moves up by 2.
    out.ascent = fm.ascent() + (out.lineHeight - fm.height()) / 2;
    QTextLayout layout(text, font);
    QList<QPair<int, int>> spans;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width is negative on a card narrower than its two margins, so at least 1 is used.
        line.setLineWidth(std::max<qreal>(width, 1));
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    // Guarantees at least one line, so height() stays above zero and the layout keeps a row even
    // without text.
    if (spans.isEmpty()) {
        out.lines.append(QString());
        return out;
    }
    for (int i = 0; i < spans.size() && i < maxLines; ++i) {
        QString piece = text.mid(spans[i].first, spans[i].second);
        // The last allowed line takes all the text from its own start, not just its span, so that
        // the ellipsis stands for everything left out. simplified() turns later line breaks into
        // spaces, keeping it to one row.
        if (i == maxLines - 1 && spans.size() > maxLines)
            piece = fm.elidedText(text.mid(spans[i].first).simplified(), Qt::ElideRight, width);
        // A span can include the break character that ended the line; it is dropped so that it is
        // not handed on for drawing.
        while (piece.endsWith(QLatin1Char('\n')) || piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        out.lines.append(piece);
    }
    return out;
}

// Three box passes over the alpha: close to a Gaussian of the same spread.
void bannerBlurAlpha(QImage& alpha, int radius)
{
    // The null test also covers a card with no area, whose image cannot be allocated.
    if (radius < 1 || alpha.isNull())
        return;
    const int w = alpha.width();
    const int h = alpha.height();
    // One scratch line serves rows and columns, hence the longer of the two sides. Each pass reads
    // from this copy because it overwrites the pixels as it goes.
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w;
        const int length = horizontal ? w : h;
        for (int k = 0; k < count; ++k) {
            auto at = [&](int i) -> uchar& {
                return horizontal ? alpha.scanLine(k)[i] : alpha.scanLine(i)[k];
            };
            for (int i = 0; i < length; ++i)
                line[i] = at(i);
            int sum = 0;
            const int span = 2 * radius + 1;
            // Starts with the window centred on pixel 0; positions outside the image count as
            // zero.
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < length) ? line[i] : 0;
            for (int i = 0; i < length; ++i) {
                // Divides by the full window even at the borders, so the shadow thins out there.
                // With radius 5 the window is 11 wide, and a lone 255 becomes 23 on each of 11
                // pixels after one pass.
                at(i) = uchar(sum / span);
                const int out = i - radius;
                const int in = i + radius + 1;
                // Slides the window from i to i + 1: the pixel at i + radius + 1 enters and the
                // one at i - radius leaves. This running sum keeps the cost per pixel the same for
                // any radius.
                sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
            }
        }
    };
    for (int n = 0; n < 3; ++n) {
        pass(true);
        pass(false);
    }
}

// Decodes a picked file, shrinking it while reading if it is too large. Bytes that cannot be read
// give a null image, which painting treats as having no picture to draw yet.
QImage bannerDecode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so that photos taken on their side come out
    // upright.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Asking for the size before read() lets the reader shrink during decoding: 4800 x 3200 is
    // read as 2400 x 1600. reader.size() is the size before rotation, which does no harm because
    // the limit is the same for both sides.
    if (full.isValid() && std::max(full.width(), full.height()) > kBannerDecodeMaxSide)
        reader.setScaledSize(full.scaled(kBannerDecodeMaxSide, kBannerDecodeMaxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Premultiplied ARGB is the format the raster painter blends fastest.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// ---- BannerDraft ----

BannerDraft BannerDraft::fromMap(const QJsonObject& record)
{
    BannerDraft d;
    d.headline = bannerText(record, QStringLiteral("banner_headline")).value_or(QString());
    d.subhead = bannerText(record, QStringLiteral("banner_subhead"));
    d.ctaLabel = bannerText(record, QStringLiteral("banner_cta_label"));
    d.ctaTarget = bannerText(record, QStringLiteral("banner_cta_target"));
    d.textColor = parseBannerHex(bannerText(record, QStringLiteral("banner_text_color")));
    d.overlayOpacity = bannerNumber(record, QStringLiteral("banner_overlay_opacity"), 0.55);
    d.imageFocalX = bannerNumber(record, QStringLiteral("banner_image_focal_x"), 0.5);
    d.imageFocalY = bannerNumber(record, QStringLiteral("banner_image_focal_y"), 0.5);
    d.imageZoom = bannerNumber(record, QStringLiteral("banner_image_zoom"), 1.0);
    d.imageUrl = bannerText(record, QStringLiteral("banner_image_url"));
    // The test is for absence, not emptiness: a "banner_image_url" holding an empty string stops
    // the fallback and leaves the draft without a stored image.
    if (!d.imageUrl)
        d.imageUrl = bannerText(record, QStringLiteral("image_url"));
    d.imageBlurhash = bannerText(record, QStringLiteral("banner_image_blurhash"));
    if (!d.imageBlurhash)
        d.imageBlurhash = bannerText(record, QStringLiteral("image_url_blurhash"));
    return d;
}

BannerDraft BannerDraft::fromMap(const QVariantMap& record)
{
    return fromMap(QJsonObject::fromVariantMap(record));
}

QString BannerDraft::hexTextColor() const
{
    auto channel = [](float value) {
        // Rounds to the nearest step instead of cutting off: 0.5 becomes 127.5, then 128, written
        // as "80". The field width of 2 keeps the leading zero of small values.
        const long n = std::lround(double(value) * 255.0);
        return QStringLiteral("%1").arg(int(std::clamp(n, 0L, 255L)), 2, 16, QLatin1Char('0')).toUpper();
    };
    // Converts first, since the colour may be held in another model such as HSV.
    const QColor c = textColor.toRgb();
    return QLatin1Char('#') + channel(c.redF()) + channel(c.greenF()) + channel(c.blueF());
}

bool BannerDraft::hasContent() const
{
    return !headline.trimmed().isEmpty();
}

bool BannerDraft::hasImage() const
{
    return (imageBytes && !imageBytes->isEmpty()) || (imageUrl && !imageUrl->isEmpty());
}

void BannerDraft::setPickedImage(const QByteArray& bytes, const QString& filename)
{
    imageBytes = bytes;
    imageFilename = filename;
    // The old URL and its BlurHash go together, so that the previous picture's blur cannot stand
    // in for the new one.
    imageUrl.reset();
    imageBlurhash.reset();
}

void BannerDraft::clearImage()
{
    imageBytes.reset();
    imageFilename.reset();
    imageUrl.reset();
    imageBlurhash.reset();
}

bool BannerDraft::isFramingDefault() const
{
    // Exact comparison works because 0.5 and 1.0 have exact binary forms; a value merely close to
    // them counts as changed framing.
    return imageFocalX == 0.5 && imageFocalY == 0.5 && imageZoom == 1.0;
}

QColor parseBannerHex(const std::optional<QString>& text)
{
    const QColor white(Qt::white);
    if (!text)
        return white;
    QString s = text->trimmed();
    // Removes the first "#" wherever it stands, before the length is tested, so the digits alone
    // decide between six and eight.
    const qsizetype hash = s.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        s.remove(hash, 1);
    // Six digits get an opaque alpha in front: "FF8800" becomes "FFFF8800".
    if (s.size() == 6)
        s.prepend(QStringLiteral("FF"));
    if (s.size() != 8)
        return white;
    bool ok = false;
    const uint argb = s.toUInt(&ok, 16);
    if (!ok)
        return white;
    // fromRgba keeps the alpha, whereas building a QColor directly from the number would make it
    // opaque.
    return QColor::fromRgba(argb);
}

// ---- call-to-action targets ----

namespace BannerCtaTargetX {

QList<BannerCtaTarget> all()
{
    // Written out by hand and walked by fromUri, so a new target has to be added here as well as
    // to both switches for its exact link to be recognised.
    return {BannerCtaTarget::none,          BannerCtaTarget::gymProfile,    BannerCtaTarget::offers,
            BannerCtaTarget::offerDetail,   BannerCtaTarget::offerCheckout, BannerCtaTarget::bookTrainer,
            BannerCtaTarget::eventRsvp};
}

std::optional<QString> toUri(BannerCtaTarget target)
{
    switch (target) {
    case BannerCtaTarget::none:
        return std::nullopt;
    case BannerCtaTarget::gymProfile:
        return QStringLiteral("corvanta://gym/me");
    case BannerCtaTarget::offers:
        return QStringLiteral("corvanta://offers");
    case BannerCtaTarget::offerDetail:
        return QStringLiteral("corvanta://offer/self");
    case BannerCtaTarget::offerCheckout:
        return QStringLiteral("corvanta://offer/self/checkout");
    case BannerCtaTarget::bookTrainer:
        return QStringLiteral("corvanta://offer/self/book");
    case BannerCtaTarget::eventRsvp:
        return QStringLiteral("corvanta://event/self");
    }
    return std::nullopt;
}

QString label(BannerCtaTarget target)
{
    switch (target) {
    case BannerCtaTarget::none:
        return QStringLiteral("Nessun link");
    case BannerCtaTarget::gymProfile:
        return QStringLiteral("Apri palestra");
    case BannerCtaTarget::offers:
        return QStringLiteral("Vedi offerte");
    case BannerCtaTarget::offerDetail:
        return QStringLiteral("Apri offerta");
    case BannerCtaTarget::offerCheckout:
        return QStringLiteral("Iscriviti con sconto");
    case BannerCtaTarget::bookTrainer:
        return QStringLiteral("Prenota con sconto");
    case BannerCtaTarget::eventRsvp:
        return QStringLiteral("Partecipa all'evento");
    }
    return {};
}

BannerCtaTarget fromUri(const std::optional<QString>& uri)
{
    if (!uri)
        return BannerCtaTarget::none;
    // Exact links are tried first; the prefix tests below handle links that carry a real id.
    for (BannerCtaTarget t : all()) {
        const std::optional<QString> link = toUri(t);
        if (link && *link == *uri)
            return t;
    }
    const QString offer = QStringLiteral("corvanta://offer/");
    if (uri->startsWith(offer) && uri->endsWith(QLatin1String("/checkout")))
        return BannerCtaTarget::offerCheckout;
    if (uri->startsWith(offer) && uri->endsWith(QLatin1String("/book")))
        return BannerCtaTarget::bookTrainer;
    if (uri->startsWith(offer))
        return BannerCtaTarget::offerDetail;
    if (uri->startsWith(QLatin1String("corvanta://event/")))
        return BannerCtaTarget::eventRsvp;
    return BannerCtaTarget::none;
}

} // namespace BannerCtaTargetX

BannerUploadType bannerUploadType(const std::optional<QString>& filename)
{
    BannerUploadType t;
    const QString name = filename.value_or(QString());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the text after the last dot counts: "my.photo.PNG" gives "png".
    t.ext = dot < 0 ? QStringLiteral("jpg") : name.mid(dot + 1).toLower();
    if (t.ext == QLatin1String("png"))
        t.contentType = QStringLiteral("image/png");
    else if (t.ext == QLatin1String("webp"))
        t.contentType = QStringLiteral("image/webp");
    else if (t.ext == QLatin1String("gif"))
        t.contentType = QStringLiteral("image/gif");
    else
        t.contentType = QStringLiteral("image/jpeg");
    return t;
}

BannerCardInputs BannerCardInputs::fromPost(const QJsonObject& post)
{
    const BannerDraft d = BannerDraft::fromMap(post);
    BannerCardInputs in;
    // Read from the post itself rather than from the draft, whose imageUrl prefers
    // "banner_image_url". The category and both callbacks stay unset for the caller to fill in.
    const QJsonValue url = post.value(QStringLiteral("image_url"));
    if (url.isString())
        in.imageUrl = url.toString();
    const QJsonValue hash = post.value(QStringLiteral("image_url_blurhash"));
    if (hash.isString())
        in.imageBlurhash = hash.toString();
    in.headline = d.headline;
    in.subhead = d.subhead;
    in.ctaLabel = d.ctaLabel;
    in.textColor = d.textColor;
    in.overlayOpacity = d.overlayOpacity;
    in.imageFocalX = d.imageFocalX;
    in.imageFocalY = d.imageFocalY;
    in.imageZoom = d.imageZoom;
    return in;
}

// ---- BannerCardView ----

struct BannerCardView::TextBlock {
    BannerLaidLines headline;
    std::optional<BannerLaidLines> subhead;
    std::optional<QString> cta;
    // Meaningful only when cta is set.
    QSizeF ctaSize;
    QRectF area;   // the content box
    // Both tops are in the widget's coordinates, like area.
    qreal headlineTop = 0;
    qreal subheadTop = 0;
};

BannerCardView::BannerCardView(BannerCardInputs inputs, QWidget* parent)
    : QWidget(parent)
{
    // The rounded corners leave part of the widget unpainted, so Qt must not assume that every
    // pixel is covered.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    NetImageParams params;
    params.size = NetImageSize::feed;
    params.fit = ImageFit::cover;
    m_net = new NetImage(params, this);
    // Stays hidden because it only loads; the card paints its image itself and repaints whenever
    // its state changes.
    m_net->hide();
    connect(m_net, &NetImage::stateChanged, this, [this] { update(); });
    // Must come after m_net is created, since setInputs goes straight to the loader.
    setInputs(std::move(inputs));
}

BannerCardView::~BannerCardView() = default;

void BannerCardView::setInputs(BannerCardInputs inputs)
{
    m_inputs = std::move(inputs);
    syncNetImage();
    update();
}

// Brings the loader in line with the inputs. Picked bytes win over the URL, so the loader is then
// given no URL at all.
void BannerCardView::syncNetImage()
{
    const bool bytes = m_inputs.imageBytes && !m_inputs.imageBytes->isEmpty();
    const std::optional<QString> wanted =
        (!bytes && m_inputs.imageUrl && !m_inputs.imageUrl->isEmpty()) ? m_inputs.imageUrl : std::nullopt;
    const QString hash = m_inputs.imageBlurhash.value_or(QString());
    // Leaves a running or finished load alone when only texts, framing or callbacks changed, which
    // happens at each step of an edit.
    if (m_net->params().url == wanted && m_net->params().blurHash == hash)
        return;
    NetImageParams params = m_net->params();
    params.url = wanted;
    params.blurHash = hash;
    // The placeholder is decoded at construction: a new hash needs a new loader.
    if (params.blurHash != m_net->params().blurHash) {
        // A pointer obtained earlier from netImage() no longer refers to the current loader after
        // this.
        m_net->deleteLater();
        m_net = new NetImage(params, this);
        m_net->hide();
        // The new loader starts without connections, and without this one the card would not
        // repaint when its picture arrives.
        connect(m_net, &NetImage::stateChanged, this, [this] { update(); });
    } else {
        m_net->setUrl(wanted);
    }
}

bool BannerCardView::hasImage() const
{
    return (m_inputs.imageBytes && !m_inputs.imageBytes->isEmpty())
           || (m_inputs.imageUrl && !m_inputs.imageUrl->isEmpty());
}

QImage BannerCardView::sourceImage() const
{
    if (m_inputs.imageBytes && !m_inputs.imageBytes->isEmpty()) {
        // The decoded image is a cache, filled on demand even from const callers such as
        // imageRect().
        auto* self = const_cast<BannerCardView*>(this);
        const QByteArray& bytes = *m_inputs.imageBytes;
        // Compares the buffer's address and size, not its content, which is cheap enough for each
        // paint. It is reliable because m_decodedFrom shares the buffer and keeps it alive, so its
        // address cannot be reused for other bytes. A failed decode is remembered too and not
        // tried again.
        const bool same = bytes.constData() == m_decodedFrom.constData() && bytes.size() == m_decodedFrom.size();
        if (!same) {
            self->m_decodedFrom = bytes;
            self->m_decoded = bannerDecode(bytes);
        }
        return m_decoded;
    }
    if (!hasImage())
        return {};
    if (m_net->state() == NetImage::State::loaded)
        return m_net->image();
    // Used while the URL is still loading and also when it could not be loaded.
    return m_net->placeholder();
}

// Scales the picture to cover the card, places the overflow by the focal point, then enlarges it
// around that point. For a 360 x 200 card and an 800 x 600 picture at focal point 0.5/0.5, the
// scale is 0.45, giving 360 x 270 at top -35. Zoom 2 makes that 720 x 540 at (-180, -170).
QRectF BannerCardView::imageRect() const
{
    if (!hasImage())
        return {};
    const QRectF box = rect();
    const QImage source = sourceImage();
    // Without a decoded picture the card's own size stands in, so the rectangle is still defined.
    const QSizeF is = source.isNull() ? box.size() : QSizeF(source.size());
    const double fx = bannerClamped(m_inputs.imageFocalX, 0, 1, 0.5);
    const double fy = bannerClamped(m_inputs.imageFocalY, 0, 1, 0.5);
    const double z = bannerClamped(m_inputs.imageZoom, 1, 4, 1);
    if (is.isEmpty() || box.isEmpty())
        return {};
    // The larger ratio wins, so that neither side leaves a gap.
    const double s = std::max(box.width() / is.width(), box.height() / is.height());
    const double dw = is.width() * s;
    const double dh = is.height() * s;
    const double left = (box.width() - dw) * fx;
    const double top = (box.height() - dh) * fy;
    const double px = fx * box.width();
    const double py = fy * box.height();
    // The focal point's place on the card stays fixed while the rest grows away from it. As zoom
    // is at least 1, the card remains covered.
    return {px + z * (left - px), py + z * (top - py), dw * z, dh * z};
}

bool BannerCardView::isInkRunning() const
{
    return m_ink && m_ink->state() == QAbstractAnimation::Running;
}

// Set by painting, so it is empty before the first paint and describes the last painted state, not
// inputs set since.
QRectF BannerCardView::ctaRect() const
{
    return m_ctaRect;
}

// Returns the picture scaled for the screen, redoing the work only when the source or the target
// size changes. Moving the focal point keeps the size and so reuses the pixmap; changing the zoom
// does not. The reference is valid until the next call that rescales.
const QPixmap& BannerCardView::scaledFor(const QImage& source, const QSizeF& size)
{
    const qreal dpr = devicePixelRatioF();
    // Counted in device pixels and rounded up: 360 x 270 at a ratio of 2 gives 720 x 540.
    const QSize target(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    // cacheKey() is the same for copies that share their pixels, so the copy returned by
    // sourceImage() still matches.
    const QString key = QStringLiteral("%1:%2x%3").arg(source.cacheKey()).arg(target.width()).arg(target.height());
    if (key != m_scaledKey) {
        m_scaledKey = key;
        m_scaled = QPixmap::fromImage(source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Makes the pixmap draw at its logical size while keeping all its device pixels.
        m_scaled.setDevicePixelRatio(dpr);
        ++m_scaleCount;
    }
    return m_scaled;
}

// Stacks the texts upwards from the bottom margin, as the headline's top depends on what lies
// below it. On a card 200 high the area ends at 184; a button moves that to 142, a one-line
// subhead of 16.9 starts at 125.1, and a one-line headline of 23 then starts at 96.1.
void BannerCardView::layoutText(TextBlock& block) const
{
    block.area = QRectF(rect()).adjusted(contentMargin, contentMargin, -contentMargin, -contentMargin);
    const qreal width = block.area.width();
    QFont headlineFont = AppTheme::font(kBannerHeadlineSize, 900);
    headlineFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    block.headline = bannerLayLines(m_inputs.headline, headlineFont, width, 2, 1.15);
    if (!bannerIsBlank(m_inputs.subhead)) {
        QFont subFont = AppTheme::font(kBannerSubheadSize, 500);
        block.subhead = bannerLayLines(*m_inputs.subhead, subFont, width, 2, 1.3);
    }
    if (!bannerIsBlank(m_inputs.ctaLabel)) {
        block.cta = m_inputs.ctaLabel;
        const QFontMetricsF fm(AppTheme::font(13, 800));
        // The extra 40 matches the insets used when painting the button: 14 before the caption and
        // 26 after it for the arrow. The width is capped at the content box, and a longer caption
        // is elided then.
        block.ctaSize = QSizeF(std::min(width, fm.horizontalAdvance(*block.cta) + 14 + 20 + 6), 30);
    }
    qreal bottom = block.area.bottom();
    if (block.cta)
        bottom -= block.ctaSize.height() + 12;
    if (block.subhead) {
        block.subheadTop = bottom - block.subhead->height();
        bottom = block.subheadTop - 6;
    }
    block.headlineTop = bottom - block.headline.height();
}

const QImage& BannerCardView::shadowFor(const TextBlock& block)
{
    // Built from the broken lines and their position, so a new text colour does not cause another
    // blur.
    const QString key = QStringLiteral("%1|%2|%3|%4x%5")
                            .arg(block.headline.lines.join(QLatin1Char('\n')),
                                 block.subhead ? block.subhead->lines.join(QLatin1Char('\n')) : QString())
                            .arg(block.headlineTop)
                            .arg(width())
                            .arg(height());
    if (key == m_shadowKey)
        return m_shadow;
    m_shadowKey = key;
    QImage alpha(size(), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        // The inner scope ends this painter before the blur writes to the same image directly.
        QPainter p(&alpha);
        p.setPen(Qt::black);
        auto draw = [&](const BannerLaidLines& text, qreal top) {
            p.setFont(text.font);
            for (int i = 0; i < text.lines.size(); ++i)
                p.drawText(QPointF(block.area.left(), top + i * text.lineHeight + text.ascent), text.lines[i]);
        };
        draw(block.headline, block.headlineTop);
        if (block.subhead)
            draw(*block.subhead, block.subheadTop);
    }
    bannerBlurAlpha(alpha, kBannerShadowRadius);
    m_shadow = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_shadow.fill(Qt::transparent);
    QPainter p(&m_shadow);
    // An alpha-only image carries no colour and is drawn as black, which gives the shadow its
    // colour.
    p.drawImage(0, 0, alpha);
    return m_shadow;
}

void BannerCardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);

    // Filled through the card's shape rather than clipped to it: a path clip makes every
    // picture draw go through the slow clipped path.
    const bool image = hasImage();
    const QColor accent = m_inputs.categoryAccent.isValid() ? m_inputs.categoryAccent : AppColors::primary;
    if (image) {
        // Shows while no picture is available and behind its transparent parts.
        p.fillPath(shape, Qt::black);
        const QImage source = sourceImage();
        const QRectF where = imageRect();
        if (!source.isNull() && !where.isEmpty()) {
            const QPixmap& scaled = scaledFor(source, where.size());
            // A whole-pixel offset and no scale keep the raster engine on its plain blit.
            QBrush picture(scaled);
            picture.setTransform(QTransform::fromTranslate(std::round(where.left()), std::round(where.top())));
            p.fillPath(shape, picture);
        }
        const double o = bannerClamped(m_inputs.overlayOpacity, 0, 1, 0.55);
        QLinearGradient overlay(box.topLeft(), box.bottomLeft());
        // The overlay is weaker at the top: at 0.55 it runs from about 0.19 down to 0.55 at the
        // bottom, where the texts stand.
        overlay.setColorAt(0, AppColors::black(std::min(o * 0.35, 1.0)));
        overlay.setColorAt(1, AppColors::black(o));
        p.fillPath(shape, overlay);
    } else {
        QLinearGradient tint(box.topLeft(), box.bottomRight());
        tint.setColorAt(0, AppColors::withOpacity(accent, 0.35));
        tint.setColorAt(1, AppColors::withOpacity(accent, 0.08));
        p.fillPath(shape, tint);
    }

    // The category pill.
    if (m_inputs.categoryLabel && !m_inputs.categoryLabel->isEmpty()) {
        QFont pillFont = AppTheme::font(11, 800);
        pillFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        const QFontMetricsF fm(pillFont);
        const QRectF pill(contentMargin, contentMargin, fm.horizontalAdvance(*m_inputs.categoryLabel) + 20,
                          fm.height() + 8);
        p.setPen(Qt::NoPen);
        p.setBrush(image ? AppColors::black(0.55) : AppColors::withOpacity(accent, 0.22));
        p.drawRoundedRect(pill, 10, 10);
        p.setFont(pillFont);
        p.setPen(accent);
        p.drawText(pill, Qt::AlignCenter, *m_inputs.categoryLabel);
    }

    // Holds everything layoutText depends on; an input it comes to use must be added here or the
    // old layout stays. The control characters keep neighbouring texts apart and tell an absent
    // text from an empty one. Colours are left out because they are applied when drawing.
    const QString blockKey = QStringLiteral("%1\x1f%2\x1f%3\x1f%4x%5")
                                 .arg(m_inputs.headline, m_inputs.subhead.value_or(QStringLiteral("\x1e")),
                                      m_inputs.ctaLabel.value_or(QStringLiteral("\x1e")))
                                 .arg(width())
                                 .arg(height());
    if (!m_block || blockKey != m_blockKey) {
        m_block = std::make_shared<TextBlock>();
        layoutText(*m_block);
        m_blockKey = blockKey;
    }
    const TextBlock& block = *m_block;
    if (image)
        p.drawImage(0, 0, shadowFor(block));
    auto draw = [&](const BannerLaidLines& text, qreal top, const QColor& color) {
        p.setFont(text.font);
        p.setPen(color);
        for (int i = 0; i < text.lines.size(); ++i)
            p.drawText(QPointF(block.area.left(), top + i * text.lineHeight + text.ascent), text.lines[i]);
    };
    draw(block.headline, block.headlineTop, m_inputs.textColor);
    if (block.subhead)
        draw(*block.subhead, block.subheadTop, AppColors::withOpacity(m_inputs.textColor, 0.88));

    // Cleared first, so that a button no longer shown cannot be hit.
    m_ctaRect = QRectF();
    if (block.cta) {
        m_ctaRect = QRectF(block.area.right() - block.ctaSize.width(), block.area.bottom() - block.ctaSize.height(),
                           block.ctaSize.width(), block.ctaSize.height());
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(m_ctaRect, 14, 14);
        const QFont ctaFont = AppTheme::font(13, 800);
        p.setFont(ctaFont);
        p.setPen(Qt::white);
        const QRectF textBox = m_ctaRect.adjusted(14, 0, -26, 0);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(ctaFont).elidedText(*block.cta, Qt::ElideRight, textBox.width()));
        // The small arrow after the caption.
        const QPointF tip(m_ctaRect.right() - 12, m_ctaRect.center().y());
        QPen arrow(Qt::white, 1.8);
        arrow.setCapStyle(Qt::RoundCap);
        p.setPen(arrow);
        p.drawLine(tip - QPointF(9, 0), tip);
        p.drawLine(tip, tip + QPointF(-4, -4));
        p.drawLine(tip, tip + QPointF(-4, 4));
    }

    // Nothing is drawn at either end, so a finished ink leaves no trace.
    if (m_inkProgress > 0 && m_inkProgress < 1) {
        // The card's diagonal, about 412 for 360 x 200, is enough to reach the farthest corner
        // from any press point.
        const qreal reach = std::hypot(box.width(), box.height());
        QPainterPath ink;
        ink.addEllipse(m_inkCentre, reach * m_inkProgress, reach * m_inkProgress);
        p.fillPath(ink.intersected(shape), AppColors::white(0.12 * (1 - m_inkProgress)));
    }
    p.setPen(QPen(AppColors::white(0.08), 1));
    p.setBrush(Qt::NoBrush);
    // Inset by half a pixel so that the one pixel pen falls wholly inside the card.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void BannerCardView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    // Remembered until release, since the action depends on where the press began as well as where
    // it ends.
    m_pressedOnCta = m_ctaRect.contains(event->position());
    if (!m_pressedOnCta && m_inputs.onTap) {
        // Created at the first tap that needs it, then reused; the card owns it as its parent.
        if (!m_ink) {
            m_ink = new QVariantAnimation(this);
            m_ink->setDuration(320);
            m_ink->setStartValue(0.0);
            m_ink->setEndValue(1.0);
            m_ink->setEasingCurve(QEasingCurve::OutCubic);
            connect(m_ink, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                m_inkProgress = v.toReal();
                update();
            });
        }
        m_inkCentre = event->position();
        // start() does nothing on a running animation, so a quick second tap must stop it first to
        // begin again from the new point.
        m_ink->stop();
        m_ink->start();
    }
    update();
    event->accept();
}

void BannerCardView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a left press on this card is left to the base class.
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    update();
    // Dragging off the card before letting go cancels the tap.
    if (!rect().contains(event->position().toPoint()))
        return;
    // The button needs both press and release on it. A press on it released elsewhere on the card
    // does nothing, while a press on the card released over the button still counts as a tap on
    // the card.
    const bool onCta = m_pressedOnCta && m_ctaRect.contains(event->position());
    // Copies: the action may replace the inputs.
    if (onCta) {
        if (auto action = m_inputs.onCta)
            action();
    } else if (!m_pressedOnCta) {
        if (auto action = m_inputs.onTap)
            action();
    }
}
