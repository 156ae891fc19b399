/*
 * Runs a scripted HTTP server and a Qt client on one event loop and checks what the server
 * records, matches and answers, then does the same for demo routes fed from a folder of files. A
 * test registers routes with on(), sends requests through Rig::fetch, which keeps the loop turning
 * until the reply is done, and compares the returned Fetched with the server's own list of
 * requests. Raw sockets take the client's place where the exact bytes or their split matter. The
 * demo tests mostly build on DemoRig, where the order counts: the files are written, load() reads
 * the accounts, and install() puts the routes on the server.
 */
#include "support/demo_backend.h"
#include "support/scoped_time_zone.h"
#include "support/standin_backend.h"
#include "support/wait.h"
#include "support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using standin::Reply;
using Headers = QList<QPair<QByteArray, QByteArray>>;
// The demo route's spreadsheet bytes (a zip header, then text).
constexpr char kDemoWorkbook[] = "PK\x03\x04 workbook";

// A copy of what a reply held, so that tests can go on reading it after the QNetworkReply is gone.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when the connection ended without a status line; the fault tests rely on that.
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    qint64 elapsedMs = 0;
    // False when the wait in fetch ran out; the other fields then hold only what had come by that
    // time.
    bool finished = false;

    // Gives an empty object when the body is not JSON or is an array, so a lookup in it yields an
    // empty value instead of failing.
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
};

// A stand-in on a free port and a client on the same event loop.
struct Rig {
    // Declared before the client, so it is destroyed after it: the client's connections go while
    // the server still exists.
    standin::StandInBackend server;
    QNetworkAccessManager nam;

    // A fatal ASSERT cannot be used in a constructor, so a failed start is recorded as a test
    // failure and the test still runs on.
    Rig() { EXPECT_TRUE(server.start()); }

    // Sends one request and turns the shared event loop until the reply finishes. A blocking wait
    // would hang here, because the server needs the same loop to read the request and answer it.
    // The target must already be percent-encoded, as it is pasted behind the base URL.
    Fetched fetch(const QByteArray& method, const QString& target, const QByteArray& body = {},
                  const Headers& headers = {})
    {
        QNetworkRequest request(QUrl(server.baseUrl() + target));
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        // Started before the request is sent, so elapsedMs covers connecting, any delay on the
        // server and the whole body.
        QElapsedTimer timer;
        timer.start();
        QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
        Fetched out;
        out.finished = testutil::waitUntil([&] { return reply->isFinished(); }, 5000);
        out.elapsedMs = timer.elapsed();
        out.error = reply->error();
        // Without a status line the attribute is an invalid QVariant, and toInt() turns that into
        // 0.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.contentType = reply->rawHeader("Content-Type");
        // Lower-casing lets tests look a header up without knowing how it was spelt on the wire. A
        // name listed twice would keep its last value.
        for (const auto& h : reply->rawHeaderPairs())
            out.headers.insert(h.first.toLower(), h.second);
        // Must come after the reads above. Deletion is left to the event loop, as Qt asks for
        // replies, instead of being done on the spot.
        reply->deleteLater();
        return out;
    }
};

// Writes raw bytes on a socket and collects everything until the server closes it.
QByteArray rawExchange(quint16 port, const QByteArray& bytes)
{
    QTcpSocket socket;
    QByteArray received;
    // Collects while the loop turns, so an answer that comes in several parts is joined in order.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(testutil::waitUntil([&] { return socket.state() == QTcpSocket::ConnectedState; }));
    socket.write(bytes);
    // This wait ends when the server closes the connection, so the bytes passed in must lead to a
    // close: a "Connection: close" header, HTTP/1.0 or a request the server rejects.
    EXPECT_TRUE(
        testutil::waitUntil([&] { return socket.state() == QTcpSocket::UnconnectedState; }));
    // Adds bytes that were still buffered when the socket closed.
    return received + socket.readAll();
}

TEST(StandInBackend, RecordsWhatTheClientSent)
{
    // target is what goes out; path and query are the two halves expected in the record, both
    // still percent-encoded and without the "?".
    struct Case {
        QByteArray method;
        QString target, path, query;
        QByteArray body;
        Headers headers;
    };
    const QList<Case> cases = {
        {"GET", "/api/items?page=2&q=caff%C3%A8", "/api/items", "page=2&q=caff%C3%A8", {}, {}},
        {"POST",
         "/api/items",
         "/api/items",
         "",
         R"({"peso": 72.5})",
         {{"Content-Type", "application/json"}, {"X-Gym-Id", "g-7"}}},
        {"PUT", "/api/items/4?force=true", "/api/items/4", "force=true", "a=b", {}},
        {"DELETE", "/api/items/Caff%C3%A8", "/api/items/Caff%C3%A8", "", {}, {}},
    };
    Rig rig;
    // The wildcard method and path answer whatever the cases send, so a status other than 200
    // points at the transport and not at a missing route.
    rig.server.on("*", "*", Reply::json(QJsonObject{}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.target.toStdString());
        const int before = rig.server.count();
        EXPECT_EQ(rig.fetch(c.method, c.target, c.body, c.headers).status, 200);
        // Fatal, because last() on an empty list is not allowed, and without a new record the
        // checks below would look at the previous case.
        ASSERT_EQ(rig.server.count(), before + 1);
        const standin::RecordedRequest r = rig.server.requests().last();
        EXPECT_EQ(r.method, QString::fromLatin1(c.method));
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.query, c.query);
        EXPECT_EQ(r.body, c.body);
        for (const auto& [name, value] : c.headers)
            EXPECT_EQ(r.header(QString::fromLatin1(name)), QString::fromLatin1(value));
        EXPECT_TRUE(r.headers.contains("host")); // names are stored lower-case
    }
    // value(0) gives a default record if nothing matched, so the next check fails cleanly instead
    // of reading out of range.
    const standin::RecordedRequest get = rig.server.requestsTo("GET", "/api/items").value(0);
    // The stored query stays raw, while queryItem decodes: "caff%C3%A8" comes back as the
    // five-letter word.
    EXPECT_EQ(get.queryItem("q"), QString::fromUtf8("caffè"));
    // The lookup takes a decoded path, although the record itself keeps "/api/items/Caff%C3%A8".
    EXPECT_EQ(rig.server.requestsTo("DELETE", QString::fromUtf8("/api/items/Caffè")).size(), 1);
    // The indexes follow the order of the cases: 1 is the POST, 2 the PUT.
    EXPECT_EQ(rig.server.requests()[1].json().toObject().value("peso").toDouble(), 72.5);
    EXPECT_TRUE(rig.server.requests()[2].json().isNull()); // "a=b" is not JSON
}

// The path is split into segments before it is decoded. "a%2Fb" is therefore one segment and
// reaches the handler as the id "a/b"; decoding first would make two segments of it and miss the
// follow route.
TEST(StandInBackend, MatchesRoutesOnTheRawPath)
{
    Rig rig;
    // Builds a handler that answers with its own name and the parameters it was given, so the
    // reply shows which route was picked. Only the pointer is captured, which is fine for the
    // string literals passed here.
    auto named = [](const char* name) {
        return [name](const standin::RecordedRequest& r) {
            QJsonObject params;
            for (auto it = r.params.cbegin(); it != r.params.cend(); ++it)
                params.insert(it.key(), it.value());
            return Reply::json(QJsonObject{{"route", name}, {"params", params}});
        };
    };
    rig.server.on("GET", "/api/users/me", named("me"));
    rig.server.on("GET", "/api/users/:id/follow", named("follow"));
    // A closing "*" takes the rest of the path, slashes included, and also matches when nothing is
    // left: "/api/files" gives an empty "*" parameter.
    rig.server.on("GET", "/api/files/*", named("files"));
    rig.server.on("GET", "/api/replaced", named("old"));
    // Same method and path as the line before: the later registration is the one that answers.
    rig.server.on("GET", "/api/replaced", named("new"));
    rig.server.on("POST", "/api/users/:id", named("post-user"));
    rig.server.on("POST", "/api/users/:id", named("post-user-2"));
    // The method is in lower case here and upper case in the request, so matching must ignore its
    // case.
    rig.server.on("post", "/api/users/me", named("post-me")); // newer and matching: wins

    // An empty route means that a 404 is expected; an empty param means that no parameter is
    // compared.
    struct Case {
        QByteArray method;
        QString path, route, param, value;
    };
    const QList<Case> cases = {
        {"GET", "/api/users/me", "me", "", ""},
        {"GET", "/api/users/a%2Fb/follow", "follow", "id", "a/b"},
        {"GET", "/api/users/a%2Fb", "", "", ""}, // one segment: no route for it
        {"GET", "/api/users/7/follow/extra", "", "", ""},
        {"GET", "/api/files/x/y.png", "files", "*", "x/y.png"},
        {"GET", "/api/files", "files", "*", ""},
        {"GET", "/api/replaced", "new", "", ""},
        {"POST", "/api/users/9", "post-user-2", "id", "9"},
        {"POST", "/api/users/me", "post-me", "", ""},
        {"DELETE", "/api/users/me", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.path.toStdString());
        const Fetched f = rig.fetch(c.method, c.path);
        if (c.route.isEmpty()) {
            EXPECT_EQ(f.status, 404);
            EXPECT_EQ(f.object().value("detail").toString(), "Not Found");
            continue;
        }
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.object().value("route").toString(), c.route);
        // The parameter is checked twice: as the handler saw it, echoed in the reply, and as it
        // stands in the stored request.
        if (!c.param.isEmpty()) {
            EXPECT_EQ(f.object().value("params").toObject().value(c.param).toString(), c.value);
            EXPECT_EQ(rig.server.requests().last().params.value(c.param), c.value);
        }
        EXPECT_EQ(rig.server.requests().last().path, c.path);
    }
}

TEST(StandInBackend, HandlerAnswersEachCall)
{
    Rig rig;
    // Captured by reference, so the count carries over from one call of the handler to the next:
    // the first gives 503, later ones 200.
    int calls = 0;
    rig.server.on("GET", "/api/flaky", [&](const standin::RecordedRequest&) {
        return ++calls == 1 ? Reply::json(QJsonObject{{"detail", "busy"}}, 503)
                            : Reply::json(QJsonObject{{"ok", true}});
    });
    const Fetched first = rig.fetch("GET", "/api/flaky");
    const Fetched second = rig.fetch("GET", "/api/flaky");
    EXPECT_EQ(first.status, 503);
    // Qt reports a 503 as an error of the reply even though a full answer with a body arrived.
    EXPECT_EQ(first.error, QNetworkReply::ServiceUnavailableError);
    EXPECT_EQ(second.status, 200);
    EXPECT_TRUE(second.object().value("ok").toBool());
    EXPECT_EQ(rig.server.count(), 2);
}

TEST(StandInBackend, RecordsTheStatusEachRequestWasAnswered)
{
    Rig rig;
    rig.server.on("GET", "/ok", Reply::json(QJsonObject{}));
    rig.server.on("POST", "/made", Reply::json(QJsonObject{}, 201));
    // The body has no return statement, so the return type has to be written out for the lambda to
    // fit Handler. The exception must end as a 500 for this one request and not leave the event
    // loop.
    rig.server.on("GET", "/throws", standin::Handler([](const standin::RecordedRequest&) -> Reply {
                      throw std::runtime_error("broken");
                  }));
    // Nothing is sent on this route, so the record keeps 0 as its status.
    rig.server.on("GET", "/closed", Reply::json(QJsonObject{}).withFault(standin::Fault::CloseWithoutAnswer));
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    const std::vector<Case> cases{
        {"GET", "/ok", 200}, {"POST", "/made", 201}, {"GET", "/nowhere", 404},
        {"GET", "/throws", 500}, {"GET", "/closed", 0}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.path);
        // The returned Fetched is dropped on purpose: this test looks at the server's record, not
        // at the client's view.
        rig.fetch(tc.method, QString::fromLatin1(tc.path));
        // The network stack may send a request closed without an answer once more.
        const QList<standin::RecordedRequest> seen =
            rig.server.requestsTo(QString::fromLatin1(tc.method), QString::fromLatin1(tc.path));
        // With an empty list the loop below would pass without having checked anything.
        ASSERT_FALSE(seen.isEmpty());
        for (const standin::RecordedRequest& r : seen)
            EXPECT_EQ(r.answeredStatus, tc.status);
    }
}

TEST(StandInBackend, DelayedReplyKeepsTheLoopRunning)
{
    Rig rig;
    rig.server.on("GET", "/api/slow", Reply::json(QJsonObject{{"ok", true}}).withDelay(150));
    // A server that slept through the delay would hold this 30 ms timer back as well.
    QElapsedTimer clock;
    clock.start();
    // -1 stands for a timer that never fired, which the lower bound of 30 below then catches.
    qint64 tickedAt = -1;
    QTimer::singleShot(30, [&] { tickedAt = clock.elapsed(); });
    const Fetched f = rig.fetch("GET", "/api/slow");
    EXPECT_EQ(f.status, 200);
    EXPECT_GE(f.elapsedMs, 150);
    EXPECT_GE(tickedAt, 30);
    // 120 lies between the timer's 30 ms and the reply's 150 ms. A blocked loop could not fire the
    // timer before about 150 and would fail here, while a slow machine still has 90 ms to spare.
    EXPECT_LT(tickedAt, 120);
}

TEST(StandInBackend, ClientLeavingDuringDelayIsHarmless)
{
    Rig rig;
    rig.server.on("GET", "/api/slow", Reply::json(QJsonObject{}).withDelay(100));
    rig.server.on("GET", "/api/fast", Reply::json(QJsonObject{{"ok", true}}));
    QNetworkReply* reply = rig.nam.get(QNetworkRequest(QUrl(rig.server.baseUrl() + "/api/slow")));
    // Waits until the server has the request, so that the abort falls into the 100 ms delay.
    // Aborting sooner might mean that the request was never sent.
    ASSERT_TRUE(rig.server.waitForRequests(1));
    reply->abort();
    reply->deleteLater();
    // Nothing signals the moment the dropped reply would have been due: wait past it.
    QElapsedTimer timer;
    timer.start();
    // The 150 ms lie beyond the 100 ms delay. The loop must keep turning meanwhile, or the
    // server's pending reply would not come due during the test.
    testutil::waitUntil([&] { return timer.elapsed() > 150; }, 1000);
    // An answer to a new request shows that the reply to the vanished client did no harm.
    EXPECT_EQ(rig.fetch("GET", "/api/fast").status, 200);
}

// A trickled body comes whole, a byte per interval, after its head; the connection then
// answers the next request; a client gone half-way leaves the server working.
TEST(StandInBackend, ATrickledBodyComesAByteAtATime)
{
    Rig rig;
    const QJsonObject body{{"ok", true}};
    rig.server.on("GET", "/api/slow", Reply::json(body).trickled(20));
    rig.server.on("GET", "/api/fast", Reply::json(QJsonObject{{"fast", true}}));
    // The compact body {"ok":true} has 11 bytes, so there are 10 gaps of 20 ms: the whole takes at
    // least 200 ms, the head must come before that, and at least 5 chunks must be seen.
    const qsizetype bytes = QJsonDocument(body).toJson(QJsonDocument::Compact).size();
    QNetworkReply* reply = rig.nam.get(QNetworkRequest(QUrl(rig.server.baseUrl() + "/api/slow")));
    QElapsedTimer timer;
    timer.start();
    qint64 headAt = -1;
    QList<qint64> chunks;
    // Fires once the status and headers are known, which marks the arrival of the head apart from
    // the body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, [&] { headAt = timer.elapsed(); });
    // The data is left unread so that readAll() below can still compare the whole body; for the
    // chunks only the number of entries counts.
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { chunks << reply->bytesAvailable(); });
    ASSERT_TRUE(testutil::waitUntil([&] { return reply->isFinished(); }, 5000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), QJsonDocument(body).toJson(QJsonDocument::Compact));
    EXPECT_GE(timer.elapsed(), 20 * (bytes - 1));
    EXPECT_GE(headAt, 0);
    EXPECT_LT(headAt, 20 * (bytes - 1));
    EXPECT_GE(chunks.size(), bytes / 2);   // Qt may gather two bytes that came close together
    reply->deleteLater();
    EXPECT_EQ(rig.fetch("GET", "/api/fast").object().value("fast").toBool(), true);

    QNetworkReply* left = rig.nam.get(QNetworkRequest(QUrl(rig.server.baseUrl() + "/api/slow")));
    // Waiting for a first body byte puts the abort in the middle of the trickle, with more bytes
    // still due.
    ASSERT_TRUE(testutil::waitUntil([&] { return left->bytesAvailable() > 0; }));
    left->abort();
    left->deleteLater();
    EXPECT_EQ(rig.fetch("GET", "/api/fast").status, 200);
}

TEST(StandInBackend, InjectedFaults)
{
    // error and status are checked separately, because a 4xx or 5xx answer sets both while a
    // dropped connection sets an error and leaves the status 0.
    struct Case {
        const char* name;
        Reply reply;
        QNetworkReply::NetworkError error;
        int status;
        QByteArray body; // expected exactly; "" = no check
        bool validJson;
    };
    // "truncated" has the server spoil a good body, while "as given" hands it text that is already
    // broken and must come through unchanged with status 200.
    const QList<Case> cases = {
        {"close", Reply::json(QJsonObject{}).withFault(standin::Fault::CloseWithoutAnswer),
         QNetworkReply::RemoteHostClosedError, 0, "", false},
        {"truncated", Reply::json(QJsonObject{}, 500).withFault(standin::Fault::MalformedJson),
         QNetworkReply::InternalServerError, 500, "", false},
        {"as given", Reply::jsonText(R"({"items": [1, 2)"), QNetworkReply::NoError, 200,
         R"({"items": [1, 2)", false},
        {"unauthorized", Reply::json(QJsonObject{{"detail", "x"}}, 401),
         QNetworkReply::AuthenticationRequiredError, 401, R"({"detail":"x"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and client for each case, so a connection broken by one fault cannot
        // affect the next.
        Rig rig;
        rig.server.on("GET", "/api/x", c.reply);
        const Fetched f = rig.fetch("GET", "/api/x");
        // Fatal, since a reply that ran into the time limit would make the checks below compare
        // half-filled values.
        ASSERT_TRUE(f.finished);
        EXPECT_EQ(f.error, c.error);
        EXPECT_EQ(f.status, c.status);
        if (!c.body.isEmpty()) {
            EXPECT_EQ(f.body, c.body);
        }
        // A connection closed without an answer has neither a content type nor a body to look at.
        if (c.status == 0)
            continue;
        // Broken JSON must still be announced as JSON, so that the client tries to parse it.
        EXPECT_EQ(f.contentType, "application/json");
        QJsonParseError error;
        QJsonDocument::fromJson(f.body, &error);
        // Compares two booleans, so a body that should be broken but parses fails just as a good
        // one that does not.
        EXPECT_EQ(error.error == QJsonParseError::NoError, c.validJson) << f.body.toStdString();
    }
}

TEST(StandInBackend, RefusesThenAcceptsOnTheSamePort)
{
    Rig rig;
    rig.server.on("GET", "/health", Reply::json(QJsonObject{{"status", "ok"}}));
    EXPECT_EQ(rig.fetch("GET", "/health").status, 200); // leaves a kept-alive connection
    const quint16 port = rig.server.port();

    rig.server.refuseConnections();
    // The connection kept alive by the first request has to be dropped too; if it stayed open, the
    // client would reuse it and get an answer instead of a refusal.
    EXPECT_EQ(rig.fetch("GET", "/health").error, QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(rig.server.port(), port);
    // Meanwhile no other server (tests run side by side) can take the port.
    QTcpServer other;
    // A failed listen shows that the port is still held while connections to it are refused.
    EXPECT_FALSE(other.listen(QHostAddress::LocalHost, port));

    rig.server.acceptConnections();
    EXPECT_EQ(rig.server.port(), port);
    EXPECT_EQ(rig.fetch("GET", "/health").status, 200);
    // Two, not three: the refused request never reached the server's list.
    EXPECT_EQ(rig.server.count(), 2);
}

TEST(StandInBackend, KeepsConnectionsAliveUnlessAskedToClose)
{
    struct Case {
        Headers headers;
        int connections;
    };
    // With no extra header both requests share one connection; with "Connection: close" the second
    // needs a new one.
    const QList<Case> cases = {{{}, 1}, {{{"Connection", "close"}}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connections);
        // Created inside the loop so that the connection count starts at zero and the client has
        // no open connection left from the previous case.
        Rig rig;
        rig.server.on("GET", "/api/x", Reply::json(QJsonObject{}));
        EXPECT_EQ(rig.fetch("GET", "/api/x", {}, c.headers).status, 200);
        EXPECT_EQ(rig.fetch("GET", "/api/x", {}, c.headers).status, 200);
        EXPECT_EQ(rig.server.count(), 2);
        EXPECT_EQ(rig.server.connectionCount(), c.connections);
    }
}

TEST(StandInBackend, RawWireInput)
{
    // The bytes go to the server exactly as written. A request that cannot be parsed, or uses
    // chunked encoding, is answered with an error but not recorded, hence recorded = 0 beside one
    // answer.
    struct Case {
        const char* name;
        QByteArray bytes;
        int answers; // how many "HTTP/1.1 " status lines come back
        QByteArray contains;
        int recorded;
    };
    // No routes are registered, so well-formed requests get a 404 and are still recorded. The 22
    // in the HTTP/1.0 case is the length of {"detail":"Not Found"}. The second pipelined request
    // asks for the close that rawExchange waits for.
    const QList<Case> cases = {
        {"pipelined",
         "GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
         "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc",
         2, "HTTP/1.1 404 Not Found", 2},
        {"bad request line", "NONSENSE\r\n\r\n", 1, "HTTP/1.1 400", 0},
        {"bad length", "GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n", 1, "HTTP/1.1 400", 0},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 1,
         "HTTP/1.1 501", 0},
        {"http/1.0 closes", "GET /c HTTP/1.0\r\n\r\n", 1, "content-length: 22", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const QByteArray answer = rawExchange(rig.server.port(), c.bytes);
        EXPECT_EQ(answer.count("HTTP/1.1 "), c.answers) << answer.toStdString();
        EXPECT_TRUE(answer.contains(c.contains)) << answer.toStdString();
        EXPECT_EQ(rig.server.count(), c.recorded);
    }
}

TEST(StandInBackend, BodyArrivingInPieces)
{
    Rig rig;
    rig.server.on("POST", "/api/x", Reply::json(QJsonObject{{"ok", true}}));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, rig.server.port());
    ASSERT_TRUE(testutil::waitUntil([&] { return socket.state() == QTcpSocket::ConnectedState; }));
    // Each short pump gives the server a turn to read the partial request.
    socket.write("POST /api/x HTTP/1.1\r\nContent-Le");
    // Pushes the bytes out now; otherwise they could sit in the socket's buffer and leave together
    // with the next piece.
    socket.flush();
    // The condition is never true, so this simply turns the loop for the full 30 ms.
    testutil::waitUntil([] { return false; }, 30);
    // Completes the header name that was cut in two and delivers 5 of the 10 announced bytes, so
    // the request has to stay pending.
    socket.write("ngth: 10\r\n\r\n01234");
    socket.flush();
    testutil::waitUntil([] { return false; }, 30);
    EXPECT_EQ(rig.server.count(), 0); // not complete yet
    socket.write("56789");
    ASSERT_TRUE(rig.server.waitForRequests(1));
    EXPECT_EQ(rig.server.requests().first().body, "0123456789");
    EXPECT_TRUE(testutil::waitUntil([&] { return socket.bytesAvailable() > 0; }));
}

// ---- the demo routes -------------------------------------------------------------------

void writeFile(const QString& path, const QByteArray& text)
{
    // QFile does not create missing folders, so open() would fail for the nested route paths
    // without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal check in a helper leaves the helper only: the test is marked as failed, but the
    // caller carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray accountJson(const char* username, const char* role, const char* password,
                       const char* token)
{
    return QJsonDocument(
               QJsonObject{{"password", password},
                           {"user", QJsonObject{{"user_id", "u-" + QString(username)},
                                                {"username", username},
                                                {"email", QString(username) + "@example.com"},
                                                {"role", role},
                                                {"access_token", token}}}})
        .toJson(QJsonDocument::Compact);
}

// A small data folder: a client and a trainer, role files and common fallbacks.
struct DemoRig : Rig {
    // Must stand before demo, whose initializer uses its path; it is also destroyed after demo, so
    // the folder outlives the object reading it.
    QTemporaryDir dir;
    standin::DemoBackend demo{dir.path()};

    DemoRig()
    {
        // The client's password holds "@", "+" and a space, characters that a form body has to
        // escape, so the login test can tell right decoding from wrong.
        writeFile(dir.filePath("accounts.json"),
                  "[" + accountJson("giulia", "client", "p@ss+w rd", "tok-client") + "," +
                      accountJson("marco", "trainer", "demo1234", "tok-trainer") + "]");
        // The same route exists for the client and in common: the client gets its own file, while
        // the trainer, having none, falls back to the common one.
        writeFile(dir.filePath("routes/client/GET/api/thing.json"), R"({"who": "client"})");
        writeFile(dir.filePath("routes/common/GET/api/thing.json"), R"({"who": "common"})");
        writeFile(dir.filePath("routes/common/GET/api/shared/list.json"), R"([{"who": "all"}])");
        writeFile(dir.filePath("routes/client/GET/api/notifications/unread-count.json"),
                  R"({"count": 3})");
        // Cut-off JSON, for the case where a file exists but cannot be served and the answer is
        // 500.
        writeFile(dir.filePath("routes/common/GET/api/broken.json"), R"({"who": )");
        writeFile(dir.filePath("routes/common/GET/public/info.json"), R"({"who": "public"})");
        // "_" stands for any single last segment; a file with the exact name, like the one below,
        // goes before it.
        writeFile(dir.filePath("routes/client/GET/api/day/_.json"), R"({"who": "any day"})");
        writeFile(dir.filePath("routes/client/GET/api/day/2026-03-07.json"), R"({"who": "that day"})");
        // The size is given so that the bytes are taken as they are; the -1 leaves out the
        // literal's closing zero.
        writeFile(dir.filePath("routes/client/GET/api/export.xlsx"), QByteArray(kDemoWorkbook, sizeof kDemoWorkbook - 1));
        writeFile(dir.filePath("routes/client/GET/api/table.csv"), "a;b\n1;2\n");
        writeFile(dir.filePath("routes/client/GET/api/table.csv.headers"), R"({"x-rows": "1", "X-Note": "ok"})");
        writeFile(dir.filePath("routes/client/GET/api/bad.csv"), "a\n");
        // An array where the sidecar needs a map of header names to values.
        writeFile(dir.filePath("routes/client/GET/api/bad.csv.headers"), R"(["x-rows"])");
        // Comes after the files are written, because load() throws when accounts.json is absent.
        demo.load();
        demo.install(server);
    }
};

TEST(DemoBackend, Login)
{
    struct Case {
        QByteArray body;
        int status;
        QString expect; // user name on success, else the detail
    };
    // The first password decodes to "p@ss+w rd" and matches. A user name is accepted in any case,
    // and the email works in its place. A missing field gives 422, while an unknown user and a
    // wrong password both give 401 with the same text.
    const QList<Case> cases = {
        {"username=giulia&password=p%40ss%2Bw%20rd", 200, "giulia"},
        {"username=marco%40example.com&password=demo1234", 200, "marco"},
        {"username=MARCO&password=demo1234", 200, "marco"},
        {"username=giulia&password=p%40ss+w+rd", 401, "Credenziali non valide"}, // '+' is '+'
        {"username=marco&password=demo12345", 401, "Credenziali non valide"},
        {"username=nessuno&password=demo1234", 401, "Credenziali non valide"},
        {"username=marco", 422, "Dati mancanti"},
        {"password=demo1234", 422, "Dati mancanti"},
        {"", 422, "Dati mancanti"},
    };
    DemoRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const Fetched f = rig.fetch("POST", "/api/auth/login", c.body,
                                    {{"Content-Type", "application/x-www-form-urlencoded"}});
        EXPECT_EQ(f.status, c.status);
        const QJsonObject o = f.object();
        // The name is read from the top level of the answer on success, the message from "detail"
        // otherwise.
        EXPECT_EQ(o.value(c.status == 200 ? "username" : "detail").toString(), c.expect);
        if (c.status == 200) {
            EXPECT_FALSE(o.value("access_token").toString().isEmpty());
        }
    }
}

TEST(DemoBackend, RoutesNeedATokenAndReadFilesPerRole)
{
    struct Case {
        QByteArray method;
        QString path;
        QByteArray token;
        int status;
        QString json; // compact JSON expected, "" = no check
    };
    // Paths under /api need a known token here, while /health and /public do not. The query plays
    // no part in finding the file. Without a file, the trainer's unread count comes from a
    // built-in answer, whose key is "unread_count". "_" covers one segment only, so
    // ".../2026-03-08/meals" is a 404, and escaped slashes and dots lead to no file.
    const QList<Case> cases = {
        {"GET", "/health", "", 200, R"({"status":"ok"})"},
        {"GET", "/api/thing", "", 401, R"({"detail":"Not authenticated"})"},
        {"GET", "/api/thing", "tok-nobody", 401, R"({"detail":"Not authenticated"})"},
        {"GET", "/api/thing", "tok-client", 200, R"({"who":"client"})"},
        {"GET", "/api/thing", "tok-trainer", 200, R"({"who":"common"})"},
        {"GET", "/api/thing?page=2", "tok-trainer", 200, R"({"who":"common"})"},
        {"GET", "/api/shared/list", "tok-client", 200, R"([{"who":"all"}])"},
        {"GET", "/api/notifications/unread-count", "tok-client", 200, R"({"count":3})"},
        {"GET", "/api/notifications/unread-count", "tok-trainer", 200, R"({"unread_count":0})"},
        {"GET", "/api/notifications/unread-count", "", 401, ""},
        {"POST", "/api/auth/logout", "tok-trainer", 200, "{}"},
        {"POST", "/api/thing", "tok-client", 404, R"({"detail":"Not Found"})"},
        {"GET", "/api/missing", "tok-client", 404, ""},
        {"GET", "/api/..%2F..%2Faccounts", "tok-client", 404, ""},
        {"GET", "/api/broken", "tok-client", 500, ""},
        {"GET", "/public/info", "", 200, R"({"who":"public"})"},
        {"GET", "/api/day/2026-03-08", "tok-client", 200, R"({"who":"any day"})"},
        {"GET", "/api/day/2026-03-07", "tok-client", 200, R"({"who":"that day"})"},
        {"GET", "/api/day/2026-03-08/meals", "tok-client", 404, ""},
        {"GET", "/api/day/2026-03-08", "tok-trainer", 404, ""},
        {"DELETE", "/api/day/2026-03-08", "tok-client", 404, ""},
    };
    DemoRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.path.toStdString() + " " + c.token.data());
        Headers headers;
        // With no token the header is left out altogether, which is a different case from sending
        // an unknown one.
        if (!c.token.isEmpty())
            headers.append({"Authorization", "Bearer " + c.token});
        const Fetched f = rig.fetch(c.method, c.path, {}, headers);
        EXPECT_EQ(f.status, c.status);
        if (!c.json.isEmpty()) {
            // Parsing and writing the body again removes differences in spacing: the files hold
            // {"who": "client"} with a blank, the expected text has none.
            EXPECT_EQ(QJsonDocument::fromJson(f.body).toJson(QJsonDocument::Compact),
                      c.json.toUtf8());
        }
    }
}

TEST(DemoBackend, RelativeDatesFollowTheMomentOfTheAnswer)
{
    // "@today" follows local time, so the zone is fixed: the moment used below is 00:30:05 on 16
    // December in Rome, while "@now" stays in UTC on the 15th.
    testutil::ScopedTimeZone zone("Europe/Rome");
    // 23:30 UTC is already the next day in Rome.
    const QDateTime now(QDate(2026, 12, 15), QTime(23, 30, 5), Qt::UTC);
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    // "@today-16d" counts back from the 16th to 30 November. "@epoch" loses its quotes and becomes
    // a number, and "-1d" takes 86400 off it: 1797377405 becomes 1797291005. A token must fill the
    // whole string, and a unit or time that does not suit it leaves the text alone.
    const QList<Case> cases = {
        {R"({"at":"@now"})", R"({"at":"2026-12-15T23:30:05Z"})"},
        {R"({"at":"@now-3h"})", R"({"at":"2026-12-15T20:30:05Z"})"},
        {R"({"at":"@now+45m"})", R"({"at":"2026-12-16T00:15:05Z"})"},
        {R"({"at":"@now-2d"})", R"({"at":"2026-12-13T23:30:05Z"})"},
        {R"({"at":"@now-1w"})", R"({"at":"2026-12-08T23:30:05Z"})"},
        {R"({"day":"@today"})", R"({"day":"2026-12-16"})"},
        {R"({"day":"@today-16d"})", R"({"day":"2026-11-30"})"},
        {R"({"day":"@today+1w"})", R"({"day":"2026-12-23"})"},
        {R"({"at":"@today+1dT18:30"})", R"({"at":"2026-12-17T18:30:00"})"},
        {R"(["@today","@now-1h"])", R"(["2026-12-16","2026-12-15T22:30:05Z"])"},
        {R"({"created":"@epoch"})", R"({"created":1797377405})"},
        {R"({"season":"@season","s":"@seasons"})", R"({"season":"2026/2027","s":"@seasons"})"},
        {R"({"created":"@epoch-1d","n":"@epoch+1h"})", R"({"created":1797291005,"n":1797381005})"},
        // Not tokens: left exactly as written.
        {R"({"t":"@today-3h","u":"@nowhere","v":"@now-2y","w":"scrivi a @today","x":"@now T18:30"})",
         R"({"t":"@today-3h","u":"@nowhere","v":"@now-2y","w":"scrivi a @today","x":"@now T18:30"})"},
        {R"({"at":"@nowT10:00","day":"@todayT25:00"})",
         R"({"at":"@nowT10:00","day":"@todayT25:00"})"},
        {R"({"at":"@epochT10:00","e":"@epochs"})", R"({"at":"@epochT10:00","e":"@epochs"})"},
        {R"({"name":"Città più bella","at":"@now"})",
         R"({"name":"Città più bella","at":"2026-12-15T23:30:05Z"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        // Compares bytes, not parsed JSON, so the text around a token, accented letters included,
        // must come through untouched.
        EXPECT_EQ(standin::expandDemoDates(c.in, now), c.out);
    }
    // The season turns in September.
    EXPECT_EQ(standin::expandDemoDates(R"(["@season"])",
                                       QDateTime(QDate(2027, 8, 31), QTime(12, 0), Qt::UTC)),
              QByteArray(R"(["2026/2027"])"));
    // One day after the check above: 31 August 2027 still belongs to 2026/2027, 1 September opens
    // 2027/2028. Noon UTC keeps the date the same in Rome.
    EXPECT_EQ(standin::expandDemoDates(R"(["@season"])",
                                       QDateTime(QDate(2027, 9, 1), QTime(12, 0), Qt::UTC)),
              QByteArray(R"(["2027/2028"])"));

    DemoRig rig;
    // Written after load() and install() have run, so the route has to read its file when the
    // request comes.
    writeFile(rig.dir.filePath("routes/client/GET/api/fresh.json"), R"([{"created_at":"@now-1h"}])");
    // Taken before the request, as a reference for the time the server uses.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const Fetched f = rig.fetch("GET", "/api/fresh", {}, {{"Authorization", "Bearer tok-client"}});
    ASSERT_EQ(f.status, 200);
    const QDateTime served = QDateTime::fromString(
        QJsonDocument::fromJson(f.body).array().first().toObject().value("created_at").toString(), Qt::ISODate);
    ASSERT_TRUE(served.isValid()) << f.body.toStdString();
    // A minute of slack covers the time the request takes and the fractions of a second that the
    // token's format drops.
    EXPECT_LE(qAbs(served.secsTo(before.addSecs(-3600))), 60);
}

TEST(DemoBackend, LoadRejectsBadAccountFiles)
{
    // The third entry lacks the id, email and token of its user. The fourth gives two accounts the
    // same token, which could then no longer tell which of them is asking.
    const QList<QByteArray> bad = {
        "", // no file
        "{\"accounts\": []}",
        "[{\"password\": \"x\", \"user\": {\"username\": \"a\", \"role\": \"client\"}}]",
        "[" + accountJson("a", "client", "x", "same") + "," +
            accountJson("b", "staff", "x", "same") + "]",
        "[not json",
    };
    for (const QByteArray& text : bad) {
        SCOPED_TRACE(text.toStdString());
        QTemporaryDir dir;
        if (!text.isEmpty())
            writeFile(dir.filePath("accounts.json"), text);
        // Built outside the check: the exception has to come from load(), not from the
        // constructor.
        standin::DemoBackend demo(dir.path());
        EXPECT_THROW(demo.load(), std::runtime_error);
    }
}

TEST(DemoBackend, ShippedDataSignsInEveryRole)
{
    // User names and the role each must sign in with.
    const QMap<QString, QString> expected = {{"giulia.cliente", "client"},
                                             {"marco.trainer", "trainer"},
                                             {"laura.titolare", "owner"},
                                             {"paolo.reception", "staff"},
                                             {"sara.nutrizionista", "nutritionist"}};
    Rig rig;
    standin::DemoBackend demo(testpaths::sourceDir() + QStringLiteral("/demo"));
    ASSERT_NO_THROW(demo.load());
    demo.install(rig.server);
    // Together with the loop below this proves that the data holds exactly these accounts, so a
    // new one must be added to the map too.
    ASSERT_EQ(demo.accounts().size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const Fetched login = rig.fetch("POST", "/api/auth/login",
                                        "username=" + it.key().toUtf8() + "&password=demo1234");
        ASSERT_EQ(login.status, 200);
        const QJsonObject user = login.object();
        EXPECT_EQ(user.value("role").toString(), it.value());
        // fromString gives a null id for text that is not a UUID, so this checks the format as
        // well as the presence.
        EXPECT_FALSE(QUuid::fromString(user.value("user_id").toString()).isNull());
        EXPECT_EQ(user.value("gyms").toArray().first().toObject().value("name").toString(),
                  "Palestra Demo Corvanta");
        // Uses the token the login just returned, so the two answers are tied together as they are
        // for a real client.
        const QByteArray bearer = "Bearer " + user.value("access_token").toString().toUtf8();
        const Fetched me = rig.fetch("GET", "/api/auth/me", {}, {{"Authorization", bearer}});
        EXPECT_EQ(me.status, 200);
        EXPECT_EQ(me.object().value("username").toString(), it.key());
        // The same id goes by "user_id" in the login answer and by "id" here.
        EXPECT_EQ(me.object().value("id").toString(), user.value("user_id").toString());
    }
}

} // namespace

TEST(DemoBackend, ASpreadsheetFileIsServedAsItsBytes)
{
    DemoRig rig;
    // The request names no extension: "/api/export" finds export.xlsx, and the file's ending
    // decides the content type.
    const Fetched f = rig.fetch("GET", "/api/export", {}, {{"Authorization", "Bearer tok-client"}});
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body, QByteArray(kDemoWorkbook, sizeof kDemoWorkbook - 1));
    EXPECT_TRUE(f.contentType.startsWith("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    // There is no sidecar beside this file, so no extra header may appear.
    EXPECT_FALSE(f.headers.contains("x-rows"));
}

TEST(DemoBackend, ARawFileCarriesTheHeadersOfItsSidecar)
{
    DemoRig rig;
    const Fetched f = rig.fetch("GET", "/api/table", {}, {{"Authorization", "Bearer tok-client"}});
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body, "a;b\n1;2\n");
    EXPECT_TRUE(f.contentType.startsWith("text/csv"));
    EXPECT_EQ(f.headers.value("x-rows"), "1");
    // Written as "X-Note" in the sidecar; fetch lower-cases the names it stores.
    EXPECT_EQ(f.headers.value("x-note"), "ok");
    // A sidecar that is no map is a broken demo file.
    const Fetched bad = rig.fetch("GET", "/api/bad", {}, {{"Authorization", "Bearer tok-client"}});
    // The table itself is readable, yet the request fails as a whole instead of being answered
    // without its headers.
    EXPECT_EQ(bad.status, 500);
}
