#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include "support/held_port.h"

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace fakert {

// One request as the simulated printer received it.
struct PrinterRequest {
    QByteArray method;
    QString path;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
};

struct PrinterReply {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool silent = false;   // read the request, never answer

    static PrinterReply text(int status, QByteArray body) { return {status, std::move(body), {}}; }
    static PrinterReply silence() { PrinterReply r; r.silent = true; return r; }
};

// A printer's HTTP interface on one loopback address and port (0: a free one): scripted
// replies per method and path, silence, refusal (the port closed). Records every request.
class FakeRtPrinter : public QObject {
    Q_OBJECT
public:
    explicit FakeRtPrinter(QHostAddress address = QHostAddress(QStringLiteral("127.0.0.1")),
                           QObject* parent = nullptr);
    ~FakeRtPrinter() override;

    bool listen(quint16 port = 0);
    // Stops listening and drops open sockets: later connections are refused, the port kept.
    void refuse();
    quint16 port() const { return m_port; }
    QString ip() const { return m_address.toString(); }

    void route(const QByteArray& method, const QString& path, PrinterReply reply);
    void route(const QByteArray& method, const QString& path,
               std::function<PrinterReply(const PrinterRequest&)> handler);
    // For any request without a route (404 by default).
    void setFallback(PrinterReply reply) { m_fallback = std::move(reply); }

    QList<PrinterRequest> requests() const { return m_requests; }
    int inFlight() const { return m_inFlight; }
    int maxInFlight() const { return m_maxInFlight; }

Q_SIGNALS:
    void requestReceived(const fakert::PrinterRequest& request);

private:
    struct Pending;
    void onConnection();
    void onReadable(QTcpSocket* socket);

    QHostAddress m_address;
    quint16 m_port = 0;
    std::unique_ptr<QTcpServer> m_server;
    testutil::HeldPort m_held;   // keeps the port through a refusal
    QHash<QString, std::function<PrinterReply(const PrinterRequest&)>> m_routes;
    PrinterReply m_fallback = PrinterReply::text(404, "not found");
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<PrinterRequest> m_requests;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};

// Answers in each family's own forms, for scripted replies.
QByteArray epsonSuccess(int receiptNumber, std::optional<int> zRep = std::nullopt);
QByteArray customSuccess(int receiptNumber, int zCounter);
QByteArray rchSuccess(int receiptNumber, int zCounter);
QByteArray rchFault(int code, std::optional<QString> message = std::nullopt);

} // namespace fakert
