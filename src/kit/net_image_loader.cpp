/*
 * Turns a URL into a decoded image by trying the memory cache, then the disk file, then the
 * network. load() answers at once from memory or queues a waiter in m_pending; startDisk() and
 * startNetwork() move that URL along until finish() removes its entry and deliver() hands out
 * images at the sizes wanted. Reading, decoding and scaling run as pool jobs on values copied for
 * them. m_pending and m_memory have no lock, so load() belongs on the UI thread.
 */
#include "kit/net_image_loader.h"

#include "kit/net_image_disk_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

#include <cmath>

namespace {

// Qt counts this from the last bytes moved, so a slow download that keeps going is not cut off; a
// stalled one ends in onReply() as an error.
constexpr int kTransferTimeoutMs = 30000;

std::shared_ptr<ImageLoader>& sharedSlot()
{
    static std::shared_ptr<ImageLoader> loader;
    return loader;
}

// A 64 x 64 target puts "64x64|" before the URL, and an empty one puts "0x0|", the key of the
// whole picture. The URL is appended after arg() so that its percent escapes are not taken for
// place markers.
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

// A picture decoded, and the size of the whole picture.
struct Decoded {
    QImage image;
    QSize source;
};

// Decoded once into the format the painter draws fastest, at the smallest size that still
// covers every target (the whole picture when one of them is empty or there are none): a JPEG
// is decoded straight at that size.
Decoded decodeImage(const QByteArray& bytes, const QList<QSize>& targets)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Read before decoding; when the format does not tell it, the size is invalid and the whole
    // picture is decoded.
    const QSize source = reader.size();
    QSize scaled = source;
    if (source.isValid() && !source.isEmpty() && !targets.isEmpty()) {
        // For a 4000 x 2000 source, targets 1000 x 500 and 100 x 100 need 1000 x 500 and 200 x
        // 100, so 1000 x 500 is decoded. An empty target needs the full source.
        scaled = QSize(0, 0);
        for (const QSize& target : targets)
            scaled = scaled.expandedTo(coverSize(source, target));
        scaled = scaled.boundedTo(source);
        if (scaled != source)
            reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
    return {image, source.isValid() && scaled != source ? source : image.size()};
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
    // coverSize() already kept the proportions; letting Qt fit them again could round a side below
    // the target.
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
            // abort() emits finished, which would run onReply() and erase from m_pending during
            // this loop.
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
    // Widened before multiplying: 25000 days are 2160000000 seconds, too many for a 32 bit int.
    // Disk jobs already started keep the old limit.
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
    // The whole picture serves when the target needs no shrinking, as 200 x 100 does for 400 x
    // 400. Otherwise the answer is null, since scaling is left to the pool.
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
    // A QPointer is null both for no context and for a destroyed one; the flag tells them apart.
    Waiter waiter{target, context, context != nullptr, std::move(done)};
    if (auto it = m_pending.find(url); it != m_pending.end()) {
        // The running decode may be too small for this target; deliver() then queues the waiter
        // again.
        it->waiters.append(std::move(waiter));
        return;
    }
    m_pending[url].waiters.append(std::move(waiter));
    const QUrl parsed(url);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Queued so that load() has returned before the failure callback runs; only a memory hit
        // answers inside load().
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

// work() runs on a pool thread and must not touch the loader's members; then() is queued to the
// application object's thread. The token is checked there, so the loader must be destroyed on that
// thread too, or it could vanish between the check and the call.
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

QList<QSize> ImageLoader::targetsOf(const QString& url) const
{
    QList<QSize> targets;
    if (auto it = m_pending.constFind(url); it != m_pending.cend())
        for (const Waiter& waiter : it->waiters)
            if (!waiter.hasContext || waiter.context)
                targets.append(waiter.target);
    return targets;
}

void ImageLoader::startDisk(const QString& url)
{
    const std::shared_ptr<ImageDiskCache> disk = m_disk;
    const qint64 maxAge = m_maxAgeSecs;
    // Copied here because m_pending must not be read from the pool; callers joining later are not
    // in the list.
    const QList<QSize> targets = targetsOf(url);
    offThread<Decoded>(
        [disk, url, maxAge, targets] {
            const std::optional<QByteArray> bytes = disk->read(url, maxAge);
            if (!bytes)
                return Decoded();
            Decoded decoded = decodeImage(*bytes, targets);
            // A damaged file is dropped so that the next load fetches it again.
            if (decoded.image.isNull())
                disk->remove(url);
            return decoded;
        },
        [this, url](const Decoded& decoded) {
            if (!decoded.image.isNull())
                finish(url, {decoded.image, {}}, decoded.source);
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
    // The reply is still emitting its signal, so deletion waits for the event loop.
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
    // Asked again, since callers may have joined during the download.
    const QList<QSize> targets = targetsOf(url);
    offThread<Decoded>(
        [disk, url, bytes, targets] {
            Decoded decoded = decodeImage(bytes, targets);
            // Only a body that decodes is kept: an error page must not be served next time.
            if (!decoded.image.isNull())
                disk->write(url, bytes);
            return decoded;
        },
        [this, url](const Decoded& decoded) {
            finish(url,
                   decoded.image.isNull() ? ImageResult{{}, QStringLiteral("not an image")}
                                          : ImageResult{decoded.image, {}},
                   decoded.source);
        });
}

void ImageLoader::finish(const QString& url, const ImageResult& result, const QSize& source)
{
    auto it = m_pending.find(url);
    if (it == m_pending.end())
        return;
    // The entry goes before signals and callbacks run: a callback may call load() for this URL,
    // which must start a new load and not join a list already taken. Failures are not cached, so
    // that load tries again.
    QList<Waiter> waiters = std::move(it->waiters);
    m_pending.erase(it);
    if (!result.ok()) {
        qDebug().noquote() << "[ImageLoader] failed" << forLog(url) << result.error;
        emit failed(url, result.error);
        for (const Waiter& waiter : waiters)
            call(waiter, result);
        return;
    }
    // Only the whole picture goes under the URL alone; a smaller decode under each size it fits.
    if (result.image.size() == source)
        remember(url, {}, result.image);
    emit loaded(url);
    deliver(url, result.image, source, std::move(waiters));
}

void ImageLoader::deliver(const QString& url, const QImage& decoded, const QSize& source,
                          QList<Waiter> waiters)
{
    const bool whole = decoded.size() == source;
    // Waiters wanting a smaller copy are grouped by size: one scaling job per size.
    QList<std::pair<QSize, QList<Waiter>>> toScale;
    QList<Waiter> again; // came while a smaller decode ran: it cannot serve them
    for (Waiter& waiter : waiters) {
        if (const QImage ready = cached(url, waiter.target); !ready.isNull()) {
            call(waiter, {ready, {}});
            continue;
        }
        // With a 4000 x 2000 source decoded at 1000 x 500, an empty target needs 4000 x 2000 and
        // goes to again; 100 x 100 needs 200 x 100 and is scaled down from the decode.
        const QSize needed = coverSize(source, waiter.target);
        if (decoded.width() < needed.width() || decoded.height() < needed.height()) {
            again.append(std::move(waiter));
            continue;
        }
        if (decoded.size() == needed) {
            if (!whole)
                remember(url, waiter.target, decoded);
            call(waiter, {decoded, {}});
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
        offThread<QImage>([decoded, target = target] { return scaledToCover(decoded, target); },
                          [this, url, target = target, group = group](const QImage& scaled) {
                              remember(url, target, scaled);
                              for (const Waiter& waiter : group)
                                  call(waiter, {scaled, {}});
                          });
    }
    if (again.isEmpty())
        return;
    // Decoded again for them (from the disk file now written).
    const bool idle = !m_pending.contains(url);
    // idle was read before this loop adds entries. If a callback above already started a load for
    // this URL, the waiters join it and no second job is started.
    for (Waiter& waiter : again)
        if (!waiter.hasContext || waiter.context)
            m_pending[url].waiters.append(std::move(waiter));
    if (idle && m_pending.contains(url))
        startDisk(url);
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
    // The cost is in KB with a floor of 1: 1000 x 500 at 4 bytes a pixel costs 1953. QCache owns
    // the copy and deletes at once an image costing more than its limit, so cached() may miss
    // right after this.
    const int cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    m_memory.insert(memoryKey(url, target), new QImage(image), cost);
}
