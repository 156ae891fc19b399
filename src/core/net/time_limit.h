#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// The limit of withTimeLimit ran out before the work ended; the work itself goes on and its
// result is dropped, so the caller does not know whether it took effect.
class TimeLimitExceeded : public std::runtime_error {
public:
    TimeLimitExceeded()
        : std::runtime_error("time limit exceeded")
    {
    }
};

namespace timelimit {
class Done : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

template <typename T> struct Box : Done {
    std::optional<T> value;
    std::exception_ptr error;
    bool ended = false;
};

template <typename T> QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<Box<T>> box)
{
    try {
        box->value.emplace(co_await std::move(task));
    } catch (...) {
        box->error = std::current_exception();
    }
    box->ended = true;
    Q_EMIT box->finished();
}
} // namespace timelimit

// Awaits task for at most limit; throws TimeLimitExceeded when it takes longer.
template <typename T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto box = std::make_shared<timelimit::Box<T>>();
    timelimit::runInto<T>(std::move(task), box);
    if (!box->ended) {
        auto* done = static_cast<timelimit::Done*>(box.get());
        co_await qCoro(done, &timelimit::Done::finished, limit);
    }
    if (!box->ended)
        throw TimeLimitExceeded();
    if (box->error)
        std::rethrow_exception(box->error);
    T value = std::move(*box->value);
    co_return value;
}
