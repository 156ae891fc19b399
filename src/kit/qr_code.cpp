/*
 * Turns text into a square QR picture. The encoder's two functions are looked up in a shared
 * library on first use and kept for the rest of the process, a failed lookup included. Drawing
 * then encodes the UTF-8 bytes, paints the dark modules as black squares and frees the symbol;
 * without the library the result is a null image.
 */
#include "kit/qr_code.h"

#include <QDebug>
#include <QLibrary>
#include <QPainter>

#include <qrencode.h>

namespace {

// libqrencode is opened on the first symbol drawn, not at every start of the program: the
// sign-in page draws none.
struct QrEncodeApi {
    decltype(&QRcode_encodeData) encodeData = nullptr;
    decltype(&QRcode_free) free = nullptr;
};

const QrEncodeApi& qrEncodeApi()
{
    static const QrEncodeApi api = [] {
        QrEncodeApi found;
        QLibrary library(QStringLiteral("qrencode"), 4);
        if (!library.load()) {
            qWarning().noquote() << "[QR] libqrencode not loaded:" << library.errorString();
            return found;
        }
        found.encodeData =
            reinterpret_cast<decltype(&QRcode_encodeData)>(library.resolve("QRcode_encodeData"));
        found.free = reinterpret_cast<decltype(&QRcode_free)>(library.resolve("QRcode_free"));
        // Both or neither: a symbol made without the means to free it would leak, and qrCodeImage
        // tests encodeData alone.
        if (!found.encodeData || !found.free)
            found = QrEncodeApi();
        return found;
    }();
    return api;
}

} // namespace

QImage qrCodeImage(const QString& text, int side)
{
    const QrEncodeApi& api = qrEncodeApi();
    if (!api.encodeData || side <= 0)
        return QImage();
    const QByteArray bytes = text.toUtf8();
    // Version 0 leaves the symbol's size to the library, which takes the smallest that holds the
    // bytes.
    QRcode* qr = api.encodeData(int(bytes.size()),
                                reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                                QR_ECLEVEL_M);
    if (!qr)
        return QImage();
    const int modules = qr->width;
    const int quiet = 4;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The quiet zone counts on both sides: 21 modules in 290 pixels give 290 / (21 + 8) = 10
    // pixels a module, the first one at 40.
    const qreal unit = qreal(side) / (modules + 2 * quiet);
    // One byte per module, row after row; the lowest bit alone says dark, so the library's other
    // flags are masked off.
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (qr->data[y * modules + x] & 1)
                p.drawRect(QRectF((x + quiet) * unit, (y + quiet) * unit, unit, unit));
    p.end();
    api.free(qr);
    return image;
}
