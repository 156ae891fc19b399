#pragma once

#include "core/platform/provider_decl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class TimerSource;

// Photos above this many bytes are compressed before they are uploaded.
inline constexpr qsizetype kChatImageByteCap = 1048576;
// A video read for upload is refused above this size (it would be held whole in memory).
inline constexpr qint64 kChatVideoByteCap = 100 * 1024 * 1024;

// Pure and synchronous: decodes, caps the longer side at 1600 px and encodes as JPEG at the
// first quality that fits in 1 MiB, shrinking further when none does. Bytes under the cap and
// bytes that are no image come back unchanged.
QByteArray compressImageForChat(const QByteArray& bytes);

// The bytes to upload for a photo: unchanged up to 1 MiB; otherwise compressed on a worker
// thread, waiting at most timeoutMs (the input bytes when it fails or runs out of time).
QCoro::Task<QByteArray> prepareImageForChat(QByteArray bytes, int timeoutMs = 12000);

// The content type the bytes really are (by their first bytes), or fallback when unknown.
QString sniffChatMediaType(const QByteArray& head, const QString& fallback);

// The voice player: plays one audio URL at a time from the network; failed() means the
// message cannot be played (playback has stopped).
class ChatMediaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void play(const QString& url) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

Q_SIGNALS:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void finished();
    void playingChanged(bool playing);
    void failed();
};

// A voice message that has not moved this long after a start or a resume cannot be played
// (no sound output, a backend that never starts).
inline constexpr std::chrono::milliseconds kChatVoiceStall{10000};
// Where the voice player's stall bound runs (Qt timers; tests move a manual clock).
extern const Provider<TimerSource> chatVoiceTimersProvider;

// The default voice player: the platform's audio player (the media module) under the stall
// bound of chatVoiceTimersProvider.
class ProviderContainer;
ChatMediaPlayer* makeChatVoicePlayer(ProviderContainer& container, QObject* parent);

// Makes the conversation's player (makeChatVoicePlayer unless a test installs its own).
using ChatMediaPlayerFactory = std::function<ChatMediaPlayer*(QObject* parent)>;
extern const Provider<ChatMediaPlayerFactory> chatMediaPlayerFactoryProvider;
