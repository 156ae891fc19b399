#pragma once

#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class ApiClient;

// The REST facade of the gym's front desk. Stateless besides the shared API client; every
// operation sends one request and lets the client's ApiError through unchanged (HTTP 404
// included). Maps are JSON objects; a body of another shape throws service::ShapeError. In a
// list of maps an entry that is not a map is skipped and logged. Bad arguments throw
// std::invalid_argument (ApiPathError for an empty id in a path) before anything is sent.
// Files travel inside the JSON bodies as data URLs (see service::imageDataUrl).
class StaffService {
public:
    explicit StaffService(std::shared_ptr<ApiClient> api);

    // Desk lists
    QCoro::Task<QJsonArray> getMembers();
    QCoro::Task<QJsonArray> getTrainers();
    QCoro::Task<QJsonArray> getAppointmentsToday();
    QCoro::Task<QJsonObject> getCheckinsToday();
    QCoro::Task<QJsonObject> getGymInfo();
    QCoro::Task<QJsonArray> getSubscriptionPlans();
    // The same list for the invitation sheet: any body that is not a list gives an empty list.
    QCoro::Task<QJsonArray> getGymSubscriptionPlans();
    QCoro::Task<QJsonObject> getSubscriptionBuckets();
    QCoro::Task<QJsonArray> getPendingTransfers();
    // The pending invitations ("invites" of the body); the waiting sheet polls it.
    QCoro::Task<QJsonArray> getOutgoingGymInvites();

    // Check-in and registration. The writes that must happen once (check-in, subscription,
    // change, terminal charge) send idempotencyKey (a new one when empty) as Idempotency-Key:
    // a retry of the same intent passes the same key.
    QCoro::Task<QJsonObject> checkIn(QString memberId, QString idempotencyKey = {});
    // The wizard's map (first_name, last_name, ..., document_type, document_data), sent as built.
    QCoro::Task<QJsonObject> onboardClient(OJson client);
    QCoro::Task<QJsonObject> getWaiverTemplate();
    // Returns token and url: the page where the client signs on his phone.
    QCoro::Task<QJsonObject> createSigningSession(QString clientName, QString waiverText);
    // status "signed" when done, with signature_data.
    QCoro::Task<QJsonObject> pollSigningSession(QString sessionId);

    // Member account
    QCoro::Task<QJsonObject> getMember(QString memberId);
    QCoro::Task<QJsonObject> changeMemberUsername(QString memberId, QString newUsername);
    QCoro::Task<QJsonObject> updateMemberPhone(QString memberId, QString phone);
    // photoDataUrl: "data:<mime>;base64,<bytes>"; returns registration_photo, the new URL.
    QCoro::Task<QJsonObject> updateRegistrationPhoto(QString memberId, QString photoDataUrl);
    // Returns temporary_password.
    QCoro::Task<QJsonObject> resetMemberPassword(QString memberId);
    // method: "email", "whatsapp" or "sms"; returns message (e-mail) or link (the others).
    QCoro::Task<QJsonObject> sendCredentials(QString clientId, QString method, QString name,
                                             QString temporaryPassword, QString username);
    QCoro::Task<QJsonObject> kickClientFromGym(QString memberId);
    QCoro::Task<QJsonArray> searchFormerMembers(QString text);
    QCoro::Task<QJsonObject> reactivateMember(QString memberId);

    // Transfers between gyms
    QCoro::Task<> approveTransfer(QString transferId);
    QCoro::Task<> rejectTransfer(QString transferId);

    // Plans and card-terminal payments
    QCoro::Task<QJsonObject> subscribeClient(QString clientId, QString planId,
                                             QString idempotencyKey = {});
    // old_plan_name, new_plan_name, new_plan_price, credit, amount_due.
    QCoro::Task<QJsonObject> previewSubscriptionChange(QString clientId, QString planId);
    // paymentMethod: "cash" or "pos"; returns amount_due. paymentIntentId, when given, names
    // the card payment that already paid the change, so the backend does not charge again.
    QCoro::Task<QJsonObject> changeSubscription(QString clientId, QString planId,
                                                QString paymentMethod,
                                                QString paymentIntentId = {},
                                                QString idempotencyKey = {});
    // amount in euros (> 0), always charged in "eur"; metadata (a map) is sent as given.
    // Returns payment_intent_id and is_test_mode. Sent once: a failure is never re-sent.
    QCoro::Task<QJsonObject> processTerminalPayment(QString description, OJson metadata,
                                                    double amount, QString idempotencyKey = {});
    // status "succeeded", "canceled" or still in progress.
    QCoro::Task<QJsonObject> getTerminalPaymentStatus(QString paymentIntentId);
    QCoro::Task<> cancelTerminalPayment(QString paymentIntentId);
    // Completes the pending payment of a terminal in test mode.
    QCoro::Task<> simulateTerminalPayment();

    // The terminal payment of a plan change paid by card.
    static QString planChangeDescription(const QString& oldPlanName, const QString& newPlanName);
    static OJson planChangeMetadata(const QString& clientId, const QString& planId);

    // Invitations of existing users to the gym
    QCoro::Task<QJsonArray> searchUsersToInvite(QString text);
    // The message is sent only when not empty; returns invite_id.
    QCoro::Task<QJsonObject> sendGymInvite(QString inviteeId, QString message, QString planId);
    QCoro::Task<> cancelGymInvite(QString inviteId);
    QCoro::Task<QJsonObject> confirmGymInvitePaperwork(QString inviteId);

private:
    QCoro::Task<QJsonArray> getList(QString path);
    QCoro::Task<QJsonObject> getMap(QString path);
    QCoro::Task<QJsonObject> postMap(QString path, OJson body);
    QCoro::Task<QJsonObject> postOnce(QString path, OJson body, QString idempotencyKey);

    std::shared_ptr<ApiClient> m_api;
};
