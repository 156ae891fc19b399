#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace testutil {

// The mode bits of a path in octal ("0600"); "missing" when there is nothing there.
inline QString fileMode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    return QStringLiteral("0%1").arg(st.st_mode & 07777, 3, 8, QLatin1Char('0'));
}

// Sets a path's mode bits (0644, as files an older build made); false when it cannot.
inline bool setFileMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The usual umask (022: files 0644, folders 0755) for the scope, whatever the process had.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask = 022) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_old;
};

} // namespace testutil
