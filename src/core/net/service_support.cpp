/*
 * Checks and builds the JSON that services exchange with the backend, and turns raw file data into
 * names, content types and data URLs. Answers enter as QJsonValue and pass through asMap or
 * asList, on which the stricter list helpers build; a wrong shape there throws ShapeError. Request
 * bodies leave as OJson with their keys in a chosen order, and bad caller input throws
 * std::invalid_argument instead. File names from a header go through splitting, unquoting,
 * decoding and a final cut to a bare name. No state is shared between calls.
 */
#include "core/net/service_support.h"

#include <QDebug>
#include <QList>

#include <charconv>
#include <optional>
#include <stdexcept>

namespace service {
namespace {

// The parameters after the disposition type, split on ";" outside quotes.
QList<QByteArray> dispositionParams(const QByteArray& header)
{
    // Pieces keep their quotes and backslashes for unquoted to strip later: attachment;
    // filename="a;b.pdf" gives attachment and filename="a;b.pdf". The first piece is the
    // disposition type, which the caller drops because it has no "=".
    QList<QByteArray> params;
    QByteArray current;
    bool quoted = false;
    bool escaped = false;
    for (const char c : header) {
        // The character after a backslash is taken as it is, so \" inside a quoted name does not
        // end the quoting and expose a later ";".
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
    // Starts behind the opening quote and stops at the first unescaped one; "a\"b" comes out as
    // a"b.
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
    // For UTF-8''na%C3%AFve.txt the quotes sit at 5 and 6: the charset is utf-8, the language is
    // empty and the rest decodes to naïve.txt. The language is not used.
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
    // An unsupported charset counts as no value, so the caller can still use the plain "filename".
    return std::nullopt;
}

// A suggested name must never lead outside the folder it is saved in.
QString bareName(const QString& name)
{
    // Each slash or backslash throws away what was gathered so far, leaving the last segment:
    // "../../a.pdf" gives "a.pdf", and a name ending in a slash gives "".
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


ShapeError::ShapeError(const QString& what)
    : std::runtime_error("unexpected response shape: " + what.toStdString())
{
}

QJsonObject asMap(const QJsonValue& body, const char* what)
{
    if (!body.isObject())
        throw ShapeError(QStringLiteral("%1 is not a map").arg(QLatin1String(what)));
    return body.toObject();
}

QJsonArray asList(const QJsonValue& body, const char* what)
{
    if (!body.isArray())
        throw ShapeError(QStringLiteral("%1 is not a list").arg(QLatin1String(what)));
    return body.toArray();
}

QJsonArray asListOfMaps(const QJsonValue& body, const char* what)
{
    const QJsonArray list = asList(body, what);
    // One bad element rejects the whole list; mapsOf is the lenient counterpart that skips it.
    for (const QJsonValue& v : list)
        if (!v.isObject())
            throw ShapeError(QStringLiteral("%1 holds a non-map").arg(QLatin1String(what)));
    return list;
}

QJsonValue required(const QJsonObject& map, const QString& key)
{
    // value() gives Undefined for an absent key. An empty string, 0 or false counts as present and
    // is returned.
    const QJsonValue v = map.value(key);
    if (v.isUndefined() || v.isNull())
        throw ShapeError(QStringLiteral("\"%1\" is missing").arg(key));
    return v;
}

QJsonArray listUnder(const QJsonObject& map, const QString& key)
{
    // Only absence is forgiven: a value that is present but no list of maps still throws
    // ShapeError.
    const QJsonValue v = map.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    return asListOfMaps(v, "list");
}

QJsonArray listOrUnder(const QJsonValue& body, const QString& key)
{
    // A map without the key therefore gives an empty list, while a body that is neither list nor
    // map throws in asMap.
    if (body.isArray())
        return asListOfMaps(body);
    return listUnder(asMap(body), key);
}

QString extensionOf(const QString& fileName, const QString& fallback)
{
    // Only the last dot counts: "a.tar.gz" gives "gz". A name ending in a dot has no text after it
    // and gets the fallback.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName.size() - 1)
        return fallback;
    return fileName.mid(dot + 1).toLower();
}

QString decimalText(double value)
{
    char buf[64];
    // to_chars ignores the locale, so the decimal sign is a point everywhere. It writes no
    // terminating zero, hence the length taken from res.ptr.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    QString s = QString::fromLatin1(buf, int(res.ptr - buf));
    // 70 is written as "70" and becomes "70.0"; 1e+30, nan and inf are recognised by their letters
    // and stay as they are.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('n')) &&
        !s.contains(QLatin1Char('i')))
        s += QStringLiteral(".0");
    return s;
}

QString dispositionFileName(const QByteArray& header)
{
    std::optional<QString> plain;
    std::optional<QString> extended;
    const QList<QByteArray> params = dispositionParams(header);
    // The first readable value of each kind wins. A "filename*" that cannot be decoded leaves
    // extended unset, so a later one may still fill it.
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
        // Cleaning can leave nothing, as with "..", and then the plain name gets its turn.
        const QString name = bareName(*extended);
        if (!name.isEmpty())
            return name;
    }
    return plain ? bareName(*plain) : QString();
}

QJsonArray mapsOf(const QJsonArray& list, const char* what)
{
    QJsonArray maps;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonValue entry = list.at(i);
        if (entry.isObject()) {
            maps.append(entry);
            continue;
        }
        // The number logged is the position in the received list, not in the shortened result.
        qDebug().noquote() << QStringLiteral("[Models] skipped %1 entry %2: not a map")
                                  .arg(QLatin1String(what))
                                  .arg(i);
    }
    return maps;
}

QString imageContentType(const QString& ext)
{
    // The comparison is case-sensitive and fits the lower-case text extensionOf returns; "jpg" and
    // unknown extensions reach the last line.
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

QString imageDataUrl(const QByteArray& bytes, const QString& fileName)
{
    if (bytes.isEmpty())
        throw std::invalid_argument("imageDataUrl: no bytes");
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray jpegSignature("\xff\xd8\xff", 3);
    bool png = false;
    // The bytes outrank the name: PNG data called "a.jpg" is sent as image/png, and JPEG data
    // called "a.png" as image/jpeg.
    if (bytes.startsWith(pngSignature))
        png = true;
    else if (!bytes.startsWith(jpegSignature))
        png = extensionOf(fileName, QString()) == QLatin1String("png");
    const QLatin1String mime = png ? QLatin1String("image/png") : QLatin1String("image/jpeg");
    return QLatin1String("data:") + mime + QLatin1String(";base64,") +
           QString::fromLatin1(bytes.toBase64());
}

void requireDataUrl(const QString& text, const char* what)
{
    // "data:" takes 5 characters and the marker 8. In data:image/png;base64,AA the marker is at
    // 14, so 14 > 5 proves a MIME type and 22 < 24 a payload. The payload is not decoded here.
    const qsizetype marker = text.indexOf(QLatin1String(";base64,"));
    const bool valid =
        text.startsWith(QLatin1String("data:")) && marker > 5 && marker + 8 < text.size();
    if (!valid)
        throw std::invalid_argument(std::string(what) + " is not a Base64 data URL");
}

OJson orderedMap(const QJsonObject& map, const QStringList& keys)
{
    OJson out = OJson::object();
    for (const QString& key : keys) {
        // constFind tells an absent key from one holding null; null is copied. The order has to
        // come from keys because QJsonObject sorts its own.
        const auto it = map.constFind(key);
        if (it == map.constEnd())
            throw std::invalid_argument("missing key \"" + key.toStdString() + "\"");
        out.set(key, OJson(it.value()));
    }
    return out;
}

OJson orderedList(const QJsonArray& list, const QStringList& keys)
{
    OJson out = OJson::array();
    for (const QJsonValue& item : list) {
        if (!item.isObject())
            throw std::invalid_argument("list element is not a map");
        out.append(orderedMap(item.toObject(), keys));
    }
    return out;
}

// Hands the body back so that a call can wrap it in place; operation only names the culprit in the
// error.
OJson objectBody(OJson body, const char* operation)
{
    if (!body.isObject())
        throw std::invalid_argument(std::string(operation) + ": the body is not a map");
    return body;
}

} // namespace service
