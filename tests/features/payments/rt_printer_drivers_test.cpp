/*
 * Checks the three fiscal printer drivers and the development stub, from a payment row to the
 * bytes sent and back to the typed outcome. Most tests script a fake printer, print through a
 * driver chosen by model key, and then read the recorded requests. Others call the amount writers
 * and answer parsers directly. Time comes from a manual clock, so emission times and fallback
 * receipt numbers can be predicted. Printing problems come back as a failed outcome with a code,
 * while values of the wrong type throw.
 */
#include "features/payments/fiscal/rt_printer_driver.h"

#include "core/platform/clock.h"
#include "support/fake_rt_printer.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using fakert::FakeRtPrinter;
using fakert::PrinterReply;

namespace {

// One fake printer serves all three families, told apart by request path, because the options
// carry a single port. Its request list keeps growing over the life of the rig, so indexes into it
// follow the order of the print calls.
struct DriverRig {
    FakeRtPrinter printer;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    DriverRig() { EXPECT_TRUE(printer.listen()); }

    RtDriverOptions options(RtPrintBounds bounds = {}) const
    {
        return RtDriverOptions{bounds, clock, printer.port()};
    }
    // Resolves a new driver for each call and runs the task to its end, so the request has been
    // recorded when this returns.
    RtPrintOutcome print(const QString& model, const QJsonObject& row, RtPrintBounds bounds = {})
    {
        auto driver = resolveDriverFor(model, options(bounds));
        return testutil::run(driver->printScontrino(row, printer.ip()));
    }
};

// The extra fields win over the defaults, because insert replaces an existing key. Without extras
// the row is a cash payment of 30.
QJsonObject rowWith(QJsonObject extra)
{
    QJsonObject row{{"id", "p1"}, {"amount", 30}, {"payment_method", "cash"},
                    {"description", "Abbonamento"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// In the Custom command list the tests read index 1 for the sold item and index 2 for the payment.
QJsonObject customArgs(const QByteArray& body, int command)
{
    return QJsonDocument::fromJson(body).object()["commands"].toArray()[command].toObject()["args"]
        .toObject();
}

} // namespace

TEST(RtPrinterDrivers, ResolvesTheFamilyByExactKey)
{
    EXPECT_EQ(resolveDriverFor("epson_fp90")->label(), "Epson FP-90III / FP-81");
    EXPECT_EQ(resolveDriverFor("custom_q3x")->label(), "Custom Q3X / Q3X-W");
    EXPECT_EQ(resolveDriverFor("rch_printf")->label(), "RCH PRINT!F");
    EXPECT_EQ(resolveDriverFor("generic")->label(), "Stub (sviluppo)");
    // Keys are case sensitive, and any key that is not known falls back to the stub, not to an
    // error.
    EXPECT_EQ(resolveDriverFor("EPSON_FP90")->label(), "Stub (sviluppo)");
}

TEST(RtPrinterDrivers, EscapesTheDescriptionInXmlAndSendsItPlainAsJson)
{
    // Contains a quote, an ampersand and angle brackets, each of which would break an XML
    // attribute or element if sent as it is.
    const QString text = QStringLiteral("Corso \"A&B\" <sera>");
    DriverRig rig;
    rig.printer.route("POST", "/cgi-bin/fpmate.cgi", PrinterReply::text(200, fakert::epsonSuccess(7, 3)));
    rig.printer.route("POST", "/api/v1/commands", PrinterReply::text(200, fakert::customSuccess(7, 3)));
    rig.printer.route("POST", "/RPC2", PrinterReply::text(200, fakert::rchSuccess(7, 3)));
    const QJsonObject row = rowWith({{"description", text}});
    for (const char* model : {"epson_fp90", "custom_q3x", "rch_printf"})
        EXPECT_TRUE(rig.print(model, row).success) << model;
    const auto reqs = rig.printer.requests();
    ASSERT_EQ(reqs.size(), 3);
    // Each character is escaped exactly once: the quote becomes &quot; and not &amp;quot;, as it
    // would if the ampersand were replaced last.
    const QByteArray escaped = "Corso &quot;A&amp;B&quot; &lt;sera&gt;";
    EXPECT_TRUE(reqs[0].body.contains("description=\"" + escaped + "\"")) << reqs[0].body.constData();
    EXPECT_EQ(customArgs(reqs[1].body, 1)["description"].toString(), text);
    EXPECT_TRUE(reqs[2].body.contains("<string>" + escaped + "</string>"));
    EXPECT_EQ(reqs[0].headers.value("content-type"), "text/xml");
    EXPECT_EQ(reqs[1].headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(reqs[2].headers.value("content-type"), "text/xml");
}

TEST(RtPrinterDrivers, SendsTheWholeEpsonEnvelopeWithCommaAmounts)
{
    DriverRig rig;
    rig.printer.route("POST", "/cgi-bin/fpmate.cgi", PrinterReply::text(200, fakert::epsonSuccess(345, 12)));
    const RtPrintOutcome o =
        rig.print("epson_fp90", rowWith({{"amount", 12.5}, {"iva_rate_percent", 10},
                                         {"payment_method", "POS"}}));
    ASSERT_TRUE(o.success) << o.errorMessage.toStdString();
    // The Z counter 12 comes first and the receipt number 345 second, each padded to four digits.
    EXPECT_EQ(o.receiptNumber, "0012-0345");
    EXPECT_EQ(o.emittedAt, "2026-01-05T09:00:00.000Z");
    // Compared byte for byte, so attribute order and the absence of whitespace count too. The 10%
    // rate gives department 2, and "POS" gives the CARTA total with type 2.
    EXPECT_EQ(rig.printer.requests()[0].body,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
              "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><printerFiscalReceipt>"
              "<beginFiscalReceipt operator=\"1\"/><printRecItem description=\"Abbonamento\" "
              "quantity=\"1\" unitPrice=\"12,50\" department=\"2\" justification=\"1\"/>"
              "<printRecTotal description=\"CARTA\" payment=\"12,50\" paymentType=\"2\"/>"
              "<endFiscalReceipt/></printerFiscalReceipt></s:Body></s:Envelope>");
}

TEST(RtPrinterDrivers, WritesAmountsInEachFamilysNotation)
{
    // Amounts are whole cents. 3000 becomes "30,00" for Epson, "30.0" for Custom, which drops
    // trailing zeros but keeps one decimal, and "30.00" for RCH. 123456 shows that no thousands
    // separator is written.
    struct Case { qint64 cents; const char* epson; const char* custom; const char* rch; };
    for (const Case& c : {Case{3000, "30,00", "30.0", "30.00"}, Case{1250, "12,50", "12.5", "12.50"},
                          Case{1, "0,01", "0.01", "0.01"}, Case{123456, "1234,56", "1234.56", "1234.56"}}) {
        EXPECT_EQ(rtwire::epsonAmount(c.cents), c.epson);
        EXPECT_EQ(rtwire::customAmount(c.cents), c.custom);
        EXPECT_EQ(rtwire::rchAmount(c.cents), c.rch);
    }
    DriverRig rig;
    rig.printer.route("POST", "/api/v1/commands", PrinterReply::text(200, fakert::customSuccess(1, 1)));
    rig.printer.route("POST", "/RPC2", PrinterReply::text(200, fakert::rchSuccess(1, 1)));
    ASSERT_TRUE(rig.print("custom_q3x", rowWith({})).success);
    ASSERT_TRUE(rig.print("rch_printf", rowWith({})).success);
    // Looks at the raw bytes, since a JSON parser would read 30 and 30.0 as the same number.
    EXPECT_TRUE(rig.printer.requests()[0].body.contains("\"unitPrice\":30.0,"));
    EXPECT_TRUE(rig.printer.requests()[0].body.contains("\"payment\":30.0,"));
    EXPECT_TRUE(rig.printer.requests()[1].body.contains("<double>30.00</double>"));
}

TEST(RtPrinterDrivers, PicksTheDepartmentFromTheVatRate)
{
    struct Case { QJsonValue rate; int department; };
    // A rate of 0 is a real rate with its own department 4, and differs from an absent one, which
    // gives 1. The unlisted rate 5 gives 1 as well.
    for (const Case& c : {Case{22.9, 1}, Case{10, 2}, Case{4.0, 3}, Case{0, 4}, Case{5, 1},
                          Case{QJsonValue(QJsonValue::Undefined), 1}}) {
        // A new rig for each case keeps requests()[0] the request of that case.
        DriverRig rig;
        rig.printer.route("POST", "/api/v1/commands", PrinterReply::text(200, fakert::customSuccess(1, 1)));
        QJsonObject row = rowWith({});
        if (!c.rate.isUndefined())
            row.insert("iva_rate_percent", c.rate);
        ASSERT_TRUE(rig.print("custom_q3x", row).success);
        EXPECT_EQ(customArgs(rig.printer.requests()[0].body, 1)["department"].toInt(), c.department)
            << c.rate.toDouble();
    }
}

TEST(RtPrinterDrivers, OnlyCashPrintsAsCash)
{
    struct Case { const char* method; const char* custom; const char* rch; int epson; };
    // The upper-case "CASH" must still count as cash, and "bonifico" is neither cash nor card. An
    // epson value of -1 marks a method that the Epson driver has to refuse.
    for (const Case& c : {Case{"CASH", "CASH", "contanti", 0}, Case{"stripe", "POS", "carta", 2},
                          Case{"card", "POS", "carta", 2}, Case{"card_present", "POS", "carta", 2},
                          Case{"pos", "POS", "carta", 2}, Case{"bonifico", "OTHER", "altro", -1}}) {
        DriverRig rig;
        rig.printer.route("POST", "/cgi-bin/fpmate.cgi", PrinterReply::text(200, fakert::epsonSuccess(1, 1)));
        rig.printer.route("POST", "/api/v1/commands", PrinterReply::text(200, fakert::customSuccess(1, 1)));
        rig.printer.route("POST", "/RPC2", PrinterReply::text(200, fakert::rchSuccess(1, 1)));
        const QJsonObject row = rowWith({{"payment_method", c.method}});
        // Not asserted here, because whether it should succeed depends on the case.
        const RtPrintOutcome epson = rig.print("epson_fp90", row);
        ASSERT_TRUE(rig.print("custom_q3x", row).success);
        ASSERT_TRUE(rig.print("rch_printf", row).success);
        const auto reqs = rig.printer.requests();
        if (c.epson < 0) {
            // Epson has no "other" total: a failure, and nothing goes out as cash.
            EXPECT_FALSE(epson.success);
            EXPECT_EQ(epson.errorCode, "unsupported_payment_method");
            ASSERT_EQ(reqs.size(), 2);
        } else {
            ASSERT_TRUE(epson.success);
            ASSERT_EQ(reqs.size(), 3);
            EXPECT_TRUE(reqs[0].body.contains("paymentType=\"" + QByteArray::number(c.epson) + "\""))
                << c.method;
        }
        // Counted from the end, because the Epson request is absent when refused: Custom is at
        // index 1 of three requests, or at index 0 of two.
        const auto& custom = reqs[reqs.size() - 2];
        EXPECT_EQ(customArgs(custom.body, 2)["paymentType"].toString(), c.custom) << c.method;
        EXPECT_EQ(customArgs(custom.body, 2)["description"].toString(), c.custom);
        EXPECT_TRUE(reqs.last().body.contains(QByteArray("<string>") + c.rch + "</string>")) << c.method;
    }
}

TEST(RtPrinterDrivers, RefusesAmountsUnderOneCentWithoutTraffic)
{
    DriverRig rig;
    // The route would answer with success, so the empty request list shows that the driver itself
    // stopped the print.
    rig.printer.route("POST", "/api/v1/commands", PrinterReply::text(200, fakert::customSuccess(1, 1)));
    for (const QJsonValue& amount : {QJsonValue(0), QJsonValue(-5), QJsonValue(0.004),
                                    QJsonValue(QJsonValue::Null)}) {
        const RtPrintOutcome o = rig.print("custom_q3x", rowWith({{"amount", amount}}));
        EXPECT_FALSE(o.success);
        EXPECT_EQ(o.errorCode, "invalid_amount");
        EXPECT_EQ(o.errorMessage, "Importo non valido per lo scontrino");
        // No exchange took place, so there is no raw answer to keep.
        EXPECT_FALSE(o.rawResponse.has_value());
    }
    EXPECT_TRUE(rig.printer.requests().isEmpty());
    ASSERT_TRUE(rig.print("custom_q3x", rowWith({{"amount", 0.005}})).success);
    EXPECT_TRUE(rig.printer.requests()[0].body.contains("\"unitPrice\":0.01,"));
}

TEST(RtPrinterDrivers, TypedFailuresOfTheExchange)
{
    DriverRig rig;
    rig.printer.route("POST", "/cgi-bin/fpmate.cgi", PrinterReply::text(503, "busy"));
    rig.printer.route("POST", "/api/v1/commands", PrinterReply::text(200, "{\"ok\":false}"));
    rig.printer.route("POST", "/RPC2", PrinterReply::text(200, fakert::rchFault(-5)));

    const RtPrintOutcome http = rig.print("epson_fp90", rowWith({}));
    EXPECT_EQ(http.errorMessage, "Stampante Epson ha risposto HTTP 503");
    // The code is built from the HTTP status, and the body is kept in the raw response so the
    // cause can be looked up later.
    EXPECT_EQ(http.errorCode, "http_503");
    ASSERT_TRUE(http.rawResponse.has_value());
    EXPECT_EQ((*http.rawResponse)["body"].toString(), "busy");

    const RtPrintOutcome custom = rig.print("custom_q3x", rowWith({}));
    EXPECT_FALSE(custom.success);
    // The answer gives neither error text nor code, so the message falls back to "sconosciuto" and
    // the code stays unset.
    EXPECT_EQ(custom.errorMessage, "Errore stampante Custom: sconosciuto");
    EXPECT_FALSE(custom.errorCode.has_value());

    const RtPrintOutcome rch = rig.print("rch_printf", rowWith({}));
    EXPECT_FALSE(rch.success);
    // A fault without text puts its number in the message; ReadsEachFamilysAnswer covers a fault
    // that brings its own text.
    EXPECT_EQ(rch.errorMessage, "Errore stampante RCH: code -5");
    EXPECT_EQ(rch.errorCode, "-5");

    // Comes last, because from here on the printer takes no connections and the earlier cases need
    // an answer.
    rig.printer.refuse();
    const RtPrintOutcome refused = rig.print("rch_printf", rowWith({}));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.errorCode, "socket_error");
    EXPECT_TRUE(refused.errorMessage.startsWith("Stampante RCH non raggiungibile: "))
        << refused.errorMessage.toStdString();
}

TEST(RtPrinterDrivers, ASilentPrinterTimesOutWithinTheBound)
{
    DriverRig rig;
    rig.printer.route("POST", "/api/v1/commands", PrinterReply::silence());
    // Only the second bound is short. The fake accepts the connection and the request but never
    // answers, so the other two should not be what ends the wait.
    const RtPrintBounds bounds{std::chrono::milliseconds(2000), std::chrono::milliseconds(150),
                               std::chrono::milliseconds(2000)};
    const RtPrintOutcome o = rig.print("custom_q3x", rowWith({}), bounds);
    EXPECT_EQ(o.errorCode, "timeout");
    EXPECT_EQ(o.errorMessage, "Stampante Custom non raggiungibile (timeout)");
    // After a timeout it is unknown whether the printer acted, and sending again could print a
    // second receipt, so exactly one request may have gone out.
    EXPECT_EQ(rig.printer.requests().size(), 1);
}

TEST(RtPrinterDrivers, ReadsEachFamilysAnswer)
{
    ManualClock clock;
    // The manual clock stands still during the test, so a fallback number built from the time can
    // be compared exactly.
    const QString ms = QString::number(clock.nowMs());
    const RtPrintOutcome noZ = rtwire::parseEpsonFiscalResponse(QString::fromUtf8(fakert::epsonSuccess(9)), clock);
    EXPECT_TRUE(noZ.success);
    // Without a Z counter the receipt number 9 is not used alone; the whole number is replaced by
    // the time-based one.
    EXPECT_EQ(noZ.receiptNumber, "EPSON-" + ms);
    const RtPrintOutcome epsonNo =
        rtwire::parseEpsonFiscalResponse("<response success=\"false\" status=\"4\"/>", clock);
    // An absent code shows as "?" in the message, but errorCode stays unset and does not hold that
    // mark.
    EXPECT_EQ(epsonNo.errorMessage, "Errore stampante Epson (code=?, status=4)");
    EXPECT_FALSE(epsonNo.errorCode.has_value());
    const RtPrintOutcome custom = rtwire::parseCustomQ3xResponse(
        "{\"ok\":true,\"result\":{\"receiptNumber\":7,\"zCounter\":3}}", clock);
    EXPECT_EQ(custom.receiptNumber, "0003-0007");
    EXPECT_EQ(rtwire::parseCustomQ3xResponse("[1]", clock).errorMessage, "Risposta Custom non valida");
    // A receipt number sent as text is not converted: "7" is a parse error where the number 7
    // above was accepted.
    const RtPrintOutcome textNumber = rtwire::parseCustomQ3xResponse(
        "{\"ok\":true,\"result\":{\"receiptNumber\":\"7\",\"zCounter\":3}}", clock);
    EXPECT_EQ(textNumber.errorCode, "parse_error");
    const RtPrintOutcome coded =
        rtwire::parseCustomQ3xResponse("{\"ok\":false,\"error\":\"Carta finita\",\"code\":12}", clock);
    EXPECT_EQ(coded.errorMessage, "Errore stampante Custom: Carta finita");
    // The numeric code 12 is turned into text, as outcome codes are strings in every family.
    EXPECT_EQ(coded.errorCode, "12");
    EXPECT_EQ(rtwire::parseRchPrintfResponse(QString::fromUtf8(fakert::rchFault(3, "Coperchio aperto")), clock)
                  .errorMessage,
              "Errore stampante RCH: Coperchio aperto");
    EXPECT_EQ(rtwire::parseRchPrintfResponse("<methodResponse/>", clock).receiptNumber, "RCH-" + ms);
    // Four digits are a minimum width: 7 is padded to 0007, while 12345 is kept whole.
    EXPECT_EQ(rtwire::parseRchPrintfResponse(QString::fromUtf8(fakert::rchSuccess(12345, 7)), clock)
                  .receiptNumber,
              "0007-12345");
}

// Both keys are unknown, so both drivers are stubs, and they share one sequence although they are
// separate objects. The stub takes "x" as an address.
TEST(RtPrinterDrivers, StubNumbersFollowEachOther)
{
    auto first = resolveDriverFor("generic");
    auto second = resolveDriverFor("anything");
    const RtPrintOutcome a = testutil::run(first->printScontrino(rowWith({{"currency", "eur"}}), "x"));
    const RtPrintOutcome b = testutil::run(second->printScontrino(rowWith({}), "x"));
    ASSERT_TRUE(a.success && b.success);
    // The start is read from the first print, since other stub prints in the same process may have
    // moved the sequence on. If it was 4, the second receipt must be STUB-0005-0005.
    const int n = (*a.rawResponse)["stub_sequence"].toInt();
    const QString next = QStringLiteral("%1").arg(n + 1, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(b.receiptNumber, "STUB-" + next + "-" + next);
    EXPECT_EQ((*a.rawResponse)["currency"].toString(), "eur");
}

// A text amount, a numeric description or a text rate is a caller's mistake, so it throws and
// gives no failed outcome. An address carrying a port and path is rejected too, as only a bare
// host is accepted.
TEST(RtPrinterDrivers, WrongTypesAndAddressesThrow)
{
    auto driver = resolveDriverFor("custom_q3x");
    EXPECT_THROW(testutil::run(driver->printScontrino(rowWith({{"amount", "30"}}), "127.0.0.1")),
                 std::invalid_argument);
    EXPECT_THROW(testutil::run(driver->printScontrino(rowWith({{"description", 5}}), "127.0.0.1")),
                 std::invalid_argument);
    EXPECT_THROW(testutil::run(driver->printScontrino(rowWith({{"iva_rate_percent", "22"}}), "127.0.0.1")),
                 std::invalid_argument);
    EXPECT_THROW(testutil::run(driver->printScontrino(rowWith({}), "127.0.0.1:80/x")),
                 std::invalid_argument);
}
