#pragma once

// Waiting in a benchmark without spinning: the event loop sleeps until the task ends (the
// tests' helpers poll, which would bill their spinning to the UI thread being measured).
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace benchloop {

template <typename T> T run(QCoro::Task<T> task, int timeoutMs = 60000)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto t = wrapper();
    if (!done) {
        // A timer of this scope's own: a single-shot one would stay armed after the loop (its
        // deletion waits for an outer event loop a benchmark never runs), and a thousand armed
        // timers slow every timer the measured code starts.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(timeoutMs);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void run(QCoro::Task<> task, int timeoutMs = 60000)
{
    auto wrap = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    run(wrap(std::move(task)), timeoutMs);
}

// Runs the event loop until condition holds, looking each time sender emits signal: no timer
// wakes the loop meanwhile (a poll would bill its wake-ups to the work being measured).
template <typename Sender, typename Signal>
bool waitUntilSignalled(const Sender* sender, Signal signal, const std::function<bool()>& condition,
                        int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    const auto connection = QObject::connect(sender, signal, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    loop.exec();
    QObject::disconnect(connection);
    return condition();
}

// Runs the event loop until condition holds, looking every millisecond.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QTimer poll;
    poll.setInterval(1);
    poll.start();
    return waitUntilSignalled(&poll, &QTimer::timeout, condition, timeoutMs);
}

} // namespace benchloop
