#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class ApiClient;

// Feedback from any signed-in role: a bug, an idea or a question.
class FeedbackService {
public:
    explicit FeedbackService(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}
    QCoro::Task<> sendFeedback(QString type, QString message, std::optional<QString> platform = {});

private:
    std::shared_ptr<ApiClient> m_api;
};

extern const Provider<FeedbackService> feedbackServiceProvider;
