/*
 * Prints a payment on the gym's printer and reports the receipt number to the backend, as two
 * steps that can fail separately. printAndConfirm() first asks the registry for a number already
 * printed; only without one does it run the driver, and it records the new number before
 * confirming it. The backend adapter turns the two calls into API requests and leaves their errors
 * to the caller.
 */
#include "features/payments/fiscal/local_printer_service.h"

#include "core/config/api_config.h"
#include "core/net/api_client.h"
#include "core/net/user_error_text.h"
#include "features/payments/fiscal/fiscal_print_registry.h"

Q_LOGGING_CATEGORY(lcFiscal, "fiscal")

namespace {

class ApiFiscalBackend final : public FiscalBackend {
public:
    explicit ApiFiscalBackend(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    QCoro::Task<QJsonObject> getFiscalProviderConfig() override
    {
        const ApiResponse r = co_await m_api->get(QStringLiteral("/api/owner/fiscal-provider"));
        co_return r.data.toObject();
    }

    QCoro::Task<QJsonObject> confirmLocalFiscalPrint(QString paymentId, QString receiptNumber,
                                                     std::optional<QString> emittedAt,
                                                     std::optional<QJsonObject> raw) override
    {
        const QString path = ApiConfig::ownerConfirmFiscalPrint(paymentId);
        OJson body = OJson::object({{QStringLiteral("receipt_number"), receiptNumber}});
        // A missing value leaves its key out of the body instead of sending null.
        if (emittedAt)
            body.set(QStringLiteral("emitted_at"), *emittedAt);
        if (raw)
            body.set(QStringLiteral("raw_response"), OJson(QJsonValue(*raw)));
        const ApiResponse r = co_await m_api->post(path, body);
        co_return r.data.toObject();
    }

private:
    std::shared_ptr<ApiClient> m_api;
};

} // namespace

std::shared_ptr<FiscalBackend> fiscalBackendOn(std::shared_ptr<ApiClient> api)
{
    return std::make_shared<ApiFiscalBackend>(std::move(api));
}

LocalPrinterService::LocalPrinterService(std::shared_ptr<FiscalBackend> backend,
                                         std::shared_ptr<FiscalPrintRegistry> registry,
                                         RtDriverOptions driverOptions)
    : m_backend(std::move(backend)), m_registry(std::move(registry)),
      m_driverOptions(std::move(driverOptions))
{
}

// If a print yields number "12" and the confirmation fails, "12" stays in the registry; the next
// call finds it, skips the driver and sends "12" again. Without a registry nothing is remembered
// and each call prints. The caller is expected to hold the id through tryBegin(), as this method
// does not check for a print already running.
QCoro::Task<LocalPrintResult> LocalPrinterService::printAndConfirm(QString paymentId,
                                                                   QJsonObject paymentRow,
                                                                   QString printerIp,
                                                                   QString printerModel)
{
    // Held before the awaits: the service may go while the print runs.
    const auto backend = m_backend;
    const auto registry = m_registry;
    std::optional<FiscalPrintRegistry::Unconfirmed> known;
    if (registry)
        known = registry->unconfirmed(paymentId);

    if (known) {
        qCInfo(lcFiscal).noquote() << "LocalPrinterService: payment=" + paymentId
                                          + " already printed (number=" + known->receiptNumber
                                          + "), confirming only";
    } else {
        // Held in the coroutine's frame, so the driver outlives the await on its own print.
        auto driver = resolveDriverFor(printerModel, m_driverOptions);
        const QString label = driver->label();
        qCInfo(lcFiscal).noquote() << "LocalPrinterService: dispatching to " + label
                                          + " (payment=" + paymentId + ", printer=" + printerModel
                                          + " @ " + printerIp + ")";
        const RtPrintOutcome outcome = co_await driver->printScontrino(paymentRow, printerIp);
        if (!outcome.success) {
            qCInfo(lcFiscal).noquote()
                << "LocalPrinterService: driver " + label + " reported failure (code="
                       + outcome.errorCode.value_or(QString()) + ", msg=" + outcome.errorMessage
                       + ") for payment=" + paymentId;
            // Nothing has been recorded at this point, so a later attempt goes through the driver
            // again.
            co_return LocalPrintResult{false, {}, outcome.errorMessage};
        }
        known = FiscalPrintRegistry::Unconfirmed{outcome.receiptNumber, outcome.emittedAt,
                                                 outcome.rawResponse};
        // Must come before the confirmation: from here on the receipt exists on paper, and a
        // failure below may only lead to another confirmation.
        if (registry)
            registry->recordPrinted(paymentId, *known);
    }

    // An empty time becomes no value, so "emitted_at" is left out of the request.
    std::optional<QString> emittedAt;
    if (!known->emittedAt.isEmpty())
        emittedAt = known->emittedAt;
    QString failure;
    try {
        co_await backend->confirmLocalFiscalPrint(paymentId, known->receiptNumber, emittedAt,
                                                  known->rawResponse);
    } catch (...) {
        // Turned into text here instead of passed on, so that the caller gets a result that names
        // the printed number.
        failure = kindMessage(std::current_exception(), "[FiscalAutoPrint]");
    }
    if (!failure.isNull()) {
        qCInfo(lcFiscal).noquote() << "LocalPrinterService: confirm endpoint failed for payment="
                                          + paymentId + " after successful print (number="
                                          + known->receiptNumber + "): " + failure;
        // Reported as a failure although the paper is out. The receiptNumber field stays empty and
        // the number travels in the message; the registry keeps its unconfirmed entry for the
        // retry.
        co_return LocalPrintResult{
            false, {},
            QStringLiteral("Scontrino stampato (N. ") + known->receiptNumber
                + QStringLiteral(") ma salvataggio nel sistema fallito: ") + failure
                + QStringLiteral(". Riprova \"Riconferma scontrino\".")};
    }
    // Moves the id from unconfirmed to confirmed, after which tryBegin() refuses it.
    if (registry)
        registry->recordConfirmed(paymentId);
    co_return LocalPrintResult{true, known->receiptNumber, {}};
}
