/*
 * Keeps one WebSocket to a Phoenix-style realtime server and hands database row changes to channel
 * callbacks. Subscribing opens the socket, onOpen joins each wanted topic, and the join reply
 * gives the bindings their server ids; change frames then go through onText and deliverChange to
 * deliver. A lost socket ends in onLost, which tears down and schedules a reconnect that joins
 * everything afresh. Channels of one name share a single join in topics, whose joinRef tells
 * current frames from those of earlier joins. Signals and callbacks may delete the client or a
 * channel, so the code rechecks its QPointers after them.
 */
#include "core/platform/realtime_client.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimer>
#include <QWebSocket>

#include <exception>
#include <utility>

using namespace std::chrono_literals;

namespace {

const QString kPhoenixTopic = QStringLiteral("phoenix");
const QString kJoin = QStringLiteral("phx_join");
const QString kReply = QStringLiteral("phx_reply");
const QString kAccessToken = QStringLiteral("access_token");

QString eventName(RealtimeEvent event)
{
    switch (event) {
    case RealtimeEvent::insert:
        return QStringLiteral("INSERT");
    case RealtimeEvent::update:
        return QStringLiteral("UPDATE");
    case RealtimeEvent::del:
        return QStringLiteral("DELETE");
    case RealtimeEvent::all:
        break;
    }
    return QStringLiteral("*");
}

// Our refs are strings; a server may still answer with a number or null.
QString refText(const QJsonValue& value)
{
    // A numeric 7 becomes "7" and so compares with our own refs; null or a missing ref becomes "",
    // which onText takes as "no ref given".
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return {};
}

// Renders a column in the text form a filter uses, so filterMatches can compare strings: true
// gives "true", null or a missing column gives "null".
QString valueText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    return value.toVariant().toString();
}

// Only "column=eq.value" is checked on our side; any other filter is left to the server.
bool filterMatches(const QString& filter, const QJsonObject& row)
{
    // For "gym_id=eq.42" at is 6: left(6) is the column and mid(10), past the four characters of
    // "=eq.", is "42". A filter such as "id=gt.5" has no "=eq." and passes every row.
    const int at = filter.indexOf(QLatin1String("=eq."));
    if (filter.isEmpty() || at <= 0)
        return true;
    return valueText(row.value(filter.left(at))) == filter.mid(at + 4);
}

// One join of a topic: every wanted channel of that name shares it, because the server keeps
// a single join per topic and closes the older one when a second arrives.
struct TopicJoin {
    QString joinRef; // "" while a rejoin is due
    QString token;   // the access token the join carried
    // Set by onJoinReply; until then changes are dropped and setAuth sends nothing for the topic.
    bool accepted = false;
    QList<QPair<QPointer<RealtimeChannel>, int>> sent; // the join's bindings, in order
};

} // namespace

struct RealtimeClient::Impl {
    Impl(RealtimeClient* owner, QUrl endpointUrl, QString key, Options opts)
        : q(owner)
        , endpoint(std::move(endpointUrl))
        , apiKey(std::move(key))
        , options(std::move(opts))
    {
    }

    RealtimeClient* q;
    QUrl endpoint;
    QString apiKey;
    Options options;
    QString token; // as set; "" stands for the client key
    QWebSocket* socket = nullptr;
    bool connected = false;
    bool stopped = true; // no socket wanted until a channel subscribes
    int attempt = 0;     // reconnects since the server last answered
    // Timer ticks spent waiting for the socket to open; openSocket resets it.
    int handshakeTicks = 0;
    // Ref of the heartbeat still waiting for its reply, empty when none is.
    QString pendingHeartbeat;
    // Shared by joins, heartbeats and other pushes and never reset, so a late reply cannot match a
    // newer request.
    quint64 lastRef = 0;
    QTimer heartbeatTimer;
    QTimer reconnectTimer;
    QList<QPointer<RealtimeChannel>> channels;
    QHash<QString, TopicJoin> topics;
    QStringList sendBuffer;

    QString effectiveToken() const { return token.isEmpty() ? apiKey : token; }

    // Masks the key and the token in text bound for the log. Empty ones are skipped because
    // replacing an empty string would put the mask around every character.
    QString redact(QString text) const
    {
        for (const QString& secret : {apiKey, token}) {
            if (!secret.isEmpty())
                text.replace(secret, QStringLiteral("***"));
        }
        return text;
    }

    // Lists the live, subscribed channels of one topic, or of all topics when none is given. The
    // result is a copy, so callers can loop over it while handlers change channels; an entry may
    // turn null meanwhile and has to be checked again.
    QList<QPointer<RealtimeChannel>> wanted(const QString& topic = {}) const
    {
        QList<QPointer<RealtimeChannel>> out;
        for (const auto& ch : channels) {
            if (ch && ch->m_wanted && (topic.isEmpty() || ch->topic() == topic))
                out.append(ch);
        }
        return out;
    }

    // Sends one frame, or buffers it while there is no open connection, and returns its ref so
    // that the caller can recognise the reply. A join passes its own ref, since its ref and
    // join_ref are the same number.
    QString push(const QString& topic, const QString& event, const QJsonObject& payload,
                 const QString& joinRef, QString ref = {})
    {
        if (ref.isEmpty())
            ref = QString::number(++lastRef);
        const QJsonObject msg{
            {QStringLiteral("topic"), topic},
            {QStringLiteral("event"), event},
            {QStringLiteral("payload"), payload},
            {QStringLiteral("ref"), ref},
            {QStringLiteral("join_ref"), joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef)}};
        const QString text = QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact));
        if (connected && socket)
            socket->sendTextMessage(text);
        else if (event != kJoin) // joins are sent afresh on open
            sendBuffer.append(text);
        return ref;
    }

    QUrl socketUrl() const
    {
        QUrl url = endpoint;
        // Encoded so that characters such as "&" or "+" in the key stay part of its value.
        url.setQuery(QStringLiteral("apikey=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(apiKey)) +
                     QStringLiteral("&vsn=1.0.0"));
        return url;
    }

    void openSocket();
    void onOpen();
    bool teardown(bool graceful);
    void onLost(const QString& reason);
    void scheduleReconnect();
    void heartbeatTick();
    void onText(const QString& text);
    void join(const QString& topic);
    void onJoinReply(const QString& topic, const QJsonObject& payload);
    void topicFailed(const QString& topic, const QString& why);
    void deliverChange(const QString& topic, const QJsonObject& payload);
    void subscribe(RealtimeChannel* ch);
    void release(RealtimeChannel* ch);
    void setChannelStates(RealtimeChannel::State state);
};

// ---- channel ----

RealtimeChannel::RealtimeChannel(RealtimeClient* client, QString name)
    : QObject(client)
    , m_client(client)
    , m_name(std::move(name))
{
}

// Wraps a record-only callback in the full-change form. The null check sits inside the lambda
// because the wrapper itself is never empty, so deliver's own check would not notice a missing
// callback.
RealtimeChannel& RealtimeChannel::onPostgresChanges(RealtimeEvent event, QString schema,
                                                    QString table, QString filter,
                                                    Callback callback)
{
    ChangeCallback wrapped = [callback = std::move(callback)](const RealtimeChange& change) {
        if (callback)
            callback(change.record);
    };
    return onPostgresChanges(event, std::move(schema), std::move(table), std::move(filter),
                             std::move(wrapped));
}

RealtimeChannel& RealtimeChannel::onPostgresChanges(RealtimeEvent event, QString schema,
                                                    QString table, QString filter,
                                                    ChangeCallback callback)
{
    // The default is stored, not just sent, because matching by table compares schemas exactly.
    if (schema.isEmpty())
        schema = QStringLiteral("public");
    // Bindings are only appended here: a running join refers to them by index, so the earlier ones
    // must keep their places.
    m_bindings.append(Binding{event, std::move(schema), std::move(table), std::move(filter),
                              std::move(callback)});
    // A binding added to a live channel only counts once the server has it.
    if (m_wanted && m_client && m_client->d->connected)
        m_client->d->join(topic());
    return *this;
}

RealtimeChannel& RealtimeChannel::subscribe()
{
    // A second call does nothing. The flag has to be set before the client is told, because join()
    // gathers only wanted channels.
    if (m_client && !m_wanted) {
        m_wanted = true;
        m_client->d->subscribe(this);
    }
    return *this;
}

// Ends the channel for good: release() takes it off the client's list and schedules its deletion,
// so the pointer must not be kept. The flag is cleared first so that the topic's new join leaves
// this channel out.
void RealtimeChannel::unsubscribe()
{
    m_wanted = false;
    if (m_client)
        m_client->d->release(this);
    setState(State::closed);
}

void RealtimeChannel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// Runs the callbacks of the bindings that a change concerns. Bindings with a server id are matched
// by the ids in the payload; the others are matched here by event, schema, table and filter.
void RealtimeChannel::deliver(const QJsonObject& payload)
{
    const QJsonObject data = payload.value(QLatin1String("data")).toObject();
    RealtimeChange change{data.value(QLatin1String("type")).toString(),
                          data.value(QLatin1String("schema")).toString(),
                          data.value(QLatin1String("table")).toString(),
                          data.value(QLatin1String("commit_timestamp")).toString(),
                          data.value(QLatin1String("record")).toObject(),
                          data.value(QLatin1String("old_record")).toObject()};
    if (change.type.isEmpty() || change.table.isEmpty()) {
        qDebug().noquote() << "[Realtime] change without type or table ignored on" << topic();
        return;
    }
    const QJsonValue idsValue = payload.value(QLatin1String("ids"));
    QSet<qint64> ids;
    // An id that is not a number becomes -1, which no binding can match, since ids are only
    // consulted for a serverId of 0 or more.
    for (const QJsonValue& id : idsValue.toArray())
        ids.insert(id.toInteger(-1));
    // When there is no new row, as after a delete, the filter is tested against the old one.
    const QJsonObject& row = change.record.isEmpty() ? change.oldRecord : change.record;

    QPointer<RealtimeChannel> self(this);
    const QList<Binding> bindings = m_bindings; // a callback may add bindings
    // With ids [7], a binding whose serverId is 7 runs without a local filter check, as the server
    // has already applied it; one still at -1 is compared field by field.
    for (const Binding& b : bindings) {
        // Without ids from the join reply, match the change by its table.
        const bool match =
            b.serverId >= 0 && idsValue.isArray()
                ? ids.contains(b.serverId)
                : (b.event == RealtimeEvent::all || eventName(b.event) == change.type) &&
                      b.schema == change.schema && b.table == change.table &&
                      filterMatches(b.filter, row);
        if (!match || !b.callback)
            continue;
        // An exception stops here, so the other bindings still run and nothing is thrown into Qt's
        // event handling.
        try {
            b.callback(change);
        } catch (const std::exception& e) {
            qDebug().noquote() << "[Realtime] callback failed on" << topic() << ":" << e.what();
        } catch (...) {
            qDebug().noquote() << "[Realtime] callback failed on" << topic();
        }
        // The callback may have deleted or unsubscribed this channel; self is tested first because
        // m_wanted is a member of it.
        if (!self || !m_wanted)
            return;
    }
}

// ---- client: socket ----

RealtimeClient::RealtimeClient(QUrl endpoint, QString apiKey, Options options, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(this, std::move(endpoint), std::move(apiKey), std::move(options)))
{
    // One shot per loss: isActive() then means that a reconnect is pending, which subscribe and
    // scheduleReconnect rely on.
    d->reconnectTimer.setSingleShot(true);
    connect(&d->heartbeatTimer, &QTimer::timeout, this, [this] { d->heartbeatTick(); });
    connect(&d->reconnectTimer, &QTimer::timeout, this, [this] { d->openSocket(); });
}

RealtimeClient::RealtimeClient(QUrl endpoint, QString apiKey, QObject* parent)
    : RealtimeClient(std::move(endpoint), std::move(apiKey), Options{}, parent)
{
}

RealtimeClient::~RealtimeClient()
{
    // Teardown disconnects the socket's signals before closing it, so none reaches a client that
    // is being destroyed, and it frees the socket, which has no parent.
    d->teardown(true);
}

void RealtimeClient::Impl::openSocket()
{
    // A socket that is still connecting counts too, so there is never a second one beside it.
    if (socket || stopped)
        return;
    // No retry is scheduled on this path; only a later subscribe tries again.
    if (!endpoint.isValid() || endpoint.host().isEmpty()) {
        qDebug() << "[Realtime] no endpoint: not connecting";
        return;
    }
    // The handlers below capture this pointer and compare it with the current socket, so late
    // signals of a replaced one are ignored.
    socket = new QWebSocket;
    QWebSocket* s = socket;
    s->setMaxAllowedIncomingFrameSize(quint64(options.maxIncomingMessageBytes));
    s->setMaxAllowedIncomingMessageSize(quint64(options.maxIncomingMessageBytes));
    QObject::connect(s, &QWebSocket::connected, q, [this, s] {
        if (s == socket)
            onOpen();
    });
    // The single place where a loss is noticed, for a failed handshake as well as for a closed
    // connection.
    QObject::connect(s, &QWebSocket::stateChanged, q, [this, s](QAbstractSocket::SocketState st) {
        if (s != socket || st != QAbstractSocket::UnconnectedState)
            return;
        if (s->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
            qDebug().noquote() << "[Realtime] frame over" << options.maxIncomingMessageBytes
                               << "bytes received: connection closed";
        onLost(QStringLiteral("closed (code %1)").arg(int(s->closeCode())));
    });
    QObject::connect(s, &QWebSocket::textMessageReceived, q, [this, s](const QString& text) {
        if (s == socket)
            onText(text);
    });
    // Only logs: the change to the unconnected state brings the loss to onLost, and acting here
    // too would handle it twice.
    QObject::connect(s, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), q,
                     [this, s](QAbstractSocket::SocketError error) {
                         qDebug().noquote()
                             << "[Realtime] socket error" << int(error) << redact(s->errorString());
                     });
    handshakeTicks = 0;
    pendingHeartbeat.clear();
    // Already runs during the handshake, so that heartbeatTick can give up on one that never ends.
    heartbeatTimer.start(options.heartbeatInterval);
    // The query carries the key: only the bare endpoint goes to the log.
    qDebug().noquote() << "[Realtime] connecting to"
                       << endpoint.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    s->open(socketUrl());
}

void RealtimeClient::Impl::onOpen()
{
    // Frames are small: with Nagle on, a heartbeat sent behind an unacknowledged push would
    // wait for the server's delayed ACK.
    if (auto* tcp = socket->findChild<QAbstractSocket*>())
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Has to be set before the joins below, because push() drops a join while not connected.
    connected = true;
    pendingHeartbeat.clear();
    heartbeatTimer.start(options.heartbeatInterval);
    qDebug() << "[Realtime] connected";
    topics.clear();
    // Each name is joined once: three channels on two names make two joins.
    QStringList names;
    for (const auto& ch : wanted()) {
        if (!names.contains(ch->topic()))
            names.append(ch->topic());
    }
    // join() emits stateChanged, and a handler may delete the client or close the socket; the loop
    // then has to stop.
    QPointer<RealtimeClient> alive(q);
    for (const QString& name : names) {
        join(name);
        if (!alive || !connected)
            return;
    }
    // Emptied before sending, and sent after the joins so that buffered messages follow the join
    // of their topic.
    const QStringList buffered = std::exchange(sendBuffer, {});
    for (const QString& text : buffered)
        socket->sendTextMessage(text);
    Q_EMIT q->connectionChanged(true);
}

// Drops the socket; true when it was open.
bool RealtimeClient::Impl::teardown(bool graceful)
{
    // Cleared first, so that anything running during the close already sees no current socket.
    QWebSocket* s = std::exchange(socket, nullptr);
    heartbeatTimer.stop();
    pendingHeartbeat.clear();
    // Joins belong to one connection; onOpen makes new ones.
    topics.clear();
    const bool wasOpen = std::exchange(connected, false);
    if (s) {
        // Without this, closing would report the unconnected state and be taken for a loss,
        // starting a reconnect.
        QObject::disconnect(s, nullptr, q, nullptr);
        if (s->state() != QAbstractSocket::UnconnectedState) {
            if (graceful)
                s->close();
            else
                s->abort();
        }
        // Deleted later because teardown can run inside one of the socket's own signals.
        s->deleteLater();
    }
    return wasOpen;
}

// The common end of a closed socket, a timed-out handshake and an unanswered heartbeat: drops the
// socket, schedules the next attempt, then tells channels and listeners.
void RealtimeClient::Impl::onLost(const QString& reason)
{
    const bool wasOpen = teardown(false);
    qDebug().noquote() << "[Realtime] socket lost:" << redact(reason);
    // Scheduled before any signal goes out: a handler that subscribes then finds the timer active
    // and does not open a socket ahead of the delay.
    scheduleReconnect();
    QPointer<RealtimeClient> alive(q);
    setChannelStates(RealtimeChannel::State::errored);
    // A handshake that failed was never announced as connected, so its end is not announced
    // either.
    if (alive && wasOpen)
        Q_EMIT q->connectionChanged(false);
}

void RealtimeClient::Impl::scheduleReconnect()
{
    if (stopped || wanted().isEmpty() || reconnectTimer.isActive())
        return;
    const auto& delays = options.reconnectDelays;
    // The last delay repeats: with three entries, attempts 0, 1 and 2 use one each and attempt 3
    // uses the third again. An empty list means one second.
    const std::chrono::milliseconds delay =
        delays.isEmpty() ? 1000ms : delays.at(qMin(attempt, int(delays.size()) - 1));
    // Opening a socket does not reset this; only an "ok" reply does, so a server that accepts
    // connections without answering still gets the longer waits.
    ++attempt;
    reconnectTimer.start(delay);
}

void RealtimeClient::Impl::heartbeatTick()
{
    if (!socket) {
        heartbeatTimer.stop();
        return;
    }
    if (!connected) {
        // The handshake gets two whole intervals before the socket counts as dead.
        if (++handshakeTicks > 2)
            onLost(QStringLiteral("handshake timed out"));
        return;
    }
    // The previous heartbeat had a whole interval to be answered, so the connection counts as dead
    // even if the socket still looks open.
    if (!pendingHeartbeat.isEmpty()) {
        onLost(QStringLiteral("heartbeat unanswered"));
        return;
    }
    pendingHeartbeat = push(kPhoenixTopic, QStringLiteral("heartbeat"), {}, {});
}

void RealtimeClient::Impl::setChannelStates(RealtimeChannel::State state)
{
    for (const auto& ch : wanted()) {
        if (ch)
            ch->setState(state);
    }
}

// ---- client: messages ----

void RealtimeClient::Impl::onText(const QString& text)
{
    // Checks a frame and routes it by topic and event. Heartbeat replies are handled first, as
    // their topic has no entry in topics; other frames must belong to the topic's current join.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject msg = doc.object();
    const QString topic = msg.value(QLatin1String("topic")).toString();
    const QString event = msg.value(QLatin1String("event")).toString();
    if (!doc.isObject() || topic.isEmpty() || event.isEmpty() ||
        !msg.value(QLatin1String("payload")).isObject()) {
        qDebug() << "[Realtime] malformed frame ignored," << text.size() << "characters";
        return;
    }
    const QJsonObject payload = msg.value(QLatin1String("payload")).toObject();
    const QString ref = refText(msg.value(QLatin1String("ref")));
    const QString joinRef = refText(msg.value(QLatin1String("join_ref")));
    const bool ok = payload.value(QLatin1String("status")).toString() == QLatin1String("ok");
    if (event == kReply && ok)
        attempt = 0; // the server answers on this socket: the backoff starts over

    if (topic == kPhoenixTopic) {
        if (event == kReply && ref == pendingHeartbeat)
            pendingHeartbeat.clear();
        return;
    }
    const auto it = topics.constFind(topic);
    if (it == topics.constEnd() || (!joinRef.isEmpty() && joinRef != it->joinRef))
        return; // no longer joined, or meant for an earlier join of the topic
    if (event == kReply) {
        // Replies to other pushes, such as a new access token, carry another ref and are ignored,
        // as is a second reply to the same join.
        if (ref == it->joinRef && !it->accepted)
            onJoinReply(topic, payload);
    } else if (event == QLatin1String("postgres_changes")) {
        // Before the join is accepted the bindings have no server ids yet, so the change is
        // dropped.
        if (it->accepted)
            deliverChange(topic, payload);
    } else if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
        // Without a join_ref, a close during a newer join belongs to the join it replaced.
        if (!joinRef.isEmpty() || it->accepted)
            topicFailed(topic, event);
    } else if (event == QLatin1String("system") && !ok &&
               payload.value(QLatin1String("status")).toString() == QLatin1String("error")) {
        // Only logged: the join and the channel states stay as they are.
        qDebug().noquote() << "[Realtime]" << topic << "reports:"
                           << redact(payload.value(QLatin1String("message")).toString());
    }
}

// Joins a topic with the bindings of all its wanted channels, or leaves it when none remains. It
// also runs when a channel or binding is added or removed, as a new join replaces the one before.
void RealtimeClient::Impl::join(const QString& topic)
{
    const auto members = wanted(topic);
    if (members.isEmpty()) {
        const auto it = topics.find(topic);
        if (it != topics.end()) {
            // An empty joinRef means that the join has already failed, so there is nothing to
            // leave.
            if (!it->joinRef.isEmpty())
                push(topic, QStringLiteral("phx_leave"), {}, it->joinRef);
            topics.erase(it);
        }
        return;
    }
    TopicJoin tj;
    tj.joinRef = QString::number(++lastRef);
    tj.token = effectiveToken();
    QJsonArray changes;
    for (const auto& ch : members) {
        for (int i = 0; i < ch->m_bindings.size(); ++i) {
            auto& b = ch->m_bindings[i];
            // Forgets the id given by the previous join, which must not be matched against the ids
            // of this one.
            b.serverId = -1;
            QJsonObject binding{{QStringLiteral("event"), eventName(b.event)},
                                {QStringLiteral("schema"), b.schema},
                                {QStringLiteral("table"), b.table}};
            if (!b.filter.isEmpty())
                binding.insert(QStringLiteral("filter"), b.filter);
            changes.append(binding);
            // Same order as the array sent, which lets the reply's ids be assigned by position.
            tj.sent.append({ch, i});
        }
        // Notes which join covers the channel, so that onJoinReply marks only those as joined.
        ch->m_joinRef = tj.joinRef;
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"),
         QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false}};
    const QJsonObject payload{{QStringLiteral("config"), config}, {kAccessToken, tj.token}};
    const QString ref = tj.joinRef;
    topics.insert(topic, tj);
    push(topic, kJoin, payload, ref, ref);
    // Signalled last, once the entry is stored and the join sent, because a handler may itself
    // cause another join of this topic.
    for (const auto& ch : members) {
        if (ch)
            ch->setState(RealtimeChannel::State::joining);
    }
}

void RealtimeClient::Impl::onJoinReply(const QString& topic, const QJsonObject& payload)
{
    TopicJoin& tj = topics[topic];
    if (payload.value(QLatin1String("status")).toString() != QLatin1String("ok")) {
        const QJsonObject response = payload.value(QLatin1String("response")).toObject();
        qDebug().noquote() << "[Realtime] join of" << topic << "refused:"
                           << redact(response.value(QLatin1String("reason")).toString());
        // A refusal is treated like a lost join and tried again after the rejoin delay.
        topicFailed(topic, QStringLiteral("join refused"));
        return;
    }
    tj.accepted = true;
    const QJsonArray server = payload.value(QLatin1String("response"))
                                  .toObject()
                                  .value(QLatin1String("postgres_changes"))
                                  .toArray();
    // Ids are assigned by position: for two bindings sent and a reply listing ids 11 and 12, the
    // first gets 11 and the second 12. An entry without a numeric id leaves its binding at -1, to
    // be matched by table.
    if (server.size() == tj.sent.size()) {
        for (int i = 0; i < server.size(); ++i) {
            const QJsonValue id = server.at(i).toObject().value(QLatin1String("id"));
            const auto& [ch, index] = tj.sent.at(i);
            if (ch && id.isDouble())
                ch->m_bindings[index].serverId = id.toInteger();
        }
    } else {
        qDebug().noquote() << "[Realtime]" << topic
                           << "reply lists other bindings than the join: matching by table";
    }
    // Copied because a stateChanged handler below may rejoin the topic and replace the entry that
    // tj refers to.
    const QString joinRef = tj.joinRef;
    // A setAuth while the join was on its way: the server still has the older token.
    if (tj.token != effectiveToken()) {
        tj.token = effectiveToken();
        push(topic, kAccessToken, QJsonObject{{kAccessToken, tj.token}}, joinRef);
    }
    qDebug().noquote() << "[Realtime] joined" << topic;
    for (const auto& ch : wanted(topic)) {
        // If a handler started a newer join, the channels carry its ref by now and wait for its
        // reply.
        if (ch && ch->m_joinRef == joinRef)
            ch->setState(RealtimeChannel::State::joined);
    }
}

void RealtimeClient::Impl::topicFailed(const QString& topic, const QString& why)
{
    const auto it = topics.find(topic);
    if (it == topics.end())
        return;
    // The entry stays with an empty joinRef: this marks the rejoin as due for the timer, and late
    // frames naming the failed join no longer match.
    it->joinRef.clear();
    it->accepted = false;
    qDebug().noquote() << "[Realtime]" << topic << why << "- rejoining in"
                       << options.rejoinDelay.count() << "ms";
    // The timer checks again: by then the socket may have gone or a newer join started.
    QTimer::singleShot(options.rejoinDelay, q, [this, topic] {
        // After two failures in a row the first timer rejoins and fills joinRef, so the second one
        // finds nothing to do.
        const auto pending = topics.constFind(topic);
        if (connected && pending != topics.constEnd() && pending->joinRef.isEmpty())
            join(topic);
    });
    for (const auto& ch : wanted(topic)) {
        if (ch)
            ch->setState(RealtimeChannel::State::errored);
    }
}

void RealtimeClient::Impl::deliverChange(const QString& topic, const QJsonObject& payload)
{
    QPointer<RealtimeClient> alive(q);
    for (const auto& ch : wanted(topic)) {
        // Checked again because the callback of an earlier channel may have unsubscribed this one.
        if (ch && ch->m_wanted)
            ch->deliver(payload);
        if (!alive)
            return; // a callback dropped the whole client
    }
}

void RealtimeClient::Impl::subscribe(RealtimeChannel* ch)
{
    stopped = false;
    if (connected) {
        // Joins the whole topic again, including channels of that name that were already joined.
        join(ch->topic());
        return;
    }
    ch->setState(RealtimeChannel::State::joining);
    // A pending reconnect will join this channel when it opens; connecting now would cut its delay
    // short.
    if (!reconnectTimer.isActive())
        openSocket();
}

void RealtimeClient::Impl::release(RealtimeChannel* ch)
{
    channels.removeAll(QPointer<RealtimeChannel>(ch));
    ch->deleteLater();
    // The channel is no longer wanted at this point, so join() counts only the others.
    if (connected && topics.contains(ch->topic()))
        join(ch->topic()); // the rest of the topic's channels, or a leave
    if (!wanted().isEmpty())
        return;
    // Nothing left to listen to: no idle socket.
    stopped = true;
    reconnectTimer.stop();
    if (teardown(true))
        Q_EMIT q->connectionChanged(false);
}

// ---- client: public ----

QUrl RealtimeClient::endpointFor(const QString& projectUrl)
{
    // Turns an http or https project address into the matching ws or wss endpoint: a path of
    // "/base//" becomes "/base/realtime/v1/websocket". Anything else yields an empty QUrl, with
    // which openSocket refuses to connect.
    const QUrl url(projectUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    QUrl out;
    out.setScheme(scheme == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    out.setHost(url.host());
    // Without an explicit port this is -1, which leaves the scheme's default in place.
    out.setPort(url.port());
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    out.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    return out;
}

// Makes a new channel on each call, even for a name already in use; the client is its parent.
// Nothing is sent until subscribe(), so bindings added before it travel in a single join.
RealtimeChannel* RealtimeClient::channel(const QString& name)
{
    auto* ch = new RealtimeChannel(this, name);
    d->channels.append(ch);
    return ch;
}

QList<RealtimeChannel*> RealtimeClient::channels() const
{
    QList<RealtimeChannel*> out;
    for (const auto& ch : d->channels) {
        if (ch)
            out.append(ch);
    }
    return out;
}

void RealtimeClient::setAuth(const QString& token)
{
    // Compares the tokens in effect, not those set: clearing a token that was already empty
    // changes nothing and sends nothing.
    const QString before = d->effectiveToken();
    d->token = token;
    const QString now = d->effectiveToken();
    // While disconnected, storing the token is enough, because the next join carries it.
    if (now == before || !d->connected)
        return;
    for (auto it = d->topics.begin(); it != d->topics.end(); ++it) {
        if (!it->accepted)
            continue; // onJoinReply sends it once the join is in
        it->token = now;
        d->push(it.key(), kAccessToken, QJsonObject{{kAccessToken, now}}, it->joinRef);
    }
}

QString RealtimeClient::accessToken() const
{
    return d->effectiveToken();
}

bool RealtimeClient::isConnected() const
{
    return d->connected;
}

void RealtimeClient::disconnectSocket()
{
    // Blocks reconnects but leaves the channels wanted: when another channel subscribes, the
    // socket opens again and onOpen joins them all.
    d->stopped = true;
    d->reconnectTimer.stop();
    const bool wasOpen = d->teardown(true);
    qDebug() << "[Realtime] disconnected";
    QPointer<RealtimeClient> alive(this);
    d->setChannelStates(RealtimeChannel::State::closed);
    if (alive && wasOpen)
        Q_EMIT connectionChanged(false);
}
