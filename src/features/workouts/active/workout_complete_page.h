#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

class QPushButton;

// Painted confetti: one blast from the top centre, 3 s, no widget per particle.
class ConfettiLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 3000;
    explicit ConfettiLayer(QWidget* parent = nullptr);
    void play();
    bool isPlaying() const { return m_timer.isActive(); }
    int particleCount() const { return int(m_particles.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Particle {
        QPointF pos;
        QPointF velocity;
        QSizeF size;
        qreal angle = 0;
        qreal spin = 0;
        int colour = 0;
    };
    void emitBurst();
    void step();

    QVector<Particle> m_particles;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastEmitMs = -1000;
    quint32 m_seed = 12345;
};

// The page over the window after a solo or trainer completion: the check badge, the title,
// the gems (not for a trainer) and "CONTINUA".
class WorkoutCompletePage : public QWidget {
    Q_OBJECT
public:
    WorkoutCompletePage(bool isTrainer, int gemsEarned, std::function<void()> onContinue,
                        QWidget* parent);
    ConfettiLayer* confetti() const { return m_confetti; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ConfettiLayer* m_confetti;
    QPushButton* m_continue;
};

// The co-op completion dialog's content ("CO-OP Completato!").
QWidget* makeCoopCompletionCard(const QString& partnerLabel, std::function<void()> onContinue);
