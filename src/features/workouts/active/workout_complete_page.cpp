/*
 * Shows the end of a workout, either as a full page with confetti or as a card for a co-op
 * session. The page covers its parent, follows the parent's size through an event filter, fades in
 * once and starts the confetti from the event loop. The confetti layer is a small simulation: a
 * timer drives step(), which emits, moves and drops particles and then asks for a repaint, and
 * paintEvent draws what is left. Neither the page nor the card closes itself; the button just
 * calls the given callback.
 */
#include "features/workouts/active/workout_complete_page.h"

#include "core/theme/active_workout_palette.h"
#include "core/theme/theme.h"
#include "kit/styled_text.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QColor& confettiColour(int i)
{
    static const QColor colours[] = {AppColors::primary, ActiveWorkoutPalette::confettiAmber,
                                     AppColors::success, ActiveWorkoutPalette::nextExercise,
                                     ActiveWorkoutPalette::confettiPink, AppColors::onPrimary};
    // The modulo keeps a non-negative index inside the six colours; emitBurst draws values from 0
    // to 5.
    return colours[i % 6];
}

QString completeButtonStyle(const QColor& fill)
{
    return QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:28px;"
                          "font-weight:800;font-size:16px;letter-spacing:1px;}")
        .arg(fill.name());
}

} // namespace

ConfettiLayer::ConfettiLayer(QWidget* parent)
    : QWidget(parent)
{
    // The layer lies above the whole page, so without this it would swallow the clicks meant for
    // the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // About 60 steps a second. Speeds below are in pixels per step, so changing the interval also
    // changes how fast the confetti moves.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &ConfettiLayer::step);
}

void ConfettiLayer::play()
{
    m_particles.clear();
    m_clock.start();
    // Far enough in the past that the first step emits at once: 0 - (-1000) is above the 320 ms
    // gap. The clock has to be started before step() reads it.
    m_lastEmitMs = -1000;
    m_timer.start();
    step();
}

void ConfettiLayer::emitBurst()
{
    const auto next = [this] {
        // A linear congruential generator that relies on unsigned wrap-around. The top 24 bits
        // divided by 2^24 give a value from 0 up to, but not including, 1. play() does not reset
        // the seed, so a replay continues the sequence.
        m_seed = m_seed * 1664525u + 1013904223u;
        return (m_seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 22; ++i) {
        Particle p;
        p.pos = QPointF(width() / 2.0, 0);
        const qreal force = 12 + 16 * next();
        // Angles from 0 to pi have a sine of zero or more, and y grows downwards, so pieces fan
        // out to both sides and never start upwards. The factor 0.6 flattens the fan.
        const qreal dir = M_PI * next();
        p.velocity = QPointF(std::cos(dir) * force, std::sin(dir) * force * 0.6);
        // With w between 20 and 30, a piece is 10 to 15 px wide and half as high.
        const qreal w = 20 + 10 * next();
        p.size = QSizeF(w / 2.0, w / 4.0);
        p.spin = (next() - 0.5) * 0.4;
        p.colour = int(next() * 6);
        m_particles.append(p);
    }
}

void ConfettiLayer::step()
{
    const qint64 now = m_clock.elapsed();
    // Emission frequency 0.05: a burst in one frame of twenty while the blast lasts.
    if (now < kDurationMs / 6 && now - m_lastEmitMs >= 16 * 20) {
        // The blast lasts 3000 / 6 = 500 ms and the gap is 16 * 20 = 320 ms, so there are at most
        // two bursts, the second after 320 ms, and at most 44 particles.
        emitBurst();
        m_lastEmitMs = now;
    }
    for (Particle& p : m_particles) {
        // Drag takes 5 % of the speed per step and gravity adds 0.5 downwards. Sideways motion
        // dies out, while the fall settles towards 10 px per step, where 0.95 * 10 + 0.5 is 10
        // again.
        p.velocity = QPointF(p.velocity.x() * 0.95, p.velocity.y() * 0.95 + 0.25 * 2);
        p.pos += p.velocity;
        p.angle += p.spin;
    }
    // Only pieces that have fallen 40 px past the lower edge are dropped; one that drifts out at
    // the side stays until it has fallen too.
    m_particles.erase(std::remove_if(m_particles.begin(), m_particles.end(),
                                     [this](const Particle& p) { return p.pos.y() > height() + 40; }),
                      m_particles.end());
    // Clearing before update() makes the last repaint an empty one, so no piece stays frozen on
    // the page.
    if (now >= kDurationMs) {
        m_timer.stop();
        m_particles.clear();
    }
    update();
}

void ConfettiLayer::paintEvent(QPaintEvent*)
{
    if (m_particles.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    for (const Particle& p : std::as_const(m_particles)) {
        painter.save();
        painter.translate(p.pos);
        // The angle is kept in radians, while QPainter::rotate takes degrees. Translating first
        // and drawing the rectangle around the origin makes the piece turn about its own centre.
        painter.rotate(p.angle * 57.3);
        painter.setBrush(confettiColour(p.colour));
        painter.drawRect(QRectF(-p.size.width() / 2, -p.size.height() / 2, p.size.width(), p.size.height()));
        painter.restore();
    }
}

WorkoutCompletePage::WorkoutCompletePage(bool isTrainer, int gemsEarned,
                                         std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("workoutCompletePage"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* badge = new QLabel(QStringLiteral("\u2713"), this);
    badge->setObjectName(QStringLiteral("completeBadge"));
    badge->setFixedSize(120, 120);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(AppTheme::font(56, 800));
    badge->setStyleSheet(QStringLiteral("background:%1;border:2px solid %2;border-radius:60px;color:%3;")
                             .arg(AppColors::withOpacity(AppColors::success, 0.15).name(QColor::HexArgb),
                                  AppColors::withOpacity(AppColors::success, 0.4).name(QColor::HexArgb),
                                  AppColors::success.name()));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto* title = new QLabel(QStringLiteral("Allenamento Completato!"), this);
    title->setObjectName(QStringLiteral("completeTitle"));
    title->setFont(AppTheme::font(28, 900));
    title->setAlignment(Qt::AlignCenter);
    StyledText::setTextColour(title, AppColors::text);
    column->addWidget(title);
    if (!isTrainer) {
        column->addSpacing(16);
        auto* gems = new QLabel(QStringLiteral("\u25C6  +") + QString::number(gemsEarned), this);
        gems->setObjectName(QStringLiteral("completeGems"));
        gems->setFont(AppTheme::font(22, 800));
        gems->setAlignment(Qt::AlignCenter);
        gems->setFixedHeight(48);
        gems->setStyleSheet(QStringLiteral("background:%1;border:1px solid %2;border-radius:24px;"
                                           "color:%3;padding:0 22px;")
                                .arg(AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb),
                                     AppColors::withOpacity(AppColors::primary, 0.4).name(QColor::HexArgb),
                                     AppColors::primary.name()));
        column->addWidget(gems, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    m_continue = new QPushButton(QStringLiteral("CONTINUA"), this);
    m_continue->setObjectName(QStringLiteral("completeContinue"));
    m_continue->setFixedHeight(56);
    m_continue->setCursor(Qt::PointingHandCursor);
    m_continue->setStyleSheet(completeButtonStyle(AppColors::primary));
    // The callback is captured by value and may be empty, in which case the click does nothing.
    connect(m_continue, &QPushButton::clicked, this, [onContinue] {
        if (onContinue)
            onContinue();
    });
    column->addWidget(m_continue);

    // Must exist before the page can be resized, since resizeEvent uses the layer without a null
    // check. It is not in the layout, so resizeEvent alone gives it its size.
    m_confetti = new ConfettiLayer(this);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    auto* fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fade);
    auto* anim = new QPropertyAnimation(fade, "opacity", this);
    anim->setDuration(280);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // Removing the effect also deletes it; the page is then painted directly instead of through an
    // offscreen image on each repaint.
    connect(anim, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    // Deferred to the event loop so that the page can be shown and sized first: emitBurst starts
    // from half the layer's width. With the layer as context, the call is dropped if the layer is
    // destroyed before then.
    QTimer::singleShot(0, m_confetti, &ConfettiLayer::play);
}

void WorkoutCompletePage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::background);
}

void WorkoutCompletePage::resizeEvent(QResizeEvent*)
{
    m_confetti->setGeometry(rect());
    // Keeps the confetti above the labels and the button.
    m_confetti->raise();
}

bool WorkoutCompletePage::eventFilter(QObject* watched, QEvent* event)
{
    // The page is in no layout of its parent, so it copies the parent's new size here. The event
    // is passed on, not consumed.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QWidget* makeCoopCompletionCard(const QString& partnerLabel, std::function<void()> onContinue)
{
    // Created without a parent, so whoever calls this must take ownership, for example by putting
    // the card into a dialog.
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("coopCompletionCard"));
    card->setFixedWidth(340);
    const QColor violet = ActiveWorkoutPalette::coopPartner;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    auto* icon = new QLabel(QStringLiteral("\U0001F91D"), card);
    icon->setFixedSize(80, 80);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFont(AppTheme::font(34, 400));
    icon->setStyleSheet(QStringLiteral("background:%1;border-radius:40px;")
                            .arg(AppColors::withOpacity(violet, 0.2).name(QColor::HexArgb)));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    const auto addLine = [card, column](const QString& text, const QString& name, int size, int weight,
                                        const QColor& colour) {
        auto* l = new QLabel(text, card);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(AppTheme::font(size, weight));
        StyledText::setTextColour(l, colour);
        column->addWidget(l);
    };
    addLine(QStringLiteral("CO-OP Completato!"), QStringLiteral("coopTitle"), 22, 800, AppColors::text);
    addLine(QStringLiteral("con ") + partnerLabel, QStringLiteral("coopPartner"), 14, 500,
            AppColors::textSecondary);
    // The gem amounts here and in the bonus line are fixed text, not values passed in; a change to
    // the reward has to be made in both.
    addLine(QStringLiteral("+75 Gems"), QStringLiteral("coopGems"), 24, 800, violet);
    addLine(QStringLiteral("Bonus CO-OP: +25 gemme extra!"), QStringLiteral("coopBonus"), 12, 500,
            AppColors::textSecondary);
    auto* button = new QPushButton(QStringLiteral("CONTINUA"), card);
    button->setObjectName(QStringLiteral("coopContinue"));
    button->setFixedHeight(52);
    button->setStyleSheet(completeButtonStyle(violet));
    QObject::connect(button, &QPushButton::clicked, card, [onContinue] {
        if (onContinue)
            onContinue();
    });
    column->addSpacing(8);
    column->addWidget(button);
    return card;
}
