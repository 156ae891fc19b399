/*
 * Posts a feedback message as a JSON object through the API client; a failed post is not caught
 * here, so its error reaches whoever awaits the task.
 */
#include "features/feedback/feedback_service.h"

#include "core/net/api_client.h"
#include "core/state/api_service_provider.h"

QCoro::Task<> FeedbackService::sendFeedback(QString type, QString message,
                                            std::optional<QString> platform)
{
    OJson body =
        OJson::object({{QStringLiteral("type"), type}, {QStringLiteral("message"), message}});
    // Without a platform the key is left out of the body altogether, not sent as null.
    if (platform)
        body.set(QStringLiteral("platform"), *platform);
    co_await m_api->post(QStringLiteral("/api/feedback"), body);
}

const Provider<FeedbackService> feedbackServiceProvider =
    apiServiceProvider<FeedbackService>("feedbackServiceProvider");
