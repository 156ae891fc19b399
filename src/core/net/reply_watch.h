#pragma once

#include "core/net/api_client.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

// Aborts a reply that spends too long connecting, sending, waiting for the answer or
// receiving its body. Qt offers only one overall limit, so the phases are told apart by the
// reply's progress signals.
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
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReplyWatch::expired);
        m_bodyTimer.setSingleShot(true);
        connect(&m_bodyTimer, &QTimer::timeout, this, &ReplyWatch::expired);
        connect(reply, &QNetworkReply::finished, &m_bodyTimer, &QTimer::stop);
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (m_phase == Phase::Connecting && sent > 0)
                m_phase = Phase::Sending;
            if (m_phase == Phase::Sending)
                m_timer.start(m_sendMs);
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] { waiting(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { body(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { body(); });
        connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
        m_timer.start(connectMs);
    }

    // The kind of the limit that ended the reply: badResponse for a body that did not arrive
    // whole within the receive limit.
    std::optional<ApiErrorType> fired() const { return m_fired; }
    bool bodyTooSlow() const { return m_fired == ApiErrorType::badResponse; }
    Phase phase() const { return m_phase; }

private:
    void waiting()
    {
        if (m_phase == Phase::Receiving || m_phase == Phase::Body)
            return;
        m_phase = Phase::Receiving;
        m_timer.start(m_receiveMs);
    }

    // The answer has begun: its whole body gets one receive limit, so a body that trickles a
    // byte at a time cannot hold the request open for ever.
    void body()
    {
        if (m_phase == Phase::Body) {
            if (m_wholeBodyMs)
                m_timer.start(m_receiveMs);
            return;
        }
        m_phase = Phase::Body;
        m_timer.start(m_receiveMs);
        if (m_wholeBodyMs)
            m_bodyTimer.start(*m_wholeBodyMs);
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
        m_timer.stop();
        m_bodyTimer.stop();
        if (m_reply)
            m_reply->abort();
    }

    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    QTimer m_bodyTimer;
    Phase m_phase = Phase::Connecting;
    int m_sendMs;
    int m_receiveMs;
    std::optional<int> m_wholeBodyMs;
    std::optional<ApiErrorType> m_fired;
};
