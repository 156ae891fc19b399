#pragma once

#include <QString>
#include <QStringList>

// Reads the library manifest the build writes (one line a library: name, folder, the
// libraries it names) and checks a source tree against it: every quoted #include must land
// in the file's own library or one it may use (directly or through those it names), and no
// literal colour may be written outside the theme, no two files may define a class of one
// name where the whole program sees it, and no lambda capturing by value nor conditional
// operator may be written in a statement holding a co_await (GCC 12 miscompiles both), nor a
// capturing lambda coroutine be started with fireAndForget (its closure dies first).
namespace layercheck {

struct Report {
    QStringList violations; // "<file>: <what>"
    int filesChecked = 0;
};

Report check(const QString& manifestPath, const QString& sourceRoot);

} // namespace layercheck
