#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// The path from today's weight to the goal weight: a filled area under a line between two
// points with their values and captions; a dashed middle line until both weights are known.
class WeightGoalChart : public QWidget {
    Q_OBJECT
public:
    WeightGoalChart(double current, double target, QColor accent, QWidget* parent = nullptr);

    // Repaints only when a value or the colour differs.
    void setValues(double current, double target, const QColor& accent);
    double current() const { return m_current; }
    double target() const { return m_target; }
    QColor accent() const { return m_accent; }
    int repaints() const { return m_repaints; }

    // Paints the chart into a box of that size (the widget's own painting).
    static void paint(QPainter& p, const QSizeF& size, double current, double target,
                      const QColor& accent);

    QSize sizeHint() const override { return {320, 160}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_current;
    double m_target;
    QColor m_accent;
    int m_repaints = 0;
};
