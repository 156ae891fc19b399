#pragma once

#include <QAbstractButton>
#include <QColor>

class ProgressRing;

// A painted button of the builder: a rounded box with a fill, an optional outline and a
// centred label (emoji lines allowed); while busy the label gives way to a small spinner.
class TintButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TintButton(const QString& text, QWidget* parent = nullptr);

    struct Look {
        QColor fill;
        QColor border = Qt::transparent;
        qreal borderWidth = 0;
        QColor text;
        int radius = 12;
    };
    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    void setBusy(bool busy, const QColor& spinner = QColor());
    bool isBusy() const { return m_busy; }
    void setFixedSizeHint(QSize size) { m_hint = size; updateGeometry(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Look m_look;
    bool m_busy = false;
    QSize m_hint;
    ProgressRing* m_ring = nullptr;
};
