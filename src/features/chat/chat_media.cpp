/*
 * Prepares photos for upload, recognises media by their first bytes and plays voice messages. A
 * photo over the byte cap is re-encoded by compressImageForChat, which prepareImageForChat runs on
 * a worker thread under a time limit, handing back the original bytes when that fails.
 * PlatformChatPlayer wraps the platform's audio player and arms a stall timer on each start or
 * resume; progress, a pause, a stop, the end or a failure disarms it. The providers at the end
 * supply the player factory and the timers.
 */
#include "features/chat/chat_media.h"

#include "core/platform/provider_container.h"
#include "core/platform/video_playback.h"
#include "features/live/websocket_service.h"

#include <QBuffer>
#include <QDebug>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroSignal>

#include <cmath>

namespace {

QByteArray chatJpegOf(const QImage& image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// Qt's smooth scaling stands in for cubic interpolation.
QImage chatScaled(const QImage& image, int w, int h)
{
    // A 4000 by 1 picture capped at 1600 has a short side of 0.4, which rounds to 0. Holding both
    // sides at 1 or more keeps the image from becoming empty.
    return image.scaled(std::max(1, w), std::max(1, h), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

// The platform's audio player; a start or resume that never moves ends as a failure, so the
// tile never sits on its pause icon at 0:00.
class PlatformChatPlayer : public ChatMediaPlayer {
public:
    PlatformChatPlayer(std::unique_ptr<AudioPlayer> audio, std::shared_ptr<TimerSource> timers,
                       QObject* parent)
        : ChatMediaPlayer(parent)
        , m_audio(std::move(audio))
        , m_timers(std::move(timers))
    {
        connect(m_audio.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
            m_position = ms;
            // Compared with where this start began, not with zero: after a resume at 5000, a
            // report of 5000 leaves the timer armed and 5001 disarms it.
            if (ms > m_startedAt)
                m_stall.reset();
            Q_EMIT positionChanged(ms);
        });
        connect(m_audio.get(), &AudioPlayer::durationChanged, this, &ChatMediaPlayer::durationChanged);
        connect(m_audio.get(), &AudioPlayer::finished, this, [this] {
            m_stall.reset();
            setPlaying(false);
            Q_EMIT finished();
        });
        connect(m_audio.get(), &AudioPlayer::failed, this,
                [this](const QString& reason) { fail(reason); });
    }
    void play(const QString& url) override
    {
        // Reset before start() takes it as the starting mark; otherwise a new message would be
        // measured against the place where the last one stopped.
        m_position = 0;
        m_audio->open(url);
        start();
    }
    void pause() override
    {
        m_stall.reset();
        m_audio->pause();
        setPlaying(false);
    }
    void resume() override
    {
        m_audio->resume();
        start();
    }
    void stop() override
    {
        m_stall.reset();
        m_audio->stop();
        setPlaying(false);
    }
    bool isPlaying() const override { return m_playing; }

private:
    void start()
    {
        m_startedAt = m_position;
        setPlaying(true);
        // Dropping the timer from inside its own callback is safe with every source.
        m_stall = m_timers->singleShot(kChatVoiceStall, [this] { fail(QStringLiteral("no progress")); });
    }
    // The common end for a backend error and for the stall timer. playingChanged(false) goes out
    // before failed(), so a listener finds the player already stopped.
    void fail(const QString& reason)
    {
        qDebug().noquote() << "[Chat] voice message cannot play:" << reason;
        m_stall.reset();
        m_audio->stop();
        setPlaying(false);
        Q_EMIT failed();
    }
    void setPlaying(bool p)
    {
        // Signals only a real change, so a second pause or stop stays silent.
        if (p != m_playing) {
            m_playing = p;
            Q_EMIT playingChanged(p);
        }
    }
    std::unique_ptr<AudioPlayer> m_audio;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_stall;
    qint64 m_position = 0;
    qint64 m_startedAt = 0;
    bool m_playing = false;
};

} // namespace

QByteArray compressImageForChat(const QByteArray& bytes)
{
    if (bytes.size() <= kChatImageByteCap)
        return bytes;
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return bytes;
    // The longer side becomes 1600 and the other follows: 4000 by 3000 turns into 1600 by 3000 *
    // 1600 / 4000 = 1200.
    if (image.width() > 1600 || image.height() > 1600) {
        if (image.width() >= image.height())
            image = chatScaled(image, 1600, int(std::lround(image.height() * 1600.0 / image.width())));
        else
            image = chatScaled(image, int(std::lround(image.width() * 1600.0 / image.height())), 1600);
    }
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    // Best quality first, so the first result that fits is the finest of these steps. Each try
    // encodes the same decoded image, so losses do not add up from one try to the next.
    for (int quality : {85, 75, 65, 55, 45, 35}) {
        QByteArray out = chatJpegOf(image, quality);
        if (out.size() <= kChatImageByteCap)
            return out;
    }
    // Each round keeps 70 percent of both sides: 1600 by 1200 becomes 1120 by 840, 784 by 588, 549
    // by 412, then 384 by 288, where the loop ends because a side is under 401.
    while (image.width() >= 401 && image.height() >= 401) {
        image = chatScaled(image, int(std::lround(image.width() * 0.7)),
                           int(std::lround(image.height() * 0.7)));
        QByteArray out = chatJpegOf(image, 60);
        if (out.size() <= kChatImageByteCap)
            return out;
    }
    // Reached when no round fitted or a side was under 401 from the start; this last result is
    // returned whatever its size.
    return chatJpegOf(image, 55);
}

QCoro::Task<QByteArray> prepareImageForChat(QByteArray bytes, int timeoutMs)
{
    if (bytes.size() <= kChatImageByteCap)
        co_return bytes;
    // The worker gets its own copy; a late result is dropped with the watcher.
    auto watcher = std::make_unique<QFutureWatcher<QByteArray>>();
    QTimer timer;
    timer.setSingleShot(true);
    watcher->setFuture(QtConcurrent::run([copy = bytes] { return compressImageForChat(copy); }));
    timer.start(timeoutMs);
    if (!watcher->isFinished()) {
        co_await qCoro(watcher.get(), &QFutureWatcherBase::finished,
                       std::chrono::milliseconds(timeoutMs));
    }
    // The wait ends on the signal or on the time limit, so the state is asked again to tell them
    // apart.
    if (!watcher->isFinished()) {
        qDebug().noquote() << "[Chat] image compression failed: timed out after" << timeoutMs << "ms";
        // Let the worker end on its own; its result goes nowhere.
        auto* orphan = watcher.release();
        QObject::connect(orphan, &QFutureWatcherBase::finished, orphan, &QObject::deleteLater);
        co_return bytes;
    }
    try {
        // result() throws if the worker did, so such a failure also falls back to the original
        // bytes.
        QByteArray out = watcher->result();
        co_return out;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Chat] image compression failed:" << e.what();
        co_return bytes;
    }
}

QString sniffChatMediaType(const QByteArray& head, const QString& fallback)
{
    // Tells whether sig stands at offset at. The length is tested first, so a head that is too
    // short simply does not match.
    auto starts = [&](const char* sig, int at = 0) {
        const QByteArray s(sig);
        return head.size() >= at + s.size() && head.mid(at, s.size()) == s;
    };
    if (starts("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (starts("\x89PNG"))
        return QStringLiteral("image/png");
    if (starts("GIF8"))
        return QStringLiteral("image/gif");
    // RIFF is a container for several formats, so the name at byte 8 has to match too.
    if (starts("RIFF") && starts("WEBP", 8))
        return QStringLiteral("image/webp");
    // Has to come before the plain "ftyp" test, which would match as well and answer MP4.
    if (starts("ftypqt", 4))
        return QStringLiteral("video/quicktime");
    if (starts("ftyp", 4))
        return QStringLiteral("video/mp4");
    if (starts("\x1A\x45\xDF\xA3"))
        return QStringLiteral("video/webm");
    return fallback;
}

const Provider<ChatMediaPlayerFactory> chatMediaPlayerFactoryProvider{
    QStringLiteral("chatMediaPlayerFactoryProvider"), [](ProviderContainer& c) {
        // The factory holds a reference to the container, so the container must outlive it.
        return std::make_shared<ChatMediaPlayerFactory>(
            [&c](QObject* parent) { return makeChatVoicePlayer(c, parent); });
    }};

// The new player is a child of parent; it owns its audio player and shares the timer source.
ChatMediaPlayer* makeChatVoicePlayer(ProviderContainer& container, QObject* parent)
{
    return new PlatformChatPlayer(container.read(videoPlatformProvider)->createAudioPlayer(),
                                  container.read(chatVoiceTimersProvider), parent);
}

const Provider<TimerSource> chatVoiceTimersProvider{
    QStringLiteral("chatVoiceTimersProvider"),
    [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};
