/*
 * Finds the updater from the application's folder, starts it as a process that outlives this one,
 * and ends the application through the event loop.
 */
#include "core/platform/velopack_updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

VelopackUpdater::VelopackUpdater(QString appDir)
    : m_appDir(appDir.isEmpty() ? QCoreApplication::applicationDirPath() : std::move(appDir))
{
}

QString VelopackUpdater::updaterPath() const
{
    // The ".." is resolved as text, without touching the disk: C:/App/current gives C:/App.
    const QString above = QDir::cleanPath(m_appDir + QStringLiteral("/.."));
    return QDir::toNativeSeparators(above + QStringLiteral("/Update.exe"));
}

bool VelopackUpdater::updaterExists() const
{
    return QFileInfo(QDir::fromNativeSeparators(updaterPath())).isFile();
}

void VelopackUpdater::startDetached(const QString& program, const QStringList& args)
{
    // This object may go at the end of the call: a detached process is not tied to it.
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (!process.startDetached()) {
        const QString reason = process.errorString().isEmpty()
                                   ? QStringLiteral("could not start ") + program
                                   : process.errorString();
        throw std::runtime_error(reason.toStdString());
    }
}

qint64 VelopackUpdater::processId() const
{
    return QCoreApplication::applicationPid();
}

void VelopackUpdater::exitApplication()
{
    // Only asks the event loop to end, so control returns to the caller first.
    QCoreApplication::exit(0);
}
