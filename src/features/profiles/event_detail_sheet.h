#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QWidget>

class ProviderContainer;
class QLabel;
class QPushButton;

namespace eventdetail {

// "2025-06-01" -> "01/06/2025"; anything not of three "-" parts unchanged.
QString formatDate(const QString& date);
// Whether the local time now is past the event's end (the day's 23:59 without a time). A date
// that does not read as year-month-day never ends.
bool isExpired(const QString& date, const QString& time, const QDateTime& nowLocal);
// event_title, else banner_headline, else "Evento".
QString titleOf(const QJsonObject& post);
// "<count> partecipanti" or "<count> / <cap> partecipanti".
QString participantsLine(const QJsonObject& post);

} // namespace eventdetail

// An event post: date, place, participants, and joining or leaving it. Works on its own copy.
class EventDetailSheet : public QWidget {
    Q_OBJECT
public:
    EventDetailSheet(ProviderContainer& ref, QJsonObject post, QWidget* parent = nullptr);

    const QJsonObject& post() const { return m_post; }
    bool isBusy() const { return m_busy; }
    bool isEnded() const;
    bool isFull() const;

Q_SIGNALS:
    void toggleFinished();

private:
    void render();
    QCoro::Task<> toggleParticipate();
    void launchEventIcs();

    ProviderContainer& m_ref;
    QJsonObject m_post;
    bool m_busy = false;
    QLabel* m_count = nullptr;
    QPushButton* m_button = nullptr;
    QWidget* m_endedNote = nullptr;
};

// Opens the sheet over context and completes when it closes.
QCoro::Task<> showEventDetailSheet(QWidget* context, ProviderContainer& ref, QJsonObject post);
