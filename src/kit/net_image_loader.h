#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class ImageDiskCache;

// What a load ends with: an image, or the reason there is none.
struct ImageResult {
    QImage image;
    QString error;
    bool ok() const { return !image.isNull(); }
};

// Fetches network images with a memory cache and a disk cache. Downloads, disk reads and
// decoding run off the UI thread; callbacks run on the UI thread. Callers asking for the same
// URL while it loads share one request.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const ImageResult&)>;

    static constexpr qint64 defaultDiskBytes = 200LL * 1024 * 1024;
    static constexpr int defaultMemoryKb = 64 * 1024;
    static constexpr int defaultMaxAgeDays = 30;

    // cacheDir holds one file per URL, named by a hash of it; it is created when missing.
    explicit ImageLoader(const QString& cacheDir, qint64 maxDiskBytes = defaultDiskBytes,
                         QObject* parent = nullptr);
    ~ImageLoader() override;

    // The process-wide loader (by default under the application's cache folder + "/images").
    static std::shared_ptr<ImageLoader> shared();
    // Replaces the process-wide loader (start-up with the app's folder, or a fresh one in tests).
    static void setShared(std::shared_ptr<ImageLoader> loader);

    // The image from the memory cache, scaled for target, or a null image.
    QImage cached(const QString& url, const QSize& target = {}) const;

    // Loads url and calls done with the result, scaled down (never up) so that it still covers
    // target (an empty target or a 0 side leaves that side free). A picture asked only for
    // smaller targets is decoded at that size; the whole one is decoded when a caller asks for
    // it (an empty target). A memory hit calls done before
    // load returns. done is dropped when context is destroyed first; a null context means none.
    void load(const QString& url, const QSize& target, QObject* context, Callback done);
    // Loads url into the caches ahead of display; failures are only logged.
    void precache(const QString& url);

    QString cacheDir() const;
    // The disk cache file of url (whether or not it exists).
    QString diskPath(const QString& url) const;
    qint64 maxDiskBytes() const;
    // Entries older than this are fetched again.
    void setMaxAgeDays(int days);
    void clearMemory();
    int inFlight() const { return int(m_pending.size()); }

Q_SIGNALS:
    void loaded(const QString& url);
    void failed(const QString& url, const QString& error);

private:
    struct Waiter {
        QSize target;
        QPointer<QObject> context;
        bool hasContext = false;
        Callback done;
    };
    struct Pending {
        QList<Waiter> waiters;
        QNetworkReply* reply = nullptr;
    };

    void startDisk(const QString& url);
    void startNetwork(const QString& url);
    void onReply(const QString& url, QNetworkReply* reply);
    // source: the whole picture's size (the decoded image may be smaller: decoded for the
    // waiters' targets).
    void finish(const QString& url, const ImageResult& result, const QSize& source = {});
    void deliver(const QString& url, const QImage& decoded, const QSize& source,
                 QList<Waiter> waiters);
    // The targets of the waiters of url still wanted.
    QList<QSize> targetsOf(const QString& url) const;
    static void call(const Waiter& waiter, const ImageResult& result);
    void remember(const QString& url, const QSize& target, const QImage& image);
    // Runs work on the loader's pool, then then() on the UI thread while the loader lives.
    template <typename T> void offThread(std::function<T()> work, std::function<void(T)> then);

    std::shared_ptr<ImageDiskCache> m_disk;
    QNetworkAccessManager* m_network = nullptr;
    mutable QCache<QString, QImage> m_memory;
    QHash<QString, Pending> m_pending;
    qint64 m_maxAgeSecs = qint64(defaultMaxAgeDays) * 24 * 3600;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QThreadPool m_pool; // last member: destroyed first, waiting for its jobs
};

// The process-wide loader.
ImageLoader& imageLoader();

// Scales image down (never up) so that it still covers target; a 0 side of target is free.
QImage scaledToCover(const QImage& image, const QSize& target);
