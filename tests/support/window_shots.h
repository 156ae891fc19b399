#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QWidget>

namespace testutil {

// Saves a picture of window as name in the folder the environment variable envVar names;
// nothing when it is unset. Demo tests take their pictures so.
inline void shotWhenAsked(QWidget& window, const char* envVar, const char* name)
{
    const QString dir = qEnvironmentVariable(envVar);
    if (dir.isEmpty())
        return;
    QCoreApplication::processEvents();
    window.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

} // namespace testutil
