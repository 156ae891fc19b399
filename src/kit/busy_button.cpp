/*
 * Runs one coroutine per tap and keeps the button busy until it returns or throws.
 */
#include "core/net/user_error_text.h"
#include "kit/busy_button.h"

#include <QPointer>
#include <exception>

BusyButton::BusyButton(const QString& label, Task task, QWidget* parent)
    : PrimaryButton(label, {}, parent)
{
    setTask(std::move(task));
}

void BusyButton::setTask(Task task)
{
    m_task = std::move(task);
    if (m_task)
        setAction([this] { run(); });
    else
        setAction({});
}

QCoro::Task<> BusyButton::run()
{
    if (m_busy || !m_task)
        co_return;
    // The button can be deleted while the task is suspended; this guard tells run() to leave the
    // members alone.
    QPointer<BusyButton> self = this;
    m_busy = true;
    ++m_runs;
    setLoading(true);
    Q_EMIT busyChanged(true);
    const Task task = m_task; // the button may be given another task while this one runs
    QString failure;
    try {
        co_await task();
    } catch (...) {
        failure = kindMessage(std::current_exception(), "[BusyButton]");
    }
    if (!self)
        co_return;
    // Busy ends before failed() goes out, so its handlers find a button ready to be tapped again.
    m_busy = false;
    setLoading(false);
    Q_EMIT busyChanged(false);
    if (!failure.isEmpty())
        Q_EMIT failed(failure);
}
