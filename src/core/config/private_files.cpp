/*
 * Creates folders and files with owner-only modes and tightens existing ones, changing a mode only
 * where it differs. The database and own-folder functions are built from the smaller ones.
 */
#include "core/config/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
// A folder needs the execute bit as well, or its owner could not enter it.
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
// The mode's bits as Qt names them (its ReadUser flags follow the process's rights instead).
constexpr QFile::Permissions kModeBits = kOwnerFolder | QFile::ReadGroup | QFile::WriteGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                         QFile::ExeOther;

void tightenMode(const QString& path, QFile::Permissions mode)
{
    const QFileInfo info(path);
    // Links are skipped because setPermissions would change the file they point to.
    if (info.exists() && !info.isSymLink() && (info.permissions() & kModeBits) != mode)
        QFile::setPermissions(path, mode);
}

} // namespace

namespace privatefiles {

bool makeFolder(const QString& dir)
{
    if (dir.isEmpty())
        return false;
    // The folders mkpath is about to make, deepest first.
    QStringList missing;
    // Must run before mkpath, which erases the difference between new and old folders. With only
    // /a present, /a/b/c records /a/b/c and /a/b.
    for (QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath()); !QFileInfo::exists(d);
         d = QFileInfo(d).absolutePath()) {
        missing << d;
        if (QFileInfo(d).isRoot())
            break;
    }
    if (!QDir().mkpath(dir))
        return false;
    for (const QString& made : missing)
        tightenMode(made, kOwnerFolder);
    return true;
}

bool makeOwnFolder(const QString& dir)
{
    if (!makeFolder(dir))
        return false;
    tightenMode(dir, kOwnerFolder);
    return true;
}

void restrictFile(const QString& path)
{
    tightenMode(path, kOwnerFile);
}

void createFile(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        // NewOnly fails if the file appeared since the check; control then falls through to
        // restrictFile.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
            return;
    }
    restrictFile(path);
}

void prepareDatabase(const QString& path)
{
    makeFolder(QFileInfo(path).absolutePath());
    createFile(path);
    for (const char* side : {"-wal", "-shm", "-journal"})
        restrictFile(path + QLatin1String(side));
}

} // namespace privatefiles
