#include "kit/qr_code.h"

#include <QPainter>

#include <qrencode.h>

QImage qrCodeImage(const QString& text, int side)
{
    const QByteArray bytes = text.toUtf8();
    QRcode* qr = QRcode_encodeData(int(bytes.size()),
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
    const qreal unit = qreal(side) / (modules + 2 * quiet);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (qr->data[y * modules + x] & 1)
                p.drawRect(QRectF((x + quiet) * unit, (y + quiet) * unit, unit, unit));
    p.end();
    QRcode_free(qr);
    return image;
}
