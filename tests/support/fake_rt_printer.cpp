/*
 * Serves scripted HTTP replies over TCP and records the requests. Each accepted socket gets a
 * buffer in m_buffers, filled until the head and its declared body are in; the request is then
 * recorded, announced through requestReceived and matched by method and path to a route, or to the
 * fallback. A reply ends its connection, so one connection carries one exchange. The free
 * functions at the end build reply bodies for the routes.
 */
#include "support/fake_rt_printer.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace fakert {

namespace {

QString fakeRtRouteKey(const QByteArray& method, const QString& path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

QByteArray fakeRtReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

FakeRtPrinter::FakeRtPrinter(QHostAddress address, QObject* parent)
    : QObject(parent), m_address(std::move(address))
{
}

FakeRtPrinter::~FakeRtPrinter() = default;

bool FakeRtPrinter::listen(quint16 port)
{
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeRtPrinter::onConnection);
    if (!m_held.listen(*m_server, m_address, port))
        return false;
    // Port 0 asks for a free one, so the number is read back from the server.
    m_port = m_server->serverPort();
    return true;
}

void FakeRtPrinter::refuse()
{
    if (m_server)
        m_held.refuse(*m_server);
    // abort emits disconnected at once, and that handler takes the socket out of m_buffers, so the
    // loop walks a copy of the keys.
    const auto sockets = m_buffers.keys();
    for (QTcpSocket* s : sockets)
        s->abort();
}

void FakeRtPrinter::route(const QByteArray& method, const QString& path, PrinterReply reply)
{
    // The same reply is given on each request; setting a route again replaces the earlier one.
    m_routes.insert(fakeRtRouteKey(method, path), [reply](const PrinterRequest&) { return reply; });
}

void FakeRtPrinter::route(const QByteArray& method, const QString& path,
                          std::function<PrinterReply(const PrinterRequest&)> handler)
{
    m_routes.insert(fakeRtRouteKey(method, path), std::move(handler));
}

void FakeRtPrinter::onConnection()
{
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(this);
        m_buffers.insert(s, {});
        // Open connections are counted, not requests: one that has sent nothing yet counts too.
        ++m_inFlight;
        m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            // The count drops only while the socket still has its buffer, so one connection cannot
            // lower it twice.
            if (m_buffers.remove(s))
                --m_inFlight;
            s->deleteLater();
        });
    }
}

void FakeRtPrinter::onReadable(QTcpSocket* s)
{
    auto it = m_buffers.find(s);
    if (it == m_buffers.end())
        return;
    it->append(s->readAll());
    const qsizetype headEnd = it->indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    // Splitting on the line feed leaves a carriage return at the line ends, which the trims below
    // remove.
    const QList<QByteArray> lines = it->left(headEnd).split('\n');
    PrinterRequest req;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.path = QString::fromLatin1(first.value(1));
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        req.headers.insert(name, value);
        if (name == "content-length")
            length = value.toLongLong();
    }
    // The body may arrive in later pieces. With headEnd 60 and a length of 20, 84 bytes are
    // needed; at 70 this returns, and the next readyRead parses the head again from the kept
    // buffer.
    if (it->size() < headEnd + 4 + length)
        return;
    req.body = it->mid(headEnd + 4, length);
    it->clear();
    m_requests.append(req);
    emit requestReceived(req);

    // The path is compared as sent, query included: a route for /a does not answer /a?x=1.
    const auto route = m_routes.constFind(fakeRtRouteKey(req.method, req.path));
    const PrinterReply reply = route != m_routes.cend() ? (*route)(req) : m_fallback;
    // The socket stays open and in flight until the client or refuse closes it, though the request
    // is already recorded.
    if (reply.silent)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                     + fakeRtReason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size())
           + "\r\nConnection: close\r\n\r\n" + reply.body;
    s->write(out);
    // Closes only after the bytes just written have gone out, where abort would discard them.
    s->disconnectFromHost();
}

QByteArray epsonSuccess(int receiptNumber, std::optional<int> zRep)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soapenv:Envelope "
                     "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
                     "<response success=\"true\" code=\"\" status=\"2\"><addInfo>"
                     "<fiscalReceiptNumber>" + QByteArray::number(receiptNumber)
                     + "</fiscalReceiptNumber>";
    // Without a zRep the element is left out, not sent empty.
    if (zRep)
        xml += "<zRepNumber>" + QByteArray::number(*zRep) + "</zRepNumber>";
    xml += "<fiscalReceiptDate>5/1/2026</fiscalReceiptDate><fiscalReceiptTime>10:15"
           "</fiscalReceiptTime></addInfo></response></soapenv:Body></soapenv:Envelope>";
    return xml;
}

QByteArray customSuccess(int receiptNumber, int zCounter)
{
    // For 12 and 3 this gives {"ok":true,"result":{"receiptNumber":12,"zCounter":3}}.
    return "{\"ok\":true,\"result\":{\"receiptNumber\":" + QByteArray::number(receiptNumber)
           + ",\"zCounter\":" + QByteArray::number(zCounter) + "}}";
}

QByteArray rchSuccess(int receiptNumber, int zCounter)
{
    return "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
           "<member><name>receiptNumber</name><value><int>" + QByteArray::number(receiptNumber)
           + "</int></value></member><member><name>zCounter</name><value><int>"
           + QByteArray::number(zCounter)
           + "</int></value></member></struct></value></param></params></methodResponse>";
}

QByteArray rchFault(int code, std::optional<QString> message)
{
    QByteArray xml = "<?xml version=\"1.0\"?><methodResponse><fault><value><struct>"
                     "<member><name>faultCode</name><value><int>" + QByteArray::number(code)
                     + "</int></value></member>";
    // A fault without a message carries its code alone.
    if (message)
        xml += "<member><name>faultString</name><value><string>" + message->toUtf8()
               + "</string></value></member>";
    xml += "</struct></value></fault></methodResponse>";
    return xml;
}

} // namespace fakert
