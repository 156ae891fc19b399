/*
 * Draws a running player, a still frame or an icon, and shares fetched frames between views
 * through process-wide maps. The constructor and setInputs choose the path: autoplay opens a
 * player, otherwise loadThumbnail asks fetchThumbnail, which answers from the cache, joins a
 * running extraction or starts one. runThumbnailFlight stores the result and wakes those waiting.
 * The maps have no lock, so all of this must stay on one thread.
 */
#include "features/workouts/active/exercise_video_view.h"

#include "core/platform/video_playback.h"
#include "core/theme/client_progress_palette.h"
#include "core/theme/theme.h"
#include "kit/icons/iconsax_icon.h"

#include <QCoroSignal>
#include <QHash>
#include <QPainter>
#include <QPointer>

namespace {

// Holds the encoded bytes by URL. Entries leave only through clearThumbnailCacheForTests.
QHash<QString, QByteArray>& thumbnailCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

// One extraction per URL while it runs: whoever asks meanwhile waits for the same answer.
class ThumbnailFlight : public QObject {
    Q_OBJECT
public:
    std::optional<QByteArray> result;
    bool finished = false;
    // The result and the flag are set before the signal, because waiters resume on done and read
    // the result at once.
    void finish(std::optional<QByteArray> bytes)
    {
        result = std::move(bytes);
        finished = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

QHash<QString, std::shared_ptr<ThumbnailFlight>>& thumbnailInFlightMap()
{
    static QHash<QString, std::shared_ptr<ThumbnailFlight>> flights;
    return flights;
}

// The parameters are taken by value so the coroutine frame owns them across the wait.
QCoro::Task<> runThumbnailFlight(std::shared_ptr<VideoPlatform> platform, QString url,
                                 std::shared_ptr<ThumbnailFlight> flight)
{
    std::optional<QByteArray> bytes;
    // An exception counts as no answer. If it escaped, the flight would stay in the map and its
    // waiters would never resume.
    try {
        bytes = co_await platform->extractThumbnail(url);
    } catch (...) {
    }
    // Failed or empty answers are not cached, so a later request for the URL tries again.
    if (bytes && !bytes->isEmpty())
        thumbnailCache().insert(url, *bytes);
    else
        bytes.reset();
    // The flight leaves the map before its waiters wake, so a request made from one of them finds
    // the cached bytes or starts afresh instead of joining a finished flight.
    thumbnailInFlightMap().remove(url);
    flight->finish(bytes);
}

QCoro::Task<std::optional<QByteArray>> fetchThumbnail(std::shared_ptr<VideoPlatform> platform, QString url)
{
    const auto cached = thumbnailCache().constFind(url);
    if (cached != thumbnailCache().constEnd()) {
        std::optional<QByteArray> hit = *cached;
        co_return hit;
    }
    std::shared_ptr<ThumbnailFlight> flight = thumbnailInFlightMap().value(url);
    if (!flight) {
        flight = std::make_shared<ThumbnailFlight>();
        // The insert comes before the start, because an extraction that completes without
        // suspending removes the entry right away; inserted afterwards, the finished flight would
        // stay in the map.
        thumbnailInFlightMap().insert(url, flight);
        fireAndForget(runThumbnailFlight(platform, url, flight), "[Video]");
    }
    // A flight that finished during the start has already emitted done, and waiting for it now
    // would never end.
    if (!flight->finished)
        co_await qCoro(flight.get(), &ThumbnailFlight::done);
    std::optional<QByteArray> out = flight->result;
    co_return out;
}

QHash<QString, QImage>& decodedThumbnails()
{
    static QHash<QString, QImage> decoded;
    return decoded;
}

QCoro::Task<> prefetchInto(std::shared_ptr<VideoPlatform> platform, QString url, std::function<void()> done)
{
    co_await fetchThumbnail(platform, url);
    if (done)
        done();
}

} // namespace

ExerciseVideoView::ExerciseVideoView(std::shared_ptr<VideoPlatform> platform, QString url, bool autoplay,
                                     QString key, QWidget* parent)
    : QWidget(parent)
    , m_platform(std::move(platform))
    , m_url(std::move(url))
    , m_key(std::move(key))
    , m_autoplay(autoplay)
{
    if (!m_key.isEmpty())
        setObjectName(m_key);
    m_hasVideo = !m_url.isEmpty();
    if (m_hasVideo && m_autoplay)
        initAndOpen();
    else if (m_hasVideo)
        fireAndForget(loadThumbnail(), "[Video]");
}

ExerciseVideoView::~ExerciseVideoView()
{
    // Only a view that asked to keep the screen awake withdraws that request.
    if (m_playerStarted && m_platform)
        m_platform->keepAwake(false);
}

void ExerciseVideoView::initAndOpen()
{
    // When the platform or the player is missing, m_playerStarted stays false, so a later
    // setInputs with autoplay tries again.
    if (!m_platform)
        return;
    m_player = m_platform->createPlayer();
    if (!m_player)
        return;
    connect(m_player.get(), &VideoPlayer::frameChanged, this, qOverload<>(&QWidget::update));
    m_player->setVolume(0);
    m_player->setLoopForever();
    m_player->open(m_url);
    m_playerStarted = true;
    m_platform->keepAwake(true);
}

QCoro::Task<> ExerciseVideoView::loadThumbnail()
{
    // The view may be deleted during the wait, so self has to be tested before any member is read.
    // The local url tells whether m_url has changed since.
    QPointer<ExerciseVideoView> self(this);
    const QString url = m_url;
    if (const auto hit = cachedThumbnail(url)) {
        m_thumbnail = QImage::fromData(*hit);
        update();
        co_return;
    }
    const std::optional<QByteArray> bytes = co_await fetchThumbnail(m_platform, url);
    // Dropped when the view went, the URL changed or playback started meanwhile.
    if (!self || !bytes || m_playerStarted || url != m_url)
        co_return;
    m_thumbnail = QImage::fromData(*bytes);
    update();
}

void ExerciseVideoView::setInputs(const QString& url, bool autoplay)
{
    // Compared before m_url is overwritten, as the player branch below needs the answer too.
    const bool urlChanged = url != m_url;
    m_autoplay = autoplay;
    if (urlChanged) {
        m_url = url;
        m_hasVideo = !url.isEmpty();
        // The old picture is dropped at once, so it never stands in for the new URL while its
        // frame loads.
        m_thumbnail = QImage();
        if (m_hasVideo && !autoplay)
            fireAndForget(loadThumbnail(), "[Video]");
        update();
    }
    if (!m_hasVideo)
        return;
    // The first autoplay creates the player. After that, a changed URL is opened on the same
    // player and an unchanged one just resumes.
    if (autoplay) {
        if (!m_playerStarted)
            initAndOpen();
        else if (urlChanged)
            m_player->open(url);
        else
            m_player->play();
    } else if (m_playerStarted) {
        m_player->pause();
    }
}

std::optional<QByteArray> ExerciseVideoView::cachedThumbnail(const QString& url)
{
    const auto it = thumbnailCache().constFind(url);
    if (it == thumbnailCache().constEnd())
        return std::nullopt;
    return *it;
}

QImage ExerciseVideoView::cachedThumbnailImage(const QString& url)
{
    const auto it = decodedThumbnails().constFind(url);
    if (it != decodedThumbnails().constEnd())
        return *it;
    const std::optional<QByteArray> bytes = cachedThumbnail(url);
    // A missing frame is not remembered, so a later call can still pick it up once it has been
    // fetched.
    if (!bytes)
        return {};
    const QImage image = QImage::fromData(*bytes);
    decodedThumbnails().insert(url, image);
    return image;
}

void ExerciseVideoView::prefetchThumbnail(std::shared_ptr<VideoPlatform> platform, const QString& url,
                                          std::function<void()> done)
{
    // These early returns do not run done, so a caller must not count on it when the frame is
    // already cached.
    if (url.isEmpty() || !platform || cachedThumbnail(url))
        return;
    fireAndForget(prefetchInto(std::move(platform), url, std::move(done)), "[Video]");
}

bool ExerciseVideoView::thumbnailInFlight(const QString& url)
{
    return thumbnailInFlightMap().contains(url);
}

void ExerciseVideoView::clearThumbnailCacheForTests()
{
    thumbnailCache().clear();
    decodedThumbnails().clear();
}

void ExerciseVideoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ClientProgressPalette::videoBox);
    // The picture covers the box, centred and cropped.
    const auto cover = [&](const QImage& image) {
        // Scales until both sides are filled, then centres: a 1920x1080 frame in a 100x100 box
        // becomes about 178x100 and starts at x = -39, and the clip cuts the overhang.
        const QSizeF s = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(rect());
        p.drawImage(target, image);
    };
    // A started player wins over the thumbnail, and the box stays black until its first frame
    // arrives.
    if (m_hasVideo && m_playerStarted && m_player) {
        p.fillRect(rect(), Qt::black);
        if (!m_player->frame().isNull())
            cover(m_player->frame());
        return;
    }
    if (m_hasVideo && !m_thumbnail.isNull()) {
        cover(m_thumbnail);
        return;
    }
    const qreal side = 48;
    IconsaxIcon::paint(p, QPointF((width() - side) / 2, (height() - side) / 2), QStringLiteral("dumbbell"), side,
                       AppColors::white(0.24));
}

#include "exercise_video_view.moc"
