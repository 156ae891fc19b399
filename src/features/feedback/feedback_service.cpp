#include "features/feedback/feedback_service.h"
#include "core/platform/provider_container.h"

#include "core/net/api_client.h"
#include "core/state/core_providers.h"

QCoro::Task<> FeedbackService::sendFeedback(QString type, QString message,
                                            std::optional<QString> platform)
{
    OJson body =
        OJson::object({{QStringLiteral("type"), type}, {QStringLiteral("message"), message}});
    if (platform)
        body.set(QStringLiteral("platform"), *platform);
    co_await m_api->post(QStringLiteral("/api/feedback"), body);
}

const Provider<FeedbackService> feedbackServiceProvider{
    QStringLiteral("feedbackServiceProvider"),
    [](ProviderContainer& c) { return std::make_shared<FeedbackService>(c.read(apiClientProvider)); }};
