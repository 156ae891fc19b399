#pragma once

#include "core/platform/realtime_client.h"
#include "support/qt_printers.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;
class ProviderContainer;

namespace standin {

// One phx_join as the stand-in received it.
struct RealtimeJoin {
    int connection = 0; // 1 for the first accepted socket, 2 for the next, ...
    QString topic;
    QString joinRef;
    QJsonArray postgresChanges; // config.postgres_changes as sent
    QString accessToken;
    QJsonObject payload; // the whole join payload
};

struct RealtimeTokenPush {
    QString topic;
    QString accessToken;
};

// The hosted database's realtime endpoint on 127.0.0.1 (a free port): a websocket server at
// /realtime/v1/websocket speaking the channel protocol. It answers joins with binding ids,
// answers heartbeats, records what clients send, and sends table changes on demand.
class StandinRealtime : public QObject {
    Q_OBJECT
public:
    explicit StandinRealtime(QString apiKey = QStringLiteral("standin-client-key"),
                             QObject* parent = nullptr);
    ~StandinRealtime() override;

    bool start(quint16 port = 0);
    quint16 port() const;
    QString projectUrl() const; // "http://127.0.0.1:<port>"
    QString apiKey() const { return m_apiKey; }

    // Client options with short reconnect (30 ms) and rejoin (30 ms) waits. The heartbeat stays
    // at 5 s: a shorter one goes unanswered on a loaded machine and drops the socket mid-test;
    // heartbeat tests set their own.
    static RealtimeClient::Options fastOptions();

    // Sends a postgres_changes event to every joined channel with a matching binding (event
    // type or "*", schema, table, "column=eq.value" filter); returns the frames sent.
    int emitChange(const QString& schema, const QString& table, const QString& type,
                   const QJsonObject& record, const QJsonObject& oldRecord = {});
    int emitInsert(const QString& table, const QJsonObject& record);
    // Sends a raw text frame to every open socket.
    void sendRaw(const QString& text);
    // Sends phx_error to the current join of the topic on every socket.
    void sendChannelError(const QString& topic);
    // Aborts every open socket (no close frame).
    void dropConnections();

    void setAnswerHeartbeats(bool answer) { m_answerHeartbeats = answer; }
    // Without ids the client must match changes by their table.
    void setReplyWithIds(bool withIds) { m_replyWithIds = withIds; }
    // Keeps sending a channel's changes after its phx_leave (a change already on its way).
    void setKeepChannelsOnLeave(bool keep) { m_keepOnLeave = keep; }

    QList<RealtimeJoin> joins() const { return m_joins; }
    QList<RealtimeJoin> joinsOf(const QString& topic) const;
    QStringList leaves() const { return m_leaves; }
    QList<RealtimeTokenPush> tokenPushes() const { return m_tokenPushes; }
    QList<QUrl> connectionUrls() const { return m_urls; } // of accepted sockets
    int heartbeatCount() const { return m_heartbeats; }
    int connectionCount() const { return m_accepted; } // sockets accepted so far
    int openConnectionCount() const { return int(m_connections.size()); }
    int rejectedCount() const { return m_rejected; } // closed for a wrong key or path

Q_SIGNALS:
    void clientConnected();
    void joined(const standin::RealtimeJoin& join);
    void left(const QString& topic);
    void tokenPushed(const standin::RealtimeTokenPush& push);
    void heartbeatReceived();

private:
    struct Binding {
        qint64 id = 0;
        QString event;
        QString schema;
        QString table;
        QString filter;
    };
    struct Subscription {
        QString joinRef;
        QList<Binding> bindings;
    };
    struct Connection {
        int number = 0;
        QWebSocket* socket = nullptr;
        QHash<QString, Subscription> subscriptions; // by topic
    };

    void onTcpConnection();
    void onNewConnection();
    void onText(Connection& c, const QString& text);
    void onJoin(Connection& c, const QString& topic, const QString& ref,
                const QJsonObject& payload);
    void send(Connection& c, const QString& topic, const QString& event, const QJsonObject& payload,
              const QJsonValue& ref, const QJsonValue& joinRef);
    void reply(Connection& c, const QString& topic, const QString& ref, const QString& joinRef,
               const QJsonObject& response, const QString& status = QStringLiteral("ok"));
    Connection* find(QWebSocket* socket);

    QString m_apiKey;
    std::unique_ptr<QTcpServer> m_tcp;
    std::unique_ptr<QWebSocketServer> m_server; // upgrades what m_tcp accepts
    QList<std::shared_ptr<Connection>> m_connections;
    bool m_answerHeartbeats = true;
    bool m_replyWithIds = true;
    bool m_keepOnLeave = false;
    qint64 m_nextId = 1000;
    int m_accepted = 0;
    int m_rejected = 0;
    int m_heartbeats = 0;
    QList<RealtimeJoin> m_joins;
    QStringList m_leaves;
    QList<RealtimeTokenPush> m_tokenPushes;
    QList<QUrl> m_urls;
};

// Initialises the container's hosted database client against the stand-in.
void initRealtime(ProviderContainer& container, const StandinRealtime& realtime,
                  RealtimeClient::Options options = StandinRealtime::fastOptions());

} // namespace standin
