#pragma once

#include "core/net/api_client.h"
#include "core/utils/ordered_json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// Client operations: conversations and chat media, notifications, bookings, gym membership,
// receipts, trainer subscriptions and gym invitations.
class ClientMessagingOps {
public:
    explicit ClientMessagingOps(std::shared_ptr<ApiClient> api)
        : m_api(std::move(api))
    {
    }

    // Conversations and notifications (the conversation list serves every role)
    QCoro::Task<QJsonArray> getConversations();
    QCoro::Task<QJsonObject> openConversationWith(QString userId);
    QCoro::Task<QJsonObject> getConversationMessages(QString conversationId);
    QCoro::Task<> markConversationRead(QString conversationId);
    QCoro::Task<QJsonObject> reactToMessage(QString messageId, QString emoji);
    QCoro::Task<> deleteMessage(QString messageId);
    // A photo, video or voice message: stored first, then sent as a chat message. A content
    // type that is no image, video or audio throws std::invalid_argument before any request.
    QCoro::Task<QJsonObject> uploadMediaBytes(QByteArray bytes, QString contentType,
                                              QString receiverId,
                                              std::optional<QString> replyToMessageId = {},
                                              std::optional<QByteArray> thumbBytes = {});
    QCoro::Task<qint64> getUnreadMessageCount();
    QCoro::Task<QJsonArray> getNotifications();
    QCoro::Task<qint64> getUnreadNotificationCount();
    QCoro::Task<> markNotificationRead(QString notificationId);
    QCoro::Task<> markAllNotificationsRead();

    // Appointments and bookings. The booking maps come from the booking wizard as built.
    QCoro::Task<QJsonArray> getAppointments();
    QCoro::Task<QJsonArray> getGymTrainers();
    QCoro::Task<QJsonObject> getTrainerSessionRate(QString trainerId);
    QCoro::Task<QJsonObject> getNutritionistSessionRate(QString nutritionistId);
    QCoro::Task<QJsonArray> getTrainerAvailableSlots(QString trainerId, QString dayKey);
    QCoro::Task<QJsonArray> getNutritionistAvailableSlots(QString nutritionistId, QString dayKey);
    QCoro::Task<std::optional<QJsonObject>> getClientOffer(QString offerId);
    QCoro::Task<QJsonObject> getGymInfo();
    QCoro::Task<QJsonObject> bookAppointment(OJson booking);
    QCoro::Task<QJsonObject> bookNutritionAppointment(OJson booking);
    QCoro::Task<QJsonObject> createAppointmentCheckoutSession(OJson booking);
    QCoro::Task<QJsonObject> createNutritionCheckoutSession(OJson booking);
    QCoro::Task<QJsonObject> cancelAppointment(QString appointmentId);

    // Gym membership, receipts and trainer subscriptions
    QCoro::Task<QJsonArray> getGymSubscriptionPlans(QString gymId);
    QCoro::Task<QJsonArray> getGymSubscriptionPlans(qint64 gymId);
    QCoro::Task<std::optional<QJsonObject>> getMyGymSubscription(QString gymId);
    QCoro::Task<std::optional<QJsonObject>> getMyGymSubscription(qint64 gymId);
    QCoro::Task<> cancelMyGymSubscription(QString subscriptionId);
    // The purchases (renewal, trainer plan, invitation paid online) send idempotencyKey (a new
    // one when empty) as Idempotency-Key: a retry of the same purchase passes the same key.
    QCoro::Task<QJsonObject> renewSubscriptionViaStripe(QString planId, QString idempotencyKey = {});
    QCoro::Task<QJsonObject> applyOfferToRenewal(QString offerId);
    QCoro::Task<QJsonArray> getMyReceipts();
    QCoro::Task<QJsonArray> getMyGymPaymentHistory(QString gymId);
    QCoro::Task<QJsonArray> getMyGymPaymentHistory(qint64 gymId);
    QCoro::Task<std::optional<QJsonObject>> getActiveTrainerSubscription();
    // The checkout page's address.
    QCoro::Task<QString> createTrainerSubscriptionCheckout(QString offeringId,
                                                           QString idempotencyKey = {});
    QCoro::Task<> cancelTrainerSubscription(QString subscriptionId);

    // Gym invitations
    QCoro::Task<QJsonArray> getIncomingGymInvites();
    QCoro::Task<QJsonObject> getGymInvite(QString inviteId);
    QCoro::Task<QJsonObject> acceptGymInvite(QString inviteId);
    QCoro::Task<> rejectGymInvite(QString inviteId, std::optional<QString> reason = {});
    QCoro::Task<QJsonObject> getGymInvitePaymentOptions(QString inviteId);
    QCoro::Task<QJsonObject> startGymInviteOnlineCheckout(QString inviteId,
                                                          QString idempotencyKey = {});

protected:
    std::shared_ptr<ApiClient> m_api;
};
