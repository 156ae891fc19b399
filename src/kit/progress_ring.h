#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// An indeterminate circular progress indicator: an arc that turns and breathes. It animates only
// while shown.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget* parent = nullptr);
    ProgressRing(int diameter, qreal stroke, const QColor& color, QWidget* parent = nullptr);
    ~ProgressRing() override;

    int diameter() const { return m_diameter; }
    void setDiameter(int diameter);
    qreal stroke() const { return m_stroke; }
    void setStroke(qreal stroke);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Paints the ring in rect at phase 0..1 of its cycle; for widgets that draw it themselves.
    static void paintRing(QPainter& painter, const QRectF& rect, qreal stroke, const QColor& color,
                          qreal phase);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter = 36;
    qreal m_stroke = 4.0;
    QColor m_color;
    qreal m_phase = 0.0;
    QVariantAnimation* m_animation = nullptr;
};
