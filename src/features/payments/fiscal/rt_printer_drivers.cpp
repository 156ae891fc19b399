/*
 * Prints a receipt on one of three printer families, or pretends to with a stub. The Epson, Custom
 * and RCH drivers follow the same path: they check the row, build the URL, refuse an amount below
 * one cent, translate the payment kind into the family's own word or number, and pass the body to
 * a common send routine. That routine maps transport failures to error codes and gives a good
 * answer to the parser named in the family's record. The stub skips this path and numbers its
 * receipts from a process-wide counter.
 */
#include "features/payments/fiscal/rt_printer_driver.h"

#include "core/platform/clock.h"
#include "features/payments/fiscal/rt_http_exchange.h"

#include <QHostAddress>
#include <QStringDecoder>

#include <stdexcept>

namespace {

// How one family speaks, for the shared exchange.
struct RtFamily {
    QString name;              // "Epson", "Custom", "RCH"
    QString commErrorPrefix;   // before an unexpected failure's text
    quint16 port = 0;          // 0: none written (80)
    QString path;
    QByteArray contentType;
    RtPrintOutcome (*parse)(const QString&, const Clock&) = nullptr;
};

// Returns a reference either to the clock held by options or to the static fallback, so options
// must outlive its use. The coroutines here meet this by keeping the options in their own frame or
// by finishing without a wait.
const Clock& rtDriverClock(const RtDriverOptions& options)
{
    static const Clock systemClock;
    return options.clock ? *options.clock : systemClock;
}

QUrl rtPrinterUrl(const RtFamily& family, const QString& ip, const RtDriverOptions& options)
{
    QHostAddress address;
    // Only a literal IPv4 address passes; a host name or an IPv6 address throws, so no name lookup
    // takes place.
    if (!address.setAddress(ip) || address.protocol() != QAbstractSocket::IPv4Protocol)
        throw std::invalid_argument("printer address is not an IPv4 address");
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    // The option wins over the family's port, and if neither is set the URL has none, which for
    // http means 80.
    if (options.port)
        url.setPort(*options.port);
    else if (family.port)
        url.setPort(family.port);
    url.setPath(family.path);
    if (!url.isValid())
        throw std::invalid_argument("no valid printer URL");
    return url;
}

RtPrintOutcome rtInvalidAmount()
{
    return RtPrintOutcome::failed(QStringLiteral("Importo non valido per lo scontrino"),
                                  QStringLiteral("invalid_amount"));
}

// Takes its arguments by value because they are used after the wait: the family's parser and the
// clock in options are needed once the answer is there.
QCoro::Task<RtPrintOutcome> rtSend(RtFamily family, QUrl url, QByteArray body,
                                   RtDriverOptions options)
{
    const RtHttpResult r =
        co_await rtHttpExchange("POST", url, family.contentType, body, options.bounds);
    const QString printer = QStringLiteral("Stampante ") + family.name;
    switch (r.kind) {
    // The same code stands for each of the three steps, including a wait for the answer after the
    // request went out, so it does not tell whether the printer received the receipt.
    case RtHttpResult::Kind::timeout:
        co_return RtPrintOutcome::failed(printer + QStringLiteral(" non raggiungibile (timeout)"),
                                         QStringLiteral("timeout"));
    case RtHttpResult::Kind::socketError:
        co_return RtPrintOutcome::failed(printer + QStringLiteral(" non raggiungibile: ") + r.error,
                                         QStringLiteral("socket_error"));
    case RtHttpResult::Kind::other:
        co_return RtPrintOutcome::failed(family.commErrorPrefix + r.error,
                                         QStringLiteral("unknown"));
    case RtHttpResult::Kind::answered:
        break;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString has to come before hasError, which reports on the decoding done so
    // far.
    const QString text = decoder(r.body);
    // Checked ahead of the status, so a 500 whose body is not valid UTF-8 is reported as
    // "unknown", not as "http_500".
    if (decoder.hasError())
        co_return RtPrintOutcome::failed(family.commErrorPrefix
                                             + QStringLiteral("risposta non in UTF-8"),
                                         QStringLiteral("unknown"));
    // Only 200 reaches the parser. As redirects are not followed, a 302 ends here with the code
    // "http_302" and its body kept as raw data.
    if (r.status != 200)
        co_return RtPrintOutcome::failed(
            printer + QStringLiteral(" ha risposto HTTP ") + QString::number(r.status),
            QStringLiteral("http_") + QString::number(r.status),
            QJsonObject{{QStringLiteral("body"), text}});
    co_return family.parse(text, rtDriverClock(options));
}

// Built on first use and then shared by later prints; rtSend receives a copy.
const RtFamily& rtEpsonFamily()
{
    static const RtFamily f{QStringLiteral("Epson"),
                            QStringLiteral("Errore comunicazione con stampante: "), 0,
                            QStringLiteral("/cgi-bin/fpmate.cgi"), "text/xml",
                            &rtwire::parseEpsonFiscalResponse};
    return f;
}
const RtFamily& rtCustomFamily()
{
    static const RtFamily f{QStringLiteral("Custom"),
                            QStringLiteral("Errore comunicazione con stampante Custom: "), 8080,
                            QStringLiteral("/api/v1/commands"), "application/json; charset=utf-8",
                            &rtwire::parseCustomQ3xResponse};
    return f;
}
const RtFamily& rtRchFamily()
{
    static const RtFamily f{QStringLiteral("RCH"),
                            QStringLiteral("Errore comunicazione con stampante RCH: "), 8080,
                            QStringLiteral("/RPC2"), "text/xml", &rtwire::parseRchPrintfResponse};
    return f;
}

// Both values go into one arg call, so a percent sign followed by a digit in the method text is
// not taken for a placeholder. A row without a method is shown as "assente".
RtPrintOutcome rtUnsupportedMethod(const QString& family, const QString& method)
{
    return RtPrintOutcome::failed(
        QStringLiteral("Metodo di pagamento non gestito dalla stampante %1: %2")
            .arg(family, method.isEmpty() ? QStringLiteral("assente") : method),
        QStringLiteral("unsupported_payment_method"));
}

int rtStubCounter = 0;

} // namespace

RtPrinterDriver::RtPrinterDriver(RtDriverOptions options) : m_options(std::move(options)) {}
RtPrinterDriver::~RtPrinterDriver() = default;

// The keys are compared exactly, case included, and equal the model texts that discovery returns.
// Only one branch runs, so options is moved once.
std::unique_ptr<RtPrinterDriver> resolveDriverFor(const QString& modelKey, RtDriverOptions options)
{
    if (modelKey == QLatin1String("epson_fp90"))
        return std::make_unique<EpsonRtDriver>(std::move(options));
    if (modelKey == QLatin1String("custom_q3x"))
        return std::make_unique<CustomRtDriver>(std::move(options));
    if (modelKey == QLatin1String("rch_printf"))
        return std::make_unique<RchRtDriver>(std::move(options));
    return std::make_unique<StubRtDriver>(std::move(options));
}

QString EpsonRtDriver::label() const { return QStringLiteral("Epson FP-90III / FP-81"); }
QString CustomRtDriver::label() const { return QStringLiteral("Custom Q3X / Q3X-W"); }
QString RchRtDriver::label() const { return QStringLiteral("RCH PRINT!F"); }
QString StubRtDriver::label() const { return QStringLiteral("Stub (sviluppo)"); }

QCoro::Task<RtPrintOutcome> EpsonRtDriver::printScontrino(QJsonObject row, QString printerIp)
{
    // Row and address are checked before the amount: a wrongly typed value or an unusable address
    // throws even if the amount would be refused anyway.
    const rtwire::ReceiptInput in = rtwire::prepareReceipt(row);
    const QUrl url = rtPrinterUrl(rtEpsonFamily(), printerIp, m_options);
    // A missing amount arrives as 0 cents and is refused here, before anything is sent.
    if (in.cents < 1)
        co_return rtInvalidAmount();
    // The Epson total knows cash (0) and card (2) only: another method is not sent as cash.
    if (in.pay == rtwire::PayKind::other)
        co_return rtUnsupportedMethod(QStringLiteral("Epson"), in.method);
    // A row paid by "card" has the electronic kind and gets 2, for which epsonEnvelope writes
    // CARTA.
    const int type = in.pay == rtwire::PayKind::cash ? 0 : 2;
    // From here on no member is read, so the wait for the printer does not depend on this driver
    // staying alive.
    const RtDriverOptions options = m_options;
    co_return co_await rtSend(rtEpsonFamily(), url, rtwire::epsonEnvelope(in, type), options);
}

QCoro::Task<RtPrintOutcome> CustomRtDriver::printScontrino(QJsonObject row, QString printerIp)
{
    const rtwire::ReceiptInput in = rtwire::prepareReceipt(row);
    const QUrl url = rtPrinterUrl(rtCustomFamily(), printerIp, m_options);
    if (in.cents < 1)
        co_return rtInvalidAmount();
    // Unlike Epson, this family has a word for other methods, so a bank transfer, say, is sent as
    // OTHER and not refused.
    const QString type = in.pay == rtwire::PayKind::cash         ? QStringLiteral("CASH")
                         : in.pay == rtwire::PayKind::electronic ? QStringLiteral("POS")
                                                                 : QStringLiteral("OTHER");
    const RtDriverOptions options = m_options;
    co_return co_await rtSend(rtCustomFamily(), url, rtwire::customCommands(in, type), options);
}

QCoro::Task<RtPrintOutcome> RchRtDriver::printScontrino(QJsonObject row, QString printerIp)
{
    const rtwire::ReceiptInput in = rtwire::prepareReceipt(row);
    const QUrl url = rtPrinterUrl(rtRchFamily(), printerIp, m_options);
    if (in.cents < 1)
        co_return rtInvalidAmount();
    // The RCH words are plain letters, which matters because rchCall inserts them without
    // escaping.
    const QString type = in.pay == rtwire::PayKind::cash         ? QStringLiteral("contanti")
                         : in.pay == rtwire::PayKind::electronic ? QStringLiteral("carta")
                                                                 : QStringLiteral("altro");
    const RtDriverOptions options = m_options;
    co_return co_await rtSend(rtRchFamily(), url, rtwire::rchCall(in, type), options);
}

// Neither the row nor the address is validated here: any amount gives a successful outcome, and
// there is no traffic.
QCoro::Task<RtPrintOutcome> StubRtDriver::printScontrino(QJsonObject row, QString printerIp)
{
    Q_UNUSED(printerIp);
    const int n = ++rtStubCounter;
    // Padded to at least four digits and used for both halves of the number, so the first print of
    // the process gives "STUB-0001-0001".
    const QString padded = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    const Clock& clock = rtDriverClock(m_options);
    // The row's values are copied as they are; a key missing from the row is missing here too,
    // since QJsonObject does not store undefined values.
    QJsonObject raw{{QStringLiteral("driver"), QStringLiteral("stub")},
                    {QStringLiteral("stub_sequence"), n},
                    {QStringLiteral("amount"), row.value(QLatin1String("amount"))},
                    {QStringLiteral("currency"), row.value(QLatin1String("currency"))},
                    {QStringLiteral("description"), row.value(QLatin1String("description"))}};
    co_return RtPrintOutcome::printed(QStringLiteral("STUB-") + padded + QLatin1Char('-') + padded,
                                      clock.nowUtc().toUTC().toString(Qt::ISODateWithMs), raw);
}
