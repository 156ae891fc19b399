#pragma once

#include "features/payments/fiscal/rt_print_outcome.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

struct DiscoveredPrinter {
    QString ip;
    QString model;   // "epson_fp90", "custom_q3x", "rch_printf"
    QString label;
    bool operator==(const DiscoveredPrinter& o) const { return ip == o.ip && model == o.model; }
    QString toString() const;
};

class RtDiscoveryException : public std::runtime_error {
public:
    explicit RtDiscoveryException(QString message)
        : std::runtime_error(message.toStdString()), m_message(std::move(message)) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The ports each family is probed on (simulators move them).
struct RtProbePorts {
    quint16 epson = 80;
    quint16 custom = 8080;
    quint16 rch = 8080;
};

bool isEpsonFingerprint(const QByteArray& serverHeader, const QByteArray& body);
bool isCustomFingerprint(int status, const QByteArray& body);
bool isRchFingerprint(int status, const QByteArray& body);

// The three probes of one host, at the same time; the first found in the order Epson, Custom, RCH.
// Bounds: 400 ms to connect, 600 ms for the head and for the body.
RtPrintBounds discoveryProbeBounds();
QCoro::Task<std::optional<DiscoveredPrinter>> defaultHttpProbe(QString host, RtProbePorts ports = {},
                                                               RtPrintBounds bounds = discoveryProbeBounds());

QStringList generateIpsForSubnet(const QString& address);
// The first IPv4 address of the PC that is neither loopback nor link-local.
std::optional<QString> detectLocalIpv4();

// Finds the RT printers of the PC's /24 network, 32 hosts at a time.
class RtPrinterDiscovery {
public:
    using Probe = std::function<QCoro::Task<std::optional<DiscoveredPrinter>>(QString host)>;
    using LocalAddress = std::function<std::optional<QString>()>;

    RtPrinterDiscovery();
    RtPrinterDiscovery(Probe probe, LocalAddress localAddress);

    // onProgress(covered, total) after each batch. Throws RtDiscoveryException without a
    // usable local address.
    QCoro::Task<QList<DiscoveredPrinter>> scan(std::function<void(int, int)> onProgress);

private:
    Probe m_probe;
    LocalAddress m_localAddress;
};
