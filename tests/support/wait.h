#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <QCoroTask>
#include "support/qt_printers.h"
#include <functional>
#include <optional>

namespace testutil {

// Runs the event loop until the condition holds or the time is up; returns the condition.
// The loop sleeps until an event comes, then handles all that are pending (processEvents with
// a time limit alone never sleeps: it would spin a core for the whole wait); a 10 ms tick
// bounds the sleep for conditions that change without an event on this thread.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.setInterval(10);
    tick.start();
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Calls queued by those (a layout showing the widgets just added) run before the check.
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

// Fires a running timer now, as the end of its interval would (a single-shot one stops first):
// a test of what happens when a widget's time is up need not wait it out.
inline bool fireNow(QTimer* timer)
{
    if (!timer || !timer->isActive())
        return false;
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
    return true;
}

// Runs the running animations of a set length under root to their end now, as if their time
// had passed (an entrance a test need not sit through); returns how many it ended. Endless
// ones (a spinner) and those inside a group are left alone.
inline int finishAnimations(QObject* root)
{
    QList<QPointer<QAbstractAnimation>> running;
    for (QAbstractAnimation* a : root->findChildren<QAbstractAnimation*>())
        if (a->state() == QAbstractAnimation::Running && a->totalDuration() > 0 && !a->group())
            running << a;
    int ended = 0;
    for (const QPointer<QAbstractAnimation>& a : running)
        if (a && a->state() == QAbstractAnimation::Running) {
            a->setCurrentTime(a->totalDuration());
            ++ended;
        }
    return ended;
}

// Runs a task to its end on the event loop and returns its value (rethrows its exception).
template <typename T> T run(QCoro::Task<T> task, int timeoutMs = 10000)
{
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
    };
    auto t = wrapper();
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void run(QCoro::Task<> task, int timeoutMs = 10000)
{
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto t = wrapper();
    if (!waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
}

} // namespace testutil
