// The video module: muted looping playback and first frames through Qt Multimedia.
#include "core/platform/video_module.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

class QtVideoPlayer : public VideoModulePlayer {
public:
    explicit QtVideoPlayer(VideoModuleSink* sink)
        : m_sink(sink)
    {
        m_player.setAudioOutput(&m_audio);
        m_player.setVideoSink(&m_video);
        QObject::connect(&m_video, &QVideoSink::videoFrameChanged, &m_video, [this](const QVideoFrame& f) {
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
    QMediaPlayer m_player;
};

// Plays muted until the first frame, answers it scaled and encoded, then goes.
class FirstFrame : public QObject {
public:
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
            if (image.width() > maxWidth)
                image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
            QByteArray jpeg;
            QBuffer out(&jpeg);
            out.open(QIODevice::WriteOnly);
            image.convertToFormat(QImage::Format_RGB32).save(&out, "JPEG", quality);
            finish(jpeg);
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this] { finish({}); });
        QTimer::singleShot(15000, this, [this] { finish({}); });
        m_player.setSource(QUrl(url));
        m_player.play();
    }

private:
    void finish(const QByteArray& jpeg)
    {
        if (m_done)
            return;
        m_done = true;
        m_player.stop();
        m_sink->thumbnailDone(jpeg);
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

extern "C" Q_DECL_EXPORT void corvanta_video_module_thumbnail(const char* url, int maxWidth, int quality,
                                                              VideoThumbnailSink* sink)
{
    new FirstFrame(QString::fromUtf8(url), maxWidth, quality, sink);
}
