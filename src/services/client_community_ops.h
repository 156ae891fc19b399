/*
 * Keeps shared ownership of the ApiClient and offers it to derived community services.
 */
#pragma once

#include <QCoroTask>

#include <memory>

class ApiClient;

// Client operations: community.
class ClientCommunityOps {
public:
    explicit ClientCommunityOps(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

protected:
    std::shared_ptr<ApiClient> m_api;
};
