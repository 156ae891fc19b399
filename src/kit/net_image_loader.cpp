#include "kit/net_image_loader.h"

#include "kit/net_image_disk_cache.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

#include <cmath>

namespace {

constexpr int kTransferTimeoutMs = 30000;

std::shared_ptr<ImageLoader>& sharedSlot()
{
    static std::shared_ptr<ImageLoader> loader;
    return loader;
}

QString memoryKey(const QString& url, const QSize& target)
{
    return QStringLiteral("%1x%2|").arg(qMax(0, target.width())).arg(qMax(0, target.height())) +
           url;
}

QSize coverSize(const QSize& size, const QSize& target)
{
    const double sx = target.width() > 0 ? double(target.width()) / size.width() : 0.0;
    const double sy = target.height() > 0 ? double(target.height()) / size.height() : 0.0;
    const double scale = std::max(sx, sy);
    if (size.isEmpty() || scale <= 0.0 || scale >= 1.0)
        return size;
    return {std::max(1, int(std::ceil(size.width() * scale))),
            std::max(1, int(std::ceil(size.height() * scale)))};
}

// Decoded once into the format the painter draws fastest.
QImage decodeImage(const QByteArray& bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

// Logs without the query: signed storage links carry their token there.
QString forLog(const QString& url)
{
    return QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

} // namespace

QImage scaledToCover(const QImage& image, const QSize& target)
{
    const QSize size = coverSize(image.size(), target);
    if (size == image.size())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

ImageLoader::ImageLoader(const QString& cacheDir, qint64 maxDiskBytes, QObject* parent)
    : QObject(parent)
    , m_disk(std::make_shared<ImageDiskCache>(cacheDir, maxDiskBytes))
    , m_memory(defaultMemoryKb)
{
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
}

ImageLoader::~ImageLoader()
{
    // Jobs still running find the token gone and drop their results.
    m_alive.reset();
    for (Pending& pending : m_pending) {
        if (pending.reply) {
            pending.reply->disconnect(this);
            pending.reply->abort();
        }
    }
    m_pending.clear();
}

std::shared_ptr<ImageLoader> ImageLoader::shared()
{
    std::shared_ptr<ImageLoader>& slot = sharedSlot();
    if (!slot) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        slot = std::make_shared<ImageLoader>(base + QStringLiteral("/images"));
        // Gone with the application object, before the network stack it uses.
        static const bool registered = [] {
            qAddPostRoutine([] { sharedSlot().reset(); });
            return true;
        }();
        Q_UNUSED(registered);
    }
    return slot;
}

void ImageLoader::setShared(std::shared_ptr<ImageLoader> loader)
{
    sharedSlot() = std::move(loader);
}

ImageLoader& imageLoader()
{
    return *ImageLoader::shared();
}

QString ImageLoader::cacheDir() const
{
    return m_disk->dir();
}

QString ImageLoader::diskPath(const QString& url) const
{
    return m_disk->pathFor(url);
}

qint64 ImageLoader::maxDiskBytes() const
{
    return m_disk->maxBytes();
}

void ImageLoader::setMaxAgeDays(int days)
{
    m_maxAgeSecs = qint64(std::max(0, days)) * 24 * 3600;
}

void ImageLoader::clearMemory()
{
    m_memory.clear();
}

QImage ImageLoader::cached(const QString& url, const QSize& target) const
{
    if (const QImage* exact = m_memory.object(memoryKey(url, target)))
        return *exact;
    const QImage* full = m_memory.object(memoryKey(url, {}));
    if (full && coverSize(full->size(), target) == full->size())
        return *full;
    return {};
}

void ImageLoader::load(const QString& url, const QSize& target, QObject* context, Callback done)
{
    if (const QImage hit = cached(url, target); !hit.isNull()) {
        if (done)
            done({hit, {}});
        return;
    }
    Waiter waiter{target, context, context != nullptr, std::move(done)};
    if (auto it = m_pending.find(url); it != m_pending.end()) {
        it->waiters.append(std::move(waiter));
        return;
    }
    m_pending[url].waiters.append(std::move(waiter));
    const QUrl parsed(url);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                finish(url, {{}, QStringLiteral("not a web address")});
            },
            Qt::QueuedConnection);
        return;
    }
    startDisk(url);
}

void ImageLoader::precache(const QString& url)
{
    load(url, {}, nullptr, {});
}

template <typename T>
void ImageLoader::offThread(std::function<T()> work, std::function<void(T)> then)
{
    std::weak_ptr<int> alive = m_alive;
    m_pool.start([work = std::move(work), then = std::move(then), alive] {
        T value = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [then, alive, value] {
                if (!alive.expired())
                    then(value);
            },
            Qt::QueuedConnection);
    });
}

void ImageLoader::startDisk(const QString& url)
{
    const std::shared_ptr<ImageDiskCache> disk = m_disk;
    const qint64 maxAge = m_maxAgeSecs;
    offThread<QImage>(
        [disk, url, maxAge] {
            const std::optional<QByteArray> bytes = disk->read(url, maxAge);
            if (!bytes)
                return QImage();
            QImage image = decodeImage(*bytes);
            // A damaged file is dropped so that the next load fetches it again.
            if (image.isNull())
                disk->remove(url);
            return image;
        },
        [this, url](const QImage& image) {
            if (!image.isNull())
                finish(url, {image, {}});
            else
                startNetwork(url);
        });
}

void ImageLoader::startNetwork(const QString& url)
{
    auto it = m_pending.find(url);
    if (it == m_pending.end())
        return;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kTransferTimeoutMs);
    // The network stack is made on the first download, not with the loader at start.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply* reply = m_network->get(request);
    it->reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { onReply(url, reply); });
}

void ImageLoader::onReply(const QString& url, QNetworkReply* reply)
{
    reply->deleteLater();
    if (auto it = m_pending.find(url); it != m_pending.end())
        it->reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        finish(url, {{}, QStringLiteral("HTTP %1: %2").arg(status).arg(reply->errorString())});
        return;
    }
    const QByteArray bytes = reply->readAll();
    const std::shared_ptr<ImageDiskCache> disk = m_disk;
    offThread<QImage>(
        [disk, url, bytes] {
            QImage image = decodeImage(bytes);
            // Only a body that decodes is kept: an error page must not be served next time.
            if (!image.isNull())
                disk->write(url, bytes);
            return image;
        },
        [this, url](const QImage& image) {
            finish(url, image.isNull() ? ImageResult{{}, QStringLiteral("not an image")}
                                       : ImageResult{image, {}});
        });
}

void ImageLoader::finish(const QString& url, const ImageResult& result)
{
    auto it = m_pending.find(url);
    if (it == m_pending.end())
        return;
    QList<Waiter> waiters = std::move(it->waiters);
    m_pending.erase(it);
    if (!result.ok()) {
        qDebug().noquote() << "[ImageLoader] failed" << forLog(url) << result.error;
        emit failed(url, result.error);
        for (const Waiter& waiter : waiters)
            call(waiter, result);
        return;
    }
    remember(url, {}, result.image);
    emit loaded(url);
    deliver(url, result.image, std::move(waiters));
}

void ImageLoader::deliver(const QString& url, const QImage& full, QList<Waiter> waiters)
{
    // Waiters wanting a smaller copy are grouped by size: one scaling job per size.
    QList<std::pair<QSize, QList<Waiter>>> toScale;
    for (Waiter& waiter : waiters) {
        if (const QImage ready = cached(url, waiter.target); !ready.isNull()) {
            call(waiter, {ready, {}});
            continue;
        }
        auto group = std::find_if(toScale.begin(), toScale.end(),
                                  [&](const auto& g) { return g.first == waiter.target; });
        if (group == toScale.end())
            toScale.append({waiter.target, {std::move(waiter)}});
        else
            group->second.append(std::move(waiter));
    }
    for (auto& [target, group] : toScale) {
        offThread<QImage>([full, target = target] { return scaledToCover(full, target); },
                          [this, url, target = target, group = group](const QImage& scaled) {
                              remember(url, target, scaled);
                              for (const Waiter& waiter : group)
                                  call(waiter, {scaled, {}});
                          });
    }
}

void ImageLoader::call(const Waiter& waiter, const ImageResult& result)
{
    if (waiter.hasContext && !waiter.context)
        return;
    if (waiter.done)
        waiter.done(result);
}

void ImageLoader::remember(const QString& url, const QSize& target, const QImage& image)
{
    const int cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    m_memory.insert(memoryKey(url, target), new QImage(image), cost);
}
