/*
 * Filters record lists and builds or checks Base64 data URLs for images. Bad list entries are
 * dropped with a log line, whereas bad image input throws std::invalid_argument. The functions
 * keep no state between calls apart from two constant signatures.
 */
#include "services/service_support_h8.h"

#include "services/service_support.h"

#include <QDebug>
#include <QJsonValue>

#include <stdexcept>

namespace service {

QJsonArray mapsOf(const QJsonArray& list, const char* what)
{
    QJsonArray maps;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonValue entry = list.at(i);
        if (entry.isObject()) {
            maps.append(entry);
            continue;
        }
        // The logged number is the position in the incoming list, not in the filtered one.
        qDebug().noquote() << QStringLiteral("[Models] skipped %1 entry %2: not a map")
                                  .arg(QLatin1String(what))
                                  .arg(i);
    }
    return maps;
}

QString imageDataUrl(const QByteArray& bytes, const QString& fileName)
{
    if (bytes.isEmpty())
        throw std::invalid_argument("imageDataUrl: no bytes");
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray jpegSignature("\xff\xd8\xff", 3);
    bool png = false;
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
    const qsizetype marker = text.indexOf(QLatin1String(";base64,"));
    // "data:" has 5 characters and the marker 8. "data:;base64,AA" fails with the marker at 5, and
    // "data:image/png;base64," fails because 14 + 8 equals its size. The payload itself is not
    // decoded.
    const bool valid =
        text.startsWith(QLatin1String("data:")) && marker > 5 && marker + 8 < text.size();
    if (!valid)
        throw std::invalid_argument(std::string(what) + " is not a Base64 data URL");
}

} // namespace service
