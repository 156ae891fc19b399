#pragma once

#include "features/payments/fiscal/rt_printer_driver.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>

#include <memory>
#include <optional>

class ApiClient;
class FiscalPrintRegistry;

Q_DECLARE_LOGGING_CATEGORY(lcFiscal)

// The two backend calls of local fiscal printing.
class FiscalBackend {
public:
    virtual ~FiscalBackend() = default;
    // GET "/api/owner/fiscal-provider".
    virtual QCoro::Task<QJsonObject> getFiscalProviderConfig() = 0;
    // POST "/api/owner/payments/<id>/fiscal-confirm".
    virtual QCoro::Task<QJsonObject>
    confirmLocalFiscalPrint(QString paymentId, QString receiptNumber,
                            std::optional<QString> emittedAt,
                            std::optional<QJsonObject> rawResponse) = 0;
};

// The calls on the session's ApiClient.
std::shared_ptr<FiscalBackend> fiscalBackendOn(std::shared_ptr<ApiClient> api);

struct LocalPrintResult {
    bool success = false;
    QString receiptNumber;
    QString errorMessage;
};

// Prints one payment on the gym's RT printer and records the number with the backend. With a
// registry, a payment whose number is known is not printed again: only the confirmation is.
class LocalPrinterService {
public:
    explicit LocalPrinterService(std::shared_ptr<FiscalBackend> backend,
                                 std::shared_ptr<FiscalPrintRegistry> registry = {},
                                 RtDriverOptions driverOptions = {});

    // Throws only what the driver throws (a wrongly typed row value, an unusable address).
    QCoro::Task<LocalPrintResult> printAndConfirm(QString paymentId, QJsonObject paymentRow,
                                                  QString printerIp, QString printerModel);

private:
    std::shared_ptr<FiscalBackend> m_backend;
    std::shared_ptr<FiscalPrintRegistry> m_registry;
    RtDriverOptions m_driverOptions;
};
