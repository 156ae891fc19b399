/*
 * Keeps shared ownership of the ApiClient and offers it to derived workout services.
 */
#pragma once

#include <QCoroTask>

#include <memory>

class ApiClient;

// Client operations: workout.
class ClientWorkoutOps {
public:
    explicit ClientWorkoutOps(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

protected:
    std::shared_ptr<ApiClient> m_api;
};
