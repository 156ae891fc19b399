#pragma once

#include "support/qt_printers.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;

namespace standin {

// One part of a multipart/form-data body.
struct FormPart {
    QString name;        // the form field
    QString filename;    // "" for a plain field
    QString contentType; // "" when the part names none
    QByteArray data;
};

// One request as the stand-in received it.
struct RecordedRequest {
    QString method;                    // "GET", "POST", ...
    QString path;                      // as sent on the wire, still percent-encoded, no query
    QString query;                     // the raw query after '?', "" when none
    QMap<QString, QString> headers;    // lower-case names
    QByteArray body;                   // raw body bytes
    QMap<QString, QString> params;     // ":name" captures of the matched route pattern
    // The status the stand-in answered with (set once its route has answered); 0 before that
    // and for a request closed without an answer.
    int answeredStatus = 0;

    QString header(const QString& name) const { return headers.value(name.toLower()); }
    QString queryItem(const QString& key) const;   // decoded value of one query key
    QString decodedPath() const;                   // path with percent-encoding undone
    QJsonValue json() const;                       // body parsed as JSON (Null when not JSON)
    // The parts of a multipart/form-data body, in order; empty for any other body.
    QList<FormPart> formParts() const;
};

enum class Fault {
    None,
    CloseWithoutAnswer,   // accept and read the request, then close the socket without a byte
    MalformedJson,        // answer the status with a body that is not valid JSON
};

struct Reply {
    int status = 200;
    QByteArray body;                              // raw body; use json() for JSON
    QMap<QString, QString> headers;               // extra response headers
    int delayMs = 0;                              // wait this long before answering
    int trickleMs = 0;                            // the body goes one byte every trickleMs
    Fault fault = Fault::None;

    static Reply json(const QJsonValue& value, int status = 200);
    static Reply jsonText(const QByteArray& text, int status = 200);   // body sent as is
    static Reply empty(int status = 204);
    static Reply bytes(const QByteArray& data, const QString& contentType, int status = 200);
    Reply& withDelay(int ms) { delayMs = ms; return *this; }
    // The head at once, then the body a byte at a time (a server too slow for any time limit).
    Reply& trickled(int msPerByte) { trickleMs = msPerByte; return *this; }
    Reply& withHeader(const QString& k, const QString& v) { headers.insert(k, v); return *this; }
    Reply& withFault(Fault f) { fault = f; return *this; }
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// A real HTTP/1.1 server on 127.0.0.1 with a free port, scripted by tests.
// Routes: method + path pattern ("/api/users/:id/follow", "*" matches the rest).
// Patterns match the raw path split on "/", so "%2F" inside a segment stays in it; ":name"
// captures the decoded segment, a trailing "*" captures the rest as params["*"].
// Method "*" matches any method. The most recently registered matching route wins;
// the same method and pattern registered again replaces the earlier route.
// Unmatched requests answer 404 {"detail":"Not Found"}.
class StandInBackend : public QObject {
    Q_OBJECT
public:
    explicit StandInBackend(QObject* parent = nullptr);
    ~StandInBackend() override;

    bool start(quint16 port = 0);     // listens on 127.0.0.1
    quint16 port() const;
    QString baseUrl() const;         // "http://127.0.0.1:<port>"

    void on(const QString& method, const QString& pattern, const Reply& reply);
    void on(const QString& method, const QString& pattern, Handler handler);
    void clearRoutes();

    // Stop listening but keep the port: connections are then refused, and no other program on
    // the machine can take the port meanwhile.
    void refuseConnections();
    void acceptConnections();        // listen again on the same port

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QString& method, const QString& path) const;
    int count() const;
    void clearRequests();
    int connectionCount() const;     // TCP connections accepted since start()
    // Every answer still waiting out its delay is sent now (a test's end needs no more waiting).
    void answerDelayedNow();
    // Runs the event loop until at least n requests have arrived or the time is up.
    bool waitForRequests(int n, int timeoutMs = 5000);

    // The websocket endpoint on the same port: "Upgrade: websocket" requests on paths under
    // "/ws/" become websockets (they are not recorded as requests).
    QList<QUrl> webSocketUrls() const;       // path and query of each accepted socket, in order
    QStringList webSocketFrames() const;     // every text frame the clients sent, in order
    int webSocketCount() const;              // sockets accepted since start()
    int openWebSocketCount() const;
    int sendWebSocketFrame(const QString& text);   // to every open socket; returns how many
    // To the open sockets opened with that session token ("?token=..."); returns how many.
    int sendWebSocketFrameTo(const QString& text, const QString& token);
    void closeWebSockets();                  // close handshake, code 1000
    void dropWebSockets();                   // abort, no close frame

Q_SIGNALS:
    void requestReceived(const standin::RecordedRequest& request);
    void webSocketConnected(const QUrl& url);
    void webSocketFrameReceived(const QString& text);
    void webSocketClosed();                  // an accepted socket went away, either side

private:
    struct Impl;
    Impl* d;
};

} // namespace standin

Q_DECLARE_METATYPE(standin::RecordedRequest)
