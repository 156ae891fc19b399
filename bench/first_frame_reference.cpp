// The start-up figure's reference: the smallest Qt Widgets program, one label in a window of
// the client's size. Like the client, it reads its INI and, when "diagnostics/first_frame_log"
// names a file, appends "first_frame <monotonic ns> <process CPU µs> <minor page faults>" there
// once its first frame is on screen.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTimer>

#include <chrono>

#include <sys/resource.h>

namespace {

class FrameLog : public QObject {
public:
    FrameLog(QString file, QWidget* watched)
        : m_file(std::move(file))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [file = m_file] {
                const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
                rusage use{};
                getrusage(RUSAGE_SELF, &use);
                const qint64 cpuUs = qint64(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000 +
                                     use.ru_utime.tv_usec + use.ru_stime.tv_usec;
                QFile out(file);
                if (out.open(QIODevice::Append))
                    out.write("first_frame " + QByteArray::number(qint64(ns)) + ' ' +
                              QByteArray::number(cpuUs) + ' ' + QByteArray::number(qint64(use.ru_minflt)) + '\n');
            });
        }
        return false;
    }

private:
    QString m_file;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvanta"),
                       QStringLiteral("FirstFrameReference"));
    QLabel label(QStringLiteral("Corvanta"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(1280, 720);
    std::unique_ptr<FrameLog> log;
    if (const QString f = settings.value(QStringLiteral("diagnostics/first_frame_log")).toString();
        !f.isEmpty())
        log = std::make_unique<FrameLog>(f, &label);
    label.show();
    return QApplication::exec();
}
