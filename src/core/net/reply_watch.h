#pragma once

#include "core/net/api_client.h"

#include <QBasicTimer>
#include <QNetworkAccessManager>
#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <optional>

// Aborts a reply that spends too long connecting, sending, waiting for the answer or
// receiving its body. Qt offers only one overall limit, so the phases are told apart by the
// reply's progress signals.
//
// Every request makes one, so it is kept light: one object, one timer and five connections
// (four without a body to send).
// The timer is armed once; a phase change only moves the deadline it checks when it fires
// (a later deadline re-arms it then), and restarts it only when the deadline comes earlier.
class ReplyWatch : public QObject {
    Q_OBJECT

public:
    enum class Phase { Connecting, Sending, Receiving, Body };

    // wholeBodyMs: how long the whole body may take. Unset, it gets one receive limit; set
    // (a download), the receive limit bounds each silence and wholeBodyMs the total.
    ReplyWatch(QNetworkReply* reply, int connectMs, int sendMs, int receiveMs,
               std::optional<int> wholeBodyMs = std::nullopt)
        : QObject(reply)
        , m_reply(reply)
        , m_sendMs(sendMs)
        , m_receiveMs(receiveMs)
        , m_wholeBodyMs(wholeBodyMs)
    {
        connect(reply, &QNetworkReply::finished, this, &ReplyWatch::ended);
        // A request without a body sends nothing to count.
        const auto op = reply->operation();
        if (op != QNetworkAccessManager::GetOperation && op != QNetworkAccessManager::HeadOperation &&
            op != QNetworkAccessManager::DeleteOperation)
            connect(reply, &QNetworkReply::uploadProgress, this, &ReplyWatch::sent);
        connect(reply, &QNetworkReply::requestSent, this, &ReplyWatch::waiting);
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatch::headArrived);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyWatch::bodyArrived);
        limit(m_deadline, connectMs);
    }

    // The kind of the limit that ended the reply: badResponse for a body that did not arrive
    // whole within the receive limit.
    std::optional<ApiErrorType> fired() const { return m_fired; }
    bool bodyTooSlow() const { return m_fired == ApiErrorType::badResponse; }
    Phase phase() const { return m_phase; }

protected:
    QNetworkReply* watchedReply() const { return m_reply; }
    // What a subclass does with the answer's head and body as they arrive (after the watch).
    virtual void onHead() {}
    virtual void onBody() {}

    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer.timerId())
            return QObject::timerEvent(event);
        m_timer.stop();
        m_armed = QDeadlineTimer(QDeadlineTimer::Forever);
        // A coarse timer may fire a little early, and a later deadline may have replaced the
        // one it was armed for: only a deadline that has passed ends the reply.
        const QDeadlineTimer next = earliest();
        if (next.isForever())
            return;
        if (next.hasExpired())
            expired();
        else
            arm(next);
    }

private:
    void sent(qint64 bytes, qint64)
    {
        if (m_phase == Phase::Connecting && bytes > 0)
            m_phase = Phase::Sending;
        if (m_phase == Phase::Sending)
            limit(m_deadline, m_sendMs);
    }

    void waiting()
    {
        if (m_phase == Phase::Receiving || m_phase == Phase::Body)
            return;
        m_phase = Phase::Receiving;
        limit(m_deadline, m_receiveMs);
    }

    void headArrived()
    {
        body();
        onHead();
    }

    void bodyArrived()
    {
        body();
        onBody();
    }

    // The answer has begun: its whole body gets one receive limit, so a body that trickles a
    // byte at a time cannot hold the request open for ever.
    void body()
    {
        if (m_phase == Phase::Body) {
            if (m_wholeBodyMs)
                limit(m_deadline, m_receiveMs);
            return;
        }
        m_phase = Phase::Body;
        limit(m_deadline, m_receiveMs);
        if (m_wholeBodyMs)
            limit(m_bodyDeadline, *m_wholeBodyMs);
    }

    void ended()
    {
        m_timer.stop();
        m_deadline = m_bodyDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    }

    // Sets one of the two deadlines ms from now; the timer follows at once only when it
    // would otherwise fire too late.
    void limit(QDeadlineTimer& deadline, int ms)
    {
        if (m_reply && m_reply->isFinished())
            return;
        deadline = QDeadlineTimer(ms, Qt::CoarseTimer);
        if (!m_timer.isActive() || deadline.deadline() < m_armed.deadline())
            arm(deadline);
    }

    QDeadlineTimer earliest() const
    {
        return m_bodyDeadline.deadline() < m_deadline.deadline() ? m_bodyDeadline : m_deadline;
    }

    void arm(QDeadlineTimer at)
    {
        m_armed = at;
        m_timer.start(int(std::max<qint64>(0, at.remainingTime())), Qt::CoarseTimer, this);
    }

    void expired()
    {
        switch (m_phase) {
        case Phase::Connecting:
            m_fired = ApiErrorType::connectionTimeout;
            break;
        case Phase::Sending:
            m_fired = ApiErrorType::sendTimeout;
            break;
        case Phase::Receiving:
            m_fired = ApiErrorType::receiveTimeout;
            break;
        case Phase::Body:
            m_fired = ApiErrorType::badResponse;
            break;
        }
        ended();
        if (m_reply)
            m_reply->abort();
    }

    QPointer<QNetworkReply> m_reply;
    QBasicTimer m_timer;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    QDeadlineTimer m_bodyDeadline{QDeadlineTimer::Forever};
    QDeadlineTimer m_armed{QDeadlineTimer::Forever};
    Phase m_phase = Phase::Connecting;
    int m_sendMs;
    int m_receiveMs;
    std::optional<int> m_wholeBodyMs;
    std::optional<ApiErrorType> m_fired;
};
