/*
 * Looks for receipt printers by asking each host of the local /24 network three HTTP questions and
 * comparing the answers with known fingerprints. A scan takes the PC's own address, derives 254
 * host addresses from it and runs the probe on them batch by batch; the default probe sends its
 * three requests side by side and keeps one match. The probe and the address lookup are passed in
 * as functions, so the scan itself knows nothing of HTTP. Failed or unrecognised hosts simply
 * yield no printer.
 */
#include "features/payments/fiscal/rt_printer_discovery.h"

#include "features/payments/fiscal/rt_http_exchange.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>

#include <vector>

namespace {

// With three requests a host, a full batch of the default probe can have 96 exchanges open at
// once.
constexpr int kDiscoveryBatch = 32;

QUrl discoveryUrl(const QString& host, quint16 port, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(path);
    return url;
}

// Gives a JSON value as text for the fingerprint search: a number 5 becomes "5", while a missing
// or null value becomes an empty string, which matches no search word.
QString discoveryJsonText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isUndefined() || v.isNull())
        return {};
    return v.toVariant().toString();
}

// The parameters are taken by value because the coroutine still needs them after its caller has
// moved on; nam is only borrowed and must outlive the task. The model text in the result is the
// key that resolveDriverFor expects.
QCoro::Task<std::optional<DiscoveredPrinter>> probeEpsonAt(QNetworkAccessManager* nam, QString host, quint16 port,
                                                           RtPrintBounds bounds)
{
    const RtHttpResult r = co_await rtHttpExchange("GET", discoveryUrl(host, port, QStringLiteral("/cgi-bin/fpmate.cgi")),
                                                   {}, {}, bounds, nam);
    if (r.kind == RtHttpResult::Kind::answered && isEpsonFingerprint(r.server, r.body))
        co_return DiscoveredPrinter{host, QStringLiteral("epson_fp90"),
                                    QStringLiteral("Epson FP-90III / FP-81 (ePOS-Print)")};
    co_return std::nullopt;
}

QCoro::Task<std::optional<DiscoveredPrinter>> probeCustomAt(QNetworkAccessManager* nam, QString host, quint16 port,
                                                           RtPrintBounds bounds)
{
    const RtHttpResult r = co_await rtHttpExchange("GET", discoveryUrl(host, port, QStringLiteral("/api/v1/info")),
                                                   {}, {}, bounds, nam);
    if (r.kind == RtHttpResult::Kind::answered && isCustomFingerprint(r.status, r.body))
        co_return DiscoveredPrinter{host, QStringLiteral("custom_q3x"), QStringLiteral("Custom Q3X / Q3X-W")};
    co_return std::nullopt;
}

QCoro::Task<std::optional<DiscoveredPrinter>> probeRchAt(QNetworkAccessManager* nam, QString host, quint16 port,
                                                           RtPrintBounds bounds)
{
    // Asks for the method list, which prints nothing; the reply is enough to recognise the
    // protocol.
    const QByteArray call = "<?xml version=\"1.0\"?><methodCall><methodName>system.listMethods"
                            "</methodName><params></params></methodCall>";
    const RtHttpResult r = co_await rtHttpExchange("POST", discoveryUrl(host, port, QStringLiteral("/RPC2")),
                                                   "text/xml", call, bounds, nam);
    if (r.kind == RtHttpResult::Kind::answered && isRchFingerprint(r.status, r.body))
        co_return DiscoveredPrinter{host, QStringLiteral("rch_printf"), QStringLiteral("RCH PRINT!F")};
    co_return std::nullopt;
}

} // namespace

// The three steps add up to about 1.6 s for a host that stalls at each one, so the eight batches
// of a scan stay near 13 s at worst.
RtPrintBounds discoveryProbeBounds()
{
    return RtPrintBounds{std::chrono::milliseconds(400), std::chrono::milliseconds(600),
                         std::chrono::milliseconds(600)};
}

QString DiscoveredPrinter::toString() const
{
    return QStringLiteral("DiscoveredPrinter(") + model + QStringLiteral(" @ ") + ip + QLatin1Char(')');
}

// The status plays no part: an error page whose Server header names the maker still identifies the
// printer. Both texts are lower-cased first, so the case used by the device does not matter.
bool isEpsonFingerprint(const QByteArray& serverHeader, const QByteArray& body)
{
    const QByteArray server = serverHeader.toLower();
    if (server.contains("epson") || server.contains("epos"))
        return true;
    const QByteArray b = body.toLower();
    return b.contains("epson") || b.contains("epos-print") || b.contains("fpmate");
}

bool isCustomFingerprint(int status, const QByteArray& body)
{
    // Cheap test before parsing: HTML pages and other non-JSON answers stop here.
    if (status != 200 || !body.trimmed().startsWith('{'))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // One of the two fields is enough: a model of "Q3X-W" is lower-cased to "q3x-w", contains
    // "q3x" and matches without a vendor.
    return discoveryJsonText(o.value(QLatin1String("vendor"))).toLower().contains(QLatin1String("custom"))
           || discoveryJsonText(o.value(QLatin1String("model"))).toLower().contains(QLatin1String("q3x"));
}

bool isRchFingerprint(int status, const QByteArray& body)
{
    if (status != 200)
        return false;
    const QByteArray b = body.toLower();
    // XML-RPC wraps results and faults alike in methodResponse, so a device that refuses the
    // method list is still recognised.
    return b.contains("methodresponse") || (b.contains("rch") && b.contains("xml"));
}

QCoro::Task<std::optional<DiscoveredPrinter>> defaultHttpProbe(QString host, RtProbePorts ports, RtPrintBounds bounds)
{
    // One client for the host's three probes; each reply is closed when its probe ends and
    // the client goes with this frame.
    QNetworkAccessManager nam;
    nam.setAutoDeleteReplies(false);
    // QCoro tasks start running when they are created, so the three requests overlap here and the
    // awaits below merely collect the results. The wait lasts as long as the slowest probe, not
    // the sum of the three.
    auto epson = probeEpsonAt(&nam, host, ports.epson, bounds);
    auto custom = probeCustomAt(&nam, host, ports.custom, bounds);
    auto rch = probeRchAt(&nam, host, ports.rch, bounds);
    // The three are awaited before anything is returned, even if the first one matched: leaving
    // early would destroy nam while the other probes may still be using it.
    const auto e = co_await std::move(epson);
    const auto c = co_await std::move(custom);
    const auto r = co_await std::move(rch);
    if (e)
        co_return e;
    if (c)
        co_return c;
    co_return r;
}

QStringList generateIpsForSubnet(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    const QString prefix = parts.mid(0, 3).join(QLatin1Char('.')) + QLatin1Char('.');
    QStringList hosts;
    hosts.reserve(254);
    for (int i = 1; i <= 254; ++i)
        hosts.append(prefix + QString::number(i));
    return hosts;
}

// On a PC with several networks the first suitable address in Qt's order wins, and the scan covers
// that network alone.
std::optional<QString> detectLocalIpv4()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback() || a.isLinkLocal())
                continue;
            const QString text = a.toString();
            if (!text.startsWith(QLatin1String("127.")) && !text.startsWith(QLatin1String("169.254.")))
                return text;
        }
    }
    return std::nullopt;
}

// The lambda is needed because defaultHttpProbe has two more parameters, whose default values are
// lost when a function is stored in a std::function.
RtPrinterDiscovery::RtPrinterDiscovery()
    : RtPrinterDiscovery([](QString host) { return defaultHttpProbe(host); }, &detectLocalIpv4)
{
}

RtPrinterDiscovery::RtPrinterDiscovery(Probe probe, LocalAddress localAddress)
    : m_probe(std::move(probe)), m_localAddress(std::move(localAddress))
{
}

QCoro::Task<QList<DiscoveredPrinter>> RtPrinterDiscovery::scan(std::function<void(int, int)> onProgress)
{
    // Copied into the frame so that the batches after the first wait do not read the member of an
    // object that may be gone.
    const Probe probe = m_probe;
    const std::optional<QString> own = m_localAddress();
    // Inside a coroutine the exception is kept in the task and reaches the caller when it awaits
    // the scan.
    if (!own)
        throw RtDiscoveryException(QStringLiteral(
            "Nessuna rete locale rilevata. Collega il PC alla rete della palestra e riprova."));
    const QStringList hosts = generateIpsForSubnet(*own);
    const int total = int(hosts.size());
    QList<DiscoveredPrinter> found;
    // The starts are 0, 32 and so on up to 224, so the eighth batch holds the remaining 30 of 254
    // hosts. A new batch begins only after the previous one has been awaited in full, which bounds
    // the load on the network.
    for (int start = 0; start < total; start += kDiscoveryBatch) {
        const int end = std::min(total, start + kDiscoveryBatch);
        std::vector<std::optional<QCoro::Task<std::optional<DiscoveredPrinter>>>> batch;
        batch.reserve(end - start);
        for (int i = start; i < end; ++i) {
            // The PC does not probe itself; its slot stays empty but still counts in the progress.
            if (hosts[i] == *own)
                batch.emplace_back(std::nullopt);
            else
                batch.emplace_back(probe(hosts[i]));
        }
        // Awaited in list order, so found is sorted by host number whichever probe ends first.
        for (auto& task : batch) {
            if (!task)
                continue;
            try {
                if (auto printer = co_await std::move(*task))
                    found.append(*printer);
            } catch (...) {
                // A probe that fails is no printer.
            }
        }
        if (onProgress)
            onProgress(end, total);
    }
    co_return found;
}
