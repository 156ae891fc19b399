/*
 * Draws the icon into a pixmap with coordinates given as fractions of size, so the same points and
 * pen proportions serve any size.
 */
#include "kit/icons/download_icon.h"

#include <QPainter>
#include <QPixmap>

QIcon downloadIcon(int size, const QColor& color)
{
    QPixmap pm(size * 2, size * 2);
    // Set before the painter opens, so drawing is in logical units: size 20 gives 40 x 40 pixels
    // and a pen 2 units wide.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, size / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    p.drawLine(QPointF(s / 2, s * 0.15), QPointF(s / 2, s * 0.62));
    p.drawPolyline(QPolygonF({QPointF(s * 0.3, s * 0.44), QPointF(s / 2, s * 0.64), QPointF(s * 0.7, s * 0.44)}));
    p.drawPolyline(QPolygonF({QPointF(s * 0.18, s * 0.66), QPointF(s * 0.18, s * 0.84), QPointF(s * 0.82, s * 0.84),
                              QPointF(s * 0.82, s * 0.66)}));
    p.end();
    return QIcon(pm);
}
