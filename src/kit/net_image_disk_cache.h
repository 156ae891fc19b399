#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

class Clock;

// The image loader's files: one per URL, named by the SHA-1 of the URL, bounded in total size
// (the oldest written go first). Safe to use from several threads; meant for worker threads.
class ImageDiskCache {
public:
    ImageDiskCache(const QString& dir, qint64 maxBytes);

    QString dir() const { return m_dir; }
    qint64 maxBytes() const { return m_maxBytes; }
    QString pathFor(const QString& url) const;
    // The time entries age against (the system's unless set); set before the cache is used.
    void setClock(std::shared_ptr<const Clock> clock);

    // The stored bytes of url, or nothing when missing or older than maxAgeSecs (then removed).
    std::optional<QByteArray> read(const QString& url, qint64 maxAgeSecs);
    // Stores bytes for url and evicts the oldest entries past the bound. A body larger than the
    // whole bound is not stored.
    bool write(const QString& url, const QByteArray& bytes);
    void remove(const QString& url);
    // Total bytes of the stored entries.
    qint64 usage();

private:
    void trimLocked();
    qint64 scanLocked() const;

    const QString m_dir;
    const qint64 m_maxBytes;
    std::shared_ptr<const Clock> m_clock;
    QMutex m_mutex;
    qint64 m_usage = -1; // -1 until the folder was scanned once
};
