#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

// The app's loading animation: a 64 x 64 stopwatch whose hand and orange arc run in a loop.
// It animates only while shown.
class AppLoader : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 64;

    explicit AppLoader(QWidget* parent = nullptr);

    bool isAnimating() const;
    // Where the loop is, 0..1.
    qreal phase() const { return m_phase; }

    QSize sizeHint() const override { return {side, side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const QPixmap& dial(qreal dpr);

    QVariantAnimation* m_animation = nullptr;
    qreal m_phase = 0.0;
    QPixmap m_dial;
};
