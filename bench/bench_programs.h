#pragma once

#include <QCoreApplication>
#include <QString>

// The programs the figures start, found beside this one in the build folder (no absolute
// paths on the compile line, so a second clone still hits the compiler cache).
inline QString benchProgram(const char* pathFromBuildFolder)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../") +
           QString::fromLatin1(pathFromBuildFolder);
}
inline QString clientProgram() { return benchProgram("src/corvanta"); }
inline QString standinProgram() { return benchProgram("tests/corvanta_standin"); }
inline QString referenceProgram() { return benchProgram("bench/corvanta_first_frame_reference"); }
inline QString sameLibrariesReferenceProgram()
{
    return benchProgram("bench/corvanta_same_libraries_reference");
}
