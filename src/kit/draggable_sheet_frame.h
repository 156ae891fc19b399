#pragma once

#include <QWidget>

class QVBoxLayout;

// The content of a bottom sheet that the user resizes by dragging its grab zone: it asks for a
// fraction of the window's height (initial, then between min and max, the stops its owner
// gives) and does not grow to fill the window. Dragged clearly below min, it closes its sheet.
// Not draggable (shown as a dialog), it hides the grab zone and asks for its content's size.
class DraggableSheetFrame : public QWidget {
    Q_OBJECT
public:
    DraggableSheetFrame(double initial, double min, double max, QWidget* parent = nullptr);

    // The column under the grab bar that the sheet's content fills.
    QVBoxLayout* body() const { return m_body; }
    // The strip that takes the drag (grab bar); widgets added to it drag too.
    QWidget* grabZone() const { return m_grab; }

    double fraction() const { return m_fraction; }
    double minFraction() const { return m_min; }
    double maxFraction() const { return m_max; }
    // Clamped to [min, max]; the sheet takes its new height at once.
    void setFraction(double fraction);
    // A drag of dy pixels (down is positive) from the height the drag started at; release
    // ends it and closes the sheet when it ended more than a tenth of the window below min.
    void beginDrag();
    void dragTo(qreal dy);
    void endDrag();

    bool isDraggable() const { return m_draggable; }
    void setDraggable(bool draggable);

    // The height the sheet area gives the fractions (the window's height outside a sheet).
    int areaHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void fractionChanged(double fraction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double m_fraction;
    double m_min;
    double m_max;
    double m_dragStart = 0;
    double m_dragRaw = 0;
    qreal m_pressY = 0;
    bool m_dragging = false;
    bool m_draggable = true;
    QWidget* m_grab;
    QVBoxLayout* m_body;
};
