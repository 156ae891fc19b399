/*
 * Keeps shared ownership of the ApiClient and offers it to derived account services.
 */
#pragma once

#include <QCoroTask>

#include <memory>

class ApiClient;

// Client operations: account.
class ClientAccountOps {
public:
    explicit ClientAccountOps(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

protected:
    std::shared_ptr<ApiClient> m_api;
};
