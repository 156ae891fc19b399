#pragma once

#include <QCoroTask>
#include <QDebug>

#include <exception>
#include <functional>
#include <optional>

// Shows a change at once and undoes it when the backend refuses it. Never fails: the caller
// learns of a failure through onError and the rollback; the result is then nothing.
template <typename S, typename R>
QCoro::Task<std::optional<R>> runOptimistic(std::function<void(const S&)> apply, S optimistic,
                                            S rollback, std::function<QCoro::Task<R>()> mutate,
                                            std::function<void(std::exception_ptr)> onError)
{
    apply(optimistic);
    std::exception_ptr failure;
    QString text;
    try {
        R result = co_await mutate();
        co_return std::optional<R>(std::move(result));
    } catch (const std::exception& e) {
        failure = std::current_exception();
        text = QString::fromUtf8(e.what());
    } catch (...) {
        failure = std::current_exception();
    }
    apply(rollback);
    if (onError)
        onError(failure);
    qDebug().noquote() << "[Optimistic] mutation failed, rolled back:" << text;
    co_return std::nullopt;
}
