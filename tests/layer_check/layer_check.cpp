#include "layer_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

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

// The text with comments, string and character literals and preprocessor lines blanked out
// (line breaks kept), so that only code is left to read.
QString codeOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    bool lineStart = true;
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        if (c == QLatin1Char('\n')) {
            out += c;
            lineStart = true;
            ++i;
            continue;
        }
        if (lineStart && c == QLatin1Char('#')) {
            // A directive, continued lines included.
            while (i < n && text[i] != QLatin1Char('\n')) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
                    out += QLatin1Char('\n');
                    i += 2;
                    continue;
                }
                ++i;
            }
            continue;
        }
        if (!c.isSpace())
            lineStart = false;
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += QString(text.mid(i, stop - i).count(QLatin1Char('\n')), QLatin1Char('\n'));
            i = stop;
            continue;
        }
        const bool wordBefore = i > 0 && (text[i - 1].isLetterOrNumber() || text[i - 1] == QLatin1Char('_'));
        if (c == QLatin1Char('R') && next == QLatin1Char('"') && !wordBefore) {
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            if (open > 0) {
                const QString close = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
                const qsizetype end = text.indexOf(close, open);
                const qsizetype stop = end < 0 ? n : end + close.size();
                out += QString(text.mid(i, stop - i).count(QLatin1Char('\n')), QLatin1Char('\n'));
                i = stop;
                continue;
            }
        }
        // A quote after a digit or a letter is a digit separator (60'000) or a prefix's end.
        if (c == QLatin1Char('"') || (c == QLatin1Char('\'') && !wordBefore)) {
            ++i;
            while (i < n && text[i] != c && text[i] != QLatin1Char('\n'))
                i += text[i] == QLatin1Char('\\') ? 2 : 1;
            ++i;
            out += QLatin1Char(' ');
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The classes a file defines where other files can see their names: at file scope or in named
// namespaces, qualified ("ns::Name"). Not those in an anonymous namespace, a function or another
// class, nor a nested class defined out of line ("struct Outer::Inner {").
QStringList classesDefined(const QString& text)
{
    static const QRegularExpression token(QStringLiteral(
        R"re(\bnamespace(?:\s+([\w:]+))?\s*\{|(?<!\benum\s)\b(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?:final\s*)?(?=:(?!:)|\{)|[{};])re"));
    struct Scope {
        enum Kind { nameSpace, type, block } kind;
        QString name; // empty for an anonymous namespace
    };
    QList<Scope> scopes;
    std::optional<QString> pendingType;
    QStringList found;
    for (auto m = token.globalMatch(codeOnly(text)); m.hasNext();) {
        const QRegularExpressionMatch t = m.next();
        const QString all = t.captured(0);
        if (all.startsWith(QLatin1String("namespace"))) {
            scopes.append(Scope{Scope::nameSpace, t.captured(1)});
            pendingType.reset();
        } else if (t.capturedLength(2) > 0) {
            pendingType = t.captured(2);
        } else if (all == QLatin1String("{")) {
            if (!pendingType) {
                scopes.append(Scope{Scope::block, QString()});
                continue;
            }
            QStringList path;
            bool visible = true;
            for (const Scope& s : scopes) {
                visible = visible && s.kind == Scope::nameSpace && !s.name.isEmpty();
                path << s.name;
            }
            if (visible)
                found << (path + QStringList{*pendingType}).join(QLatin1String("::"));
            scopes.append(Scope{Scope::type, *pendingType});
            pendingType.reset();
        } else if (all == QLatin1String("}")) {
            if (!scopes.isEmpty())
                scopes.removeLast();
        } else {
            pendingType.reset();
        }
    }
    return found;
}

// Where a statement holding a co_await ends, around the co_await at pos: back to the ";" or the
// block brace before it, on to the ";" after it or the ")" that closes an if's or a loop's
// condition. A "}" closing a lambda or a braced value stays inside the statement.
std::pair<qsizetype, qsizetype> awaitStatement(const QString& code, qsizetype pos)
{
    const auto nextVisible = [&code](qsizetype from) {
        while (from < code.size() && code[from].isSpace())
            ++from;
        return from < code.size() ? code[from] : QChar();
    };
    int depth = 0;
    qsizetype from = pos;
    for (; from > 0; --from) {
        const QChar c = code[from - 1];
        if (c == QLatin1Char('}') && depth == 0) {
            if (!QStringLiteral(",)(.-+&|?:=!<>*/]").contains(nextVisible(from)))
                break;
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            ++depth;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            if (depth > 0)
                --depth;
            else if (c == QLatin1Char('{'))
                break;
        } else if (c == QLatin1Char(';') && depth == 0) {
            break;
        }
    }
    depth = 0;
    qsizetype to = pos;
    for (; to < code.size(); ++to) {
        const QChar c = code[to];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (depth > 0) {
                --depth;
                continue;
            }
            if (c == QLatin1Char('}'))
                break;
            const QChar after = nextVisible(to + 1);
            if (after == QLatin1Char('{') || after.isLetter() || after == QLatin1Char('_'))
                break;
        } else if (c == QLatin1Char(';') && depth == 0) {
            break;
        }
    }
    return {from, to};
}

// What GCC 12 miscompiles in a statement holding a co_await, each with its line: a lambda
// capturing by value ("[=]", "[x]", "[y = z]", "[*this]") has its captures destroyed twice (a
// QString or a shared_ptr loses a reference it never had), and a conditional operator with class
// values runs both branches and destroys both results. Either goes into a statement of its own.
QList<std::pair<int, QString>> awaitPitfalls(const QString& code)
{
    static const QRegularExpression await(QStringLiteral(R"re(\bco_await\b)re"));
    static const QRegularExpression lambda(
        QStringLiteral(R"re((?<![\w\])])\[([^\[\]]*)\]\s*(?=[({]|mutable\b|->))re"));
    static const QRegularExpression byReference(QStringLiteral(R"re(^\s*(&\s*\w*|this)\s*$)re"));
    const auto lineAt = [&code](qsizetype pos) { return int(code.left(pos).count(QLatin1Char('\n'))) + 1; };
    QList<std::pair<int, QString>> found;
    qsizetype checkedUntil = -1;
    for (auto a = await.globalMatch(code); a.hasNext();) {
        const qsizetype pos = a.next().capturedStart();
        if (pos < checkedUntil)
            continue;
        const auto [from, to] = awaitStatement(code, pos);
        checkedUntil = to;
        const QString statement = code.mid(from, to - from);
        for (auto l = lambda.globalMatch(statement); l.hasNext();) {
            const QRegularExpressionMatch m = l.next();
            const QStringList captures = m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
            const bool byValue = std::any_of(captures.cbegin(), captures.cend(), [](const QString& c) {
                return !byReference.match(c).hasMatch();
            });
            if (byValue)
                found.append({lineAt(from + m.capturedStart()), QStringLiteral("a lambda capturing by value")});
        }
        if (const qsizetype q = statement.indexOf(QLatin1Char('?')); q >= 0)
            found.append({lineAt(from + q), QStringLiteral("a conditional operator")});
    }
    return found;
}

// The lines of lambda coroutines with captures that are started with fireAndForget: their
// closure dies with the scope that made it, while the coroutine reads its captures later.
// Parameters live in the coroutine's frame; pass what it needs that way.
QList<int> orphanedClosures(const QString& code)
{
    static const QRegularExpression coroutineLambda(QStringLiteral(
        R"re(\bauto\s+(\w+)\s*=\s*\[([^\[\]]*)\]\s*\([^()]*\)\s*(?:mutable\s*)?->\s*QCoro::Task\b)re"));
    QList<int> lines;
    for (auto m = coroutineLambda.globalMatch(code); m.hasNext();) {
        const QRegularExpressionMatch lambda = m.next();
        if (lambda.captured(2).trimmed().isEmpty())
            continue;
        const QRegularExpression started(
            QStringLiteral(R"re(\bfireAndForget\s*\(\s*%1\s*\()re").arg(QRegularExpression::escape(lambda.captured(1))));
        if (started.match(code, lambda.capturedEnd()).hasMatch())
            lines << int(code.left(lambda.capturedStart()).count(QLatin1Char('\n'))) + 1;
    }
    return lines;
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
    // Two classes of one name, each with its inline members (constructors, destructors): the
    // linker keeps one of each member for the whole program, which then runs one class's code
    // on the other's objects.
    QMap<QString, QStringList> definedIn;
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
        for (const QString& name : classesDefined(text))
            if (!definedIn[name].contains(rel))
                definedIn[name] << rel;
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
        const QString code = codeOnly(text);
        for (const auto& [line, what] : awaitPitfalls(code))
            report.violations << QStringLiteral("%1:%2: %3 in a co_await statement").arg(rel, QString::number(line), what);
        for (int line : orphanedClosures(code))
            report.violations << QStringLiteral("%1:%2: a capturing lambda coroutine started by fireAndForget")
                                     .arg(rel, QString::number(line));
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
    for (auto d = definedIn.cbegin(); d != definedIn.cend(); ++d) {
        if (d->size() < 2)
            continue;
        QStringList files = *d;
        files.sort();
        report.violations << QStringLiteral("%1: class %2 is also defined in %3")
                                 .arg(files.first(), d.key(), files.mid(1).join(QLatin1String(", ")));
    }
    return report;
}

} // namespace layercheck
