/*
 * Draws small line icons in code, in a colour the caller chooses. The name picks one branch of
 * strokes laid out on a 24 by 24 grid, and the painter scales that grid to the asked size. The
 * icon function wraps the resulting pixmap, rendered at the application's pixel ratio.
 */
#include "workspaces/owner/facilities/owner_facility_glyphs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

QPixmap facilityGlyph(const QString& name, int size, const QColor& colour, qreal dpr)
{
    // The bitmap holds size times dpr pixels a side while the painter keeps working in logical
    // units: size 18 at dpr 1.5 gives 27 pixels, still addressed as 18.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    // The pen is scaled along with the grid, so its width follows the size: at 18 the factor is
    // 0.75 and the 2.0 stroke comes out 1.5 wide.
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("clock")) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF{QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)});
    } else if (name == QLatin1String("pencil")) {
        p.drawPolygon(QPolygonF{QPointF(4, 20), QPointF(5, 15.5), QPointF(16, 4.5), QPointF(19.5, 8),
                                QPointF(8.5, 19)});
        p.drawLine(QPointF(13.5, 7), QPointF(17, 10.5));
    } else if (name == QLatin1String("bin")) {
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF{QPointF(9, 6.5), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(15, 6.5)});
        p.drawPolygon(QPolygonF{QPointF(6, 6.5), QPointF(7, 20), QPointF(17, 20), QPointF(18, 6.5)});
        p.drawLine(QPointF(10, 10.5), QPointF(10, 16));
        p.drawLine(QPointF(14, 10.5), QPointF(14, 16));
    } else if (name == QLatin1String("layers")) {
        p.drawPolygon(QPolygonF{QPointF(12, 3), QPointF(21, 8), QPointF(12, 13), QPointF(3, 8)});
        p.drawPolyline(QPolygonF{QPointF(3, 12.5), QPointF(12, 17.5), QPointF(21, 12.5)});
        p.drawPolyline(QPolygonF{QPointF(3, 16.5), QPointF(12, 21.5), QPointF(21, 16.5)});
    } else if (name == QLatin1String("add-circle")) {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
    } else if (name == QLatin1String("chevron-left")) {
        p.drawPolyline(QPolygonF{QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)});
    } else {
        p.end();
        return {};
    }
    return pm;
}

QIcon facilityGlyphIcon(const QString& name, int size, const QColor& colour)
{
    // Without an application object there is no ratio to ask for, so 1.0 stands in.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    return QIcon(facilityGlyph(name, size, colour, dpr));
}
