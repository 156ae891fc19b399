/*
 * Keeps shared states under names and drops an auto-disposed one when its last watcher and its
 * last timed hold are gone. Each entry gets a serial number when made; callbacks that fire later
 * carry name and serial, and do nothing if the name now belongs to another entry. Reloading,
 * dropping and disposing can run code that changes the entries, so loops work on copied keys and
 * look each one up again. The file also lets a coroutine wait for a state's next change and runs
 * tasks nobody awaits.
 */
#include "core/platform/provider_container.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

const StateProvider<int> firstLoadLimitMs{QStringLiteral("firstLoadLimitMs"),
                                          [](ProviderContainer&) { return kFirstLoadLimitMs; }};

ProviderContainer::ProviderContainer(QObject* parent)
    : QObject(parent)
{
}

ProviderContainer::~ProviderContainer()
{
    reset();
}

// Owned by the awaiter; the signal handlers hold it weakly, so once the awaiter is gone they find
// nothing to resume.
struct NextStateChange::Wait {
    std::coroutine_handle<> waiting;
    QMetaObject::Connection changed;
    QMetaObject::Connection destroyed;
};

NextStateChange::~NextStateChange()
{
    if (!m_wait)
        return;
    // Clears the handle too, so a resume already queued cannot reach a destroyed coroutine. There
    // is no wait to undo if the coroutine was never suspended.
    m_wait->waiting = {};
    QObject::disconnect(m_wait->changed);
    QObject::disconnect(m_wait->destroyed);
}

void NextStateChange::await_suspend(std::coroutine_handle<> waiting)
{
    m_wait = std::make_shared<Wait>();
    m_wait->waiting = waiting;
    const std::weak_ptr<Wait> weak = m_wait;
    const auto fire = [weak] {
        const std::shared_ptr<Wait> w = weak.lock();
        if (!w)
            return;
        // Whichever signal comes first disconnects both, so only one resume is queued.
        QObject::disconnect(w->changed);
        QObject::disconnect(w->destroyed);
        // Resumed from the event loop, not inside the emission.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                // Checked again because the awaiter may have gone while the call was queued. The
                // handle is emptied before resuming, as the resumed coroutine may destroy this
                // wait.
                if (const std::shared_ptr<Wait> still = weak.lock(); still && still->waiting)
                    std::exchange(still->waiting, {}).resume();
            },
            Qt::QueuedConnection);
    };
    m_wait->changed = QObject::connect(m_state.data(), &AsyncStateBase::changed, fire);
    // The state's destruction counts as a change; otherwise the coroutine would stay suspended for
    // good.
    m_wait->destroyed = QObject::connect(m_state.data(), &QObject::destroyed, fire);
}

void ProviderContainer::timeFirstLoad(const QString& name, std::function<void()> giveUp)
{
    const int limitMs = get(firstLoadLimitMs);
    const auto it = m_entries.find(name);
    // A limit of 0 or less turns the timing off, and an entry has at most one such timer running.
    if (limitMs <= 0 || it == m_entries.end() || it->firstLoadTimed)
        return;
    it->firstLoadTimed = true;
    const quint64 instance = it->instance;
    QTimer::singleShot(limitMs, this, [this, name, instance, giveUp = std::move(giveUp)] {
        const auto at = m_entries.find(name);
        // An entry dropped and made again counts its own first load.
        if (at == m_entries.end() || at->instance != instance)
            return;
        // Cleared first so that giveUp can start a newly timed load. Whether the load has finished
        // is not checked here; giveUp has to find out itself.
        at->firstLoadTimed = false;
        giveUp();
    });
}

void ProviderContainer::afterFirstLoadLimit(QObject* context, std::function<void()> giveUp)
{
    const int limitMs = get(firstLoadLimitMs);
    // Tied to context: if that is destroyed first, giveUp never runs.
    if (limitMs > 0)
        QTimer::singleShot(limitMs, context, std::move(giveUp));
}

void ProviderContainer::dropEntry(const QString& name)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    // Taken out of the table before it is disposed, so code run by dispose() no longer finds the
    // entry under this name.
    Entry e = std::move(*it);
    m_entries.erase(it);
    if (e.state)
        e.state->dispose();
}

void ProviderContainer::invalidate(const QString& name)
{
    // Covers a provider and its family members: "user" matches "user" and "user(42)" but not
    // "users(1)".
    const QString familyPrefix = name + QLatin1Char('(');
    QStringList keys;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.key() == name || it.key().startsWith(familyPrefix))
            keys << it.key();
    for (const QString& key : keys) {
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            continue;
        // A watched read reloads in place so its screens keep their data meanwhile.
        if (it->state && it->watchers > 0 && it->reload) {
            // Runs a copy, since the reload may replace or remove the entry that owns the
            // function.
            auto reload = it->reload;
            reload();
        } else {
            dropEntry(key);
        }
    }
}

void ProviderContainer::markFellBack(const QString& name)
{
    auto it = m_entries.find(name);
    if (it != m_entries.end())
        it->fellBack = true;
}

int ProviderContainer::refreshFailed()
{
    QStringList names;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it->state && !it->state->isDisposed() && (it->state->failed() || it->fellBack))
            names << it.key();
    int refreshed = 0;
    for (const QString& name : std::as_const(names)) {
        auto it = m_entries.find(name);
        if (it == m_entries.end() || !it->state)
            continue;
        // Counts entries acted on, including those merely dropped, not reloads that succeeded.
        ++refreshed;
        if (auto* slot = qobject_cast<NotifierSlot*>(it->state.data())) {
            if (Notifier* n = slot->current())
                n->reloadFailed();
        } else if (it->watchers > 0 && it->reload) {
            auto reload = it->reload;
            reload();
        } else {
            dropEntry(name);
        }
    }
    return refreshed;
}

ProviderContainer::Entry& ProviderContainer::newEntry(const QString& name, bool autoDispose,
                                                      AsyncStateBase* state)
{
    Entry& e = m_entries[name];
    e.autoDispose = autoDispose;
    // The new serial makes callbacks still pending for an earlier entry of this name ignore this
    // one.
    e.instance = ++m_serial;
    e.state = state;
    return e;
}

void ProviderContainer::countWatcher(const QString& name, QObject* context)
{
    Entry& e = m_entries[name];
    ++e.watchers;
    const quint64 instance = e.instance;
    // Each call adds its own connection, so a context that watches twice is counted twice and
    // released twice.
    connect(context, &QObject::destroyed, this,
            [this, name, instance] { watcherGone(name, instance); });
}

void ProviderContainer::keepAliveFor(const QString& name, int milliseconds)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    // Holds add up: with one of 1000 ms and one of 5000 ms started together, the count falls to 1
    // after the first and to 0 after the second, and only then can the entry go.
    ++it->holds;
    const quint64 instance = it->instance;
    QTimer::singleShot(milliseconds, this, [this, name, instance] {
        auto it = m_entries.find(name);
        if (it == m_entries.end() || it->instance != instance)
            return;
        if (it->holds > 0)
            --it->holds;
        if (it->holds == 0 && it->watchers == 0 && it->autoDispose)
            dropEntry(name);
    });
}

void NotifierSlot::adopt(Notifier* notifier)
{
    // Without this, changes in the former notifier would still be announced as changes of this
    // slot.
    if (m_current)
        disconnect(m_current.data(), nullptr, this, nullptr);
    m_current = notifier;
    if (notifier) {
        notifier->setParent(this);
        connect(notifier, &Notifier::changed, this, &AsyncStateBase::changed);
    }
    Q_EMIT changed();
}

void NotifierSlot::dispose()
{
    if (isDisposed())
        return;
    // The notifier goes first, while the slot itself is not yet marked as disposed.
    if (m_current)
        m_current->dispose();
    AsyncStateBase::dispose();
}

void ProviderContainer::keepAlive(const QString& name)
{
    auto it = m_entries.find(name);
    // Lasts as long as this entry; invalidate() and reset() can still drop it.
    if (it != m_entries.end())
        it->autoDispose = false;
}

void ProviderContainer::watcherGone(const QString& name, quint64 instance)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end() || it->instance != instance)
        return;
    if (it->watchers > 0)
        --it->watchers;
    if (it->watchers == 0 && it->holds == 0 && it->autoDispose)
        dropEntry(name);
}

void ProviderContainer::reset()
{
    const QStringList keys = m_entries.keys();
    for (const QString& key : keys)
        dropEntry(key);
    m_plainOverrides.clear();
    m_asyncOverrides.clear();
}

void fireAndForget(QCoro::Task<> task, const char* tag)
{
    // Task and tag are parameters, not captures: parameters live in the coroutine's frame, while
    // captures would vanish with the lambda when this function returns.
    auto runner = [](QCoro::Task<> t, QByteArray tg) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& ex) {
            // Exceptions end here, as no caller is left to receive them.
            qDebug().noquote() << QString::fromLatin1(tg) << "task failed:" << ex.what();
        } catch (...) {
            qDebug().noquote() << QString::fromLatin1(tg) << "task failed";
        }
    };
    runner(std::move(task), QByteArray(tag));
}
