#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

enum class GlassVariant { base, accent };

// A rounded glass box around one child: base is the 3% white card, accent the orange gradient.
// With a tap action (or tapEnabled) the whole box emits clicked.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(QWidget* parent = nullptr);
    GlassCard(QWidget* child, GlassVariant variant, QWidget* parent = nullptr);

    // Replaces the child (the previous one is deleted); nullptr leaves the card empty.
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }
    // The layout holding the child, for cards with more than one.
    QVBoxLayout* contentLayout() const { return m_layout; }

    GlassVariant variant() const { return m_variant; }
    void setVariant(GlassVariant variant);
    QMargins padding() const;
    void setPadding(const QMargins& padding);
    void setPadding(int horizontal, int vertical);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    bool isTapEnabled() const { return m_tapEnabled; }
    void setTapEnabled(bool enabled);
    // Enables the tap and runs action on each one (an empty action disables it).
    void setOnTap(std::function<void()> action);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_child;
    GlassVariant m_variant = GlassVariant::base;
    qreal m_radius = 20.0;
    bool m_tapEnabled = false;
    bool m_pressed = false;
    std::function<void()> m_onTap;
};
