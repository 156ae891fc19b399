#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QWebSocket;
class QTimer;
class RealtimeClient;

// The table events a channel can listen to.
enum class RealtimeEvent { insert, update, del, all };

// One change of a table row as the hosted database reports it.
struct RealtimeChange {
    QString type;             // "INSERT", "UPDATE" or "DELETE"
    QString schema;
    QString table;
    QString commitTimestamp;
    QJsonObject record;       // the row after the change (empty for a delete)
    QJsonObject oldRecord;    // the row before it, where the table reports it
};

// A named channel of the hosted database's realtime service. Made by RealtimeClient::channel,
// owned by the client; callers keep a QPointer and call unsubscribe() when they are done.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { closed, joining, joined, leaving, errored };
    using Callback = std::function<void(const QJsonObject& newRecord)>;
    using ChangeCallback = std::function<void(const RealtimeChange& change)>;

    // Listens to the events of one table; filter is empty or "column=eq.value". Bindings are
    // added before subscribe().
    RealtimeChannel& onPostgresChanges(RealtimeEvent event, QString schema, QString table,
                                       QString filter, Callback callback);
    RealtimeChannel& onPostgresChanges(RealtimeEvent event, QString schema, QString table,
                                       QString filter, ChangeCallback callback);

    // Joins the channel (now, or as soon as the socket is open). Rejoins after every drop.
    RealtimeChannel& subscribe();
    // Leaves the channel; no callback runs afterwards and the client deletes the channel.
    void unsubscribe();

    QString name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    State state() const { return m_state; }

Q_SIGNALS:
    void stateChanged(RealtimeChannel::State state);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient* client, QString name);

    struct Binding {
        RealtimeEvent event;
        QString schema;
        QString table;
        QString filter;
        ChangeCallback callback;
        qint64 serverId = -1;   // the id the join reply gave this binding
    };

    void setState(State state);
    // Runs the callbacks of the bindings a postgres_changes payload is meant for.
    void deliver(const QJsonObject& payload);

    QPointer<RealtimeClient> m_client;
    QString m_name;
    State m_state = State::closed;
    bool m_wanted = false;      // subscribed and not yet unsubscribed
    QString m_joinRef;
    QList<Binding> m_bindings;
};

// The client of the hosted database's realtime service: one websocket carrying every channel,
// with heartbeats, rejoin after a drop and the user's access token.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds heartbeatInterval{25000};
        // Waits before each reconnect attempt; the last one repeats.
        QList<std::chrono::milliseconds> reconnectDelays{std::chrono::milliseconds(1000),
                                                         std::chrono::milliseconds(2000),
                                                         std::chrono::milliseconds(5000),
                                                         std::chrono::milliseconds(10000)};
        std::chrono::milliseconds rejoinDelay{1000};   // after a channel error
        // The largest frame and message taken in; a larger one closes the socket (then it
        // reconnects) before its body is held in memory.
        qint64 maxIncomingMessageBytes = 4 * 1024 * 1024;
    };

    // endpoint: the websocket address (see endpointFor); apiKey: the project's client key.
    RealtimeClient(QUrl endpoint, QString apiKey, Options options, QObject* parent = nullptr);
    RealtimeClient(QUrl endpoint, QString apiKey, QObject* parent = nullptr);
    ~RealtimeClient() override;

    // "https://x" -> "wss://x/realtime/v1/websocket", "http://x" -> "ws://...". An empty URL
    // for anything that is not http or https with a host.
    static QUrl endpointFor(const QString& projectUrl);

    // A new channel; the same name may be used by several callers (each gets its own).
    RealtimeChannel* channel(const QString& name);
    QList<RealtimeChannel*> channels() const;

    // The user's realtime token ("" goes back to the client key): sent with every join and
    // pushed to the channels already joined.
    void setAuth(const QString& token);
    QString accessToken() const;

    bool isConnected() const;
    // Closes the socket and stops reconnecting until a channel subscribes again.
    void disconnectSocket();

Q_SIGNALS:
    void connectionChanged(bool connected);

private:
    friend class RealtimeChannel;
    struct Impl;
    std::unique_ptr<Impl> d;
};
