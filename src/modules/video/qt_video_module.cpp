// The video module: muted looping playback and first frames through Qt Multimedia.
#include "core/platform/video_module.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

// Passes each decoded frame to the sink as an image. Muting and looping are not defaults here: the
// owner asks for them through setVolume() and setLoopForever().
class QtVideoPlayer : public VideoModulePlayer {
public:
    explicit QtVideoPlayer(VideoModuleSink* sink)
        : m_sink(sink)
    {
        m_player.setAudioOutput(&m_audio);
        m_player.setVideoSink(&m_video);
        QObject::connect(&m_video, &QVideoSink::videoFrameChanged, &m_video, [this](const QVideoFrame& f) {
            // A frame that can't be converted gives a null image, for instance an empty frame, and
            // is dropped so the sink sees only drawable pictures.
            const QImage image = f.toImage();
            if (!image.isNull())
                m_sink->videoFrame(image);
        });
    }
    void setVolume(float volume) override { m_audio.setVolume(volume); }
    void setLoopForever() override { m_player.setLoops(QMediaPlayer::Infinite); }
    void open(const QString& url) override
    {
        m_player.setSource(QUrl(url));
        m_player.play();
    }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }

private:
    VideoModuleSink* m_sink;
    QAudioOutput m_audio;
    QVideoSink m_video;
    // Declared last so that it is destroyed first, while the outputs it feeds still exist.
    QMediaPlayer m_player;
};

// A voice message with sound. Without an audio output it says so at once: a player with
// nowhere to play would report "playing" and never move. Its media player is made on the first
// open that has an output: a backend may fail building one where there is no sound at all.
class QtAudioPlayer : public VideoModuleAudio {
public:
    explicit QtAudioPlayer(VideoModuleAudioSink* sink)
        : m_sink(sink)
    {
    }
    void open(const QString& url) override
    {
        // Each open is a fresh attempt: a failure of the previous message must not silence this
        // one.
        m_failed = false;
        if (QMediaDevices::audioOutputs().isEmpty()) {
            fail("no audio output");
            return;
        }
        if (!m_player)
            makePlayer();
        if (!m_player->isAvailable()) {
            fail("no media backend");
            return;
        }
        // Chosen again at each open, so a message follows a default output that changed since the
        // last one.
        m_audio->setDevice(QMediaDevices::defaultAudioOutput());
        m_player->setSource(QUrl(url));
        m_player->play();
    }
    void pause() override
    {
        // Before the first open that got as far as a player there is nothing to pause.
        if (m_player)
            m_player->pause();
    }
    void resume() override
    {
        // After a failure only a new open() may start sound again; the sink has already been told
        // that this message is over.
        if (m_player && !m_failed)
            m_player->play();
    }
    void stop() override
    {
        if (m_player)
            m_player->stop();
    }

private:
    // Runs once at most per object, since open() calls it only while m_player is null. The
    // handlers drop what arrives after a failure, so audioFailed is the last word on a message.
    void makePlayer()
    {
        m_audio = std::make_unique<QAudioOutput>();
        m_player = std::make_unique<QMediaPlayer>();
        QMediaPlayer* player = m_player.get();
        player->setAudioOutput(m_audio.get());
        QObject::connect(player, &QMediaPlayer::positionChanged, player, [this](qint64 ms) {
            if (!m_failed)
                m_sink->audioPosition(ms);
        });
        QObject::connect(player, &QMediaPlayer::durationChanged, player, [this](qint64 ms) {
            if (!m_failed)
                m_sink->audioDuration(ms);
        });
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (m_failed)
                                 return;
                             if (status == QMediaPlayer::EndOfMedia)
                                 m_sink->audioEnded();
                             else if (status == QMediaPlayer::InvalidMedia)
                                 fail("invalid media");
                         });
        // One bad source can raise both this signal and InvalidMedia; fail() lets only the first
        // through.
        QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                         [this](QMediaPlayer::Error, const QString& text) { fail(text.toUtf8()); });
    }
    void fail(const QByteArray& reason)
    {
        if (m_failed)
            return;
        // Set before stop(), which may itself emit position or status changes; the handlers then
        // ignore them.
        m_failed = true;
        if (m_player)
            m_player->stop();
        // The text is lent for the length of this call; a sink that needs it longer must copy it.
        m_sink->audioFailed(reason.constData());
    }
    VideoModuleAudioSink* m_sink;
    bool m_failed = false;
    // The player goes before its output.
    std::unique_ptr<QAudioOutput> m_audio;
    std::unique_ptr<QMediaPlayer> m_player;
};

// Plays muted until the first frame, answers it scaled and encoded, then goes.
class FirstFrame : public QObject {
public:
    // Owns itself: it starts playing at once and ends in finish(), reached by the first frame, a
    // player error or the timeout, whichever comes first. It needs a running event loop for the
    // timer and its own deletion.
    FirstFrame(const QString& url, int maxWidth, int quality, VideoThumbnailSink* sink)
        : m_sink(sink)
    {
        m_audio.setMuted(true);
        m_player.setAudioOutput(&m_audio);
        m_player.setVideoSink(&m_video);
        connect(&m_video, &QVideoSink::videoFrameChanged, this, [this, maxWidth, quality](const QVideoFrame& f) {
            QImage image = f.toImage();
            if (image.isNull())
                return;
            // Only ever shrinks, keeping the proportions: with maxWidth 480, a 1920x1080 frame
            // becomes 480x270, while one 320 wide stays as it is.
            if (image.width() > maxWidth)
                image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
            QByteArray jpeg;
            QBuffer out(&jpeg);
            out.open(QIODevice::WriteOnly);
            // JPEG has no alpha channel, so the image is brought to an opaque format first.
            image.convertToFormat(QImage::Format_RGB32).save(&out, "JPEG", quality);
            finish(jpeg);
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this] { finish({}); });
        // Caps the wait at 15 seconds for a source that gives neither a frame nor an error. Empty
        // bytes tell the sink there is no thumbnail.
        QTimer::singleShot(15000, this, [this] { finish({}); });
        m_player.setSource(QUrl(url));
        m_player.play();
    }

private:
    void finish(const QByteArray& jpeg)
    {
        if (m_done)
            return;
        // Set before stop(), so that a signal raised while stopping can't answer the sink a second
        // time.
        m_done = true;
        m_player.stop();
        m_sink->thumbnailDone(jpeg);
        // This runs inside a signal of a member object, so deleting at once would destroy the
        // emitter during its own call.
        deleteLater();
    }
    VideoThumbnailSink* m_sink;
    bool m_done = false;
    QAudioOutput m_audio;
    QVideoSink m_video;
    QMediaPlayer m_player;
};

} // namespace

extern "C" Q_DECL_EXPORT VideoModulePlayer* corvanta_video_module_player(VideoModuleSink* sink)
{
    return new QtVideoPlayer(sink);
}

extern "C" Q_DECL_EXPORT VideoModuleAudio* corvanta_video_module_audio(VideoModuleAudioSink* sink)
{
    return new QtAudioPlayer(sink);
}

extern "C" Q_DECL_EXPORT void corvanta_video_module_thumbnail(const char* url, int maxWidth, int quality,
                                                              VideoThumbnailSink* sink)
{
    // The pointer is dropped on purpose, as the object deletes itself. The url is copied, so the
    // caller's buffer is needed only during this call; the sink must live until its answer.
    new FirstFrame(QString::fromUtf8(url), maxWidth, quality, sink);
}
