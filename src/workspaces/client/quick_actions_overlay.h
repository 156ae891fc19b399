#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppBottomNav;
class QVariantAnimation;

// The fan of quick actions over a darkened, blurred window, opened by the bottom bar's
// action button. It covers the overlay host's area; along its bottom lies a copy of the bar
// whose tabs and button close it. Everything moves with one animation a (0 to 1, 350 ms).
class QuickActionsOverlay : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString icon; // an IconsaxIcon name
        QString label;
        QString key; // what onFabAction receives
    };
    static const QList<Action>& actions();

    static constexpr int kDurationMs = 350;
    static constexpr int kCircle = 56;
    static constexpr int kLabelGap = 6;
    static constexpr int kLabelSize = 11;

    // Opens over the area of source's window overlay host (or its window) and starts the
    // opening animation. The caller applies the reopening guard.
    static QuickActionsOverlay* open(AppBottomNav* source);
    // The overlay holding widget, or nullptr.
    static QuickActionsOverlay* of(QWidget* widget);

    AppBottomNav* source() const { return m_source; }
    AppBottomNav* bar() const { return m_bar; }
    // a, the route's animation.
    qreal progress() const { return m_a; }
    // c: a eased out while opening, eased in while closing.
    qreal backdropProgress() const;
    // e of action index: a over [0.06 index, 1] eased out with overshoot.
    qreal actionProgress(int index) const;
    bool isOpened() const { return m_opened; }
    bool isClosing() const { return m_closing; }

    // The box of action index (circle and label) before its scale by e, in this widget.
    QRectF actionRect(int index) const;
    // The same box as drawn and tapped (scaled by e around its centre).
    QRectF actionHitRect(int index) const;
    QString actionAt(const QPointF& pos) const;

    // Plays the animation backwards, then hides, reports closed(), runs then and goes away.
    // A second call while closing only adds its then.
    void close(std::function<void()> then = {});
    // A tap on action key: the overlay closes, and once it has, onFabAction(key).
    void chooseAction(const QString& key);

Q_SIGNALS:
    void opened();
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QuickActionsOverlay(AppBottomNav* source, QWidget* area);
    void onFinished();
    void paintAction(QPainter& p, int index) const;
    qreal labelWidth(int index) const;

    QPointer<AppBottomNav> m_source;
    AppBottomNav* m_bar = nullptr;
    QVariantAnimation* m_animation = nullptr;
    QPixmap m_blurred;
    qreal m_a = 0.0;
    int m_width = 0; // the window width noted at the opening
    int m_inset = 0; // the bottom inset noted at the opening
    bool m_opened = false;
    bool m_closing = false;
    QString m_pressed;
    bool m_pressedBackdrop = false;
    QList<std::function<void()>> m_afterClose;
};
