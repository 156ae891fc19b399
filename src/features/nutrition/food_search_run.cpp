/*
 * Runs a debounced text search as a coroutine and holds its outcome for a view to read. setText
 * restarts the wait and searchNow skips it; both end in run, which numbers its starts through
 * m_generation so that an answer is applied only if no later run began. Signals go out after the
 * state they report has been written.
 */
#include "features/nutrition/food_search_run.h"

#include "core/utils/exception_text.h"
#include "features/live/websocket_service.h"

#include <QDebug>
#include <QPointer>

FoodSearchRun::FoodSearchRun(std::shared_ptr<TimerSource> timers, std::chrono::milliseconds wait,
                             Search search, QString failureLog, QObject* parent)
    : QObject(parent)
    , m_timers(std::move(timers))
    , m_wait(wait)
    , m_search(std::move(search))
    , m_failureLog(std::move(failureLog))
{
}

FoodSearchRun::~FoodSearchRun() = default;

void FoodSearchRun::setText(const QString& text)
{
    m_text = text;
    m_debounce.reset();
    QPointer<FoodSearchRun> self = this;
    m_debounce = m_timers->singleShot(m_wait, [self] {
        if (self)
            self->run();
    });
}

void FoodSearchRun::searchNow()
{
    m_debounce.reset();
    run();
}

QCoro::Task<> FoodSearchRun::run()
{
    const QString q = m_text.trimmed();
    // Counted before the length check, so a text too short to search also makes a pending answer
    // stale.
    const quint64 generation = ++m_generation;
    m_message.reset();
    if (q.size() < 2) {
        m_foods.clear();
        m_searching = false;
        Q_EMIT foodsChanged();
        Q_EMIT stateChanged();
        Q_EMIT finished(false);
        co_return;
    }
    m_searching = true;
    Q_EMIT stateChanged();
    QPointer<FoodSearchRun> self = this;
    // This copy keeps the callable, and with it a coroutine lambda's captures, alive in the frame
    // even if the run object is deleted during the await.
    const Search search = m_search;
    std::optional<QList<OffFood>> found;
    try {
        found = co_await search(q);
    } catch (...) {
        qDebug().noquote() << m_failureLog << exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    if (generation != m_generation) {
        // A newer search (or a cleared field) owns the results now.
        ++m_dropped;
        Q_EMIT finished(true);
        co_return;
    }
    ++m_applied;
    m_searching = false;
    if (found) {
        m_foods = *found;
        if (found->isEmpty())
            m_message = QStringLiteral("Nessun risultato per \"") + q + QStringLiteral("\"");
        Q_EMIT foodsChanged();
    } else {
        m_message = QStringLiteral("Errore di connessione");
    }
    Q_EMIT stateChanged();
    Q_EMIT finished(true);
}
