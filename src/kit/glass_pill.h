#pragma once

#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// The frosted pill of the bottom navigations: a soft shadow below, a translucent body with a
// thin white border, and with shine a bright arc on the rim that follows navTiltX().
// The shadow needs room: the widget is larger than the pill by shadowMargins() (zero with the
// shadow off), so place it with those margins in mind; clicks there go to the parent.
class GlassPill : public QWidget {
    Q_OBJECT
public:
    explicit GlassPill(QWidget* parent = nullptr);
    GlassPill(QWidget* child, bool shine, QWidget* parent = nullptr);

    // Replaces the child (the previous one is deleted).
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool hasShine() const;
    void setShine(bool shine);
    bool hasShadow() const { return m_shadow; }
    void setShadow(bool shadow);

    QMargins shadowMargins() const;
    // The pill inside the widget.
    QRect pillRect() const;
    // The rim layer above the child (hidden without shine).
    QWidget* shineLayer() const { return m_shineLayer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshMargins();
    const QPixmap& shadowPixmap(qreal dpr);

    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_child;
    QWidget* m_shineLayer = nullptr;
    qreal m_radius = 28.0;
    bool m_shadow = true;
    QPixmap m_shadowCache;
    QString m_shadowKey;
};
