#include "workspaces/front_desk/registration/signature_fitting.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>

namespace signaturefit {

std::optional<Fit> fitFor(const QList<SignatureStroke>& strokes)
{
    qreal minX = std::numeric_limits<qreal>::max();
    qreal minY = minX;
    qreal maxX = std::numeric_limits<qreal>::lowest();
    qreal maxY = maxX;
    bool any = false;
    for (const SignatureStroke& stroke : strokes)
        for (const QPointF& p : stroke) {
            any = true;
            minX = std::min(minX, p.x());
            minY = std::min(minY, p.y());
            maxX = std::max(maxX, p.x());
            maxY = std::max(maxY, p.y());
        }
    if (!any)
        return std::nullopt;
    const qreal w = std::max<qreal>(maxX - minX, 1);
    const qreal h = std::max<qreal>(maxY - minY, 1);
    Fit fit;
    fit.scale = std::min(kBoxWidth / w, kBoxHeight / h);
    fit.offset = QPointF((kWidth - w * fit.scale) / 2 - minX * fit.scale,
                         (kHeight - h * fit.scale) / 2 - minY * fit.scale);
    return fit;
}

QImage render(const QList<SignatureStroke>& strokes)
{
    const std::optional<Fit> fit = fitFor(strokes);
    if (!fit)
        return {};
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black);
    pen.setWidthF(2.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&](const QPointF& q) { return q * fit->scale + fit->offset; };
    for (const SignatureStroke& stroke : strokes) {
        if (stroke.size() < 2)
            continue;
        QPainterPath path(at(stroke.first()));
        for (qsizetype i = 1; i < stroke.size(); ++i)
            path.lineTo(at(stroke.at(i)));
        p.drawPath(path);
    }
    p.end();
    return image;
}

std::optional<QByteArray> renderPng(const QList<SignatureStroke>& strokes)
{
    const QImage image = render(strokes);
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QString pngDataUrl(const QByteArray& png)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace signaturefit
