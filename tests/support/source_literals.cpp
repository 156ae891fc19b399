/*
 * Reads the application's sources as text and finds their string literals without a compiler.
 * scanSourceFile() goes through a file once, decoding literals and blanking them in a copy of
 * equal length, so an offset means the same place in both. sourceLiterals() lists the tokens as
 * found, while literalsOfCalls() searches the blanked copy for calls and picks the tokens whose
 * offsets fall inside the parentheses. The scan is made on first use and kept for the process.
 */
#include "support/source_literals.h"

#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cctype>

namespace testutil {
namespace {

struct LiteralToken {
    int start = 0; // offset of the opening quote in the file
    int end = 0;   // offset after the closing quote
    int line = 0;
    QString text;
};

// One file after scanning. Offsets in code and in the tokens refer to the same text, so nothing
// may be inserted into or removed from code.
struct ScannedSource {
    QString path;
    QString code; // the text with comments and literals blanked (same offsets)
    QList<LiteralToken> literals;
};

uint literalHexValue(const QString& digits, bool* ok)
{
    return digits.toUInt(ok, 16);
}

// Decodes the body of a literal, from just after its opening quote; i ends after the closing one.
QString readLiteralBody(const QString& s, int& i, int& line)
{
    QString out;
    // The loop ends at the first quote that is not escaped: an escape is consumed as a pair, so
    // the quote in \" never reaches this test.
    while (i < s.size() && s.at(i) != QLatin1Char('"')) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\n'))
            ++line;
        if (c != QLatin1Char('\\') || i + 1 >= s.size()) {
            out.append(c);
            ++i;
            continue;
        }
        const QChar e = s.at(i + 1);
        i += 2;
        if (e == QLatin1Char('u') || e == QLatin1Char('U')) {
            const int n = e == QLatin1Char('u') ? 4 : 8;
            bool ok = false;
            const uint cp = literalHexValue(s.mid(i, n), &ok);
            if (ok) {
                const char32_t u = cp;
                out.append(QString::fromUcs4(&u, 1));
                i += n;
            }
        } else if (e == QLatin1Char('n')) {
            out.append(QLatin1Char('\n'));
        } else if (e == QLatin1Char('t')) {
            out.append(QLatin1Char('\t'));
        } else if (e == QLatin1Char('x')) {
            // Bytes (file signatures, separators), never text shown: left out.
            while (i < s.size() && isxdigit(s.at(i).toLatin1()))
                ++i;
        } else {
            // Covers the escaped quote and the escaped backslash: the character after the
            // backslash stands for itself.
            out.append(e);
        }
    }
    ++i;
    return out;
}

ScannedSource scanSourceFile(const QString& path, const QString& relative)
{
    ScannedSource f;
    f.path = relative;
    // A file that cannot be opened yields an entry with its path but no code and no literals.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    const QString s = QString::fromUtf8(file.readAll());
    f.code = s;
    int line = 1;
    int i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
        } else if (c == QLatin1Char('/') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('/')) {
            while (i < s.size() && s.at(i) != QLatin1Char('\n'))
                f.code[i++] = QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('*')) {
            while (i + 1 < s.size() &&
                   !(s.at(i) == QLatin1Char('*') && s.at(i + 1) == QLatin1Char('/'))) {
                // Line breaks inside the comment stay in code, because literalsOfCalls() counts
                // them there to get a call's line.
                if (s.at(i) == QLatin1Char('\n'))
                    ++line;
                else
                    f.code[i] = QLatin1Char(' ');
                ++i;
            }
            i += 2;
        } else if (c == QLatin1Char('\'')) {
            // A character literal: '"' must not open a string.
            ++i;
            // An escaped character is skipped as a pair, so '\'' does not end at its middle quote.
            while (i < s.size() && s.at(i) != QLatin1Char('\'')) {
                if (s.at(i) == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            ++i;
        } else if (c == QLatin1Char('"') && i > 0 && s.at(i - 1) == QLatin1Char('R') &&
                   i + 1 < s.size()) {
            // A raw literal R"delim(...)delim".
            const int open = s.indexOf(QLatin1Char('('), i);
            // For R"x(a "b" c)x" the delimiter is x and the literal ends at )x", so the quotes
            // inside do not close it. Nothing is decoded, as escapes have no meaning in a raw
            // literal.
            const QString delim = s.mid(i + 1, open - i - 1);
            const QString close = QLatin1Char(')') + delim + QLatin1Char('"');
            const int endAt = s.indexOf(close, open);
            LiteralToken t{i, endAt + int(close.size()), line, s.mid(open + 1, endAt - open - 1)};
            // Added after the token took its line, which is thus the line where the literal opens.
            line += t.text.count(QLatin1Char('\n'));
            for (int k = t.start; k < t.end; ++k)
                if (f.code.at(k) != QLatin1Char('\n'))
                    f.code[k] = QLatin1Char(' ');
            f.literals.append(t);
            i = t.end;
        } else if (c == QLatin1Char('"')) {
            LiteralToken t;
            t.start = i;
            t.line = line;
            ++i;
            t.text = readLiteralBody(s, i, line);
            t.end = i;
            for (int k = t.start; k < t.end; ++k)
                f.code[k] = QLatin1Char(' ');
            f.literals.append(t);
        } else {
            ++i;
        }
    }
    return f;
}

const QList<ScannedSource>& scannedSources()
{
    // Initialised once, on the first call; later calls return the same list, so callers can hold
    // references into it.
    static const QList<ScannedSource> files = [] {
        QList<ScannedSource> out;
        const QDir root(testpaths::sourceDir());
        QDirIterator it(root.filePath(QStringLiteral("src")),
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out.append(scanSourceFile(path, root.relativeFilePath(path)));
        }
        return out;
    }();
    return files;
}

// The colon counts as part of a name, so searching for "pixmap" passes over
// "IconsaxIcon::pixmap(": a qualified call is found only by its qualified name.
bool calleeChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char(':');
}

// A literal only compared with (QLatin1String("cardio")), not a value handed on.
bool comparedOnlyLiteral(const QString& code, int start)
{
    // Steps back over spaces and line breaks, so a literal wrapped onto the next line is still
    // seen as the argument of its wrapper.
    int i = start - 1;
    while (i >= 0 && code.at(i).isSpace())
        --i;
    const QString before = code.left(i + 1);
    return before.endsWith(QLatin1String("QLatin1String(")) ||
           before.endsWith(QLatin1String("QLatin1StringView(")) ||
           before.endsWith(QLatin1String("QLatin1Char("));
}

} // namespace

QList<SourceLiteral> sourceLiterals()
{
    QList<SourceLiteral> out;
    for (const ScannedSource& f : scannedSources())
        for (const LiteralToken& t : f.literals)
            out.append({f.path, t.line, t.text});
    return out;
}

QList<CallLiterals> literalsOfCalls(const QStringList& callees)
{
    QList<CallLiterals> out;
    for (const ScannedSource& f : scannedSources()) {
        // Entries come out grouped by file and then by callee in the order given, so calls of
        // different callees are not in source order.
        for (const QString& callee : callees) {
            const QString pattern = callee + QLatin1Char('(');
            for (int at = f.code.indexOf(pattern); at >= 0; at = f.code.indexOf(pattern, at + 1)) {
                if (at > 0 && calleeChar(f.code.at(at - 1)))
                    continue;
                // The call's span: up to its matching parenthesis.
                const int open = at + int(callee.size());
                // Counts nesting: in f(g(1), 2) the depth goes 1, 2, 1, 0 and the span ends at the
                // last parenthesis. Parentheses inside string literals are blanked in code and do
                // not disturb the count.
                int depth = 0;
                int close = open;
                for (; close < f.code.size(); ++close) {
                    if (f.code.at(close) == QLatin1Char('('))
                        ++depth;
                    else if (f.code.at(close) == QLatin1Char(')') && --depth == 0)
                        break;
                }
                CallLiterals call{
                    f.path, int(f.code.left(at).count(QLatin1Char('\n'))) + 1, callee, {}};
                // Literals of calls nested in the arguments are included too, since only the outer
                // span is tested.
                for (const LiteralToken& t : f.literals)
                    if (t.start > open && t.end <= close && !comparedOnlyLiteral(f.code, t.start))
                        call.literals.append(t.text);
                // A call without literals is kept with an empty list, so the entries also tell how
                // many calls there are.
                out.append(call);
            }
        }
    }
    return out;
}

} // namespace testutil
