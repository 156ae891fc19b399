/*
 * Reads the source and build folders once, at first use, from test_paths.txt in the running
 * program's folder and hands them out by position. A missing or short file aborts the process, so
 * neither getter returns an empty path.
 */
#include "support/test_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace testpaths {
namespace {

// Lines of test_paths.txt: the source folder, then the build folder.
const QStringList& storedPaths()
{
    static const QStringList paths = [] {
        // canonicalPath() resolves the link to the program itself, so the working directory plays
        // no part.
        const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        QFile file(programDir + QStringLiteral("/test_paths.txt"));
        QStringList lines;
        if (file.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() < 2) {
            std::fprintf(stderr, "test paths: no source and build folder in %s\n",
                         qPrintable(file.fileName()));
            std::abort();
        }
        return lines;
    }();
    return paths;
}

} // namespace

QString sourceDir()
{
    return storedPaths().at(0);
}

QString binaryDir()
{
    return storedPaths().at(1);
}

} // namespace testpaths
