#include "layer_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace layercheck {
namespace {

struct Library {
    QString folder;
    QStringList deps;
};

QHash<QString, Library> readManifest(const QString& path, QStringList& errors)
{
    QHash<QString, Library> libs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errors << QStringLiteral("%1: cannot be read").arg(path);
        return libs;
    }
    while (!file.atEnd()) {
        const QStringList parts =
            QString::fromUtf8(file.readLine()).split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts);
        if (parts.size() >= 2)
            libs.insert(parts[0], Library{parts[1], parts.mid(2)});
    }
    return libs;
}

// The folders a library may include from: its own and those of everything it names.
QSet<QString> allowedFolders(const QHash<QString, Library>& libs, const QString& name)
{
    QSet<QString> seen;
    QSet<QString> folders;
    QStringList todo{name};
    while (!todo.isEmpty()) {
        const QString n = todo.takeLast();
        if (seen.contains(n) || !libs.contains(n))
            continue;
        seen.insert(n);
        folders.insert(libs[n].folder);
        todo << libs[n].deps;
    }
    return folders;
}

// The library whose folder holds the path (the longest folder wins), or "" for none.
QString ownerOf(const QHash<QString, Library>& libs, const QString& relPath)
{
    QString best;
    int bestLen = -1;
    for (auto it = libs.cbegin(); it != libs.cend(); ++it) {
        const QString prefix = it->folder + QLatin1Char('/');
        if (relPath.startsWith(prefix) && prefix.size() > bestLen) {
            best = it.key();
            bestLen = int(prefix.size());
        }
    }
    return best;
}

const QRegularExpression& includeLine()
{
    static const QRegularExpression re(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                       QRegularExpression::MultilineOption);
    return re;
}

// A colour written as a number or a "#rrggbb" string where a theme token belongs.
const QRegularExpression& literalColour()
{
    static const QRegularExpression re(QStringLiteral(
        R"re(QColor::fromRgba?\s*\(\s*(0x|\d)|QColor\s*[({]\s*(0x|\d+\s*,|"#|QStringLiteral\("#)|QColor::fromString\s*\(\s*"#)re"));
    return re;
}

} // namespace

Report check(const QString& manifestPath, const QString& sourceRoot)
{
    Report report;
    const QHash<QString, Library> libs = readManifest(manifestPath, report.violations);
    if (libs.isEmpty()) {
        report.violations << QStringLiteral("%1: no library declared").arg(manifestPath);
        return report;
    }
    const QDir root(sourceRoot);
    QHash<QString, QSet<QString>> allowed;
    QDirIterator it(sourceRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        const QString owner = ownerOf(libs, rel);
        if (owner.isEmpty())
            continue; // the executable's own files (main.cpp) may use everything
        if (!allowed.contains(owner))
            allowed.insert(owner, allowedFolders(libs, owner));
        const QSet<QString>& mayUse = allowed[owner];
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        ++report.filesChecked;
        auto m = includeLine().globalMatch(text);
        while (m.hasNext()) {
            const QString inc = m.next().captured(1);
            if (!root.exists(inc))
                continue; // a generated or same-folder file
            const QString target = ownerOf(libs, inc);
            if (!target.isEmpty() && !mayUse.contains(libs[target].folder))
                report.violations << QStringLiteral("%1: includes %2 (%3 does not use %4)")
                                         .arg(rel, inc, owner, target);
        }
        if (!rel.startsWith(QLatin1String("core/theme/"))) {
            const auto colour = literalColour().match(text);
            if (colour.hasMatch()) {
                const int line = int(text.left(colour.capturedStart()).count(QLatin1Char('\n'))) + 1;
                report.violations << QStringLiteral("%1:%2: literal colour outside the theme")
                                         .arg(rel)
                                         .arg(line);
            }
        }
    }
    return report;
}

} // namespace layercheck
