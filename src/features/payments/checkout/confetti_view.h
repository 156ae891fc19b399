#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QWidget>

#include <functional>

class QTimer;

// A confetti burst from the top centre in all directions, painted over the window: one
// emission of kPerEmission particles at the start, then, each frame while it emits, another
// with the chance kEmissionFrequency. It emits for the duration given to start(), not looping;
// particles fall with kGravity until they leave the window.
class ConfettiView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPerEmission = 22;
    static constexpr double kEmissionFrequency = 0.05;
    static constexpr double kMinBlastForce = 12.0;
    static constexpr double kMaxBlastForce = 28.0;
    static constexpr double kGravity = 0.25;
    static constexpr int kFrameMs = 16;

    // Covers host and follows its size; mouse events pass through.
    explicit ConfettiView(QWidget* host, quint32 seed = 0x5eed);

    // Starts emitting (the clock of the frames runs on a Qt timer at kFrameMs).
    void start(int durationMs);
    void stop();
    // Moves the burst on by one frame of ms milliseconds (the timer calls it; tests too).
    void step(int ms = kFrameMs);

    bool isEmitting() const { return m_emitting; }
    bool isRunning() const;
    int particleCount() const { return int(m_particles.size()); }
    int emittedCount() const { return m_emitted; }
    int emissions() const { return m_emissions; }
    static QList<QColor> colors();
    // A rectangle the burst stays behind (a dialog's card), asked at every frame.
    void setExclusion(std::function<QRect()> exclusion) { m_exclusion = std::move(exclusion); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Particle {
        QPointF pos;
        QPointF velocity;
        qreal angle = 0;
        qreal spin = 0;
        QColor color;
        QSizeF size;
    };
    void emitBurst();

    QList<Particle> m_particles;
    QRandomGenerator m_random;
    QTimer* m_timer;
    int m_elapsedMs = 0;
    int m_durationMs = 0;
    int m_emitted = 0;
    int m_emissions = 0;
    bool m_emitting = false;
    std::function<QRect()> m_exclusion;
};
