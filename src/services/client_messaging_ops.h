/*
 * Keeps shared ownership of the ApiClient and offers it to derived messaging services.
 */
#pragma once

#include <QCoroTask>

#include <memory>

class ApiClient;

// Client operations: messaging.
class ClientMessagingOps {
public:
    explicit ClientMessagingOps(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

protected:
    std::shared_ptr<ApiClient> m_api;
};
