/*
 * Shows a chat photo or video as a page laid over the window, and makes a JPEG cover from a video
 * file on a worker thread. The two open functions build a page on the overlay layer, size it to
 * that layer, attach a follower that copies later resizes, and give it the keyboard focus. The
 * photo page keeps one scale and one pan offset, which input handlers change and painting turns
 * into a rectangle. The video page sends user input to its player and redraws its controls from
 * the player's signals. Both pages announce closing first and delete themselves afterwards.
 */
#include "features/chat/chat_media_viewers.h"

#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/theme.h"
#include "features/chat/chat_message_model.h"
#include "kit/app_loader.h"
#include "kit/app_overlay.h"
#include "kit/net_image.h"
#include "kit/net_image_loader.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QDebug>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// An X of two strokes, centred in a square of side.
QPixmap viewerCloseGlyph(int side, qreal stroke, const QColor& color)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    // The strokes keep a quarter of the side clear at every edge: with a side of 24 they run
    // between 6 and 18.
    const qreal m = side * 0.25;
    p.drawLine(QPointF(m, m), QPointF(side - m, side - m));
    p.drawLine(QPointF(side - m, m), QPointF(m, side - m));
    return pm;
}

// The icon shows what a click will do, so pause is true while the video plays. The two bars cover
// 0.26 to 0.44 and 0.56 to 0.74 of the side, which is symmetric about the middle.
QPixmap viewerPlayGlyph(int side, bool pause, const QColor& color)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (pause) {
        const qreal w = side * 0.18;
        p.drawRoundedRect(QRectF(side * 0.26, side * 0.2, w, side * 0.6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(side * 0.56, side * 0.2, w, side * 0.6), 1.5, 1.5);
    } else {
        QPolygonF tri;
        tri << QPointF(side * 0.3, side * 0.18) << QPointF(side * 0.82, side * 0.5)
            << QPointF(side * 0.3, side * 0.82);
        p.drawPolygon(tri);
    }
    return pm;
}

// A picture frame crossed out: the image that could not be loaded.
void paintViewerBrokenImage(QPainter& p, const QRectF& box, const QColor& color)
{
    // The caller's painter gets its pen, brush and hints back at the end. Its opacity is left
    // alone, so the icon fades together with the page.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the box: 4 px for a box 64 px wide.
    p.setPen(QPen(color, box.width() / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF frame = box.adjusted(box.width() * 0.12, box.height() * 0.2, -box.width() * 0.12,
                                      -box.height() * 0.2);
    p.drawRoundedRect(frame, 4, 4);
    p.drawEllipse(QPointF(frame.left() + frame.width() * 0.3, frame.top() + frame.height() * 0.32),
                  frame.width() * 0.07, frame.width() * 0.07);
    QPolygonF hills;
    hills << QPointF(frame.left(), frame.bottom() - frame.height() * 0.1)
          << QPointF(frame.left() + frame.width() * 0.38, frame.top() + frame.height() * 0.5)
          << QPointF(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.72)
          << QPointF(frame.right(), frame.top() + frame.height() * 0.4);
    p.drawPolyline(hills);
    p.drawLine(box.topLeft() + QPointF(box.width() * 0.1, box.height() * 0.1),
               box.bottomRight() - QPointF(box.width() * 0.1, box.height() * 0.1));
    p.restore();
}

// Writes a colour for a style sheet, with the alpha as a fraction from 0 to 1 and the other
// channels from 0 to 255.
QString viewerCss(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The page covers its parent as the parent resizes.
class ViewerParentFollower : public QObject {
public:
    // The page must already have a parent, because its parentWidget() is used unchecked. Being a
    // child of the page, the follower is destroyed with it, and Qt then drops the filter.
    ViewerParentFollower(QWidget* page) : QObject(page), m_page(page)
    {
        page->parentWidget()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The parent's own rect is in the coordinates that a child's geometry uses, so it can be
        // taken over as it is.
        if (e->type() == QEvent::Resize && m_page)
            m_page->setGeometry(static_cast<QWidget*>(watched)->rect());
        // The event is watched, not consumed: the parent still handles its own resize.
        return false;
    }

private:
    QPointer<QWidget> m_page;
};

// No video backend: the state only, and a black surface saying so.
class ChatStateVideoPlayer : public ChatVideoPlayer {
public:
    using ChatVideoPlayer::ChatVideoPlayer;
    // The address is ignored, since there is nothing to load; just the playing flag changes.
    void play(const QString&) override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void resume() override { setPlaying(true); }
    void stop() override { setPlaying(false); }
    bool isPlaying() const override { return m_playing; }
    // The wanted position is reported straight back, as if the seek had been carried out, so the
    // page's time text follows it.
    void seek(qint64 ms) override { Q_EMIT positionChanged(ms); }
    // This answer makes the video page add its button for opening the link in the browser.
    bool canRender() const override { return false; }
    QWidget* createOutput(QWidget* parent) override
    {
        auto* l = new QLabel(QStringLiteral("Anteprima video non disponibile su questo computer"), parent);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("background:black;color:%1;font-size:14px;").arg(viewerCss(AppColors::textSecondary)));
        return l;
    }

private:
    void setPlaying(bool p)
    {
        // A repeated play or pause emits nothing. The flag is stored before the signal because
        // listeners ask isPlaying() while handling it.
        if (p != m_playing) {
            m_playing = p;
            Q_EMIT playingChanged(p);
        }
    }
    bool m_playing = false;
};

} // namespace

// The player is created as a child of the parent passed in, so whoever passes itself also owns it.
const Provider<ChatVideoPlayerFactory> chatVideoPlayerFactoryProvider{
    QStringLiteral("chatVideoPlayerFactoryProvider"), [](ProviderContainer&) {
        return std::make_shared<ChatVideoPlayerFactory>(
            [](QObject* parent) -> ChatVideoPlayer* { return new ChatStateVideoPlayer(parent); });
    }};

const Provider<ChatVideoFrameGrabber> chatVideoFrameGrabberProvider{
    QStringLiteral("chatVideoFrameGrabberProvider"), [](ProviderContainer&) {
        // A null frame becomes empty bytes in extractChatVideoCover, which then answers nothing.
        return std::make_shared<ChatVideoFrameGrabber>([](const QString&) { return QImage(); });
    }};

QCoro::Task<std::optional<QByteArray>> extractChatVideoCover(ProviderContainer& container, QString path,
                                                             int timeoutMs)
{
    // The provider is read here, before the work moves to another thread. The worker receives the
    // grabber and the path by value, because after a timeout it goes on running when this
    // coroutine is already gone.
    const auto grabber = container.read(chatVideoFrameGrabberProvider);
    auto watcher = std::make_unique<QFutureWatcher<QByteArray>>();
    watcher->setFuture(QtConcurrent::run([grabber, path]() -> QByteArray {
        QImage frame = (*grabber)(path);
        if (frame.isNull())
            return {};
        // Frames are scaled down but not up: 1920 by 1080 becomes 480 by 270, while a frame 320
        // wide keeps its size.
        if (frame.width() > 480)
            frame = frame.scaledToWidth(480, Qt::SmoothTransformation);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(80);
        // JPEG has no alpha channel, so the frame is brought to an opaque format first. A failed
        // write gives empty bytes, the same result as a missing frame.
        if (!writer.write(frame.convertToFormat(QImage::Format_RGB32)))
            return {};
        return out;
    }));
    // A job that is already done needs no wait. One that ends just after this check is not missed,
    // since the watcher delivers its finished signal through the event loop.
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QFutureWatcherBase::finished, std::chrono::milliseconds(timeoutMs));
    // The wait ends on the signal or on the timeout, and this second check tells the two apart.
    if (!watcher->isFinished()) {
        qDebug().noquote() << "[Chat] video cover timed out after" << timeoutMs << "ms";
        // A job started by QtConcurrent::run cannot be cancelled. The watcher is therefore
        // released from its owner and deletes itself when the job ends, and the late result is
        // dropped.
        auto* orphan = watcher.release();
        QObject::connect(orphan, &QFutureWatcherBase::finished, orphan, &QObject::deleteLater);
        co_return std::nullopt;
    }
    try {
        // An exception thrown by the grabber on the worker thread comes out again here, which is
        // why result() is called inside the try.
        const QByteArray bytes = watcher->result();
        if (bytes.isEmpty())
            co_return std::nullopt;
        co_return bytes;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Chat] video cover failed:" << e.what();
        co_return std::nullopt;
    }
}

// ---- Full-screen photo

ChatImageViewer::ChatImageViewer(QString url, QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_close(new QPushButton(this))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("chatImageViewer"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt must not fill the background first: the page below has to show through while paintEvent
    // draws with partial opacity.
    setAttribute(Qt::WA_NoSystemBackground);
    m_close->setObjectName(QStringLiteral("chatImageViewerClose"));
    m_close->setFixedSize(40, 40);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(QIcon(viewerCloseGlyph(24, 2.2, Qt::white)));
    m_close->setIconSize(QSize(24, 24));
    m_close->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:20px;}")
                               .arg(viewerCss(AppColors::black(0.4))));
    connect(m_close, &QPushButton::clicked, this, [this] { closeViewer(); });

    auto* loader = new AppLoader(this);
    loader->setObjectName(QStringLiteral("chatImageViewerLoader"));
    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    // The animation drives m_opacity, which paintEvent applies to its own drawing. The close
    // button and the spinner are child widgets and do not fade.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toReal();
        update();
    });
    m_fade->start();

    // If no full-size address can be derived, the original one is loaded.
    const QString full = netImageUrl(m_url, NetImageSize::full).value_or(m_url);
    // The callback may run during load() or much later, so it holds a guarded pointer; deleting a
    // null one does nothing.
    QPointer<AppLoader> spinner = loader;
    ImageLoader::shared()->load(full, {}, this, [this, spinner](const ImageResult& r) {
        delete spinner.data();
        if (r.ok()) {
            m_image = r.image;
            m_state = State::loaded;
        } else {
            qDebug().noquote() << "[Chat] full-screen image failed:" << r.error;
            m_state = State::failed;
        }
        update();
    });
    // If load() has already called back, the spinner is deleted and the raw pointer dangles. The
    // state check keeps it from being used then.
    if (m_state == State::loading)
        loader->show();
}

QRectF ChatImageViewer::fittedRect() const
{
    if (m_image.isNull())
        return {};
    return fittedImageRect(QSizeF(m_image.size()), QRectF(rect()), ImageFit::contain);
}

// Scales the fitted rect about the page centre moved by the pan. On a page of 800 by 600 with a
// fit of 800 by 450, scale 2 and no pan give 1600 by 900 with its corner at (-400, -150). Without
// a picture the result is empty and contains no point, so a tap anywhere closes the page while it
// loads or after a failure.
QRectF ChatImageViewer::imageRect() const
{
    const QRectF fit = fittedRect();
    if (fit.isEmpty())
        return {};
    const QSizeF s = fit.size() * m_scale;
    const QPointF c = QRectF(rect()).center() + m_pan;
    return QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());
}

// Lets the picture move just as far as it overhangs the page. At 1600 by 900 on a page of 800 by
// 600 the limits are 400 sideways and 150 up or down. A side that fits has limit 0 and is centred
// again; the max with 0 also keeps the lower bound of std::clamp from passing the upper one.
void ChatImageViewer::clampPan()
{
    const QRectF fit = fittedRect();
    const QSizeF s = fit.size() * m_scale;
    const qreal mx = std::max(0.0, (s.width() - width()) / 2);
    const qreal my = std::max(0.0, (s.height() - height()) / 2);
    m_pan.setX(std::clamp(m_pan.x(), -mx, mx));
    m_pan.setY(std::clamp(m_pan.y(), -my, my));
}

// The wheel, the keys and the double click all change the scale through here, so its range and the
// pan limits hold for each. Nothing happens without a picture, or when the clamped scale equals
// the current one.
void ChatImageViewer::zoomAt(qreal scale, const QPointF& anchor)
{
    const qreal next = std::clamp(scale, kMinScale, kMaxScale);
    if (m_image.isNull() || qFuzzyCompare(next, m_scale))
        return;
    // The point under the anchor stays under it.
    const QPointF centre = QRectF(rect()).center() + m_pan;
    // The distance from the anchor to the picture's centre grows by the same ratio as the scale.
    // With the centre at 400, the anchor at 600 and a scale going from 1 to 2, the new centre is
    // 600 - 200 * 2 = 200, a pan of -200. The clamp that follows may still shift the picture away
    // from the anchor at its edges.
    const QPointF moved = anchor - (anchor - centre) * (next / m_scale);
    m_scale = next;
    m_pan = moved - QRectF(rect()).center();
    clampPan();
    update();
}

void ChatImageViewer::setScale(qreal scale)
{
    // Anchoring on the picture's own centre leaves the pan as it was, apart from the clamp.
    zoomAt(scale, QRectF(rect()).center() + m_pan);
}

void ChatImageViewer::closeViewer()
{
    if (m_closing)
        return;
    m_closing = true;
    // Sent when the fade begins, not when it ends. The page is still used after this line, so a
    // listener must not delete it directly.
    Q_EMIT closed();
    m_fade->stop();
    // The fade starts from the current opacity, so closing during the opening fade does not flash
    // to full black.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(0.0);
    // The time shrinks with the opacity left: at 0.5 it is 101 ms. The extra 1 keeps it above zero
    // when the page closes before its first visible step.
    m_fade->setDuration(int(kFadeMs * m_opacity) + 1);
    // Connected here and not in the constructor, otherwise the end of the opening fade would
    // delete the page.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        hide();
        // Deleted on the next turn, outside the animation's own signal.
        QTimer::singleShot(0, this, [this] { delete this; });
    });
    m_fade->start();
}

void ChatImageViewer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.fillRect(rect(), Qt::black);
    if (m_state == State::loaded) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(imageRect(), m_image);
    } else if (m_state == State::failed) {
        const QRectF box(width() / 2.0 - 32, height() / 2.0 - 32, 64, 64);
        paintViewerBrokenImage(p, box, AppColors::white(0.38));
    }
}

void ChatImageViewer::resizeEvent(QResizeEvent*)
{
    m_close->move(width() - 12 - m_close->width(), 8);
    // The spinner is deleted once loading ends, so a later resize finds none.
    if (auto* loader = findChild<AppLoader*>())
        loader->move((width() - loader->width()) / 2, (height() - loader->height()) / 2);
    // A new page size changes the overhang, so a pan allowed before may now be too large.
    clampPan();
}

void ChatImageViewer::wheelEvent(QWheelEvent* e)
{
    // An exponential step makes opposite turns cancel out inside the zoom range. A usual notch of
    // 120 multiplies the scale by about 1.27, and one of -120 divides it by the same amount.
    const qreal factor = std::pow(1.002, e->angleDelta().y());
    zoomAt(m_scale * factor, e->position());
    e->accept();
}

void ChatImageViewer::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_moved = false;
    m_pressPos = e->position();
    // The drag is measured from this stored pan and not added up move by move, so movement lost to
    // the clamp does not build up.
    m_panAtPress = m_pan;
}

void ChatImageViewer::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressed)
        return;
    const QPointF d = e->position() - m_pressPos;
    // Up to 4 px of jitter still counts as a tap. Once passed, the press stays a drag, even if the
    // pointer returns to its start.
    if (!m_moved && std::hypot(d.x(), d.y()) > 4)
        m_moved = true;
    if (m_moved) {
        m_pan = m_panAtPress + d;
        clampPan();
        update();
    }
}

void ChatImageViewer::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_pressed || e->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    // A tap beside the picture closes; a tap on it, or a drag, does not.
    if (!m_moved && !imageRect().contains(e->position()))
        closeViewer();
}

void ChatImageViewer::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!imageRect().contains(e->position()))
        return;
    // Any zoom above about 1 goes back to 1, and anything else goes to 2: 3.0 becomes 1.0, 0.5
    // becomes 2.0. The small margin absorbs rounding left by earlier zoom steps.
    zoomAt(m_scale > 1.01 ? 1.0 : 2.0, e->position());
    // Another release follows a double click. With the flag cleared it is not taken for a tap,
    // which could close the page if zooming out moved the picture from under the pointer.
    m_pressed = false;
}

void ChatImageViewer::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        closeViewer();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // From 1.0, six presses reach about 3.81 and the seventh stops at the limit of 4.
        setScale(m_scale * 1.25);
        break;
    case Qt::Key_Minus:
        setScale(m_scale / 1.25);
        break;
    case Qt::Key_0:
        setScale(1.0);
        // setScale returns early when the scale is already 1, so the pan is cleared and the
        // repaint requested here as well.
        m_pan = {};
        update();
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}

// ---- Full-screen video

ChatVideoViewer::ChatVideoViewer(ProviderContainer& container, QString url, QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(url))
{
    setObjectName(QStringLiteral("chatVideoViewer"));
    setFocusPolicy(Qt::StrongFocus);
    const auto factory = container.read(chatVideoPlayerFactoryProvider);
    // The player comes first, since the output widget and the choice of buttons below depend on
    // it. The page passes itself as the parent.
    m_player = (*factory)(this);
    m_output = m_player->createOutput(this);
    // A name given by the player itself is kept.
    if (m_output->objectName().isEmpty())
        m_output->setObjectName(QStringLiteral("chatVideoOutput"));

    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("chatVideoControls"));
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(16, 8, 16, 12);
    row->setSpacing(12);
    m_play = new QPushButton(m_controls);
    m_play->setObjectName(QStringLiteral("chatVideoPlay"));
    m_play->setFixedSize(40, 40);
    m_play->setCursor(Qt::PointingHandCursor);
    m_play->setIconSize(QSize(22, 22));
    m_play->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:20px;}")
                              .arg(viewerCss(AppColors::white(0.12))));
    row->addWidget(m_play);
    m_bar = new QSlider(Qt::Horizontal, m_controls);
    m_bar->setObjectName(QStringLiteral("chatVideoBar"));
    // The bar cannot move until durationChanged brings a real length.
    m_bar->setRange(0, 0);
    m_bar->setStyleSheet(QStringLiteral("QSlider::groove:horizontal{height:3px;background:%1;border-radius:1px;}"
                                        "QSlider::sub-page:horizontal{background:%2;border-radius:1px;}"
                                        "QSlider::handle:horizontal{width:12px;margin:-5px 0;border-radius:6px;background:%3;}")
                             .arg(viewerCss(AppColors::white(0.2)), viewerCss(AppColors::primary),
                                  viewerCss(QColor(Qt::white))));
    row->addWidget(m_bar, 1);
    m_time = new QLabel(m_controls);
    m_time->setObjectName(QStringLiteral("chatVideoTime"));
    m_time->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(viewerCss(AppColors::white(0.8))));
    row->addWidget(m_time);
    if (!m_player->canRender()) {
        // Nothing here can draw frames: the system's player can take the link.
        auto* external = new QPushButton(QStringLiteral("Apri nel browser"), m_controls);
        external->setObjectName(QStringLiteral("chatVideoExternal"));
        external->setCursor(Qt::PointingHandCursor);
        external->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;"
                                               "padding:6px 14px;font-size:12px;}")
                                    .arg(viewerCss(AppColors::primary)));
        // The click handler keeps this pointer, so the container must outlive the page.
        ProviderContainer* c = &container;
        connect(external, &QPushButton::clicked, this, [this, c] {
            if (!c->read(urlOpenerProvider)->open(m_url))
                showSnack(this, UrlOpener::refusedText(), true);
        });
        row->addWidget(external);
    }

    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("chatVideoClose"));
    m_close->setFixedSize(40, 40);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIcon(QIcon(viewerCloseGlyph(28, 2.4, Qt::white)));
    m_close->setIconSize(QSize(28, 28));
    m_close->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;}"));

    connect(m_close, &QPushButton::clicked, this, [this] { closeViewer(); });
    connect(m_play, &QPushButton::clicked, this, [this] {
        if (m_player->isPlaying()) {
            m_player->pause();
        } else if (m_ended) {
            // At the end a tap plays again from the start.
            m_ended = false;
            // The seek comes before resume, so playback does not continue from the end.
            m_player->seek(0);
            m_player->resume();
        } else {
            m_player->resume();
        }
    });
    // sliderMoved is sent when the user drags, not on setValue, so position updates from the
    // player do not turn into seeks.
    connect(m_bar, &QSlider::sliderMoved, this, [this](int value) { m_player->seek(value); });
    connect(m_player, &ChatMediaPlayer::positionChanged, this, [this](qint64 ms) {
        m_position = ms;
        refreshControls();
    });
    connect(m_player, &ChatMediaPlayer::durationChanged, this, [this](qint64 ms) {
        m_duration = ms;
        refreshControls();
    });
    connect(m_player, &ChatMediaPlayer::playingChanged, this, [this] { refreshControls(); });
    connect(m_player, &ChatMediaPlayer::finished, this, [this] {
        m_ended = true;
        refreshControls();
    });
    // Fills the controls before the player has reported anything. It needs the button, the bar and
    // the label, and so does every signal handler above; hence play() comes last.
    refreshControls();
    // The page opens playing.
    m_player->play(m_url);
}

ChatVideoViewer::~ChatVideoViewer()
{
    // The child widgets still exist in this body, so a playingChanged sent by stop() can still
    // refresh them.
    m_player->stop();
}

QString ChatVideoViewer::timeText() const
{
    // Integer division drops the part of a second: 65999 ms counts as 65 seconds.
    return chatmsg::formatDuration(double(m_position / 1000)) + QStringLiteral(" / ") +
           chatmsg::formatDuration(double(m_duration / 1000));
}

void ChatVideoViewer::refreshControls()
{
    m_play->setIcon(QIcon(viewerPlayGlyph(22, m_player->isPlaying(), Qt::white)));
    m_play->setAccessibleName(m_player->isPlaying() ? QStringLiteral("Pausa") : QStringLiteral("Riproduci"));
    // QSlider works with int, so longer lengths in milliseconds are capped at INT_MAX. The range
    // is set before the value, because setValue limits the value to the current range.
    if (m_bar->maximum() != int(std::min<qint64>(m_duration, INT_MAX)))
        m_bar->setRange(0, int(std::min<qint64>(m_duration, INT_MAX)));
    // While the user holds the handle, playback does not pull it away.
    if (!m_bar->isSliderDown())
        m_bar->setValue(int(std::min<qint64>(m_position, INT_MAX)));
    m_time->setText(timeText());
}

void ChatVideoViewer::closeViewer()
{
    if (m_closing)
        return;
    m_closing = true;
    // Sent while the page is still visible and complete; the lines below go on using it, so a
    // listener must not delete it directly.
    Q_EMIT closed();
    hide();
    // Deleted on the next turn, outside the click that closed it; the player goes with the page.
    QTimer::singleShot(0, this, [this] { delete this; });
}

void ChatVideoViewer::place()
{
    const int controlsH = m_controls->sizeHint().height();
    m_controls->setGeometry(0, height() - controlsH, width(), controlsH);
    // The video gets what lies between a 56 px band on top and the controls. With a height of 600
    // and controls of 60 that is 484; on a very short page the max keeps it from going negative.
    m_output->setGeometry(0, 56, width(), std::max(0, height() - 56 - controlsH));
    // The 40 px button ends at 42, inside the top band; raising it keeps it clickable if the
    // widgets overlap.
    m_close->move(8 - 6, 8 - 6);
    m_close->raise();
}

void ChatVideoViewer::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void ChatVideoViewer::resizeEvent(QResizeEvent*)
{
    place();
}

void ChatVideoViewer::keyPressEvent(QKeyEvent* e)
{
    // Space goes through the button's click, so pausing, resuming and replaying follow the same
    // path as the mouse.
    if (e->key() == Qt::Key_Escape)
        closeViewer();
    else if (e->key() == Qt::Key_Space)
        m_play->click();
    else
        QWidget::keyPressEvent(e);
}

// ---- Opening

namespace {
// The page must have been created with a parent. Its geometry is set by hand first, as the
// follower reacts just to later resizes. Focus is taken after showing, so that Escape and the
// other keys reach the page at once.
template <typename Page> Page* showViewerPage(QWidget* context, Page* page)
{
    QWidget* host = page->parentWidget();
    page->setGeometry(host->rect());
    new ViewerParentFollower(page);
    page->show();
    page->raise();
    page->setFocus();
    Q_UNUSED(context);
    return page;
}
} // namespace

// Answers null for an empty address, so callers must check. The page belongs to the overlay layer
// and deletes itself after closing, so a caller that keeps the pointer should hold it in a
// QPointer.
ChatImageViewer* openChatImageFullscreen(QWidget* context, const QString& url)
{
    if (url.isEmpty())
        return nullptr;
    return showViewerPage(context, new ChatImageViewer(url, OverlayHost::layerOf(context)));
}

// Follows the same null and lifetime rules as the photo page, and starts playing before it is
// shown, since the constructor calls play().
ChatVideoViewer* openChatVideo(QWidget* context, ProviderContainer& container, const QString& url)
{
    if (url.isEmpty())
        return nullptr;
    return showViewerPage(context, new ChatVideoViewer(container, url, OverlayHost::layerOf(context)));
}
