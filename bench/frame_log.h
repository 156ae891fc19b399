#pragma once

// The references' frame log: once the watched widget's first frame is on screen, appends
// "first_frame <monotonic ns> <process CPU µs> <minor page faults>" to the file, as the client
// does for its login page.
#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

#include <sys/resource.h>

namespace benchframe {

// afterFrame, when given, runs once the line is written (the file may be empty: no line).
class FrameLog : public QObject {
public:
    FrameLog(QString file, QWidget* watched, std::function<void()> afterFrame = {})
        : m_file(std::move(file))
        , m_afterFrame(std::move(afterFrame))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Posted: runs once the painted frame has been flushed to the window.
            QTimer::singleShot(0, this, [file = m_file, after = m_afterFrame] {
                const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
                rusage use{};
                getrusage(RUSAGE_SELF, &use);
                const qint64 cpuUs = qint64(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000 +
                                     use.ru_utime.tv_usec + use.ru_stime.tv_usec;
                QFile out(file);
                if (!file.isEmpty() && out.open(QIODevice::Append))
                    out.write("first_frame " + QByteArray::number(qint64(ns)) + ' ' +
                              QByteArray::number(cpuUs) + ' ' +
                              QByteArray::number(qint64(use.ru_minflt)) + '\n');
                if (after)
                    after();
            });
        }
        return false;
    }

private:
    QString m_file;
    std::function<void()> m_afterFrame;
};

} // namespace benchframe
