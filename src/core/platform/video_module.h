#pragma once

// The video module (Qt Multimedia), opened beside the program when an exercise video first
// plays or its first frame is asked for. Both sides speak through these interfaces only.

#include <QByteArray>
#include <QImage>
#include <QString>

// What the program hears from one player; every call on the loading thread.
class VideoModuleSink {
public:
    virtual void videoFrame(const QImage& frame) = 0;

protected:
    ~VideoModuleSink() = default;
};

// One muted player of the module.
class VideoModulePlayer {
public:
    virtual ~VideoModulePlayer() = default;
    virtual void setVolume(float volume) = 0;
    virtual void setLoopForever() = 0;
    virtual void open(const QString& url) = 0; // playback starts at once
    virtual void play() = 0;
    virtual void pause() = 0;
};

// What a first-frame extraction hears: the JPEG, or empty bytes when it failed.
class VideoThumbnailSink {
public:
    virtual void thumbnailDone(const QByteArray& jpeg) = 0;

protected:
    ~VideoThumbnailSink() = default;
};

// What the program hears from one audio player (a voice message); every call on the loading
// thread. A failure ends the playback: nothing more is heard until the next open.
class VideoModuleAudioSink {
public:
    virtual void audioPosition(qint64 ms) = 0;
    virtual void audioDuration(qint64 ms) = 0;
    virtual void audioEnded() = 0;
    virtual void audioFailed(const char* reason) = 0;

protected:
    ~VideoModuleAudioSink() = default;
};

// One audio player of the module, with sound.
class VideoModuleAudio {
public:
    virtual ~VideoModuleAudio() = default;
    virtual void open(const QString& url) = 0; // playback starts at once
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
};

using VideoModuleCreatePlayer = VideoModulePlayer* (*)(VideoModuleSink* sink);
using VideoModuleCreateAudio = VideoModuleAudio* (*)(VideoModuleAudioSink* sink);
// The frame at time 0, at most maxWidth wide, as a JPEG of that quality; the sink hears once.
using VideoModuleThumbnail = void (*)(const char* url, int maxWidth, int quality, VideoThumbnailSink* sink);
inline constexpr const char* kVideoModulePlayerEntry = "corvanta_video_module_player";
inline constexpr const char* kVideoModuleThumbnailEntry = "corvanta_video_module_thumbnail";
inline constexpr const char* kVideoModuleAudioEntry = "corvanta_video_module_audio";
inline constexpr const char* kVideoModuleName = "corvanta_video";
