/*
 * Plays video and audio and extracts first frames through a library loaded at run time. The
 * players are thin wrappers: calls go down to a module object, and its callbacks come back through
 * a private sink base and leave as Qt signals. extractThumbnail turns the module's single callback
 * into a coroutine result. The entry points are looked up once and shared by players and
 * thumbnails. With no module, video calls do nothing, an audio open reports failed, and a
 * thumbnail comes back empty.
 */
#include "core/platform/video_playback.h"

#include "core/platform/provider_container.h"
#include "core/platform/video_module.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QLibrary>
#include <QPointer>

const Provider<VideoPlatform> videoPlatformProvider{
    QStringLiteral("videoPlatformProvider"),
    [](ProviderContainer&) { return std::make_shared<VideoPlatform>(); }};

namespace {

struct VideoModuleEntries {
    VideoModuleCreatePlayer player = nullptr;
    VideoModuleThumbnail thumbnail = nullptr;
    VideoModuleCreateAudio audio = nullptr;
};

// Opens the video module beside the program on first use; nothing when it is not there.
const VideoModuleEntries& videoModule()
{
    // A failed load is remembered too: the lambda runs once per process, so later calls get the
    // same null entries without another try. The local QLibrary may go, since its destructor does
    // not unload the library and the resolved pointers stay valid.
    static const VideoModuleEntries entries = [] {
        VideoModuleEntries e;
        QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kVideoModuleName)));
        if (!module.load()) {
            qDebug().noquote() << "[Video] module not loaded:" << module.errorString();
            return e;
        }
        // Each entry is resolved on its own, and a symbol that is not found leaves its pointer
        // null, so callers test the one they need.
        e.player = reinterpret_cast<VideoModuleCreatePlayer>(module.resolve(kVideoModulePlayerEntry));
        e.thumbnail = reinterpret_cast<VideoModuleThumbnail>(module.resolve(kVideoModuleThumbnailEntry));
        e.audio = reinterpret_cast<VideoModuleCreateAudio>(module.resolve(kVideoModuleAudioEntry));
        return e;
    }();
    return entries;
}

class ModuleVideoPlayer : public VideoPlayer, private VideoModuleSink {
public:
    ModuleVideoPlayer()
    {
        if (const VideoModuleCreatePlayer create = videoModule().player)
            m_module.reset(create(this));
    }
    // The module's player was given this object as its sink, so it is destroyed while videoFrame
    // can still be called.
    ~ModuleVideoPlayer() override { m_module.reset(); }
    void setVolume(float volume) override
    {
        if (m_module)
            m_module->setVolume(volume);
    }
    void setLoopForever() override
    {
        if (m_module)
            m_module->setLoopForever();
    }
    void open(const QString& url) override
    {
        if (m_module)
            m_module->open(url);
    }
    void play() override
    {
        if (m_module)
            m_module->play();
    }
    void pause() override
    {
        if (m_module)
            m_module->pause();
    }

private:
    void videoFrame(const QImage& frame) override { setFrame(frame); }
    std::unique_ptr<VideoModulePlayer> m_module;
};

class ModuleAudioPlayer : public AudioPlayer, private VideoModuleAudioSink {
public:
    ModuleAudioPlayer()
    {
        if (const VideoModuleCreateAudio create = videoModule().audio)
            m_module.reset(create(this));
    }
    ~ModuleAudioPlayer() override { m_module.reset(); }
    void open(const QString& url) override
    {
        if (m_module) {
            m_module->open(url);
            return;
        }
        // Said on the next turn, as a real player would: the caller has finished its update.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT failed(QStringLiteral("media module not loaded")); },
            Qt::QueuedConnection);
    }
    void pause() override
    {
        if (m_module)
            m_module->pause();
    }
    void resume() override
    {
        if (m_module)
            m_module->resume();
    }
    void stop() override
    {
        if (m_module)
            m_module->stop();
    }

private:
    void audioPosition(qint64 ms) override { Q_EMIT positionChanged(ms); }
    void audioDuration(qint64 ms) override { Q_EMIT durationChanged(ms); }
    void audioEnded() override { Q_EMIT finished(); }
    // The reason is copied into a QString, so the module's text need not outlive this call.
    void audioFailed(const char* reason) override { Q_EMIT failed(QString::fromUtf8(reason)); }
    std::unique_ptr<VideoModuleAudio> m_module;
};

// Hears the module's one answer and tells the waiting coroutine.
class ThumbnailWait : public QObject, public VideoThumbnailSink {
    Q_OBJECT
public:
    std::optional<QByteArray> result;
    bool finished = false;
    void thumbnailDone(const QByteArray& jpeg) override
    {
        // Set before done() is emitted, so that whoever the signal wakes finds the answer
        // complete. Empty bytes leave result unset, which is why finished is a separate flag.
        finished = true;
        if (!jpeg.isEmpty())
            result = jpeg;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

} // namespace

std::unique_ptr<VideoPlayer> VideoPlatform::createPlayer()
{
    return std::make_unique<ModuleVideoPlayer>();
}

std::unique_ptr<AudioPlayer> VideoPlatform::createAudioPlayer()
{
    return std::make_unique<ModuleAudioPlayer>();
}

QCoro::Task<std::optional<QByteArray>> VideoPlatform::extractThumbnail(QString url)
{
    const VideoModuleThumbnail extract = videoModule().thumbnail;
    if (!extract)
        co_return std::nullopt;
    auto wait = std::make_shared<ThumbnailWait>();
    const QByteArray utf8 = url.toUtf8();
    // The module gets raw pointers; wait and utf8 live in the coroutine frame and so last across
    // the await. An answer given inside this call emits done() before anyone listens, so finished
    // is tested before waiting, or the coroutine would never resume.
    extract(utf8.constData(), kThumbnailWidth, kThumbnailQuality, wait.get());
    // The module answers once, within its own time limit.
    if (!wait->finished)
        co_await qCoro(wait.get(), &ThumbnailWait::done);
    std::optional<QByteArray> out = wait->result;
    co_return out;
}

#include "video_playback.moc"
