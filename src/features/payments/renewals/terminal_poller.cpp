/*
 * Follows one outside payment at a time and uses a generation number to recognise answers that
 * come too late. begin() hands out the current generation as a ticket, adopt() binds the created
 * id to it and starts the timers, and a tick starts a status read whose answer may end in a
 * handler. Leaving a payment through abandon(), stop(), cancelChecked() or expire() raises the
 * generation, so a read or creation still in flight finds itself outdated. m_id and m_finalised
 * decide whether leaving also sends a cancel to the backend.
 */
#include "features/payments/renewals/terminal_poller.h"

#include "core/platform/provider_container.h"
#include "features/live/websocket_service.h"

#include <QDebug>

namespace {

// A refused cancel is only logged: the payment was left anyway.
QCoro::Task<> cancelTerminalQuietly(std::function<QCoro::Task<>(QString)> cancel, QString id)
{
    // cancel and id are the coroutine's own copies, so the caller may clear its m_id while this
    // call is still waiting.
    try {
        co_await cancel(id);
    } catch (...) {
        qInfo().noquote() << "[Terminal] cancel of" << id << "failed";
    }
}

} // namespace

std::shared_ptr<TerminalPoller> TerminalPoller::create(std::shared_ptr<TimerSource> timers,
                                                       Config config)
{
    return std::shared_ptr<TerminalPoller>(new TerminalPoller(std::move(timers), std::move(config)));
}

TerminalPoller::TerminalPoller(std::shared_ptr<TimerSource> timers, Config config)
    : m_timers(std::move(timers))
    , m_config(std::move(config))
{
}

TerminalPoller::~TerminalPoller() = default;

quint64 TerminalPoller::begin()
{
    if (!m_id.isEmpty() && !m_finalised)
        cancelOnBackend(m_id);
    stopTimers();
    m_id.clear();
    m_finalised = false;
    m_creating = true;
    return ++m_generation;
}

bool TerminalPoller::adopt(quint64 ticket, const QString& id)
{
    // If begin() gave 4 and abandon() made it 5, adopt(4, id) cancels id and returns false.
    // m_creating also turns away a second adopt() with the same ticket, because adopting does not
    // change the generation.
    if (ticket != m_generation || !m_creating) {
        cancelOnBackend(id);
        return false;
    }
    m_creating = false;
    m_id = id;
    // The poller owns its timers, so a strong pointer in their callbacks would form a cycle and
    // keep it alive.
    std::weak_ptr<TerminalPoller> weak = weak_from_this();
    m_timer = m_timers->repeating(m_config.interval, [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
    if (m_config.maxWait.count() > 0)
        m_deadline = m_timers->singleShot(m_config.maxWait, [weak] {
            if (auto self = weak.lock())
                self->expire();
        });
    return true;
}

void TerminalPoller::abandon()
{
    if (!m_id.isEmpty() && !m_finalised)
        cancelOnBackend(m_id);
    // With the id cleared, a second abandon() or the next begin() does not send the cancel again.
    m_id.clear();
    m_creating = false;
    stopTimers();
    ++m_generation;
}

void TerminalPoller::stop()
{
    // m_id stays set here, so a later begin() or abandon() still cancels this payment unless it
    // was finalised.
    stopTimers();
    m_creating = false;
    ++m_generation;
}

QCoro::Task<std::optional<QJsonObject>> TerminalPoller::readQuietly(QString id)
{
    try {
        QJsonObject answer = co_await m_config.readStatus(id);
        co_return std::optional<QJsonObject>(answer);
    } catch (...) {
        qInfo().noquote() << "[Terminal] status read of" << id << "at the cancel failed";
    }
    co_return std::nullopt;
}

bool TerminalPoller::reportIfPaid(const QString& id, const std::optional<QJsonObject>& answer)
{
    if (!answer || answer->value(QLatin1String("status")).toString() != m_config.successStatus)
        return false;
    // Marked before the handler runs, so a handler that calls begin() or abandon() does not cancel
    // the paid payment.
    m_finalised = true;
    m_cancelling = false;
    if (m_handlers.succeeded)
        m_handlers.succeeded(id, *answer);
    return true;
}

QCoro::Task<bool> TerminalPoller::cancelChecked()
{
    const std::shared_ptr<TerminalPoller> self = shared_from_this();
    if (m_finalised)
        co_return true;
    if (m_id.isEmpty() || m_cancelling) {
        if (!m_cancelling)
            abandon();
        co_return false;
    }
    // A card presented just before the cancel is charged: asking first keeps it from being
    // left charged and unrecorded.
    const QString id = m_id;
    stopTimers();
    // A timer read already in flight carries the old generation and is dropped; only the read made
    // here counts.
    const quint64 generation = ++m_generation;
    m_cancelling = true;
    const std::optional<QJsonObject> answer = co_await readQuietly(id);
    // A begin() or abandon() during the wait has already sent the cancel for this id, so none is
    // sent here.
    if (generation != m_generation || id != m_id) {
        m_cancelling = false;
        co_return false;
    }
    if (reportIfPaid(id, answer))
        co_return true;
    if (m_config.cancelRemote) {
        // C++ allows no co_await inside a catch block, so the refusal is carried out in a flag.
        bool refused = false;
        try {
            co_await m_config.cancelRemote(id);
        } catch (...) {
            refused = true;
        }
        // The backend refuses to cancel a payment that has just succeeded: read it once more.
        if (refused && generation == m_generation && id == m_id) {
            const std::optional<QJsonObject> again = co_await readQuietly(id);
            if (generation == m_generation && id == m_id && reportIfPaid(id, again))
                co_return true;
        }
    }
    m_cancelling = false;
    if (generation == m_generation && id == m_id) {
        m_id.clear();
        ++m_generation;
    }
    co_return false;
}

void TerminalPoller::stopTimers()
{
    m_timer.reset();
    m_deadline.reset();
}

void TerminalPoller::expire()
{
    m_deadline.reset();
    if (m_id.isEmpty() || m_finalised)
        return;
    const QString id = m_id;
    cancelOnBackend(id);
    m_timer.reset();
    // Cleared before the handler is called, so a begin() from it does not cancel the same payment
    // twice; the handler gets the copy.
    m_id.clear();
    ++m_generation;
    if (m_handlers.ended)
        m_handlers.ended(id, kTimedOut);
}

void TerminalPoller::tick()
{
    // A slow read is not overlapped: the next tick after its answer asks again.
    if (m_reading || m_id.isEmpty() || m_finalised)
        return;
    fireAndForget(read(m_generation, m_id), "[Terminal]");
}

QCoro::Task<> TerminalPoller::read(quint64 generation, QString id)
{
    // Keeps the poller alive across the wait, since its members are used after the answer.
    const std::shared_ptr<TerminalPoller> self = shared_from_this();
    m_reading = true;
    ++m_reads;
    QJsonObject answer;
    std::exception_ptr error;
    try {
        answer = co_await m_config.readStatus(id);
    } catch (...) {
        error = std::current_exception();
    }
    // Reset before the check below: an outdated answer must still let the next tick read.
    m_reading = false;
    // Cancelled, superseded or already reported: the answer changes nothing.
    if (generation != m_generation || id != m_id || m_finalised)
        co_return;
    if (error) {
        // One failed read ends the polling, but m_id is kept, so abandon() can still cancel the
        // payment.
        stopTimers();
        if (m_handlers.failed)
            m_handlers.failed(id, error);
        co_return;
    }
    const QString status = answer.value(QLatin1String("status")).toString();
    if (status == m_config.successStatus) {
        m_finalised = true;
        stopTimers();
        if (m_handlers.succeeded)
            m_handlers.succeeded(id, answer);
    } else if (m_config.endStatuses.contains(status)) {
        stopTimers();
        // The payment is already over, so clearing the id keeps a later begin() or abandon() from
        // cancelling it.
        m_id.clear();
        if (m_handlers.ended)
            m_handlers.ended(id, status);
    }
}

void TerminalPoller::cancelOnBackend(const QString& id)
{
    if (id.isEmpty() || !m_config.cancelRemote)
        return;
    fireAndForget(cancelTerminalQuietly(m_config.cancelRemote, id), "[Terminal]");
}
