/*
 * Loads a picture for a URL and paints it fitted and clipped, with a blurred placeholder while it
 * loads and a fallback widget when there is no URL or the load fails. setUrl leads to startLoad,
 * whose answer comes back through onResult and setState. When the box decides the size, loading
 * waits until the widget is shown and laid out, and a growing box later asks for a larger picture
 * through regrowLater and regrow. m_generation ties an answer to its request: raising it makes
 * earlier answers void.
 */
#include "kit/net_image.h"

#include "core/utils/image_urls.h"
#include "kit/blurhash.h"
#include "kit/net_image_loader.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

// Scales the image for the fit, then places it by the alignment, centred on an axis without a
// flag. A 200 x 100 image in a 100 x 100 box has sx 0.5 and sy 1: contain gives 100 x 50, cover
// gives 200 x 100 starting at x = -50. The result may therefore reach outside the box, and the
// painter has to clip.
QRectF fittedImageRect(const QSizeF& imageSize, const QRectF& box, ImageFit fit,
                       Qt::Alignment alignment)
{
    if (imageSize.isEmpty() || box.isEmpty())
        return {box.topLeft(), QSizeF(0, 0)};
    const qreal sx = box.width() / imageSize.width();
    const qreal sy = box.height() / imageSize.height();
    QSizeF out;
    switch (fit) {
    case ImageFit::fill:
        out = box.size();
        break;
    case ImageFit::contain:
        out = imageSize * std::min(sx, sy);
        break;
    case ImageFit::cover:
        out = imageSize * std::max(sx, sy);
        break;
    case ImageFit::fitWidth:
        out = imageSize * sx;
        break;
    case ImageFit::fitHeight:
        out = imageSize * sy;
        break;
    case ImageFit::none:
        out = imageSize;
        break;
    case ImageFit::scaleDown:
        out = imageSize * std::min<qreal>(1.0, std::min(sx, sy));
        break;
    }
    qreal x = box.left() + (box.width() - out.width()) / 2;
    if (alignment & Qt::AlignLeft)
        x = box.left();
    else if (alignment & Qt::AlignRight)
        x = box.left() + box.width() - out.width();
    qreal y = box.top() + (box.height() - out.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = box.top();
    else if (alignment & Qt::AlignBottom)
        y = box.top() + box.height() - out.height();
    return {QPointF(x, y), out};
}

std::optional<QString> netImageUrl(const std::optional<QString>& url, NetImageSize size)
{
    switch (size) {
    case NetImageSize::avatarSm:
        return avatarSm(url);
    case NetImageSize::avatarMd:
        return avatarMd(url);
    case NetImageSize::thumb:
        return thumbGridUrl(url);
    case NetImageSize::feed:
        return feedImageUrl(url);
    // The full size has no variant of its own and falls to the plain resolution below.
    case NetImageSize::full:
        break;
    }
    return resolveImageUrl(url);
}

NetImage::NetImage(NetImageParams params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    // The fallback becomes a child, so Qt deletes it with this widget; the pointer in m_params is
    // cleared to leave m_fallback as the one reference. An empty 0 x 0 widget stands in when none
    // is given, so the other methods need no null check.
    m_fallback = m_params.fallback;
    m_params.fallback = nullptr;
    if (!m_fallback) {
        m_fallback = new QWidget;
        m_fallback->setFixedSize(0, 0);
    }
    m_fallback->setParent(this);
    m_fallback->hide();
    if (!m_params.blurHash.isEmpty())
        m_placeholder = BlurHash::decode(m_params.blurHash, placeholderSide, placeholderSide);
    const auto side = [](qreal v) { return int(std::ceil(std::max<qreal>(0, v))); };
    if (m_params.width && m_params.height)
        setFixedSize(side(*m_params.width), side(*m_params.height));
    else if (m_params.width)
        setFixedWidth(side(*m_params.width));
    else if (m_params.height)
        setFixedHeight(side(*m_params.height));
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(fadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toReal();
        update();
    });
    // paintEvent draws the placeholder as long as isFading() holds, so one more repaint is asked
    // for once the fade has stopped.
    connect(m_fade, &QVariantAnimation::finished, this, [this] { update(); });
    // Comes last because startLoad already uses the fallback and the fade.
    setUrl(m_params.url);
}

NetImage::~NetImage() = default;

bool NetImage::isFading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

void NetImage::setUrl(const std::optional<QString>& url)
{
    m_params.url = url;
    m_resolved = netImageUrl(url, m_params.size);
    startLoad();
}

// Starts from nothing: drops the picture, the error and a running fade, and voids answers still
// under way. Without a resolved URL it ends in the empty state.
void NetImage::startLoad()
{
    ++m_generation;
    m_fade->stop();
    m_opacity = 1.0;
    m_image = QImage();
    m_error.clear();
    m_waitingForBox = false;
    if (!m_resolved) {
        setState(State::empty);
        return;
    }
    setState(State::loading);
    if (boxDecides() && (!isVisible() || size().isEmpty())) {
        m_waitingForBox = true; // asked for once shown and laid out
        return;
    }
    const int generation = m_generation;
    m_asked = loadTarget();
    // The loader may answer inside load() itself. The flag is still set then, so onResult gets
    // animate = false and shows the picture at once; a later answer fades in.
    m_inLoadCall = true;
    imageLoader().load(*m_resolved, m_asked, this,
                       [this, generation](const ImageResult& result) {
                           if (generation == m_generation)
                               onResult(result.image, result.error, !m_inLoadCall);
                       });
    m_inLoadCall = false;
}

// True when the target size must come from the laid-out widget: at least one side is open and the
// fit scales the picture.
bool NetImage::boxDecides() const
{
    return m_params.sizedByBox && !(m_params.width && m_params.height) &&
           m_params.fit != ImageFit::none;
}

// The size to ask for in device pixels; an empty QSize stands for the whole image. With both sides
// set to 40 and a ratio of 2 it is 80 x 80.
QSize NetImage::loadTarget() const
{
    const qreal dpr = devicePixelRatioF();
    // A box 300 wide at ratio 1.5 needs 450 pixels and asks for 512; below 64 it asks for 64.
    if (boxDecides()) {
        // In steps of 64 device pixels, so that a growing window asks again seldom.
        const auto step = [](qreal v) { return std::max(64, int(std::ceil(v / 64.0)) * 64); };
        return {step(width() * dpr), step(height() * dpr)};
    }
    // A fit that shows the pixels as they are needs the whole image.
    if (m_params.fit == ImageFit::none || !m_params.width || !m_params.height)
        return {};
    return {int(std::ceil(*m_params.width * dpr)), int(std::ceil(*m_params.height * dpr))};
}

// Gathers a burst of resizes into one check: while a timer is pending further calls do nothing,
// and regrow reads the size that holds when it fires.
void NetImage::regrowLater()
{
    if (!boxDecides() || m_regrowPending || !m_resolved)
        return;
    if (m_state != State::loading && m_state != State::loaded)
        return;
    m_regrowPending = true;
    QTimer::singleShot(150, this, [this] {
        m_regrowPending = false;
        regrow();
    });
}

void NetImage::regrow()
{
    if (!m_resolved || size().isEmpty())
        return;
    // Only growth on some side leads to a new request; a shrunken box keeps the larger picture.
    const QSize target = loadTarget();
    if (m_asked.width() >= target.width() && m_asked.height() >= target.height())
        return;
    // Nothing is on screen to keep yet, so the load simply starts over with the new target.
    if (m_state == State::loading) {
        startLoad();
        return;
    }
    if (m_state != State::loaded)
        return;
    // Smaller than asked on a side: the whole picture is held already.
    if (m_image.width() < m_asked.width() || m_image.height() < m_asked.height())
        return;
    // The picture held stays on screen until the larger one is there.
    const int generation = ++m_generation;
    m_asked = target;
    imageLoader().load(*m_resolved, target, this, [this, generation](const ImageResult& result) {
        // A failed larger load changes nothing: the smaller picture and the loaded state stay.
        if (generation != m_generation || result.image.isNull())
            return;
        m_image = result.image;
        update();
    });
}

bool NetImage::event(QEvent* event)
{
    // Another screen may have another pixel ratio, which changes the target though the widget's
    // size is the same.
    if (event->type() == QEvent::ScreenChangeInternal)
        regrowLater();
    return QWidget::event(event);
}

void NetImage::onResult(const QImage& image, const QString& error, bool animate)
{
    if (image.isNull()) {
        m_error = error;
        setState(State::failed);
        return;
    }
    m_image = image;
    // Shown at once when it was already in memory, faded in when it had to be fetched.
    m_opacity = animate ? 0.0 : 1.0;
    setState(State::loaded);
    if (animate)
        m_fade->start();
    // An open side can take its length from the picture, so the layout has to ask sizeHint()
    // again.
    if ((!m_params.width || !m_params.height) && !boxDecides())
        updateGeometry();
}

void NetImage::setState(State state)
{
    const bool showFallback = state == State::empty || state == State::failed;
    // Done before the check for an unchanged state, so the fallback's visibility and place are
    // right even when no signal follows.
    m_fallback->setVisible(showFallback);
    if (showFallback)
        placeFallback();
    if (state == m_state)
        return;
    m_state = state;
    update();
    emit stateChanged(state);
}

// Centres the fallback at its hinted size, kept within its own minimum and maximum and then within
// this widget. The last expandedTo turns the -1 of an invalid hint into 0.
void NetImage::placeFallback()
{
    QSize hint = m_fallback->sizeHint().expandedTo(m_fallback->minimumSize());
    hint = hint.boundedTo(m_fallback->maximumSize()).boundedTo(size()).expandedTo(QSize(0, 0));
    QRect geometry(QPoint(0, 0), hint);
    geometry.moveCenter(rect().center());
    m_fallback->setGeometry(geometry);
    // Child widgets are not clipped by our painter; a mask cuts them to the same shape.
    if (clipsContent() && !geometry.isEmpty()) {
        const QRegion region(shape().toFillPolygon().toPolygon());
        // The shape is in this widget's coordinates and a mask in the fallback's own, hence the
        // shift.
        m_fallback->setMask(region.translated(-geometry.topLeft()));
    } else {
        m_fallback->clearMask();
    }
}

// Set sides win; an open one follows the loaded picture's proportions: width 300 with a 600 x 400
// picture gives height 200. With sizedByBox the hint ignores the picture and rests on the
// fallback, so a finished load does not move the layout.
QSize NetImage::sizeHint() const
{
    const auto side = [](qreal v) { return int(std::ceil(std::max<qreal>(0, v))); };
    const bool fromImage = m_state == State::loaded && !m_params.sizedByBox;
    const QSize natural = fromImage ? m_image.size() : m_fallback->sizeHint();
    const bool hasAspect = fromImage && !m_image.isNull();
    int w = natural.width();
    int h = natural.height();
    if (m_params.width)
        w = side(*m_params.width);
    if (m_params.height)
        h = side(*m_params.height);
    if (hasAspect && m_params.width && !m_params.height)
        h = side(*m_params.width * m_image.height() / m_image.width());
    if (hasAspect && m_params.height && !m_params.width)
        w = side(*m_params.height * m_image.width() / m_image.height());
    return {std::max(0, w), std::max(0, h)};
}

bool NetImage::clipsContent() const
{
    return m_params.circle || (m_params.cornerRadius && *m_params.cornerRadius > 0);
}

QPainterPath NetImage::shape() const
{
    QPainterPath path;
    const QRectF box = rect();
    if (m_params.circle)
        path.addEllipse(box);
    else if (m_params.cornerRadius && *m_params.cornerRadius > 0)
        path.addRoundedRect(box, *m_params.cornerRadius, *m_params.cornerRadius);
    else
        path.addRect(box);
    return path;
}

void NetImage::paintImage(QPainter& p, const QImage& source, bool stretch) const
{
    const QRectF box = rect();
    const QRectF target =
        stretch ? box : fittedImageRect(source.size(), box, m_params.fit, m_params.alignment);
    if (target.isEmpty() || source.isNull())
        return;
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (!clipsContent()) {
        // A cover fit can reach past the box.
        p.setClipRect(box);
        p.drawImage(target, source);
        p.restore();
        return;
    }
    // A texture brush filled along the shape gives anti-aliased edges (painter clips are
    // aliased) without a rounded copy of the picture at the widget's size.
    // The texture's first and last pixel centres go on the target's edges, so the smooth
    // scaling never blends in the far side of the repeating texture.
    const auto span = [](int pixels) { return pixels > 1 ? pixels - 1 : 1; };
    // For a source 32 wide and a target 310 wide the scale is 310 / 31 = 10. The shift of -0.5
    // applies first, so pixel centre 0.5 lands on 0 and centre 31.5 on 310. A source one pixel
    // wide is not shifted and its pixel spans the whole target.
    QBrush brush(source);
    QTransform place;
    place.translate(target.x(), target.y());
    place.scale(target.width() / span(source.width()), target.height() / span(source.height()));
    place.translate(source.width() > 1 ? -0.5 : 0.0, source.height() > 1 ? -0.5 : 0.0);
    brush.setTransform(place);
    QPainterPath area = shape();
    // The texture repeats: outside a picture smaller than the box nothing is drawn.
    if (!target.contains(box)) {
        QPainterPath picture;
        picture.addRect(target);
        area = area.intersected(picture);
    }
    p.fillPath(area, brush);
    p.restore();
}

void NetImage::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_params.backgroundColor)
        p.fillPath(shape(), *m_params.backgroundColor);
    const bool placeholderShows =
        m_state == State::loading || (m_state == State::loaded && isFading());
    // The placeholder is stretched over the whole box whatever the fit, and stays at full strength
    // under the picture fading in.
    if (!m_placeholder.isNull() && placeholderShows)
        paintImage(p, m_placeholder, true);
    if (m_state == State::loaded) {
        p.setOpacity(m_opacity);
        paintImage(p, m_image, false);
    }
}

void NetImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // isVisibleTo ignores whether this widget itself is shown, so the fallback is placed properly
    // before the first show too.
    if (m_fallback->isVisibleTo(this))
        placeFallback();
    // While hidden nothing is requested; showEvent catches up.
    if (!isVisible())
        return;
    if (m_waitingForBox && !size().isEmpty())
        startLoad();
    else if (boxDecides())
        regrowLater();
}

// Starts the load that was put off while hidden, or checks whether the box has outgrown the
// picture in the meantime. If the box is still empty, resizeEvent starts the waiting load later.
void NetImage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_waitingForBox && !size().isEmpty())
        startLoad();
    else if (boxDecides())
        regrowLater();
}
