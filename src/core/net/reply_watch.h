#pragma once

#include "core/net/api_client.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

// Aborts a reply that spends too long connecting, sending or waiting for data. Qt offers
// only one overall limit, so the phases are told apart by the reply's progress signals.
class ReplyWatch : public QObject {
    Q_OBJECT

public:
    enum class Phase { Connecting, Sending, Receiving };

    ReplyWatch(QNetworkReply* reply, int connectMs, int sendMs, int receiveMs)
        : QObject(reply)
        , m_reply(reply)
        , m_sendMs(sendMs)
        , m_receiveMs(receiveMs)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReplyWatch::expired);
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (m_phase == Phase::Connecting && sent > 0)
                m_phase = Phase::Sending;
            if (m_phase == Phase::Sending)
                m_timer.start(m_sendMs);
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { receiving(); });
        connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
        m_timer.start(connectMs);
    }

    std::optional<ApiErrorType> fired() const { return m_fired; }

private:
    // Each chunk of the answer restarts the receive limit: it bounds silence, not the total.
    void receiving()
    {
        m_phase = Phase::Receiving;
        m_timer.start(m_receiveMs);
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
        }
        if (m_reply)
            m_reply->abort();
    }

    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    Phase m_phase = Phase::Connecting;
    int m_sendMs;
    int m_receiveMs;
    std::optional<ApiErrorType> m_fired;
};
