#pragma once

#include "core/platform/provider_decl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// One video player: opening a URL starts it; the picture comes as frames.
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setVolume(float volume) = 0;
    virtual void setLoopForever() = 0;
    virtual void open(const QString& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    QImage frame() const { return m_frame; }

Q_SIGNALS:
    void frameChanged();

protected:
    void setFrame(const QImage& frame)
    {
        m_frame = frame;
        Q_EMIT frameChanged();
    }

private:
    QImage m_frame;
};

// One audio player with sound (a voice message): opening a URL starts it from the network.
// failed() ends the playback (no output, a file it cannot read, a network error).
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void open(const QString& url) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void finished();
    void failed(const QString& reason);
};

// Media playback and video thumbnails of the platform. The program's own goes through the
// video module and does nothing where the module is missing; tests hand in fakes.
class VideoPlatform {
public:
    static constexpr int kThumbnailWidth = 240;
    static constexpr int kThumbnailQuality = 55;
    virtual ~VideoPlatform() = default;
    virtual std::unique_ptr<VideoPlayer> createPlayer();
    // Where the module is missing, the player fails on each open (on the next turn).
    virtual std::unique_ptr<AudioPlayer> createAudioPlayer();
    // The frame at time 0 as a JPEG, at most kThumbnailWidth wide; nothing when it fails.
    virtual QCoro::Task<std::optional<QByteArray>> extractThumbnail(QString url);
    // Keeping the display awake while a video plays: nothing to do on the desktop.
    virtual void keepAwake(bool) {}
};

extern const Provider<VideoPlatform> videoPlatformProvider;
