#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <initializer_list>
#include <optional>

class QPainter;

// How a scrim draws its holes: each grown by 6 and rounded by radius, outlined in outline.
struct SpotlightScrimStyle {
    qreal radius = 14;
    QColor outline;
    qreal outlineWidth = 1.5;
};

// Fills area with black at 72 % except the rounded holes, then outlines each hole.
void paintSpotlightScrim(QPainter& painter, const QRectF& area, const QList<QRectF>& holes,
                         const SpotlightScrimStyle& style);

// Where target stands in over's coordinates with its own size; none when it is gone, hidden,
// sizeless, in another window, or over has no size. One walk up the target's parents; branch,
// when given, gets the target's ancestor (or itself) that is a sibling of over.
std::optional<QRectF> spotlightMeasure(const QWidget* target, const QWidget* over,
                                       const QWidget** branch = nullptr);

// The dimmed layer of a spotlight: it lets every mouse event through to what lies below and
// repaints only when its holes change.
class SpotlightScrim : public QWidget {
    Q_OBJECT
public:
    SpotlightScrim(SpotlightScrimStyle style, QWidget* parent);
    // True when the holes differ from the ones shown (a repaint is then asked for).
    bool setHoles(const QList<QRectF>& holes);
    const QList<QRectF>& holes() const { return m_holes; }
    int paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SpotlightScrimStyle m_style;
    QList<QRectF> m_holes;
    int m_paints = 0;
};

// Keeps sibling widgets, given from the bottom up, on top of their parent's children (sheets
// and snackbars opened later go below them); cheap enough for every frame.
void spotlightKeepOnTop(std::initializer_list<QWidget*> bottomUp);
