#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ArmedTimer;
class Clock;
class CommunityGlyph;
class ProviderContainer;
class QLabel;
class QPushButton;
class QVariantAnimation;
class TimerSource;

namespace eventcard {

inline constexpr qint64 kFarAway = 99999;
inline constexpr int kFastTickMs = 1000;
inline constexpr int kSlowTickMs = 15000;

// Whole seconds from nowUtc to the event's local start (negative once passed); -1 for a quest
// or no date; an unreadable date or time is -1 when is_event_expired, else kFarAway.
qint64 remainingSeconds(const QJsonObject& post, const QString& postType, const QDateTime& nowUtc);
// "mm:ss", minutes unbounded.
QString formatCountdown(qint64 seconds);
// 1 s within the last 600 s, 15 s otherwise.
int tickPeriodMs(qint64 seconds);
inline bool inLastTen(qint64 s) { return s >= 1 && s <= 600; }
inline bool isUrgent(qint64 s) { return s >= 1 && s <= 120; }

} // namespace eventcard

// The block of an event or quest post: title, date, place, the XP of a quest, the participants
// and the button of an event, the countdown of its last ten minutes (red and blinking in the
// last two), the lock and "Concluso" once it starts; an ended pinned event leaves the pinned
// posts of its feed.
class EventQuestCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLockMs = 700;
    static constexpr int kBlinkMs = 600;

    EventQuestCard(ProviderContainer& ref, QJsonObject post, QString postType, QString scope,
                   std::function<void()> onParticipate, QWidget* parent = nullptr);
    ~EventQuestCard() override;

    // The same card for a newer copy of the post.
    void setPost(const QJsonObject& post);

    bool isEvent() const { return m_postType == QLatin1String("event"); }
    qint64 remaining() const { return m_remaining; }
    bool isEnded() const { return m_ended; }
    bool isLocked() const { return isEvent() && m_ended; }
    bool isFull() const;
    int tickPeriodMs() const { return m_period; }
    // The countdown as shown ("" when hidden), its colour and opacity.
    QString countdownText() const;
    QColor countdownColour() const;
    double countdownOpacity() const;
    bool isBlinking() const;
    double lockValue() const;
    QString buttonText() const;
    bool buttonTappable() const;
    QString participantsText() const;
    // "+50 XP", "" without a badge.
    QString xpBadgeText() const;
    QString dateLine() const;
    QPushButton* button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build();
    void refresh();
    // Recomputes the seconds left; redraws what they change (everything when forced).
    void tick(bool force = false);
    void startTicker();
    void unpin();
    void onLockValue(double v);

    ProviderContainer& m_ref;
    QJsonObject m_post;
    QString m_postType;
    QString m_scope;
    std::function<void()> m_onParticipate;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_ticker;
    int m_period = 0;
    qint64 m_remaining = -1;
    bool m_ended = false;
    QVariantAnimation* m_lock;
    QVariantAnimation* m_blink;
    QLabel* m_xp = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_place = nullptr;
    QWidget* m_dateRow = nullptr;
    QWidget* m_placeRow = nullptr;
    QWidget* m_eventRow = nullptr;
    QLabel* m_participants = nullptr;
    QLabel* m_countdown = nullptr;
    QPushButton* m_button = nullptr;
    CommunityGlyph* m_lockGlyph = nullptr;
};

// "Iscrizione confermata!" over a joined event; closes itself after 2.5 s.
class EventConfirmationDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseMs = 2500;
    static constexpr int kRunMs = 600;

    EventConfirmationDialog(ProviderContainer& ref, QString title, QString date, QWidget* parent = nullptr);
    // Opens it centred over context's window; nullptr without an overlay.
    static EventConfirmationDialog* open(ProviderContainer& ref, QWidget* context, const QString& title,
                                         const QString& date);
    ~EventConfirmationDialog() override;
    bool hasDateRow() const { return m_hasDate; }
    double progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_closer;
    QVariantAnimation* m_run;
    double m_progress = 0;
    bool m_hasDate;
};
