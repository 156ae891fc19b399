#pragma once

#include "core/platform/provider_decl.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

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

// The voice player: plays one audio URL at a time from the network.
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
};

// Makes the conversation's player; the desktop build has no audio backend linked, so the
// default one only keeps the state (tests install their own).
using ChatMediaPlayerFactory = std::function<ChatMediaPlayer*(QObject* parent)>;
extern const Provider<ChatMediaPlayerFactory> chatMediaPlayerFactoryProvider;
