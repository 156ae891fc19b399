/*
 * Answers the cover image of a video message from the shared image cache and, on a miss, fetches
 * it in the background. One static record of loads under way and recent failures serves all
 * callers, so repeated calls for one video do not repeat its request. The load's callback updates
 * that record first, then repaints the waiting widget if it still exists.
 */
#include "features/chat/chat_video_cover.h"

#include "kit/net_image_loader.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace {

struct VideoCoverLoads {
    QSet<QString> inFlight;
    QHash<QString, qint64> failedAt; // ms since the epoch
};

VideoCoverLoads& videoCoverLoads()
{
    static VideoCoverLoads loads;
    return loads;
}

constexpr qint64 kVideoCoverRetryMs = 60000;

} // namespace

QString chatVideoCoverUrl(const QString& videoUrl)
{
    return videoUrl + QStringLiteral(".thumb.jpg");
}

QImage chatVideoCover(const QString& videoUrl, QObject* context)
{
    if (videoUrl.isEmpty())
        return {};
    const QString url = chatVideoCoverUrl(videoUrl);
    const auto loader = ImageLoader::shared();
    QImage cover = loader->cached(url);
    if (!cover.isNull() || !context)
        return cover;
    VideoCoverLoads& loads = videoCoverLoads();
    if (loads.inFlight.contains(url))
        return {};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto failed = loads.failedAt.constFind(url);
    // A failure at 0 ms blocks new attempts through 59999 ms; a call at 60000 ms loads again.
    if (failed != loads.failedAt.cend() && now - *failed < kVideoCoverRetryMs)
        return {};
    // Must come before load(): a memory hit runs the callback inside it, and a later insert would
    // leave the URL marked in flight for good.
    loads.inFlight.insert(url);
    QPointer<QObject> target = context;
    // No context on the load itself: the bookkeeping must run even when the view is gone.
    loader->load(url, {}, nullptr, [url, target](const ImageResult& r) {
        VideoCoverLoads& l = videoCoverLoads();
        l.inFlight.remove(url);
        if (r.ok())
            l.failedAt.remove(url);
        else
            l.failedAt.insert(url, QDateTime::currentMSecsSinceEpoch());
        if (auto* w = qobject_cast<QWidget*>(target.data()); w && r.ok())
            w->update();
    });
    // A memory hit answers inside load().
    return loader->cached(url);
}
