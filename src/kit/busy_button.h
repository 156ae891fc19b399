#pragma once

#include "kit/primary_button.h"

#include <QCoroTask>
#include <functional>

// A call-to-action button whose action is a coroutine: from the tap until the coroutine ends
// (returns or throws) it shows its spinner and takes no taps, so a double tap never sends a
// request twice. A throwing task ends the busy state too; failed() carries its text.
class BusyButton : public PrimaryButton {
    Q_OBJECT
public:
    using Task = std::function<QCoro::Task<>()>;
    explicit BusyButton(const QString& label, Task task = {}, QWidget* parent = nullptr);

    void setTask(Task task);
    bool isBusy() const { return m_busy; }
    // How many times the task was started.
    int runs() const { return m_runs; }

Q_SIGNALS:
    void busyChanged(bool busy);
    void failed(const QString& message);

private:
    QCoro::Task<> run();

    Task m_task;
    bool m_busy = false;
    int m_runs = 0;
};
