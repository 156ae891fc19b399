/*
 * Plays a realtime channel server over loopback websockets. A TCP connection is accepted, upgraded
 * to a websocket and, if its path and key are right, kept as a Connection holding one subscription
 * per topic. Incoming frames go through onText, which answers them, records them and changes the
 * subscriptions; emitChange later walks those subscriptions to decide who gets a table change. The
 * records and counters outlive the sockets, so a test can still read them after a drop. Everything
 * is driven by Qt signals, so an event loop must run for clients to be served.
 */
#include "support/standin_realtime.h"

#include "core/platform/hosted_db.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace std::chrono_literals;

namespace standin {

namespace {

const QString kPath = QStringLiteral("/realtime/v1/websocket");

// Gives strings, numbers and booleans a common text form, so 7 and "7" compare equal. Null,
// objects, arrays and missing values become an empty string.
QString text(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble() || v.isBool())
        return v.toVariant().toString();
    return {};
}

// For "user_id=eq.42" the separator is at 7, so the column is "user_id" and the wanted text is
// what follows from position 11, "42". A row holding 42 or "42" matches. A row without the column
// does not match, and neither does a filter with no column name or another operator; an empty
// filter accepts every row.
bool filterMatches(const QString& filter, const QJsonObject& row)
{
    if (filter.isEmpty())
        return true;
    const int at = filter.indexOf(QLatin1String("=eq."));
    if (at <= 0)
        return false; // the stand-in knows eq filters only
    const QJsonValue v = row.value(filter.left(at));
    return !v.isUndefined() && text(v) == filter.mid(at + 4);
}

} // namespace

// The websocket server never listens itself: m_tcp accepts the sockets, so that onTcpConnection
// can set their options before the upgrade.
StandinRealtime::StandinRealtime(QString apiKey, QObject* parent)
    : QObject(parent)
    , m_apiKey(std::move(apiKey))
    , m_tcp(std::make_unique<QTcpServer>())
    , m_server(std::make_unique<QWebSocketServer>(QStringLiteral("standin-realtime"),
                                                  QWebSocketServer::NonSecureMode))
{
    connect(m_tcp.get(), &QTcpServer::newConnection, this, &StandinRealtime::onTcpConnection);
    connect(m_server.get(), &QWebSocketServer::newConnection, this,
            &StandinRealtime::onNewConnection);
}

StandinRealtime::~StandinRealtime()
{
    for (const auto& c : m_connections) {
        // Disconnected first, because abort() can emit disconnected, and that handler would remove
        // entries from m_connections while this loop walks it.
        QObject::disconnect(c->socket, nullptr, this, nullptr);
        c->socket->abort();
        c->socket->deleteLater();
    }
    m_connections.clear();
    m_tcp->close();
}

bool StandinRealtime::start(quint16 port)
{
    // Port 0 lets the system choose; port() then returns the chosen one. The result is false if
    // the port cannot be taken.
    return m_tcp->listen(QHostAddress::LocalHost, port);
}

quint16 StandinRealtime::port() const
{
    return m_tcp->serverPort();
}

QString StandinRealtime::projectUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

RealtimeClient::Options StandinRealtime::fastOptions()
{
    RealtimeClient::Options o;
    o.heartbeatInterval = 5000ms;
    o.reconnectDelays = {30ms, 60ms};
    o.rejoinDelay = 30ms;
    return o;
}

QList<RealtimeJoin> StandinRealtime::joinsOf(const QString& topic) const
{
    QList<RealtimeJoin> out;
    for (const RealtimeJoin& j : m_joins) {
        if (j.topic == topic)
            out.append(j);
    }
    return out;
}

// The pointer is borrowed and is valid only while the entry stays in m_connections. Null means the
// socket has already been removed.
StandinRealtime::Connection* StandinRealtime::find(QWebSocket* socket)
{
    for (const auto& c : m_connections) {
        if (c->socket == socket)
            return c.get();
    }
    return nullptr;
}

// Small frames on loopback: with Nagle on, a frame waits for the client's delayed ACK (40 ms),
// as long as a whole fast heartbeat interval.
void StandinRealtime::onTcpConnection()
{
    while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The handshake is finished asynchronously; the socket comes back as a QWebSocket in
        // onNewConnection.
        m_server->handleConnection(socket);
    }
}

void StandinRealtime::onNewConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        const QUrl url = socket->requestUrl();
        const QString key =
            QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded);
        // A refused socket gets no Connection, number or recorded URL, only a count in m_rejected.
        // It must delete itself once closed, since the disconnected handler below is never
        // attached to it.
        if (url.path() != kPath || key != m_apiKey) {
            ++m_rejected;
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("invalid apikey or path"));
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        auto c = std::make_shared<Connection>();
        c->number = ++m_accepted;
        c->socket = socket;
        m_connections.append(c);
        m_urls.append(url);
        // The socket is captured and looked up again for each message, so a frame that arrives
        // after its Connection has been removed is ignored and no dangling reference is used.
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& t) {
            if (Connection* conn = find(socket))
                onText(*conn, t);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // The subscriptions go with the Connection, so a client that reconnects has to join
            // its topics again. The socket is still emitting here, hence deleteLater.
            m_connections.removeIf([socket](const auto& conn) { return conn->socket == socket; });
            socket->deleteLater();
        });
        Q_EMIT clientConnected();
    }
}

// The refs are JSON values, not strings, so that frames no client asked for can carry null.
void StandinRealtime::send(Connection& c, const QString& topic, const QString& event,
                           const QJsonObject& payload, const QJsonValue& ref,
                           const QJsonValue& joinRef)
{
    const QJsonObject msg{{QStringLiteral("topic"), topic},
                          {QStringLiteral("event"), event},
                          {QStringLiteral("payload"), payload},
                          {QStringLiteral("ref"), ref},
                          {QStringLiteral("join_ref"), joinRef}};
    c.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
}

void StandinRealtime::reply(Connection& c, const QString& topic, const QString& ref,
                            const QString& joinRef, const QJsonObject& response,
                            const QString& status)
{
    const QJsonObject payload{{QStringLiteral("status"), status},
                              {QStringLiteral("response"), response}};
    // An empty join ref is sent as null, as in heartbeat replies. The ref goes back as a string
    // even if the client sent a number.
    send(c, topic, QStringLiteral("phx_reply"), payload, ref,
         joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef));
}

void StandinRealtime::onText(Connection& c, const QString& frame)
{
    const QJsonObject msg = QJsonDocument::fromJson(frame.toUtf8()).object();
    const QString topic = msg.value(QLatin1String("topic")).toString();
    const QString event = msg.value(QLatin1String("event")).toString();
    const QString ref = text(msg.value(QLatin1String("ref")));
    const QString joinRef = text(msg.value(QLatin1String("join_ref")));
    const QJsonObject payload = msg.value(QLatin1String("payload")).toObject();
    // Text that is not a JSON object parses to an empty object and so ends here too, without an
    // answer.
    if (topic.isEmpty() || event.isEmpty())
        return;

    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        // Counted and signalled even when answers are switched off, so a test can watch a client
        // whose heartbeats get no reply.
        ++m_heartbeats;
        if (m_answerHeartbeats)
            reply(c, topic, ref, {}, {});
        Q_EMIT heartbeatReceived();
    } else if (event == QLatin1String("phx_join")) {
        onJoin(c, topic, ref, payload);
    } else if (event == QLatin1String("access_token")) {
        const RealtimeTokenPush push{topic,
                                     payload.value(QLatin1String("access_token")).toString()};
        m_tokenPushes.append(push);
        Q_EMIT tokenPushed(push);
    } else if (event == QLatin1String("phx_leave")) {
        m_leaves.append(topic);
        reply(c, topic, ref, joinRef, {});
        const auto it = c.subscriptions.find(topic);
        // The leave is answered in any case, but it ends the subscription only if it names the
        // current join. If a topic was joined with ref "1" and again with "4", a late leave for
        // "1" leaves "4" in place.
        if (!m_keepOnLeave && it != c.subscriptions.end() && it->joinRef == joinRef) {
            c.subscriptions.erase(it);
            send(c, topic, QStringLiteral("phx_close"), {}, ref, joinRef);
        }
        Q_EMIT left(topic);
    }
}

void StandinRealtime::onJoin(Connection& c, const QString& topic, const QString& ref,
                             const QJsonObject& payload)
{
    const QJsonObject config = payload.value(QLatin1String("config")).toObject();
    RealtimeJoin join{c.number,
                      topic,
                      ref,
                      config.value(QLatin1String("postgres_changes")).toArray(),
                      payload.value(QLatin1String("access_token")).toString(),
                      payload};
    // As the hosted service does, a second join of a topic closes the first one.
    const auto old = c.subscriptions.constFind(topic);
    // The close carries the old join's ref, so the client can tell it from the join now being
    // answered. The insert below then replaces the old subscription.
    if (old != c.subscriptions.constEnd())
        send(c, topic, QStringLiteral("phx_close"), {}, QJsonValue(), old->joinRef);

    // The ref of the join message becomes the channel's join ref, which later pushes and the check
    // in phx_leave use.
    Subscription sub{ref, {}};
    QJsonArray answered;
    for (const QJsonValue& v : join.postgresChanges) {
        const QJsonObject o = v.toObject();
        // Ids come from one counter for all connections and are not reused: a first join with two
        // bindings gets 1000 and 1001, and joining again gets new ones.
        Binding b{m_nextId++, o.value(QLatin1String("event")).toString(),
                  o.value(QLatin1String("schema")).toString(),
                  o.value(QLatin1String("table")).toString(),
                  o.value(QLatin1String("filter")).toString()};
        sub.bindings.append(b);
        // The answer repeats each binding as the client sent it, in the same order. Leaving out
        // the id affects only this reply; emitChange still puts ids in its frames.
        QJsonObject a = o;
        if (m_replyWithIds)
            a.insert(QStringLiteral("id"), b.id);
        answered.append(a);
    }
    c.subscriptions.insert(topic, sub);
    m_joins.append(join);
    reply(c, topic, ref, ref, QJsonObject{{QStringLiteral("postgres_changes"), answered}});
    // Signalled last, when the subscription is stored and the reply sent, so a slot may call
    // emitChange at once and its frame follows the join reply.
    Q_EMIT joined(join);
}

int StandinRealtime::emitChange(const QString& schema, const QString& table, const QString& type,
                                const QJsonObject& record, const QJsonObject& oldRecord)
{
    // A deletion can pass an empty record; the filters are then tested against the old row.
    const QJsonObject& row = record.isEmpty() ? oldRecord : record;
    const QJsonObject data{{QStringLiteral("type"), type},
                           {QStringLiteral("schema"), schema},
                           {QStringLiteral("table"), table},
                           {QStringLiteral("commit_timestamp"),
                            QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                           {QStringLiteral("record"), record},
                           {QStringLiteral("old_record"), oldRecord},
                           {QStringLiteral("errors"), QJsonValue()}};
    int sent = 0;
    for (const auto& c : m_connections) {
        for (auto it = c->subscriptions.cbegin(); it != c->subscriptions.cend(); ++it) {
            // A channel gets one frame however many of its bindings match. If 1000 ("*") and 1001
            // ("INSERT") both fit an insert, one frame goes out with both ids and counts as 1.
            QJsonArray ids;
            for (const Binding& b : it->bindings) {
                if ((b.event == type || b.event == QLatin1String("*")) && b.schema == schema &&
                    b.table == table && filterMatches(b.filter, row))
                    ids.append(b.id);
            }
            if (ids.isEmpty())
                continue;
            const QJsonObject payload{{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}};
            send(*c, it.key(), QStringLiteral("postgres_changes"), payload, QJsonValue(),
                 it->joinRef);
            ++sent;
        }
    }
    return sent;
}

int StandinRealtime::emitInsert(const QString& table, const QJsonObject& record)
{
    return emitChange(QStringLiteral("public"), table, QStringLiteral("INSERT"), record);
}

void StandinRealtime::sendRaw(const QString& frame)
{
    for (const auto& c : m_connections)
        c->socket->sendTextMessage(frame);
}

void StandinRealtime::sendChannelError(const QString& topic)
{
    for (const auto& c : m_connections) {
        const auto it = c->subscriptions.find(topic);
        if (it == c->subscriptions.end())
            continue;
        // Copied before the erase, which invalidates the iterator. After the error the topic gets
        // no changes on this socket until it is joined again.
        const QString joinRef = it->joinRef;
        c->subscriptions.erase(it);
        send(*c, topic, QStringLiteral("phx_error"), {}, QJsonValue(), joinRef);
    }
}

void StandinRealtime::dropConnections()
{
    // Emptying the list first makes openConnectionCount() 0 at once. With the handlers
    // disconnected, nothing else would remove these entries or delete the sockets, so it is done
    // here.
    const auto connections = std::exchange(m_connections, {});
    for (const auto& c : connections) {
        QObject::disconnect(c->socket, nullptr, this, nullptr);
        c->socket->abort();
        c->socket->deleteLater();
    }
}

void initRealtime(ProviderContainer& container, const StandinRealtime& realtime,
                  RealtimeClient::Options options)
{
    // The URL is taken now, so start() must have succeeded before; otherwise it would hold port 0.
    container.read(hostedDbProvider)
        ->initialize(realtime.projectUrl(), realtime.apiKey(), std::move(options));
}

} // namespace standin
