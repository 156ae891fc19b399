#pragma once

#include "core/net/service_support.h"
#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class ApiClient;
struct ApiResponse;

// The membership-card export: the CSV as received, the counts the backend reports in its
// headers (0 when missing or not a whole number) and the name to save it under.
struct TesseramentoCsvDownload {
    QByteArray bytes;
    int rows = 0;
    int incomplete = 0;
    QString fileName;
};

// The REST facade of the gym owner's role. Stateless besides the shared API client; every
// operation sends one request and lets the client's ApiError through unchanged (nothing is
// retried here, HTTP 404 is an error like any other). Maps are JSON objects, lists of maps JSON
// arrays of objects; a body of another shape throws service::ShapeError. Bodies the caller
// builds ("fields") must be OJson objects (std::invalid_argument otherwise, before sending).
// Ids go into paths percent-encoded; an empty id throws ApiPathError before sending.
class OwnerService {
public:
    explicit OwnerService(std::shared_ptr<ApiClient> api);

    // Gym, settings and bundles
    QCoro::Task<QJsonObject> getDashboardBundle();
    QCoro::Task<QJsonObject> getCrmBundle();
    QCoro::Task<QJsonObject> getFacilitiesBundle();
    QCoro::Task<QJsonObject> getSettingsBundle();
    QCoro::Task<QJsonObject> getGymSettings();
    QCoro::Task<> updateGymSettings(OJson settings);
    QCoro::Task<> updateGymName(QString name, QString password);
    QCoro::Task<QJsonObject> createGym(QString name);
    // "" when the code is absent or null.
    QCoro::Task<QString> getGymCode();
    QCoro::Task<QJsonObject> generateDeviceKey();
    QCoro::Task<> updateShowerSettings(OJson settings);
    // The logo as the one multipart part "file"; the answer's "gym_logo" (nothing when the
    // answer is no map or names none).
    QCoro::Task<std::optional<QString>> uploadGymLogo(QByteArray bytes, QString fileName);

    // Team
    QCoro::Task<> approveTrainer(QString trainerId);
    QCoro::Task<> rejectTrainer(QString trainerId);
    // period: "month", "last_month", "year" or "all"; one row per trainer.
    QCoro::Task<QJsonArray> getCommissions(QString period);
    QCoro::Task<> setCommissionRate(QString trainerId, double rate);
    // role: "trainer" or "staff"; an absent or empty label is left out.
    QCoro::Task<QJsonObject> createTrainerInvite(std::optional<QString> label, QString role);
    QCoro::Task<QJsonObject> inviteStaff(OJson fields);

    // Plans and offers
    QCoro::Task<QJsonArray> getSubscriptionPlans();
    QCoro::Task<QJsonObject> createPlan(OJson fields);
    QCoro::Task<> updatePlan(QString planId, OJson fields);
    QCoro::Task<> deletePlan(QString planId);
    QCoro::Task<QJsonObject> createPlanTemplates();
    QCoro::Task<QJsonArray> getOffers();
    QCoro::Task<QJsonObject> createOffer(OJson fields);
    QCoro::Task<> updateOffer(QString offerId, OJson fields);
    QCoro::Task<> deleteOffer(QString offerId);

    // Client pipeline
    QCoro::Task<QJsonArray> getPipelineClients(QString status);
    QCoro::Task<QJsonArray> getSubscriptionPipelineClients(QString bucket);
    QCoro::Task<QJsonObject> generateWhatsappLink(QString phone, QString message);

    // Facilities and activity types. GET "/facilities/<id>" takes an activity type's id,
    // PUT and DELETE on the same path a facility's own id.
    QCoro::Task<QJsonArray> getFacilities(QString activityTypeId);
    QCoro::Task<QJsonObject> createFacility(OJson fields);
    QCoro::Task<> updateFacility(QString facilityId, OJson fields);
    QCoro::Task<> deleteFacility(QString facilityId);
    // The slots as they come (a JSON array).
    QCoro::Task<QJsonArray> getFacilityAvailability(QString facilityId);
    QCoro::Task<> setFacilityAvailability(QString facilityId, OJson fields);
    QCoro::Task<QJsonObject> createActivityType(OJson fields);
    QCoro::Task<> updateActivityType(QString typeId, OJson fields);
    QCoro::Task<> deleteActivityType(QString typeId);

    // Automated messages
    QCoro::Task<QJsonObject> createAutomatedMessage(OJson fields);
    QCoro::Task<> updateAutomatedMessage(QString automationId, OJson fields);
    QCoro::Task<> deleteAutomatedMessage(QString automationId);
    QCoro::Task<> setAutomatedMessageEnabled(QString automationId, bool enabled);

    // The signed-in owner's personal data, as the backend gathers it (a map).
    QCoro::Task<QJsonObject> exportMyData();

    // Renewals and membership cards
    QCoro::Task<QJsonObject> getRenewalsDue();
    // paymentMethod defaults to "cash"; the intent id (after a card-terminal payment) is sent
    // unchanged when given and left out otherwise.
    QCoro::Task<QJsonObject>
    renewSubscription(QString clientId, QString planId,
                      std::optional<QString> paymentMethod = std::nullopt,
                      std::optional<QString> stripePaymentIntentId = std::nullopt,
                      QString idempotencyKey = {});
    QCoro::Task<QJsonObject> createRenewalCheckout(QString clientId, QString planId);
    QCoro::Task<QJsonObject> getRenewalCheckoutStatus(QString sessionId);
    // epsCode: "csen", "uisp", "opes", "csi" or "generic"; filter: "pending", "renewals" or
    // "all". day names the file when the backend suggests no name (invalid: today, local).
    QCoro::Task<TesseramentoCsvDownload> tesseramentoExportCsv(QString epsCode, QString filter,
                                                               QDate day = {});
    // The file goes as the one multipart part "file"; returns the import report.
    QCoro::Task<QJsonObject> tesseramentoImportCsv(QByteArray bytes, QString fileName);
    // A client table (CSV, XLSX, XLS) sent unchanged as the one part "file": what an import
    // would do, then the import itself (the file is sent again; nothing of the preview is).
    QCoro::Task<QJsonObject> previewClientImport(QByteArray bytes, QString fileName);
    QCoro::Task<QJsonObject> importClients(QByteArray bytes, QString fileName, bool updateExisting,
                                           bool respectStatusColumn);

    // Card terminal
    QCoro::Task<QJsonObject> getTerminalStatus();
    QCoro::Task<QJsonObject> getTerminalTestMode();
    QCoro::Task<QJsonObject> createTerminalLocation(OJson fields);
    QCoro::Task<QJsonObject> registerTerminalReader(OJson fields);
    QCoro::Task<QJsonObject> importTerminalReader(OJson fields);
    // amount in euros, currency lower case ("eur"); metadata is sent as given.
    QCoro::Task<QJsonObject> processTerminalPayment(QString currency, QString description,
                                                    OJson metadata, double amount,
                                                    QString idempotencyKey = {});
    QCoro::Task<QJsonObject> getTerminalPaymentStatus(QString paymentIntentId);
    QCoro::Task<> cancelTerminalPayment(QString paymentIntentId);
    QCoro::Task<> simulateTerminalPayment();

    // Payment provider account
    // businessType: "individual" or "company". The e-mail is trimmed and left out when blank;
    // with neither the POST has no body (an onboarding under way is resumed).
    QCoro::Task<QJsonObject> startStripeOnboard(std::optional<QString> businessType = std::nullopt,
                                                std::optional<QString> email = std::nullopt);
    QCoro::Task<QJsonObject> getStripeDashboard();
    QCoro::Task<QJsonObject> disconnectStripe();
    QCoro::Task<QJsonObject> backfillStripeRefunds();
    QCoro::Task<QJsonObject> backfillStripeCustomerEmails();
    QCoro::Task<QJsonObject> backfillStripeTaxRates();
    QCoro::Task<QJsonObject> syncStripeBranding();

    // Payments ledger and fiscal receipts
    // Without an amount the whole payment is refunded; reason: "requested_by_customer",
    // "duplicate" or "fraudulent".
    // The renewal, the terminal charge and the refund send idempotencyKey (a new one when empty)
    // as Idempotency-Key; a retry of the same intent passes the same key.
    QCoro::Task<QJsonObject> refundPayment(QString paymentId, std::optional<qint64> amountCents,
                                           QString reason, QString idempotencyKey = {});
    QCoro::Task<QJsonObject> refiscalizePayment(QString paymentId);
    QCoro::Task<QJsonObject>
    confirmLocalFiscalPrint(QString paymentId, QString receiptNumber,
                            std::optional<QString> emittedAt = std::nullopt,
                            std::optional<QJsonObject> rawResponse = std::nullopt);
    QCoro::Task<QJsonObject> getFiscalProviderConfig();
    // All three keys are always sent; an absent value travels as null.
    QCoro::Task<QJsonObject> saveFiscalProviderConfig(std::optional<OJson> config,
                                                      std::optional<QString> provider,
                                                      std::optional<QString> rtMatricola);
    QCoro::Task<QJsonObject> fiscalAdeSummary();
    QCoro::Task<QJsonObject> fiscalAdePushDaily();
    // The XLSX workbook of the period; gymName names the file when the backend suggests none.
    QCoro::Task<service::FileDownload> fiscalExportXlsx(QDate from, QDate to, QString gymName = {});

    // Outgoing e-mail
    QCoro::Task<QJsonObject> getSmtpSettings();
    QCoro::Task<QJsonObject> updateSmtpSettings(OJson fields);
    QCoro::Task<QJsonObject> testSmtpSettings();
    // provider: "google" or "microsoft"; the answer's "url" is opened in the browser.
    QCoro::Task<QJsonObject> getSmtpOAuthAuthorizeUrl(QString provider);
    QCoro::Task<> disconnectSmtpOAuth();

    // File names of the exports: the gym's name (or "palestra") with every run of characters
    // other than ASCII letters and digits as one "_", then "_fiscale_<from>_<to>.xlsx";
    // "tesseramento-<code>-<day>.csv".
    static QString fiscalExportFileName(const QString& gymName, QDate from, QDate to);
    static QString tesseramentoFileName(const QString& epsCode, QDate day);

private:
    QCoro::Task<ApiResponse> postFile(QString path, QByteArray bytes, QString fileName, QueryParams query = {});
    QCoro::Task<QJsonObject> postForMap(QString path, std::optional<OJson> body);

    std::shared_ptr<ApiClient> m_api;
};
