/*
 * Keeps image bytes as one file per URL in a single folder and holds their total size to a byte
 * limit. The total in m_usage starts unknown and is filled by the first write or by usage(); later
 * writes and removals adjust it, and a write that passes the limit rescans the folder and deletes
 * from the oldest end. One mutex guards that total, while read() opens files without holding it.
 */
#include "kit/net_image_disk_cache.h"

#include "core/config/private_files.h"
#include "core/platform/clock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

namespace {

QFileInfoList entries(const QString& dir)
{
    // Oldest first; QSaveFile's temporary files are not entries.
    QFileInfoList list = QDir(dir).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    // A SHA-1 hash in hex has 40 digits, so files with names of another length are neither counted
    // nor deleted.
    list.removeIf([](const QFileInfo& info) { return info.fileName().size() != 40; });
    return list;
}

} // namespace

ImageDiskCache::ImageDiskCache(const QString& dir, qint64 maxBytes)
    : m_dir(QDir::cleanPath(dir))
    , m_maxBytes(maxBytes)
    , m_clock(std::make_shared<Clock>())
{
    // Members' pictures: the folder is the user's alone (its files are tightened at the first
    // write's scan); one call, the folder is not listed at start.
    if (QFileInfo::exists(m_dir))
        privatefiles::makeOwnFolder(m_dir);
}

void ImageDiskCache::setClock(std::shared_ptr<const Clock> clock)
{
    m_clock = clock ? std::move(clock) : std::make_shared<Clock>();
}

QString ImageDiskCache::pathFor(const QString& url) const
{
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1);
    return m_dir + QLatin1Char('/') + QString::fromLatin1(hash.toHex());
}

std::optional<QByteArray> ImageDiskCache::read(const QString& url, qint64 maxAgeSecs)
{
    const QString path = pathFor(url);
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    // With a limit of 60, an entry 60 seconds old is still served and one of 61 is removed. The
    // mutex must not be held here, since remove() locks it and QMutex is not recursive.
    if (info.lastModified().secsTo(m_clock->nowUtc()) > maxAgeSecs) {
        remove(url);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool ImageDiskCache::write(const QString& url, const QByteArray& bytes)
{
    if (bytes.size() > m_maxBytes)
        return false;
    QMutexLocker lock(&m_mutex);
    if (!privatefiles::makeFolder(m_dir))
        return false;
    if (m_usage < 0) {
        // The first write's scan also closes the files an older build left readable.
        qint64 total = 0;
        for (const QFileInfo& info : entries(m_dir)) {
            total += info.size();
            privatefiles::restrictFile(info.filePath());
        }
        m_usage = total;
    }
    const QString path = pathFor(url);
    // A replaced file's size is taken off: 900 bytes used, with a 100 byte file rewritten as 300,
    // makes 1100.
    const qint64 previous = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
    // QSaveFile writes beside the target and renames on commit, so a failed write leaves the old
    // entry and the total as they were.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        return false;
    m_usage += bytes.size() - previous;
    if (m_usage > m_maxBytes)
        trimLocked();
    return true;
}

void ImageDiskCache::remove(const QString& url)
{
    QMutexLocker lock(&m_mutex);
    const QFileInfo info(pathFor(url));
    // While the total is still -1 it is left alone; the later scan will not find this file.
    if (info.exists() && QFile::remove(info.filePath()) && m_usage >= 0)
        m_usage -= info.size();
}

qint64 ImageDiskCache::usage()
{
    QMutexLocker lock(&m_mutex);
    if (m_usage < 0)
        m_usage = scanLocked();
    return m_usage;
}

void ImageDiskCache::trimLocked()
{
    // Rescanning here also corrects the count after files were removed behind our back.
    const QFileInfoList list = entries(m_dir);
    qint64 total = 0;
    for (const QFileInfo& info : list)
        total += info.size();
    // A file that cannot be deleted stays in the total, and the loop goes on to the next oldest.
    for (const QFileInfo& info : list) {
        if (total <= m_maxBytes)
            break;
        if (QFile::remove(info.filePath()))
            total -= info.size();
    }
    m_usage = total;
}

qint64 ImageDiskCache::scanLocked() const
{
    qint64 total = 0;
    for (const QFileInfo& info : entries(m_dir))
        total += info.size();
    return total;
}
