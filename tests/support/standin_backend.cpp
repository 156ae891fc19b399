/*
 * Runs an HTTP and websocket server on loopback, inside the event loop of the test. Each accepted
 * socket gets a Connection, which either hands it to the websocket server after peeking at its
 * first head, or parses requests from a buffer and passes them to Impl::dispatch(). That records
 * the request, runs the handler of the newest matching route and returns a Reply, which the
 * Connection writes at once, after a delay or byte by byte. A connection answers one request at a
 * time, so pipelined requests wait in its buffer. Tests register routes, call start(), and then
 * read the recorded requests and frames.
 */
#include "support/standin_backend.h"
#include "support/held_port.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <exception>

namespace standin {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;
// JSON that stops inside a string, so a parser has to reject it.
const QByteArray kTruncatedJson = R"({"detail": "trunc)";

// method is upper case or "*". segments is the pattern split at the slashes, so "/clients/:id" is
// kept as an empty string, "clients" and ":id".
struct Route {
    QString method;
    QString pattern;
    QStringList segments;
    Handler handler;
};

QString decodePercent(const QString& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// Matches the raw path segment by segment; literals compare raw or decoded.
bool matchPattern(const QStringList& pattern, const QString& path, QMap<QString, QString>* params)
{
    // Split before anything is decoded, so an encoded slash stays inside its segment:
    // "/files/a%2Fb" has the parts "", "files" and "a%2Fb".
    const QStringList parts = path.split(QLatin1Char('/'));
    const bool wildcard = !pattern.isEmpty() && pattern.last() == QLatin1String("*");
    const qsizetype fixed = wildcard ? pattern.size() - 1 : pattern.size();
    if (wildcard ? parts.size() < fixed : parts.size() != fixed)
        return false;
    // Collected apart and copied out at the end, so a pattern that fails halfway leaves the
    // caller's parameters as they were.
    QMap<QString, QString> captured;
    for (qsizetype i = 0; i < fixed; ++i) {
        const QString& want = pattern.at(i);
        if (want.startsWith(QLatin1Char(':')) && want.size() > 1) {
            // A parameter needs a value: "/clients/" does not match "/clients/:id".
            if (parts.at(i).isEmpty())
                return false;
            captured.insert(want.mid(1), decodePercent(parts.at(i)));
        } else if (want != parts.at(i) && want != decodePercent(parts.at(i))) {
            return false;
        }
    }
    if (wildcard)
        captured.insert(QStringLiteral("*"), parts.mid(fixed).join(QLatin1Char('/')));
    *params = captured;
    return true;
}

// Statuses outside the table get a general phrase, "OK" below 400 and "Error" from there on.
QByteArray reasonPhrase(int status)
{
    // clang-format off
    static const QHash<int, QByteArray> phrases = {
        {100, "Continue"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {204, "No Content"}, {301, "Moved Permanently"}, {302, "Found"}, {304, "Not Modified"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {409, "Conflict"}, {413, "Payload Too Large"},
        {422, "Unprocessable Entity"}, {429, "Too Many Requests"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"},
    };
    // clang-format on
    return phrases.value(status, status < 400 ? "OK" : "Error");
}

// The answer's head; body is what follows it (written apart, so a large body is shared with
// the reply rather than copied behind its head on every answer).
QByteArray head(const Reply& reply, bool keepAlive, QByteArray& body)
{
    body = reply.body;
    // Names are lower-cased so that two spellings of one header become a single entry. The length
    // and connection headers of the reply are dropped because they are worked out below from the
    // actual body and the connection's state.
    QMap<QString, QString> headers;
    for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it) {
        const QString name = it.key().toLower();
        if (name != QLatin1String("content-length") && name != QLatin1String("connection"))
            headers.insert(name, it.value());
    }
    // The fault replaces the body before its length is taken, so the client receives a complete
    // answer whose content does not parse, and not a transfer that breaks off.
    if (reply.fault == Fault::MalformedJson) {
        body = kTruncatedJson;
        headers.insert(QStringLiteral("content-type"), QStringLiteral("application/json"));
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        out += it.key().toLatin1() + ": " + it.value().toUtf8() + "\r\n";
    out += "content-length: " + QByteArray::number(body.size()) + "\r\n";
    out += keepAlive ? "connection: keep-alive\r\n" : "connection: close\r\n";
    out += "\r\n";
    return out;
}

struct Parsed {
    RecordedRequest request;
    bool keepAlive = true;
};

// NeedMore and NeedContinue leave the request in the buffer to be parsed again from its start,
// Done has removed it, and Bad means that the connection cannot go on.
enum class ParseState { NeedMore, NeedContinue, Done, Bad };

// Reads one request off the front of the buffer when it is complete.
ParseState parseRequest(QByteArray& buffer, Parsed& out, int* badStatus)
{
    while (buffer.startsWith("\r\n")) // stray line breaks between requests are allowed
        buffer.remove(0, 2);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    *badStatus = 400;
    // Without this limit a client that never ends its head would make the buffer grow without
    // bound.
    if (headerEnd < 0)
        return buffer.size() > kMaxHeaderBytes ? ParseState::Bad : ParseState::NeedMore;
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // takes off.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || first[0].isEmpty() || !first[2].startsWith("HTTP/1."))
        return ParseState::Bad;

    RecordedRequest& r = out.request;
    r = RecordedRequest{};
    r.method = QString::fromLatin1(first[0]).toUpper();
    QByteArray target = first[1];
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    target = target.left(target.indexOf('#') < 0 ? target.size() : target.indexOf('#'));
    const qsizetype q = target.indexOf('?');
    // Path and query stay encoded as they came, so a test can check the exact bytes; decodedPath()
    // and queryItem() decode on demand.
    r.path = QString::fromUtf8(q < 0 ? target : target.left(q));
    r.query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return ParseState::Bad;
        const QString name = QString::fromLatin1(line.left(colon).trimmed()).toLower();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        // A repeated header is joined to one value, "a" and "b" giving "a, b".
        const QString prior = r.headers.value(name);
        r.headers.insert(name, prior.isEmpty() ? value : prior + QStringLiteral(", ") + value);
    }
    // Bodies are read by their Content-Length alone, so a transfer encoding is turned down with
    // 501.
    if (r.headers.contains(QStringLiteral("transfer-encoding"))) {
        *badStatus = 501;
        return ParseState::Bad;
    }
    bool ok = true;
    const QString lengthText = r.header(QStringLiteral("content-length"));
    const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    // A length that is not a number answers 400; one above the limit answers 413 before any of the
    // body is waited for.
    if (!ok || length < 0 || length > kMaxBodyBytes) {
        *badStatus = ok ? 413 : 400;
        return ParseState::Bad;
    }
    // The 4 is the blank line that ends the head: with the head ending at 120 and a body of 10,
    // the request takes 134 bytes.
    const qint64 total = headerEnd + 4 + length;
    if (buffer.size() < total) {
        const bool expects = r.header(QStringLiteral("expect")).toLower() == "100-continue";
        return expects ? ParseState::NeedContinue : ParseState::NeedMore;
    }
    r.body = buffer.mid(headerEnd + 4, length);
    // Removes this request alone; the bytes behind it belong to the next one and stay.
    buffer.remove(0, total);

    const QString connection = r.header(QStringLiteral("connection")).toLower();
    // HTTP/1.0 closes unless asked to keep the connection, later versions keep it unless asked to
    // close.
    out.keepAlive = first[2] == "HTTP/1.0" ? connection.contains(QLatin1String("keep-alive"))
                                           : !connection.contains(QLatin1String("close"));
    return ParseState::Done;
}

// A websocket opening request for the "/ws/" endpoint, judged from its head alone.
bool isWebSocketUpgrade(const QByteArray& head)
{
    // Requires a GET below "/ws/" and an Upgrade header naming websocket, in any letter case.
    // Anything else goes on as plain HTTP and may be answered by a route.
    const QList<QByteArray> lines = head.trimmed().split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || first[0] != "GET" || !first[1].startsWith("/ws/"))
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "upgrade")
            return line.mid(colon + 1).toLower().contains("websocket");
    }
    return false;
}

// One client socket: parses requests in order and answers them one at a time.
// Lives as a child of its socket, so it and its pending timers die with it.
class Connection : public QObject {
public:
    using Dispatch = std::function<Reply(RecordedRequest&)>;
    using Upgrade = std::function<void(QTcpSocket*)>;

    Connection(QTcpSocket* socket, Dispatch dispatch, Upgrade upgrade)
        : QObject(socket)
        , m_socket(socket)
        , m_dispatch(std::move(dispatch))
        , m_upgrade(std::move(upgrade))
    {
        // Further data comes in through this signal, which handOverUpgrade() cuts when the socket
        // changes hands.
        connect(socket, &QTcpSocket::readyRead, this, &Connection::readMore);
    }

private:
    void readMore()
    {
        if (!m_socket)
            return;
        if (!m_headChecked && !handOverUpgrade())
            return;
        m_buffer += m_socket->readAll();
        processBuffer();
    }

    // The first request's head is only peeked at: a websocket upgrade must reach the websocket
    // server with its bytes still unread. False while the head is incomplete or once the
    // socket has been handed over.
    bool handOverUpgrade()
    {
        // The 4 extra bytes leave room for the blank line after a head of the greatest length.
        // When that much has arrived without an end, the check is over and the parser gets to
        // refuse the request.
        const QByteArray head = m_socket->peek(kMaxHeaderBytes + 4);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0 && head.size() < kMaxHeaderBytes + 4)
            return false;
        m_headChecked = true;
        if (end < 0 || !isWebSocketUpgrade(head.left(end)))
            return true;
        QTcpSocket* socket = m_socket;
        // The signals are cut and the pointer cleared before the handover, so this object cannot
        // read bytes meant for the websocket. It is still running its own slot, hence
        // deleteLater() and not delete.
        disconnect(socket, nullptr, this, nullptr);
        m_socket = nullptr;
        m_upgrade(socket);
        deleteLater();
        return false;
    }

    void processBuffer()
    {
        // Goes on until the buffer has no complete request, an answer is pending or the connection
        // is closing. This keeps answers in the order of their requests.
        while (!m_busy && !m_closing && m_socket) {
            Parsed parsed;
            int badStatus = 400;
            switch (parseRequest(m_buffer, parsed, &badStatus)) {
            case ParseState::NeedContinue:
                // More data may bring the parser back here for the same request; the flag keeps
                // the interim answer to one per request.
                if (!m_continueSent) {
                    m_continueSent = true;
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            case ParseState::NeedMore:
                return;
            case ParseState::Bad:
                // After a malformed request there is no telling where the next one begins, so the
                // rest is thrown away and the connection closes after the answer.
                m_buffer.clear();
                send(Reply::json(QJsonObject{{"detail", "Bad Request"}}, badStatus), false);
                return;
            case ParseState::Done:
                m_continueSent = false;
                // Set before the handler runs: if it spins the event loop, newly arrived data is
                // only buffered and no second request starts inside the first.
                m_busy = true;
                answer(m_dispatch(parsed.request), parsed.keepAlive);
                break;
            }
        }
    }

    void answer(const Reply& reply, bool keepAlive)
    {
        if (reply.delayMs <= 0) {
            finish(reply, keepAlive, false);
            return;
        }
        // Never block: the client under test usually runs on this same event loop.
        m_delayed = reply;
        // Reply and flag are stored as members because the caller's own are gone when the timer
        // fires. One slot is enough, as m_busy holds back the next request.
        m_delayedKeepAlive = keepAlive;
        if (!m_delay) {
            m_delay = new QTimer(this);
            m_delay->setSingleShot(true);
            m_delay->setTimerType(Qt::PreciseTimer);
            connect(m_delay, &QTimer::timeout, this,
                    [this] { finish(m_delayed, m_delayedKeepAlive, true); });
        }
        m_delay->start(reply.delayMs);
    }

public:
    // A delayed answer waiting on this connection goes out now.
    void answerDelayedNow()
    {
        // The timer is stopped first, or the same answer would go out a second time when it ran
        // out.
        if (m_delay && m_delay->isActive()) {
            m_delay->stop();
            finish(m_delayed, m_delayedKeepAlive, true);
        }
    }

private:
    // resume: called from a timer, so the parse loop is not running and must be restarted.
    void finish(const Reply& reply, bool keepAlive, bool resume)
    {
        // The client may have left during the delay; there is then nobody to answer.
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        // Closes without writing a byte, so the client sees the connection end in place of a
        // status.
        if (reply.fault == Fault::CloseWithoutAnswer) {
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        if (!send(reply, keepAlive))
            return; // busy until the trickled body's last byte
        m_busy = false;
        if (resume)
            processBuffer(); // a pipelined request may already be waiting
    }

    // False while a trickled body is still going out.
    bool send(const Reply& reply, bool keepAlive)
    {
        QByteArray body;
        m_socket->write(head(reply, keepAlive, body));
        // The head with the full Content-Length goes out at once and only the body is slowed down,
        // so the client knows how much is still to come.
        if (reply.trickleMs > 0 && !body.isEmpty()) {
            trickle(body, keepAlive, reply.trickleMs);
            return false;
        }
        if (!body.isEmpty())
            m_socket->write(body);
        endAnswer(keepAlive);
        return true;
    }

    void endAnswer(bool keepAlive)
    {
        if (!keepAlive) {
            m_closing = true;
            m_socket->disconnectFromHost(); // flushes what was written first
        }
    }

    void trickle(const QByteArray& body, bool keepAlive, int msPerByte)
    {
        m_trickled = body;
        m_trickledAt = 0;
        m_trickledKeepAlive = keepAlive;
        // One timer serves all trickled answers of the connection; its handler reads the members
        // set above, so starting it again is enough for the next body.
        if (!m_trickle) {
            m_trickle = new QTimer(this);
            connect(m_trickle, &QTimer::timeout, this, [this] {
                if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
                    m_trickle->stop();
                    return;
                }
                // Each tick sends one byte: a body of 20 bytes at 50 ms takes about one second.
                m_socket->write(m_trickled.mid(m_trickledAt++, 1));
                if (m_trickledAt < m_trickled.size())
                    return;
                m_trickle->stop();
                // The connection is marked as closing before the parse loop restarts, so no
                // further request is answered on one that should end.
                endAnswer(m_trickledKeepAlive);
                m_busy = false;
                processBuffer();
            });
        }
        m_trickle->start(msPerByte);
    }

    // Becomes null by itself when the socket is deleted, and is cleared by hand when a websocket
    // takes it over; the methods test it for both.
    QPointer<QTcpSocket> m_socket;
    QTimer* m_delay = nullptr;
    QTimer* m_trickle = nullptr;
    QByteArray m_trickled;
    qsizetype m_trickledAt = 0;
    bool m_trickledKeepAlive = false;
    Reply m_delayed;
    bool m_delayedKeepAlive = false;
    Dispatch m_dispatch;
    Upgrade m_upgrade;
    // Bytes received but not yet parsed: the start of a request, or whole ones waiting behind a
    // pending answer.
    QByteArray m_buffer;
    bool m_headChecked = false;
    bool m_busy = false;
    bool m_closing = false;
    bool m_continueSent = false;
};

} // namespace

QString RecordedRequest::queryItem(const QString& key) const
{
    // Decodes the value, so "q=a%2Fb" gives "a/b"; a missing key gives an empty string.
    return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
}

QString RecordedRequest::decodedPath() const
{
    return decodePercent(path);
}

QList<FormPart> RecordedRequest::formParts() const
{
    // Walks the body from delimiter to delimiter. Another content type or a missing boundary gives
    // an empty list, and a part that is cut short ends the walk with the parts read so far.
    QList<FormPart> parts;
    const QString type = header(QStringLiteral("content-type"));
    const qsizetype at = type.indexOf(QLatin1String("boundary="));
    if (!type.startsWith(QLatin1String("multipart/form-data")) || at < 0)
        return parts;
    // Takes the value up to the next parameter and removes its quotes, so boundary="abc";
    // charset=x gives abc.
    QString boundary = type.mid(at + 9).section(QLatin1Char(';'), 0, 0).trimmed();
    if (boundary.startsWith(QLatin1Char('"')) && boundary.endsWith(QLatin1Char('"')))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary.toLatin1();
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break; // the closing delimiter
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        // The line break before the next delimiter belongs to the delimiter, not to the data, so
        // it is searched for along with it.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (headEnd < 0 || next < 0 || headEnd > next)
            break;
        FormPart part;
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QString text = QString::fromUtf8(line.trimmed());
            const QString lower = text.toLower();
            if (lower.startsWith(QLatin1String("content-type:")))
                part.contentType = text.mid(13).trimmed();
            if (!lower.startsWith(QLatin1String("content-disposition:")))
                continue;
            for (const QString& item : text.split(QLatin1Char(';'))) {
                const QString t = item.trimmed();
                // Cuts the key, the equals sign and both quotes: name="file" gives file. A value
                // without quotes gives an empty string.
                auto quoted = [&](const char* key) {
                    const QString prefix = QString::fromLatin1(key) + QLatin1String("=\"");
                    return t.startsWith(prefix) ? t.mid(prefix.size()).chopped(1) : QString();
                };
                if (t.startsWith(QLatin1String("name=")))
                    part.name = quoted("name");
                if (t.startsWith(QLatin1String("filename=")))
                    part.filename = quoted("filename");
            }
        }
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        // Skips that line break, so the position is again at a delimiter as the loop expects.
        pos = next + 2;
    }
    return parts;
}

QJsonValue RecordedRequest::json() const
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A body that does not parse, an empty one included, reads as null, so a test can compare it
    // without handling an error.
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Null);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

Reply Reply::json(const QJsonValue& value, int status)
{
    QJsonDocument doc;
    if (value.isArray())
        doc = QJsonDocument(value.toArray());
    else if (value.isObject())
        doc = QJsonDocument(value.toObject());
    QByteArray text = doc.toJson(QJsonDocument::Compact);
    if (!value.isArray() && !value.isObject()) {
        // QJsonDocument only holds containers; wrap a scalar and cut the brackets off.
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // For the number 5 the text is "[5]", and without its first and last character "5".
        text = text.mid(1, text.size() - 2);
    }
    return jsonText(text, status);
}

Reply Reply::jsonText(const QByteArray& text, int status)
{
    return bytes(text, QStringLiteral("application/json"), status);
}

Reply Reply::empty(int status)
{
    // No body and no content type; head() still writes a content length of 0.
    Reply reply;
    reply.status = status;
    return reply;
}

Reply Reply::bytes(const QByteArray& data, const QString& contentType, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = data;
    reply.headers.insert(QStringLiteral("Content-Type"), contentType);
    return reply;
}

// The state behind the backend, with the functions that its signals call. Sockets are held through
// guarded pointers because they delete themselves when they disconnect; the lists may hold null
// entries until the next clean-up.
struct StandInBackend::Impl {
    StandInBackend* q = nullptr;
    QTcpServer* server = nullptr;
    quint16 port = 0;
    // In order of registration; dispatch() searches from the end.
    QList<Route> routes;
    QList<RecordedRequest> requests;
    quint64 clears = 0;     // times the list was cleared
    QList<QPointer<QTcpSocket>> sockets;
    int connections = 0;
    QWebSocketServer* webSocketServer = nullptr;   // not listening: fed by upgrade()
    QList<QPointer<QWebSocket>> webSockets;         // open ones
    QList<QUrl> webSocketUrls;
    QStringList webSocketFrames;
    int webSocketCount = 0;

    testutil::HeldPort held;

    bool listen(quint16 wanted)
    {
        if (!held.listen(*server, QHostAddress::LocalHost, wanted))
            return false;
        // Read back from the server, so that baseUrl() gives the port really bound.
        port = server->serverPort();
        return true;
    }

    void acceptPending()
    {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            ++connections;
            sockets.removeAll(nullptr);
            sockets.append(socket);
            // The socket goes when its client leaves, and takes its Connection and the timers of
            // that with it.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            new Connection(
                socket, [this](RecordedRequest& r) { return dispatch(r); },
                [this](QTcpSocket* s) { upgrade(s); });
        }
    }

    // The websocket owns its TCP socket from here on.
    void upgrade(QTcpSocket* socket)
    {
        // Taken off the list of plain sockets, so dropClients() no longer reaches it. The deletion
        // on disconnect is undone as well, or the socket would be deleted apart from the websocket
        // that owns it.
        sockets.removeAll(socket);
        QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Small frames on loopback: without this a frame can wait for the delayed ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        webSocketServer->handleConnection(socket);
    }

    void acceptWebSockets()
    {
        while (QWebSocket* socket = webSocketServer->nextPendingConnection()) {
            const QUrl full = socket->requestUrl();
            // Keeps only path and query, still encoded, so a test can compare the URL without
            // knowing the port.
            QUrl url;
            url.setPath(full.path(QUrl::FullyEncoded), QUrl::StrictMode);
            url.setQuery(full.query(QUrl::FullyEncoded), QUrl::StrictMode);
            ++webSocketCount;
            webSocketUrls.append(url);
            webSockets.removeAll(nullptr);
            webSockets.append(socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived, q,
                             [this](const QString& text) {
                                 webSocketFrames.append(text);
                                 emit q->webSocketFrameReceived(text);
                             });
            QObject::connect(socket, &QWebSocket::disconnected, q, [this, socket] {
                // Off the list before the signal goes out, so a slot that asks for the open count
                // gets one without this socket.
                webSockets.removeAll(socket);
                socket->deleteLater();
                emit q->webSocketClosed();
            });
            emit q->webSocketConnected(url);
        }
    }

    void dropWebSockets()
    {
        // The list is emptied first, so slots called during the loop find no open websocket and
        // cannot change what is being walked.
        const auto open = std::exchange(webSockets, {});
        for (const QPointer<QWebSocket>& socket : open) {
            if (!socket)
                continue;
            // Cuts the handlers connected above, so that abort() does not report the closing as
            // well; the signal is emitted once, below.
            QObject::disconnect(socket, nullptr, q, nullptr);
            socket->abort();
            socket->deleteLater();
            emit q->webSocketClosed();
        }
    }

    Reply dispatch(RecordedRequest& request)
    {
        Handler handler;
        // Searched from the newest route back, so a test can lay a special case over a general
        // route registered earlier. A match also fills in the request's path parameters.
        for (auto it = routes.crbegin(); it != routes.crend(); ++it) {
            const bool methodOk = it->method == QLatin1String("*") || it->method == request.method;
            if (methodOk && matchPattern(it->segments, request.path, &request.params)) {
                handler = it->handler; // a copy: the handler may register routes itself
                break;
            }
        }
        // Requests are only appended, so the index holds unless the list is cleared meanwhile.
        const qsizetype at = requests.size();
        const quint64 clearsBefore = clears;
        // Recorded before the handler runs, so the handler and the slots of the signal already
        // find this request in the list.
        requests.append(request);
        emit q->requestReceived(request);
        Reply reply;
        if (!handler) {
            reply = Reply::json(QJsonObject{{"detail", "Not Found"}}, 404);
        } else {
            // An exception must not travel up into the event loop, so it becomes a 500 with its
            // message as the detail.
            try {
                reply = handler(request);
            } catch (const std::exception& e) {
                reply = Reply::json(QJsonObject{{"detail", QString::fromUtf8(e.what())}}, 500);
            } catch (...) {
                reply = Reply::json(QJsonObject{{"detail", "Internal Server Error"}}, 500);
            }
        }
        // If the list was cleared during the handler, the index could point at a later request, so
        // the status is then dropped. A connection closed without an answer is noted as 0.
        if (clears == clearsBefore && at < requests.size())
            requests[at].answeredStatus = reply.fault == Fault::CloseWithoutAnswer ? 0 : reply.status;
        return reply;
    }

    void dropClients()
    {
        // Works on a copy with the list already empty, since abort() sends signals at once and
        // their slots may come back to this list.
        const auto open = sockets;
        sockets.clear();
        for (const QPointer<QTcpSocket>& socket : open) {
            if (socket)
                socket->abort();
        }
    }
};

StandInBackend::StandInBackend(QObject* parent)
    : QObject(parent)
    , d(new Impl)
{
    // Lets the request type travel through queued connections and signal spies.
    qRegisterMetaType<standin::RecordedRequest>();
    d->q = this;
    d->server = new QTcpServer(this);
    connect(d->server, &QTcpServer::newConnection, this, [this] { d->acceptPending(); });
    d->webSocketServer = new QWebSocketServer(QStringLiteral("standin"),
                                              QWebSocketServer::NonSecureMode, this);
    connect(d->webSocketServer, &QWebSocketServer::newConnection, this,
            [this] { d->acceptWebSockets(); });
}

StandInBackend::~StandInBackend()
{
    // A websocket holds its TCP socket, which is a child of the TCP server: websockets first.
    for (const QPointer<QWebSocket>& socket : std::as_const(d->webSockets)) {
        if (socket) {
            // All its signals are cut first, or abort() would call the handlers and emit signals
            // from an object being destroyed.
            socket->disconnect();
            socket->abort();
            delete socket.data();
        }
    }
    delete d->webSocketServer;
    // Sockets go first so no late signal reaches the state deleted below.
    for (const QPointer<QTcpSocket>& socket : std::as_const(d->sockets)) {
        if (socket) {
            socket->disconnect();
            socket->abort();
            delete socket.data();
        }
    }
    // Deleted by hand although it is a child of this object: children are otherwise deleted after
    // this body, when the state its handlers use is gone.
    delete d->server;
    delete d;
}

bool StandInBackend::start(quint16 port)
{
    // Listening stops before the clients are dropped, so none can slip in between. Connection and
    // websocket counters start again, while routes and recorded requests are kept for the caller
    // to clear.
    d->server->close();
    d->dropClients();
    d->dropWebSockets();
    d->connections = 0;
    d->webSocketCount = 0;
    d->webSocketUrls.clear();
    d->webSocketFrames.clear();
    return d->listen(port);
}

quint16 StandInBackend::port() const
{
    return d->port;
}

QString StandInBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void StandInBackend::on(const QString& method, const QString& pattern, const Reply& reply)
{
    // The explicit Handler picks the other overload; the reply is captured by value and given
    // unchanged to each request.
    on(method, pattern, Handler([reply](const RecordedRequest&) { return reply; }));
}

void StandInBackend::on(const QString& method, const QString& pattern, Handler handler)
{
    const QString upper = method.toUpper();
    // The same method and pattern replace the earlier route, and the new one goes to the end,
    // where it is tried first.
    d->routes.removeIf([&](const Route& r) { return r.method == upper && r.pattern == pattern; });
    d->routes.append(Route{upper, pattern, pattern.split(QLatin1Char('/')), std::move(handler)});
}

void StandInBackend::clearRoutes()
{
    d->routes.clear();
}

void StandInBackend::refuseConnections()
{
    d->held.refuse(*d->server);
    // Open connections are cut too, or a client could go on using one it kept alive. Websockets
    // are no longer in that list and stay open.
    d->dropClients();
}

void StandInBackend::acceptConnections()
{
    d->held.listenAgain(*d->server);
}

QList<RecordedRequest> StandInBackend::requests() const
{
    return d->requests;
}

QList<RecordedRequest> StandInBackend::requestsTo(const QString& method, const QString& path) const
{
    QList<RecordedRequest> found;
    const QString upper = method.toUpper();
    for (const RecordedRequest& r : std::as_const(d->requests)) {
        // The path may be given as sent or decoded: a request to "/a%20b" is found under both
        // "/a%20b" and "/a b".
        if (r.method == upper && (r.path == path || r.decodedPath() == path))
            found.append(r);
    }
    return found;
}

int StandInBackend::count() const
{
    return int(d->requests.size());
}

void StandInBackend::clearRequests()
{
    d->requests.clear();
    // Tells a dispatch still in progress that its index into the list no longer holds.
    ++d->clears;
}

void StandInBackend::answerDelayedNow()
{
    // The connections are reached as children of their sockets. Connection has no Q_OBJECT macro,
    // so dynamic_cast has to tell it from the other children.
    d->sockets.removeAll(nullptr);
    for (const QPointer<QTcpSocket>& socket : std::as_const(d->sockets))
        if (socket)
            for (QObject* child : socket->children())
                if (auto* connection = dynamic_cast<Connection*>(child))
                    connection->answerDelayedNow();
}

int StandInBackend::connectionCount() const
{
    // Counts the TCP connections accepted since the last start(), those that became websockets
    // included; it does not go down when one closes.
    return d->connections;
}

QList<QUrl> StandInBackend::webSocketUrls() const
{
    return d->webSocketUrls;
}

QStringList StandInBackend::webSocketFrames() const
{
    return d->webSocketFrames;
}

int StandInBackend::webSocketCount() const
{
    return d->webSocketCount;
}

int StandInBackend::openWebSocketCount() const
{
    // Counts the websockets open now, while webSocketCount() gives those accepted since the last
    // start().
    int open = 0;
    for (const QPointer<QWebSocket>& socket : std::as_const(d->webSockets))
        open += socket ? 1 : 0;
    return open;
}

int StandInBackend::sendWebSocketFrame(const QString& text)
{
    int sent = 0;
    for (const QPointer<QWebSocket>& socket : std::as_const(d->webSockets)) {
        // Sockets in the middle of closing are passed over, so the result is the number of frames
        // handed to open connections.
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->sendTextMessage(text);
            ++sent;
        }
    }
    return sent;
}

int StandInBackend::sendWebSocketFrameTo(const QString& text, const QString& token)
{
    int sent = 0;
    for (const QPointer<QWebSocket>& socket : std::as_const(d->webSockets)) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        const QUrlQuery query(socket->requestUrl());
        // An empty token reaches nobody, and does not pick out the sockets that came without one.
        if (token.isEmpty() ||
            query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded) != token)
            continue;
        socket->sendTextMessage(text);
        ++sent;
    }
    return sent;
}

void StandInBackend::closeWebSockets()
{
    // A copy, because a socket that disconnects is removed from the original list by its handler.
    // Unlike dropWebSockets(), this closes with a close frame, and webSocketClosed follows from
    // the disconnect.
    const auto open = d->webSockets;
    for (const QPointer<QWebSocket>& socket : open) {
        if (socket)
            socket->close(QWebSocketProtocol::CloseCodeNormal);
    }
}

void StandInBackend::dropWebSockets()
{
    d->dropWebSockets();
}

bool StandInBackend::waitForRequests(int n, int timeoutMs)
{
    // Counts the requests since the last clearRequests(), so earlier ones count towards n unless
    // they were cleared.
    return testutil::waitUntil([this, n] { return count() >= n; }, timeoutMs);
}

} // namespace standin
