/*
 * Diverts Qt's process-wide message handler into a list in static storage, since a plain function
 * pointer carries no object. The handler appends under a mutex because messages may come from
 * other threads, and the readers work on a copy.
 */
#include "support/log_capture.h"

namespace testutil {
namespace {
QMutex g_mutex;
QStringList g_lines;
LogCapture* g_active = nullptr;
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    // Uninstalled before the lock is taken; a message already waiting in handler() then finds
    // g_active null and is dropped.
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&g_mutex);
    g_active = nullptr;
    g_lines.clear();
}

void LogCapture::handler(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    QMutexLocker lock(&g_mutex);
    // Nothing is passed on to the previous handler.
    if (g_active)
        g_lines << msg;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogCapture::linesStartingWith(const QString& prefix) const
{
    QStringList out;
    // lines() takes the non-recursive mutex itself, so it must not be held here.
    for (const QString& l : lines())
        if (l.startsWith(prefix))
            out << l;
    return out;
}

bool LogCapture::contains(const QString& fragment) const
{
    for (const QString& l : lines())
        if (l.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

} // namespace testutil
