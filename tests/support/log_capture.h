#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace testutil {

// Collects every qDebug/qWarning line while alive (one at a time).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    QStringList linesStartingWith(const QString& prefix) const;
    bool contains(const QString& fragment) const;
    void clear();

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString&);
    QtMessageHandler m_previous = nullptr;
};

} // namespace testutil
