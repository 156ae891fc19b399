/*
 * Shows a picked photo under a round frame and returns the framed part as JPEG bytes. The sheet
 * decodes the bytes on the thread pool for display, then hands the picture to the work area, which
 * turns mouse, wheel and pinch input into changes of one view. Confirming takes a snapshot of that
 * view and crops the original bytes on the pool again, so the reduced display copy never lowers
 * the output quality. Future watchers bring both results back to the sheet, where m_busy guards a
 * running crop and m_finished makes the first outcome the only one. showImageCropSheet wraps this
 * life cycle in a coroutine that creates the sheet, awaits its finished signal and deletes it.
 */
#include "kit/image_crop_sheet.h"

#include "core/theme/theme.h"
#include "kit/app_overlay.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace {

// Colours the theme has no token for.
const QColor kScrim = AppColors::black(140 / 255.0);
const QColor kBusyGrey = AppColors::grey500;

const QString kTitle = QStringLiteral("Ritaglia foto");
const QString kDone = QStringLiteral("Fatto");
const QString kHint = QStringLiteral("Trascina per spostare · pinch per zoomare");

constexpr int kTopBarHeight = 56;
constexpr int kTitleLeft = 72;
constexpr qreal kHintBottom = 24.0;
constexpr qreal kHintPadX = 12.0;
constexpr qreal kHintPadY = 6.0;
constexpr qreal kHintRadius = 8.0;
constexpr qreal kCropSpinnerSize = 36.0;
// Large photos are painted from a reduced copy; the geometry keeps the real size.
constexpr int kMaxDisplaySide = 2048;
// One wheel notch (120) zooms by 2^(1/4).
constexpr qreal kWheelNotchesPerDoubling = 4.0;

// Runs work on the global pool and hands its value back through a future.
template <typename T, typename F> QFuture<T> runInPool(F work)
{
    // QPromise can only be moved, so a shared pointer keeps the lambda copyable, and it keeps the
    // promise alive until the work has run.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    // Started before the task is queued, so whoever receives the future already sees it as
    // running.
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// The top bar's flat buttons, painted here so that no application style sheet restyles them.
class SheetButton : public QAbstractButton {
public:
    enum class Kind { close, text };
    SheetButton(Kind kind, const QString& text, QWidget* parent)
        : QAbstractButton(parent)
        , m_kind(kind)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFont(AppTheme::font(14, 700));
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    QSize sizeHint() const override
    {
        // The close button has a fixed square click area; the text button is as wide as its label,
        // rounded up so that no glyph is cut, plus 12 on each side.
        if (m_kind == Kind::close)
            return {48, 48};
        const qreal w = QFontMetricsF(font()).horizontalAdvance(text());
        return {int(std::ceil(w)) + 24, 40};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_kind == Kind::text) {
            painter.setFont(font());
            painter.setPen(m_color);
            painter.drawText(rect(), Qt::AlignCenter, text());
            return;
        }
        // The close icon: an "X" of 14 in a 24 icon box.
        const QPointF c = QRectF(rect()).center();
        QPen pen(m_color, 2.0);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(c + QPointF(-7, -7), c + QPointF(7, 7));
        painter.drawLine(c + QPointF(7, -7), c + QPointF(-7, 7));
    }

private:
    Kind m_kind;
    QColor m_color = AppColors::text;
};

class SheetTopBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(AppTheme::font(TextStyle::titleLarge));
        painter.setPen(AppColors::text);
        // The same margin is kept on the right, so the title stays clear of the Done button: a bar
        // 400 wide leaves 400 - 144 = 256 for it. A bar narrower than both margins gives a width
        // of 0.
        const QRectF title(kTitleLeft, 0, std::max(0, width() - 2 * kTitleLeft), height());
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, kTitle);
    }
};

} // namespace

// ---- CropWorkArea ----

CropWorkArea::CropWorkArea(QWidget* parent)
    : QWidget(parent)
    , m_spinner(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("imageCropArea"));
    // paintEvent fills the whole rectangle first, which this attribute requires, since Qt then no
    // longer erases the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(360.0);
    m_spinner->setDuration(1000);
    m_spinner->setLoopCount(-1);
    // The animation only serves as a clock: each new value asks for a repaint, and paintSpinner
    // reads the angle back from it.
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this] { update(); });
    m_spinner->start();
}

// Ends the loading state. A non-empty m_imageSize is what hasImage tests, so setting it switches
// painting and input over from the spinner to the photo. A null image or an empty size is ignored
// and leaves the area loading.
void CropWorkArea::setImage(const QImage& image, const QSize& size)
{
    if (image.isNull() || size.isEmpty())
        return;
    m_pixmap = QPixmap::fromImage(image);
    m_imageSize = size;
    m_view = {};
    // The animation loops forever, so without this it would go on repainting the area about a
    // photo that no longer needs it.
    m_spinner->stop();
    update();
    Q_EMIT viewChanged();
}

qreal CropWorkArea::frameDiameter() const
{
    return ImageCrop::frameDiameter(QSizeF(size()));
}

// A copy by value, so a crop running on another thread is not affected by later gestures or
// resizes.
ImageCrop::Request CropWorkArea::request() const
{
    return {QSizeF(size()), QSizeF(m_imageSize), m_view.zoom, m_view.offset};
}

// Each wheel or pinch step is a complete gesture of its own, so scale is relative to the zoom at
// this moment. Starting a gesture here also updates the start zoom of a drag in progress, whose
// next move has scale 1 and would otherwise restore the older zoom.
void CropWorkArea::zoomBy(qreal scale)
{
    if (!hasImage())
        return;
    ImageCrop::beginGesture(m_view);
    applyGesture(scale, {});
}

void CropWorkArea::applyGesture(qreal scale, const QPointF& focalDelta)
{
    ImageCrop::updateGesture(m_view, scale, focalDelta, QSizeF(m_imageSize), frameDiameter());
    update();
    Q_EMIT viewChanged();
}

// The layers go from back to front: background, photo, scrim with the ring, then the hint, which
// must stay readable on top of the scrim.
void CropWorkArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::background);
    if (!hasImage()) {
        paintSpinner(painter);
        return;
    }
    paintImage(painter);
    painter.drawPixmap(0, 0, overlay());
    paintHint(painter);
}

void CropWorkArea::paintImage(QPainter& painter) const
{
    const QSizeF image(m_imageSize);
    // The same scale and centre that ImageCrop::cropRect assumes; if the two differed, the crop
    // would not be what the frame shows.
    const qreal scale = ImageCrop::baseScale(frameDiameter(), image) * m_view.zoom;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(QRectF(rect()).center() + m_view.offset);
    painter.scale(scale, scale);
    // The target is centred on the translated origin and uses the real image size, so a reduced
    // pixmap is stretched back to the geometry the offset was clamped for.
    const QRectF target(-image.width() / 2, -image.height() / 2, image.width(), image.height());
    painter.drawPixmap(target, m_pixmap, QRectF(m_pixmap.rect()));
    painter.restore();
}

// Returns the cached scrim, rebuilding it when the frame or the size in device pixels changes. The
// second test also catches a move to a screen with another pixel ratio, where the frame stays
// equal.
const QPixmap& CropWorkArea::overlay()
{
    const qreal frame = frameDiameter();
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // The scrim only changes with the frame (and so the area's size).
    if (frame == m_overlayFrame && m_overlay.size() == pixels)
        return m_overlay;
    m_overlayFrame = frame;
    m_overlay = QPixmap(pixels);
    // Set before painting, so the code below draws in logical coordinates while the pixmap holds
    // device pixels: an area 400 wide at ratio 2 has 800 pixels.
    m_overlay.setDevicePixelRatio(dpr);
    m_overlay.fill(Qt::transparent);
    QPainter painter(&m_overlay);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QRectF circle(centre - QPointF(frame / 2, frame / 2), QSizeF(frame, frame));
    QPainterPath scrim;
    // With the odd-even rule the circle lies inside two shapes and stays unfilled, which leaves
    // the hole over the photo.
    scrim.setFillRule(Qt::OddEvenFill);
    scrim.addRect(rect());
    scrim.addEllipse(circle);
    painter.fillPath(scrim, kScrim);
    painter.setPen(QPen(AppColors::white(1.0), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    return m_overlay;
}

void CropWorkArea::paintSpinner(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const QRectF box(c - QPointF(kCropSpinnerSize / 2, kCropSpinnerSize / 2),
                     QSizeF(kCropSpinnerSize, kCropSpinnerSize));
    QPen pen(AppColors::primary, 4.0);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Qt measures arcs in sixteenths of a degree, counterclockwise when positive, so the minus
    // sign turns the spinner clockwise: a value of 90 starts the arc at -1440.
    const int start = int(-m_spinner->currentValue().toReal() * 16);
    // Insetting by 2, half the pen width, keeps the stroke inside the box.
    painter.drawArc(box.adjusted(2, 2, -2, -2), start, 270 * 16);
    painter.restore();
}

void CropWorkArea::paintHint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = AppTheme::font(12);
    const QFontMetricsF metrics(font);
    const QSizeF text(metrics.horizontalAdvance(kHint), metrics.height());
    const QSizeF box(text.width() + 2 * kHintPadX, text.height() + 2 * kHintPadY);
    // The box is sized from the measured text and anchored to the bottom edge, so another font or
    // wording needs no change here.
    const QRectF boxRect((width() - box.width()) / 2, height() - kHintBottom - box.height(),
                         box.width(), box.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(kScrim);
    painter.drawRoundedRect(boxRect, kHintRadius, kHintRadius);
    painter.setFont(font);
    painter.setPen(AppColors::white(1.0));
    painter.drawText(boxRect, Qt::AlignCenter, kHint);
    painter.restore();
}

void CropWorkArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

// A left press starts a drag only once there is a photo; other presses go to the base class.
void CropWorkArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !hasImage()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_lastPos = event->position();
    ImageCrop::beginGesture(m_view);
    event->accept();
}

void CropWorkArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Measured from the previous move, not from the press, because updateGesture adds the delta to
    // an offset that already holds the earlier moves.
    const QPointF delta = event->position() - m_lastPos;
    m_lastPos = event->position();
    applyGesture(1.0, delta);
    event->accept();
}

void CropWorkArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CropWorkArea::wheelEvent(QWheelEvent* event)
{
    // Despite its name this is the raw angle, 120 per notch. A notch up scales by about 1.19 and a
    // notch down by about 0.84, so one cancels the other; a finer wheel sending 60 scales by about
    // 1.09. A purely horizontal scroll gives 0 and is passed on.
    const int notches = event->angleDelta().y();
    if (!hasImage() || notches == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    zoomBy(std::pow(2.0, notches / 120.0 / kWheelNotchesPerDoubling));
    event->accept();
}

bool CropWorkArea::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // The touchpad pinch reports each step's change of scale.
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // A reported change of 0.1 becomes a scale of 1.1, and -0.1 becomes 0.9.
            zoomBy(1.0 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- ImageCropSheet ----

ImageCropSheet::ImageCropSheet(QByteArray bytes, QWidget* host)
    : QWidget(host)
    , m_bytes(std::move(bytes))
    , m_host(host)
{
    setObjectName(QStringLiteral("imageCropSheet"));
    // Lets the sheet take the keyboard focus, which keyPressEvent needs to see Escape.
    setFocusPolicy(Qt::StrongFocus);

    m_topBar = new SheetTopBar(this);
    m_topBar->setFixedHeight(kTopBarHeight);
    auto* close = new SheetButton(SheetButton::Kind::close, QString(), m_topBar);
    close->setObjectName(QStringLiteral("imageCropClose"));
    close->setAccessibleName(QStringLiteral("Chiudi"));
    auto* done = new SheetButton(SheetButton::Kind::text, kDone, m_topBar);
    done->setObjectName(QStringLiteral("imageCropDone"));
    m_closeButton = close;
    m_doneButton = done;
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(4, 0, 8, 0);
    bar->addWidget(close);
    bar->addStretch(1);
    bar->addWidget(done);

    m_area = new CropWorkArea(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    column->addWidget(m_area, 1);

    connect(close, &QAbstractButton::clicked, this, &ImageCropSheet::cancel);
    connect(done, &QAbstractButton::clicked, this, &ImageCropSheet::confirm);
    // Both watchers are connected before a future is set on them, so that a decode which ends
    // quickly cannot finish unheard.
    connect(&m_decodeWatcher, &QFutureWatcherBase::finished, this, &ImageCropSheet::onDecoded);
    connect(&m_cropWatcher, &QFutureWatcherBase::finished, this, &ImageCropSheet::onCropped);

    if (host) {
        setGeometry(host->rect());
        // The sheet is in no layout of the host, so it watches the host's resize events to keep
        // covering it.
        host->installEventFilter(this);
        connect(host, &QObject::destroyed, this, &ImageCropSheet::onHostDestroyed);
    }
    updateDoneButton();
    // Comes last, since it relies on the connections and on the work area made above.
    startDecode();
}

ImageCropSheet::~ImageCropSheet()
{
    // Direct listeners still learn that the page went away without a result.
    if (!m_finished) {
        m_finished = true;
        Q_EMIT finished(std::nullopt);
    }
}

bool ImageCropSheet::isImageReady() const
{
    return m_area->hasImage();
}

// The lambda captures its own copy of the bytes and does not touch the sheet, so it can outlive
// it. The size is read before the reduction: a 6000 × 4000 photo is painted from a copy about 2048
// × 1365, while the geometry still works with 6000 × 4000.
void ImageCropSheet::startDecode()
{
    m_decodeWatcher.setFuture(runInPool<Decoded>([bytes = m_bytes] {
        QImage image = ImageCrop::decodeImage(bytes);
        const QSize size = image.size();
        if (std::max(size.width(), size.height()) > kMaxDisplaySide)
            image = image.scaled(kMaxDisplaySide, kMaxDisplaySide, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        return Decoded{image, size};
    }));
}

// Runs on the sheet's thread through the watcher. After a failed decode the area has no image, so
// Done stays disabled and confirm does nothing, while closing still works.
void ImageCropSheet::onDecoded()
{
    const Decoded decoded = m_decodeWatcher.result();
    if (decoded.display.isNull()) {
        qDebug() << "[ImageCrop] the picked image cannot be decoded";
        Q_EMIT loaded(false);
        return;
    }
    m_area->setImage(decoded.display, decoded.size);
    updateDoneButton();
    Q_EMIT loaded(true);
}

void ImageCropSheet::confirm()
{
    // Taken once, at the press: the photo can still be moved while the crop runs, without changing
    // the result.
    const ImageCrop::Request request = m_area->request();
    if (m_finished || m_busy || !isImageReady() || request.area.isEmpty())
        return;
    setBusy(true);
    ++m_cropsStarted;
    // The full decode, crop and encode run once, off the UI thread; busy guards a second press.
    m_cropWatcher.setFuture(runInPool<std::optional<QByteArray>>(
        [bytes = m_bytes, request] { return ImageCrop::cropToJpeg(bytes, request); }));
}

void ImageCropSheet::onCropped()
{
    const std::optional<QByteArray> result = m_cropWatcher.result();
    // The user may have closed the sheet while the crop ran; its result is then dropped, because
    // finished has already been emitted.
    if (m_finished)
        return;
    if (!result) {
        // An image the full decoder cannot read leaves the page as it was.
        qDebug() << "[ImageCrop] the crop failed";
        setBusy(false);
        return;
    }
    finish(result);
}

void ImageCropSheet::cancel()
{
    finish(std::nullopt);
}

// Emits busyChanged only on a real change, after the button shows the new state.
void ImageCropSheet::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    updateDoneButton();
    Q_EMIT busyChanged(busy);
}

void ImageCropSheet::updateDoneButton()
{
    m_doneButton->setEnabled(isImageReady() && !m_busy && !m_finished);
    // The cast holds because the constructor creates m_doneButton as a SheetButton.
    static_cast<SheetButton*>(m_doneButton)->setColor(m_busy ? kBusyGrey : AppColors::primary);
}

// The single way out for a crop, a cancel and a lost host. The flag is set before the signal goes
// out, so a listener that calls cancel or confirm from its handler gets no second emission.
void ImageCropSheet::finish(const std::optional<QByteArray>& result)
{
    if (m_finished)
        return;
    m_finished = true;
    updateDoneButton();
    hide();
    Q_EMIT finished(result);
}

void ImageCropSheet::onHostDestroyed()
{
    // The host deletes its children next; leave it so that a pending delivery of finished
    // (queued by an awaiting task) still reaches us. The one who showed us deletes us.
    setParent(nullptr);
    finish(std::nullopt);
}

void ImageCropSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::background);
}

void ImageCropSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only observes: the event is not consumed, so the host still handles its own resize.
bool ImageCropSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        setGeometry(m_host->rect());
    return QWidget::eventFilter(watched, event);
}

// The bytes are taken by value because the coroutine can run on after the caller's expression has
// ended; parent is used only before the first suspension.
QCoro::Task<std::optional<QByteArray>> showImageCropSheet(QWidget* parent, QByteArray bytes)
{
    // Over the pages and under the title bar, whose buttons stay the window's.
    QWidget* host = OverlayHost::layerOf(parent);
    if (!host)
        co_return std::nullopt;
    // A guarded pointer, since the sheet may be destroyed during the wait. Its destructor then
    // emits finished, and the null check below prevents a second deletion.
    QPointer<ImageCropSheet> sheet = new ImageCropSheet(std::move(bytes), host);
    sheet->show();
    sheet->raise();
    sheet->setFocus();
    const auto result = co_await qCoro(sheet.data(), &ImageCropSheet::finished);
    // Deleted later rather than at once, because the coroutine may resume while the sheet is still
    // inside its own signal.
    if (sheet)
        sheet->deleteLater();
    if (!result)
        co_return std::nullopt;
    co_return *result;
}
