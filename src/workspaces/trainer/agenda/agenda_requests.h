#pragma once

#include "core/platform/provider_container.h"
#include "kit/glass_card.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The card of one appointment request: the client, the session, price and notes, "Rifiuta"
// and "Accetta". The section marks it busy while its answer runs.
class PendingAppointmentCard : public GlassCard {
    Q_OBJECT
public:
    PendingAppointmentCard(const QJsonObject& request, std::function<void()> onAccept,
                           std::function<void()> onDecline, QWidget* parent = nullptr);
    void setBusy(bool busy);
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* declineButton() const { return m_decline; }
    QString requestId() const { return m_id; }
    // The avatar's letter ("?" for an empty name), the session line and the time line.
    QString initial() const { return m_initial; }
    QString sessionLine() const { return m_session; }
    QString timeLine() const { return m_time; }
    // "€40.00" when the price is above 0, else empty; the payment glyph "card", "cash" or "".
    QString priceText() const { return m_price; }
    QString paymentIcon() const { return m_payment; }
    QString notesText() const { return m_notes; }

private:
    QString m_id;
    QString m_initial;
    QString m_session;
    QString m_time;
    QString m_price;
    QString m_payment;
    QString m_notes;
    QPushButton* m_accept;
    QPushButton* m_decline;
};

// The answers to appointment requests, shared by both layouts' sections: one answer at a time
// per request (its id stays in the busy set until the answer has come back).
class AppointmentAnswers : public QObject {
    Q_OBJECT
public:
    AppointmentAnswers(ProviderContainer& container, QWidget* page);
    bool isBusy(const QString& id) const { return m_busy.contains(id); }
    QCoro::Task<> handleAccept(QString id);
    QCoro::Task<> handleDecline(QJsonObject request);

Q_SIGNALS:
    void busyChanged();

private:
    ProviderContainer& m_container;
    QPointer<QWidget> m_page;
    QSet<QString> m_busy;
};

// The text of a failure as the snackbars show it: the answer's "detail", else an Italian
// sentence of its kind.
QString agendaFailureText(std::exception_ptr failure);

// The pending appointment requests: nothing while loading, failed or empty; otherwise a
// header with the count and one card per request.
class TrainerPendingSection : public QWidget {
    Q_OBJECT
public:
    TrainerPendingSection(ProviderContainer& container, AppointmentAnswers* answers, bool wide,
                          QWidget* parent = nullptr);
    QLabel* title() const { return m_title; }
    QList<PendingAppointmentCard*> cards() const;

private:
    void rebuild();

    AppointmentAnswers* m_answers;
    bool m_wide;
    QJsonArray m_requests;
    QLabel* m_title;
    QVBoxLayout* m_cards;
};

// The clients' pending plan change requests, read once per section; approve or reject each.
class TrainerChangeRequestsSection : public QWidget {
    Q_OBJECT
public:
    explicit TrainerChangeRequestsSection(ProviderContainer& container, QWidget* parent = nullptr);
    bool isLoading() const { return m_loading; }
    const QJsonArray& requests() const { return m_requests; }
    bool isBusy(qint64 id) const { return m_busy.contains(id); }
    QLabel* title() const { return m_title; }
    QWidget* cardFor(qint64 id) const;
    QCoro::Task<> respond(qint64 id, QString decision);

private:
    QCoro::Task<> load();
    void rebuild();
    QWidget* buildCard(const QJsonObject& request);

    ProviderContainer& m_container;
    QJsonArray m_requests;
    bool m_loading = true;
    QSet<qint64> m_busy;
    QLabel* m_title;
    QVBoxLayout* m_cards;
};
