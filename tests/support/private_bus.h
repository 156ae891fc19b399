/*
 * Starts a daemon from a generated configuration and reads the address it prints, which tests then
 * connect to. The constructor blocks until that line arrives, the process ends or ten seconds
 * pass. Each early return leaves the address empty, so callers check it before use.
 */
#pragma once

// A dbus-daemon of the test's own, listening in a temporary folder: code under test talks real
// D-Bus without touching the desktop's buses. Nothing is activated on it.

#include "support/wait.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace testutil {

class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The socket is created inside the temporary folder, and the policy lets any client own
        // any name and send to any destination.
        file.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                "1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_dir.path())
                .toUtf8());
        // Flushes the buffered text, so the daemon reads a complete configuration.
        file.close();
        // Without forking, the daemon stays the direct child that the destructor can stop;
        // descriptor 1 is the standard output read below.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config,
                                QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // Also ends on NotRunning, so a failed start doesn't use up the whole timeout.
        if (!waitUntil([this] {
                return m_daemon.canReadLine() || m_daemon.state() == QProcess::NotRunning;
            }, 10000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        // Asks politely first, then kills after three seconds.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    QString address() const { return m_address; }

private:
    // Declared before the process, so the folder is removed after it is gone.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace testutil
