/*
 * Decodes a picture, turns it upright, shrinks it if needed, flattens transparency and writes it
 * as JPEG, all in memory. An empty result stands for a failed encoding as well as for bytes that
 * cannot be decoded.
 */
#include "core/platform/picked_photo.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent>

QByteArray pickedPhotoJpeg(const QByteArray& encoded, QSize bounds)
{
    QBuffer source;
    source.setData(encoded);
    QImageReader reader(&source);
    // Applies the orientation stored in the picture, so the size check below sees it upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // One side over the limit is enough: 4000x3000 within 1600x1600 becomes 1600x1200.
    if (image.width() > bounds.width() || image.height() > bounds.height())
        image = image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no alpha: a transparent PNG goes over white, not black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    if (!image.save(&sink, "JPEG"))
        return {};
    return out;
}

QCoro::Task<QByteArray> encodePickedPhoto(QByteArray encoded, QSize bounds)
{
    // The lambda holds its own copies, so the worker does not depend on the coroutine's frame.
    QFuture<QByteArray> work = QtConcurrent::run([encoded, bounds] { return pickedPhotoJpeg(encoded, bounds); });
    QByteArray out = co_await work;
    co_return out;
}
