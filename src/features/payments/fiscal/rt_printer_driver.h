#pragma once

#include "features/payments/fiscal/rt_print_outcome.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class Clock;

// What a driver is given besides the row: step bounds, the clock of receipt times and numbers,
// and a port in place of the family's own (simulators).
struct RtDriverOptions {
    RtPrintBounds bounds;
    std::shared_ptr<const Clock> clock;
    std::optional<quint16> port;
};

// One RT printer family: prints one receipt (one item, one payment line) for a payment row.
// Printer and network problems come back as failed outcomes; only a wrongly typed row value or
// an unusable address throws (std::invalid_argument).
class RtPrinterDriver {
public:
    explicit RtPrinterDriver(RtDriverOptions options);
    virtual ~RtPrinterDriver();
    virtual QString label() const = 0;
    virtual QCoro::Task<RtPrintOutcome> printScontrino(QJsonObject row, QString printerIp) = 0;

protected:
    RtDriverOptions m_options;
};

// "epson_fp90", "custom_q3x", "rch_printf" (exact); any other key gives the stub.
std::unique_ptr<RtPrinterDriver> resolveDriverFor(const QString& modelKey,
                                                  RtDriverOptions options = {});

class EpsonRtDriver : public RtPrinterDriver {
public:
    using RtPrinterDriver::RtPrinterDriver;
    QString label() const override;
    QCoro::Task<RtPrintOutcome> printScontrino(QJsonObject row, QString printerIp) override;
};

class CustomRtDriver : public RtPrinterDriver {
public:
    using RtPrinterDriver::RtPrinterDriver;
    QString label() const override;
    QCoro::Task<RtPrintOutcome> printScontrino(QJsonObject row, QString printerIp) override;
};

class RchRtDriver : public RtPrinterDriver {
public:
    using RtPrinterDriver::RtPrinterDriver;
    QString label() const override;
    QCoro::Task<RtPrintOutcome> printScontrino(QJsonObject row, QString printerIp) override;
};

// Prints nothing; numbers from a counter shared by every stub of the process.
class StubRtDriver : public RtPrinterDriver {
public:
    using RtPrinterDriver::RtPrinterDriver;
    QString label() const override;
    QCoro::Task<RtPrintOutcome> printScontrino(QJsonObject row, QString printerIp) override;
};

// The wire forms, public for tests.
namespace rtwire {

enum class PayKind { cash, electronic, other };

// The row's values, checked and converted before any traffic.
struct ReceiptInput {
    QString description;
    qint64 cents = 0;
    PayKind pay = PayKind::other;
    QString method;   // lower-cased
    int department = 1;
};
// Throws std::invalid_argument for a value of the wrong type.
ReceiptInput prepareReceipt(const QJsonObject& row);
int departmentFor(const QJsonValue& ivaRatePercent);
PayKind payKindFor(const QString& lowerMethod);

QString escapeXmlAttr(const QString& text);
QString epsonAmount(qint64 cents);    // "12,50"
QString customAmount(qint64 cents);   // "12.5", "30.0"
QString rchAmount(qint64 cents);      // "12.50"

QByteArray epsonEnvelope(const ReceiptInput& in, int paymentType);
QByteArray customCommands(const ReceiptInput& in, const QString& paymentType);
QByteArray rchCall(const ReceiptInput& in, const QString& paymentType);

QString receiptNumberFrom(std::optional<qint64> zRep, std::optional<qint64> receipt,
                          const QString& fallbackPrefix, qint64 nowMs);

RtPrintOutcome parseEpsonFiscalResponse(const QString& body, const Clock& clock);
RtPrintOutcome parseCustomQ3xResponse(const QString& body, const Clock& clock);
RtPrintOutcome parseRchPrintfResponse(const QString& body, const Clock& clock);

} // namespace rtwire
