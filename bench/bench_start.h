#pragma once

// A program started as a user starts it, but in folders of its own: a temporary HOME, XDG
// folders and TMPDIR (where the single-instance socket goes, removed with the rest), and its
// INI ($XDG_CONFIG_HOME/Corvanta/<name>.ini, copied from a template) with
// "diagnostics/first_frame_log" naming the file where the program writes its first frame.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace benchstart {

class Folders {
public:
    // iniName: the application name of the program's INI under the organisation "Corvanta".
    Folders(const QString& iniName, const QString& templateIni, const QString& platform)
    {
        const QString home = m_dir.filePath(QStringLiteral("home"));
        const QString config = m_dir.filePath(QStringLiteral("config"));
        const QString runtime = m_dir.filePath(QStringLiteral("run"));
        for (const QString& sub : {home, config, runtime, m_dir.filePath(QStringLiteral("data")),
                                   m_dir.filePath(QStringLiteral("cache"))})
            QDir().mkpath(sub);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        m_ini = config + QStringLiteral("/Corvanta/") + iniName + QStringLiteral(".ini");
        QDir().mkpath(QFileInfo(m_ini).absolutePath());
        if (!templateIni.isEmpty())
            QFile::copy(templateIni, m_ini);
        m_frameLog = m_dir.filePath(QStringLiteral("first_frame.log"));
        {
            QSettings s(m_ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("diagnostics/first_frame_log"), m_frameLog);
        }
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), home);
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Each start has a home of its own, so a killed one's socket is never reused.
        m_env.insert(QStringLiteral("TMPDIR"), runtime);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    QString ini() const { return m_ini; }
    QString frameLog() const { return m_frameLog; }
    QProcessEnvironment environment() const { return m_env; }

    // The first line of the frame log once it is whole ("first_frame <ns> <cpu µs> <faults>"),
    // else empty.
    QByteArray frameLine() const
    {
        QFile frame(m_frameLog);
        if (!frame.open(QIODevice::ReadOnly))
            return {};
        const QByteArray line = frame.readLine();
        return line.startsWith("first_frame ") && line.endsWith('\n') ? line : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QString m_ini;
    QString m_frameLog;
    QProcessEnvironment m_env;
};

inline void stop(QProcess& child)
{
    child.terminate();
    if (!child.waitForFinished(3000)) {
        child.kill();
        child.waitForFinished(3000);
    }
}

} // namespace benchstart
