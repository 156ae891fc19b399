/*
 * One mutex guards the folder, so it can be set and read from different threads.
 */
#include "core/platform/module_folder.h"

#include <QCoreApplication>
#include <QMutex>

namespace {

QMutex folderLock;
QString folderSet;

} // namespace

void setModuleFolder(const QString& folder)
{
    QMutexLocker lock(&folderLock);
    folderSet = folder;
}

QString moduleFolder()
{
    QMutexLocker lock(&folderLock);
    return folderSet.isEmpty() ? QCoreApplication::applicationDirPath() : folderSet;
}
