#pragma once

#include <QList>
#include <QPen>
#include <QPointF>
#include <QSizeF>

class QPainter;

// One stroke of a signature: its points in the pad's own coordinates, in drawing order.
using SignatureStroke = QList<QPointF>;

// Paints the signature pad: each finished stroke, then the stroke being drawn, smoothed by
// quadratic curves through the midpoints of successive points; with nothing drawn yet, the
// guide (a faint line at 70 % of the height and a small cross above its left end).
class SignaturePainter {
public:
    SignaturePainter(const QList<SignatureStroke>& strokes, const SignatureStroke& current)
        : m_strokes(strokes)
        , m_current(current)
    {
    }

    void paint(QPainter& painter, const QSizeF& size) const;

    // Near-black, 2.5 wide, round caps and joins.
    static QPen ink();
    // Nothing for fewer than two points; else from the first point a curve with control p[i]
    // to the midpoint of p[i] and p[i+1] for each inner point, and a straight line to the last.
    static void drawStroke(QPainter& painter, const SignatureStroke& points, const QPen& ink);
    static void drawGuide(QPainter& painter, const QSizeF& size);

    // The pieces drawStroke is made of, for a pad that draws a growing stroke piece by piece:
    // piece k (1 to n-2) is the curve ending at the midpoint after p[k]; the tail is the
    // straight line from the end of the last curve to the last point.
    static void drawStrokePiece(QPainter& painter, const SignatureStroke& points, int k, const QPen& ink);
    static void drawStrokeTail(QPainter& painter, const SignatureStroke& points, const QPen& ink);

private:
    const QList<SignatureStroke>& m_strokes;
    const SignatureStroke& m_current;
};
