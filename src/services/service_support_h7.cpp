#include "services/service_support_h7.h"

#include <QList>

#include <optional>

namespace service {
namespace {

// The parameters after the disposition type, split on ";" outside quotes.
QList<QByteArray> dispositionParams(const QByteArray& header)
{
    QList<QByteArray> params;
    QByteArray current;
    bool quoted = false;
    bool escaped = false;
    for (const char c : header) {
        if (escaped) {
            escaped = false;
        } else if (quoted && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            params << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    params << current.trimmed();
    return params;
}

// The text of a quoted string (an unterminated one runs to the end), else the value itself.
QByteArray unquoted(const QByteArray& value)
{
    if (!value.startsWith('"'))
        return value;
    QByteArray out;
    bool escaped = false;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (!escaped && c == '\\') {
            escaped = true;
            continue;
        }
        if (!escaped && c == '"')
            break;
        escaped = false;
        out += c;
    }
    return out;
}

// charset'language'percent-encoded text; only the two charsets every sender must support.
std::optional<QString> extendedValue(const QByteArray& value)
{
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    if (second < 0)
        return std::nullopt;
    const QByteArray charset = value.left(first).toLower();
    const QByteArray text = QByteArray::fromPercentEncoding(value.mid(second + 1));
    if (charset == "utf-8")
        return QString::fromUtf8(text);
    if (charset == "iso-8859-1")
        return QString::fromLatin1(text);
    return std::nullopt;
}

// A suggested name must never lead outside the folder it is saved in.
QString bareName(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            out.clear();
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out += c;
    }
    // Leading dots would hide the file (and "." or ".." name no file at all).
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.trimmed();
}

} // namespace

QString dispositionFileName(const QByteArray& header)
{
    std::optional<QString> plain;
    std::optional<QString> extended;
    const QList<QByteArray> params = dispositionParams(header);
    for (qsizetype i = 0; i < params.size(); ++i) {
        const qsizetype eq = params[i].indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = params[i].left(eq).trimmed().toLower();
        const QByteArray value = params[i].mid(eq + 1).trimmed();
        if (key == "filename*" && !extended)
            extended = extendedValue(unquoted(value));
        else if (key == "filename" && !plain)
            plain = QString::fromUtf8(unquoted(value));
    }
    if (extended) {
        const QString name = bareName(*extended);
        if (!name.isEmpty())
            return name;
    }
    return plain ? bareName(*plain) : QString();
}

} // namespace service
