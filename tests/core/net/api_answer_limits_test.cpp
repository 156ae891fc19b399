// Answers that would hold a request or the memory for ever: a body far past the cap, one that
// trickles, a download that goes to a file. A small loopback server of its own streams them,
// so that neither side ever holds a whole body.
#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANTA_NET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANTA_NET_ASAN 1
#endif
#endif
#ifdef CORVANTA_NET_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using standin::Reply;
using testutil::run;
using testutil::TestApp;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// One value of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The memory in use: the resident size; under AddressSanitizer, whose shadow, red zones and
// quarantine of freed blocks swell the resident size, the bytes its allocator has handed out.
qint64 memoryInUse()
{
#ifdef CORVANTA_NET_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return statusBytes("VmRSS");
#endif
}

// The highest memory in use reached while it lives, less the amount at its start: the kernel's
// peak counter (reset at the start), and samples taken every few milliseconds as a backup.
class ResidentGrowth {
public:
    ResidentGrowth()
        : m_start(memoryInUse())
    {
#ifndef CORVANTA_NET_ASAN
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        m_peakReset = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
#endif
        m_peak = m_start;
        QObject::connect(&m_sample, &QTimer::timeout, [this] { m_peak = std::max(m_peak, memoryInUse()); });
        m_sample.start(2);
    }
    qint64 bytes()
    {
        m_peak = std::max(m_peak, memoryInUse());
        if (m_peakReset)
            m_peak = std::max(m_peak, statusBytes("VmHWM"));
        return m_peak - m_start;
    }

private:
    qint64 m_start;
    qint64 m_peak;
    bool m_peakReset = false;
    QTimer m_sample;
};

// Answers every request on a connection with headers, then streams a body of `total` bytes
// ("[0,0,0,..." ) in chunks, each written once the previous ones have left; or, with
// a trickle interval, one byte per interval. Chunked bodies declare no length.
class StreamingServer : public QObject {
public:
    struct Script {
        qint64 total = 0;
        bool declareLength = true;
        QByteArray contentType = "application/json";
        int trickleMs = 0;
    };

    explicit StreamingServer(Script script)
        : m_script(script)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                serve(s);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    qint64 sent() const { return m_sent; }
    bool peerGone() const { return m_peerGone; }

private:
    void serve(QTcpSocket* s)
    {
        auto head = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_peerGone = true;
            s->deleteLater();
        });
        connect(s, &QTcpSocket::readyRead, this, [this, s, head] {
            *head += s->readAll();
            if (!head->contains("\r\n\r\n") || s->property("answered").toBool())
                return;
            s->setProperty("answered", true);
            QByteArray h = "HTTP/1.1 200 OK\r\nContent-Type: " + m_script.contentType + "\r\n";
            h += m_script.declareLength ? "Content-Length: " + QByteArray::number(m_script.total) + "\r\n"
                                        : QByteArray("Transfer-Encoding: chunked\r\n");
            h += "Connection: close\r\n\r\n";
            s->write(h);
            m_offset = 0;
            if (m_script.trickleMs > 0) {
                auto* t = new QTimer(s);
                connect(t, &QTimer::timeout, s, [this, s] { push(s, 1); });
                t->start(m_script.trickleMs);
            } else {
                connect(s, &QTcpSocket::bytesWritten, s, [this, s] { push(s, 64 * 1024); });
                push(s, 64 * 1024);
            }
        });
    }

    void push(QTcpSocket* s, qint64 size)
    {
        // "[0,0,0,...": the body's bytes are the same pattern throughout.
        static const QByteArray pattern = QByteArray(",0").repeated(32 * 1024);
        // Keep at most a few chunks queued on this side.
        while (m_offset < m_script.total && s->bytesToWrite() < 256 * 1024 &&
               s->state() == QAbstractSocket::ConnectedState) {
            const qint64 n = std::min(size, m_script.total - m_offset);
            QByteArray part = pattern.left(n);
            if (m_offset == 0)
                part[0] = '[';
            if (m_script.declareLength)
                s->write(part);
            else
                s->write(QByteArray::number(n, 16) + "\r\n" + part + "\r\n");
            m_offset += n;
            m_sent += n;
            if (m_offset == m_script.total && !m_script.declareLength)
                s->write("0\r\n\r\n");
            if (size == 1)
                break;
        }
    }

    Script m_script;
    QTcpServer m_server;
    qint64 m_offset = 0;
    qint64 m_sent = 0;
    bool m_peerGone = false;
};

ApiError failureOf(QCoro::Task<ApiResponse> task, int timeoutMs = 20000)
{
    try {
        run(std::move(task), timeoutMs);
    } catch (const ApiError& e) {
        return e;
    }
    ADD_FAILURE() << "request succeeded";
    return ApiError(ApiErrorType::unknown, {}, {}, std::nullopt);
}

} // namespace

// A 200 MB answer, with its length declared and without: the request ends as a bad answer
// long before the body is in, memory hardly grows, and the next request works.
TEST(ApiAnswerLimitsTest, HugeAnswerEndsAtItsCapWithLittleMemory)
{
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "length declared" : "chunked");
        // A receive limit that the cap comes well before, however loaded the machine.
        ApiTimeouts limits = TestApp::fastTimeouts();
        limits.receiveGetMs = 30000;
        TestApp app(limits);
        app.backend().on("GET", "/api/ok", Reply::json(QJsonObject{{"ok", true}}));
        StreamingServer huge({200 * kMiB, declared, "application/json", 0});
        auto api = app.api();
        ResidentGrowth growth;
        QElapsedTimer t;
        t.start();
        ApiConfig::setBaseUrl(huge.baseUrl());
        const ApiError e = failureOf(api->get(QStringLiteral("/api/client/data")), 2 * limits.receiveGetMs);
        ApiConfig::setBaseUrl(app.backend().baseUrl());
        const qint64 elapsed = t.elapsed();
        EXPECT_EQ(e.type(), ApiErrorType::badResponse) << e.what();
        EXPECT_EQ(e.statusCode(), 200);
        EXPECT_EQ(e.message(), QStringLiteral("La risposta del server è troppo grande."));
        EXPECT_LT(elapsed, limits.receiveGetMs);
        EXPECT_LT(growth.bytes(), 40 * kMiB);
        // The reply was aborted: the server is told and stops well short of the whole body.
        ASSERT_TRUE(testutil::waitUntil([&] { return huge.peerGone(); }, 20000));
        EXPECT_LT(huge.sent(), 64 * kMiB);
        EXPECT_TRUE(run(api->get(QStringLiteral("/api/ok"))).data.toObject().value("ok").toBool());
    }
}

// A body that keeps coming, a byte every fifth of a second, is ended by the receive limit of the
// whole body (not restarted by each byte), as a bad answer that is not tried again.
TEST(ApiAnswerLimitsTest, TricklingAnswerEndsAtTheReceiveLimit)
{
    ApiTimeouts limits = TestApp::fastTimeouts();
    // Four bytes' worth: a limit that each byte restarted would never end.
    limits.receiveGetMs = 800;
    TestApp app(limits);
    app.backend().on("GET", "/api/ok", Reply::json(QJsonObject{{"ok", true}}));
    StreamingServer trickle({1000, true, "application/json", 200});
    auto api = app.api();
    ResidentGrowth growth;
    QElapsedTimer t;
    t.start();
    ApiConfig::setBaseUrl(trickle.baseUrl());
    const ApiError e = failureOf(api->get(QStringLiteral("/api/client/data")));
    ApiConfig::setBaseUrl(app.backend().baseUrl());
    const qint64 elapsed = t.elapsed();
    EXPECT_EQ(e.type(), ApiErrorType::badResponse) << e.what();
    EXPECT_EQ(e.message(), QStringLiteral("La risposta del server arriva troppo lentamente."));
    EXPECT_GE(elapsed, limits.receiveGetMs * 9 / 10);   // a coarse timer may fire a little early
    EXPECT_LT(elapsed, limits.receiveGetMs + 2000);
    EXPECT_LT(trickle.sent(), 10);
    EXPECT_LT(growth.bytes(), 40 * kMiB);
    EXPECT_TRUE(run(api->get(QStringLiteral("/api/ok"))).data.toObject().value("ok").toBool());
}

// A download goes to a temporary file, not to memory, up to its own larger cap; a download
// past a cap of its own ends like a JSON answer past its cap.
TEST(ApiAnswerLimitsTest, DownloadStreamsToATemporaryFile)
{
    TestApp app;
    StreamingServer big({64 * kMiB, false, "application/octet-stream", 0});
    auto api = app.api();
    ApiConfig::setBaseUrl(big.baseUrl());
    ResidentGrowth growth;
    RequestOptions o;
    o.path = QStringLiteral("/api/owner/fiscal-export");
    o.download = true;
    const ApiResponse r = run(api->fetch(o), 30000);
    const qint64 grown = growth.bytes();
    ASSERT_TRUE(r.bodyFile);
    EXPECT_TRUE(r.rawBody.isEmpty());
    EXPECT_EQ(r.bodyFile->size(), 64 * kMiB);
    EXPECT_EQ(r.bodyFile->read(3), QByteArray("[0,"));
    EXPECT_TRUE(QFile::exists(r.bodyFile->fileName()));
    EXPECT_LT(grown, 40 * kMiB);

    o.maxAnswerBytes = 8 * kMiB;
    const ApiError e = failureOf(api->fetch(o));
    ApiConfig::setBaseUrl(app.backend().baseUrl());
    EXPECT_EQ(e.type(), ApiErrorType::badResponse);
    EXPECT_EQ(e.message(), QStringLiteral("La risposta del server è troppo grande."));
}

namespace {

// Answers each request with the bytes it is given, as they are, then closes the connection
// (or keeps it open).
class CannedServer : public QObject {
public:
    CannedServer(QByteArray answer, bool close)
        : m_answer(std::move(answer))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this, close] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s, close] {
                    m_head += s->readAll();
                    if (!m_head.contains("\r\n\r\n") || s->property("answered").toBool())
                        return;
                    s->setProperty("answered", true);
                    s->write(m_answer);
                    if (close)
                        s->disconnectFromHost();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QByteArray m_answer;
    QByteArray m_head;
    QTcpServer m_server;
};

QByteArray answerText(const QByteArray& status, const QByteArray& headers, const QByteArray& body,
                      bool close = true)
{
    return "HTTP/1.1 " + status + "\r\n" + headers + (close ? "Connection: close\r\n" : "") + "\r\n" + body;
}

} // namespace

// A 2xx body shorter than its declared length (the connection closed early) is no answer,
// whether kept in memory or downloaded; HEAD and 204 declare a length they never send, and a
// compressed body's length is of the bytes sent, not of its text.
TEST(ApiAnswerLimitsTest, BodyShorterThanItsDeclaredLengthIsIncomplete)
{
    const QByteArray text = R"({"ok":true})";
    // A zlib stream ("deflate"), longer than the text it holds.
    const QByteArray deflated = qCompress(text).mid(4);
    ASSERT_GT(deflated.size(), text.size());
    struct Case {
        const char* name;
        QByteArray answer;
        const char* method;
        bool download;
        bool complete;
    };
    const Case cases[] = {
        {"short JSON body", answerText("200 OK", "Content-Type: application/json\r\nContent-Length: 400\r\n",
                                       R"({"rows":[1,2,3],"more":[)"),
         "GET", false, false},
        {"short body that parses", answerText("200 OK", "Content-Type: application/json\r\nContent-Length: 64\r\n", text),
         "GET", false, false},
        {"short download", answerText("200 OK", "Content-Type: application/pdf\r\nContent-Length: 5000\r\n",
                                      QByteArray("%PDF-1.4 ").repeated(100)),
         "GET", true, false},
        {"whole body", answerText("200 OK", "Content-Type: application/json\r\nContent-Length: " +
                                                QByteArray::number(text.size()) + "\r\n", text),
         "GET", false, true},
        {"compressed body", answerText("200 OK", "Content-Type: application/json\r\nContent-Encoding: deflate\r\n"
                                                 "Content-Length: " + QByteArray::number(deflated.size()) + "\r\n",
                                       deflated),
         "GET", false, true},
        // Kept open: the length is all they say of a body.
        {"HEAD", answerText("200 OK", "Content-Type: application/json\r\nContent-Length: 400\r\n", {}, false), "HEAD",
         false, true},
        {"204", answerText("204 No Content", "Content-Length: 400\r\n", {}, false), "DELETE", false, true},
    };
    TestApp app;
    auto api = app.api();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedServer server(c.answer, c.answer.contains("Connection: close"));
        ApiConfig::setBaseUrl(server.baseUrl());
        RequestOptions o;
        o.method = QString::fromLatin1(c.method);
        o.path = QStringLiteral("/api/owner/payouts");
        o.download = c.download;
        if (c.complete) {
            const ApiResponse r = run(api->fetch(o), 20000);
            if (o.method == QLatin1String("GET"))
                EXPECT_TRUE(r.data.toObject().value("ok").toBool());
            else
                EXPECT_TRUE(r.data.isNull());
        } else {
            const ApiError e = failureOf(api->fetch(o));
            EXPECT_EQ(e.type(), ApiErrorType::badResponse) << e.what();
            EXPECT_EQ(e.statusCode(), 200);
            EXPECT_EQ(e.message(), QStringLiteral("La risposta del server è arrivata incompleta."));
        }
    }
    ApiConfig::setBaseUrl(app.backend().baseUrl());
}
