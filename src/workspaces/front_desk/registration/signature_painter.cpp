/*
 * Draws signature strokes as smooth curves, either whole or in pieces. drawStroke builds one path
 * for a complete stroke; drawStrokePiece and drawStrokeTail cover the same curve step by step, so
 * their start and end points must stay in line with it. paint keeps only references to the
 * strokes, which must outlive the painter object.
 */
#include "workspaces/front_desk/registration/signature_painter.h"

#include "core/theme/registration_colors.h"
#include "core/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPointF signatureMidpoint(const QPointF& a, const QPointF& b)
{
    return (a + b) / 2.0;
}

// Where the curve of piece k starts: the first point, or the midpoint before p[k].
QPointF signaturePieceStart(const SignatureStroke& points, int k)
{
    // Piece 1 starts at p[0], piece 2 at the midpoint of p[1] and p[2], which is where piece 1
    // ended.
    return k <= 1 ? points.first() : signatureMidpoint(points.at(k - 1), points.at(k));
}

} // namespace

QPen SignaturePainter::ink()
{
    QPen pen(RegistrationColors::signatureInk);
    pen.setWidthF(2.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void SignaturePainter::drawStroke(QPainter& painter, const SignatureStroke& points, const QPen& ink)
{
    const qsizetype n = points.size();
    if (n < 2)
        return;
    QPainterPath path(points.first());
    // Three points give one curve from p[0] to the midpoint of p[1] and p[2], then the line to
    // p[2]. Two points skip the loop and give a plain line.
    for (qsizetype i = 1; i + 1 < n; ++i)
        path.quadTo(points.at(i), signatureMidpoint(points.at(i), points.at(i + 1)));
    path.lineTo(points.last());
    painter.strokePath(path, ink);
}

void SignaturePainter::drawStrokePiece(QPainter& painter, const SignatureStroke& points, int k,
                                       const QPen& ink)
{
    // The curve ends halfway to p[k + 1], so that point must exist.
    if (k < 1 || k + 1 >= points.size())
        return;
    QPainterPath path(signaturePieceStart(points, k));
    path.quadTo(points.at(k), signatureMidpoint(points.at(k), points.at(k + 1)));
    painter.strokePath(path, ink);
}

void SignaturePainter::drawStrokeTail(QPainter& painter, const SignatureStroke& points, const QPen& ink)
{
    const qsizetype n = points.size();
    if (n < 2)
        return;
    // Starts where the last piece ended; any other point would leave a gap or an overlap.
    const QPointF from = n >= 3 ? signatureMidpoint(points.at(n - 2), points.at(n - 1)) : points.first();
    painter.setPen(ink);
    painter.drawLine(from, points.last());
}

void SignaturePainter::drawGuide(QPainter& painter, const QSizeF& size)
{
    // On 300 by 100 the line runs from x 30 to 270 at y 70, and the cross spans x 24 to 34 and y
    // 58 to 70.
    const qreal y = size.height() * 0.7;
    QPen line(AppColors::withOpacity(AppColors::grey500, 0.2));
    line.setWidthF(1);
    painter.setPen(line);
    painter.drawLine(QPointF(size.width() * 0.1, y), QPointF(size.width() * 0.9, y));
    QPen cross(AppColors::withOpacity(AppColors::grey500, 0.3));
    cross.setWidthF(1.5);
    painter.setPen(cross);
    const qreal x = size.width() * 0.08;
    painter.drawLine(QPointF(x, y - 12), QPointF(x + 10, y));
    painter.drawLine(QPointF(x + 10, y - 12), QPointF(x, y));
}

void SignaturePainter::paint(QPainter& painter, const QSizeF& size) const
{
    // drawGuide and the hint change the painter, so each way out must restore it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_strokes.isEmpty() && m_current.isEmpty()) {
        drawGuide(painter, size);
        painter.restore();
        return;
    }
    const QPen pen = ink();
    for (const SignatureStroke& stroke : m_strokes)
        drawStroke(painter, stroke, pen);
    if (!m_current.isEmpty())
        drawStroke(painter, m_current, pen);
    painter.restore();
}
