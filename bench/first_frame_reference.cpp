// The start-up figure's reference: the smallest Qt Widgets program, one label in a window of
// the client's size. Like the client, it reads its INI and, when "diagnostics/first_frame_log"
// names a file, appends "first_frame <monotonic ns> <process CPU µs> <minor page faults>" there
// once its first frame is on screen.
#include "frame_log.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvanta"),
                       QStringLiteral("FirstFrameReference"));
    QLabel label(QStringLiteral("Corvanta"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(1280, 720);
    std::unique_ptr<benchframe::FrameLog> log;
    if (const QString f = settings.value(QStringLiteral("diagnostics/first_frame_log")).toString();
        !f.isEmpty())
        log = std::make_unique<benchframe::FrameLog>(f, &label);
    label.show();
    return QApplication::exec();
}
