// The RT printer discovery over an injected 127.0.0.x /24: three simulated printers (Epson on
// 127.0.0.20, Custom on 127.0.0.100, RCH on 127.0.0.200, each on the simulators' ports), every
// other host refusing. The figure is the wall time of `RtPrinterDiscovery::scan` with its own
// probes, from the call until the list is in hand; the reference, in the same run with rounds
// alternating, is the same /24 in the same batches of 32 made of plain TCP connects, three per
// host, on the same ports. Goals: the scan under 1 s (median of the rounds), and never more than
// 96 requests in flight (counted by the printers' HTTP exchange, the peak over every round).
#include "bench_loop.h"
#include "bench_rows.h"

#include "features/payments/fiscal/rt_http_exchange.h"
#include "features/payments/fiscal/rt_printer_discovery.h"
#include "support/fake_rt_printer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDiscoveryRounds = 9;
constexpr int kDiscoveryBatch = 32;
const char* const kDiscoveryOwnAddress = "127.0.0.1";

// The floor of the same scan: each batch's hosts get three TCP connects at once, the batch
// ends when every socket has connected or failed.
QCoro::Task<int> plainConnectScan(RtProbePorts ports)
{
    const QStringList hosts = generateIpsForSubnet(QString::fromLatin1(kDiscoveryOwnAddress));
    int connected = 0;
    for (int start = 0; start < hosts.size(); start += kDiscoveryBatch) {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        const int end = std::min<int>(hosts.size(), start + kDiscoveryBatch);
        for (int i = start; i < end; ++i) {
            if (hosts[i] == QLatin1String(kDiscoveryOwnAddress))
                continue;
            for (quint16 port : {ports.epson, ports.custom, ports.rch}) {
                auto s = std::make_unique<QTcpSocket>();
                s->connectToHost(hosts[i], port);
                sockets.push_back(std::move(s));
            }
        }
        int open = int(sockets.size());
        QEventLoop loop;
        for (auto& s : sockets) {
            QTcpSocket* raw = s.get();
            auto settle = [&open, &loop, &connected, raw](bool ok) {
                if (raw->property("settled").toBool())
                    return;
                raw->setProperty("settled", true);
                connected += ok ? 1 : 0;
                if (--open == 0)
                    loop.quit();
            };
            QObject::connect(raw, &QTcpSocket::connected, &loop, [settle] { settle(true); });
            QObject::connect(raw, &QTcpSocket::errorOccurred, &loop, [settle] { settle(false); });
        }
        if (open > 0)
            loop.exec();
        for (auto& s : sockets)
            s->abort();
    }
    co_return connected;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    // The three printers: Epson on its port, Custom and RCH sharing the other.
    fakert::FakeRtPrinter epson(QHostAddress(QStringLiteral("127.0.0.20")));
    fakert::FakeRtPrinter custom(QHostAddress(QStringLiteral("127.0.0.100")));
    if (!epson.listen() || !custom.listen()) {
        std::fprintf(stderr, "cannot start the simulated printers\n");
        return 1;
    }
    fakert::FakeRtPrinter rch(QHostAddress(QStringLiteral("127.0.0.200")));
    if (!rch.listen(custom.port())) {
        std::fprintf(stderr, "cannot start the simulated RCH printer\n");
        return 1;
    }
    epson.route("GET", "/cgi-bin/fpmate.cgi", fakert::PrinterReply::text(200, "<html>ePOS-Print FpMate</html>"));
    custom.route("GET", "/api/v1/info",
                 fakert::PrinterReply::text(200, "{\"vendor\":\"Custom\",\"model\":\"Q3X\"}"));
    rch.route("POST", "/RPC2", fakert::PrinterReply::text(200, "<?xml version=\"1.0\"?><methodResponse/>"));
    const RtProbePorts ports{epson.port(), custom.port(), custom.port()};

    const RtPrinterDiscovery discovery(
        [ports](QString host) { return defaultHttpProbe(host, ports); },
        []() -> std::optional<QString> { return QString::fromLatin1(kDiscoveryOwnAddress); });
    const QList<DiscoveredPrinter> expected{{"127.0.0.20", "epson_fp90", {}},
                                            {"127.0.0.100", "custom_q3x", {}},
                                            {"127.0.0.200", "rch_printf", {}}};

    std::vector<double> scanMs;
    std::vector<double> referenceMs;
    int peak = 0;
    bool allFound = true;
    for (int round = 0; round < kDiscoveryRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const int open = benchloop::run(plainConnectScan(ports));
        referenceMs.push_back(timer.nsecsElapsed() / 1e6);
        // Only the printers accept: Epson on its port, Custom and RCH twice on their shared one.
        if (open != 5)
            std::fprintf(stderr, "reference round %d: %d connects accepted\n", round, open);

        resetRtHttpPeakInFlight();
        RtPrinterDiscovery scanner = discovery;
        timer.restart();
        const QList<DiscoveredPrinter> found = benchloop::run(scanner.scan({}));
        scanMs.push_back(timer.nsecsElapsed() / 1e6);
        peak = std::max(peak, rtHttpPeakInFlight());
        if (found != expected) {
            allFound = false;
            for (const DiscoveredPrinter& p : found)
                std::fprintf(stderr, "found %s\n", qPrintable(p.toString()));
        }
    }

    const double scan = benchrows::median(scanMs);
    const double reference = benchrows::median(referenceMs);
    benchrows::info("Discovery reference: /24 of plain TCP connects, batches of 32",
                    benchrows::fmt("%.0f ms", reference), "1.00 x");
    benchrows::row(allFound ? "RT printer discovery, 127.0.0.x /24, 3 printers"
                            : "RT printer discovery, 127.0.0.x /24 (printers NOT all found)",
                   "< 1 s", benchrows::fmt("%.0f ms", scan), benchrows::fmt("%.1f x", scan / reference),
                   allFound && scan < 1000.0);
    benchrows::info("  slowest discovery round",
                    benchrows::fmt("%.0f ms", *std::max_element(scanMs.begin(), scanMs.end())), "-");
    benchrows::row("RT printer discovery, requests in flight at most", "<= 96",
                   benchrows::fmt("%.0f", peak), "-", peak > 0 && peak <= 96);
    return 0;
}
