/*
 * Checks how fiscal printers are found on the local network, using fake printers bound to several
 * loopback addresses. The scan derives the addresses to try from the machine's own one, runs a
 * probe on each in batches and reports progress after a batch. The probe asks for each printer
 * family and recognises it by its answer. Later tests replace the probe with a counter, or call
 * the fingerprint and address functions directly, so they need no printers.
 */
#include "features/payments/fiscal/rt_printer_discovery.h"
#include "features/payments/fiscal/rt_http_exchange.h"

#include "support/fake_rt_printer.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <memory>

using fakert::FakeRtPrinter;
using fakert::PrinterReply;

namespace {

// Simulated printers on 127.0.0.x, the Epson family on one port, Custom and RCH on another.
struct DiscoveryNet {
    // Held by pointer so that the references returned by host() stay valid when the vector grows.
    std::vector<std::unique_ptr<FakeRtPrinter>> printers;
    // Zero means not chosen yet: the first host of a group takes any free port, and later hosts
    // reuse it on their own address.
    RtProbePorts ports{0, 0, 0};

    FakeRtPrinter& host(const QString& ip, bool epsonPort)
    {
        auto p = std::make_unique<FakeRtPrinter>(QHostAddress(ip));
        quint16& port = epsonPort ? ports.epson : ports.custom;
        EXPECT_TRUE(p->listen(port)) << ip.toStdString();
        port = p->port();
        // One fake listener serves both families, so both probes have to be sent to the same port.
        ports.rch = ports.custom;
        printers.push_back(std::move(p));
        return *printers.back();
    }
    // The ports are copied here, so all hosts must be added before this call. The lambdas capture
    // by value because they outlive it.
    RtPrinterDiscovery discovery(QString own = QStringLiteral("127.0.0.1")) const
    {
        const RtProbePorts p = ports;
        // Bounds a loaded machine does not reach; refusals on loopback come at once anyway.
        const RtPrintBounds steady{std::chrono::milliseconds(5000), std::chrono::milliseconds(5000),
                                   std::chrono::milliseconds(5000)};
        return RtPrinterDiscovery([p, steady](QString h) { return defaultHttpProbe(h, p, steady); },
                                  [own]() -> std::optional<QString> { return own; });
    }
};

} // namespace

TEST(RtPrinterDiscovery, FindsEachFamilyOnceInAddressOrder)
{
    DiscoveryNet net;
    auto& epson = net.host("127.0.0.9", true);
    epson.route("GET", "/cgi-bin/fpmate.cgi", PrinterReply::text(404, "<html>FpMate service</html>"));
    // Answers as Custom and as RCH, yet must be listed once, as Custom. The model alone is enough,
    // since the vendor is empty.
    auto& both = net.host("127.0.0.5", false);
    both.route("GET", "/api/v1/info", PrinterReply::text(200, "  {\"vendor\":\"\",\"model\":\"Q3X-W\"}"));
    both.route("POST", "/RPC2", PrinterReply::text(200, "<methodResponse/>"));
    auto& rch = net.host("127.0.0.40", false);
    rch.route("POST", "/RPC2", PrinterReply::text(200, "<search xmlns=\"x\"/>"));
    // A JSON array is not the expected object, so this host must not be listed even though it
    // names the model.
    auto& list = net.host("127.0.0.41", false);
    list.route("GET", "/api/v1/info", PrinterReply::text(200, "[{\"model\":\"Q3X\"}]"));
    // Would pass as a Custom printer, but it is the machine's own address, so it must not even be
    // asked.
    auto& own = net.host("127.0.0.1", false);
    own.route("GET", "/api/v1/info", PrinterReply::text(200, "{\"vendor\":\"Custom\"}"));

    QList<std::pair<int, int>> progress;
    resetRtHttpPeakInFlight();
    const auto found = testutil::run(
        net.discovery().scan([&](int done, int total) { progress.append({done, total}); }), 60000);
    const QList<DiscoveredPrinter> expected{
        {"127.0.0.5", "custom_q3x", "Custom Q3X / Q3X-W"},
        {"127.0.0.9", "epson_fp90", "Epson FP-90III / FP-81 (ePOS-Print)"},
        {"127.0.0.40", "rch_printf", "RCH PRINT!F"}};
    EXPECT_EQ(found, expected);
    if (found.size() == 3) {
        EXPECT_EQ(found[1].label, "Epson FP-90III / FP-81 (ePOS-Print)");
    }
    EXPECT_TRUE(own.requests().isEmpty());
    // 254 addresses in batches of 32 make seven full ones, up to 224, and a last one of 30. The
    // skipped own address still counts in the total.
    const QList<std::pair<int, int>> steps{{32, 254},  {64, 254},  {96, 254},  {128, 254},
                                           {160, 254}, {192, 254}, {224, 254}, {254, 254}};
    EXPECT_EQ(progress, steps);
    // One batch at a time, its 32 hosts' three probes all at once.
    EXPECT_EQ(rtHttpPeakInFlight(), 96);
    EXPECT_EQ(rtHttpInFlight(), 0);
}

// An address without four parts gives an empty result with no probe and no progress call, while
// having no address at all throws a message meant for the user.
TEST(RtPrinterDiscovery, AddressesOfAnotherFormAndNoNetwork)
{
    int calls = 0;
    int probes = 0;
    RtPrinterDiscovery threeParts(
        [&](QString) -> QCoro::Task<std::optional<DiscoveredPrinter>> { ++probes; co_return std::nullopt; },
        []() -> std::optional<QString> { return QStringLiteral("10.0.1"); });
    EXPECT_TRUE(testutil::run(threeParts.scan([&](int, int) { ++calls; })).isEmpty());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(probes, 0);

    RtPrinterDiscovery none([&](QString) -> QCoro::Task<std::optional<DiscoveredPrinter>> {
        ++probes;
        co_return std::nullopt;
    }, []() -> std::optional<QString> { return std::nullopt; });
    try {
        testutil::run(none.scan({}));
        ADD_FAILURE() << "no exception";
    } catch (const RtDiscoveryException& e) {
        EXPECT_EQ(e.message(),
                  "Nessuna rete locale rilevata. Collega il PC alla rete della palestra e riprova.");
    }
    EXPECT_EQ(probes, 0);
}

// Status and body must both fit for Custom and RCH: a matching body under 500 or 404 is refused,
// and so are truncated JSON and the plain word "search" in an HTML page.
TEST(RtPrinterDiscovery, Fingerprints)
{
    EXPECT_TRUE(isEpsonFingerprint("EPSON_TM", ""));
    EXPECT_TRUE(isEpsonFingerprint("", "<ePOS-Print>"));
    EXPECT_FALSE(isEpsonFingerprint("nginx", "<html>ok</html>"));
    EXPECT_TRUE(isCustomFingerprint(200, "{\"vendor\":\"CUSTOM spa\"}"));
    EXPECT_FALSE(isCustomFingerprint(500, "{\"vendor\":\"custom\"}"));
    EXPECT_FALSE(isCustomFingerprint(200, "{\"model\":"));
    EXPECT_TRUE(isRchFingerprint(200, "<methodResponse></methodResponse>"));
    EXPECT_FALSE(isRchFingerprint(200, "<html>search</html>"));
    EXPECT_FALSE(isRchFingerprint(404, "<methodResponse/>"));
    // Addresses as data: the list is only built, nothing is opened.
    EXPECT_EQ(generateIpsForSubnet("192.168.1.50").first(), "192.168.1.1");
    EXPECT_EQ(generateIpsForSubnet("192.168.1.50").size(), 254);
    EXPECT_EQ(DiscoveredPrinter({"1.2.3.4", "rch_printf", "x"}).toString(), "DiscoveredPrinter(rch_printf @ 1.2.3.4)");
    const auto own = detectLocalIpv4();
    // A machine without a network gives no address, which is fine here; if there is one, it must
    // be neither loopback nor link-local.
    if (own) {
        EXPECT_FALSE(own->startsWith("127."));
        EXPECT_FALSE(own->startsWith("169.254."));
    }
}
