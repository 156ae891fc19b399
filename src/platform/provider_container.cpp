/*
 * Keeps provider entries by name and decides when each one ends: by invalidation, when its last
 * watcher leaves, or on reset. Removal goes through dropEntry(), which disposes the state, while a
 * watched entry that can reload survives invalidation. It also holds the helper that runs a
 * coroutine nobody awaits and logs its failure.
 */
#include "platform/provider_container.h"

#include <QDebug>

ProviderContainer::ProviderContainer(QObject* parent)
    : QObject(parent)
{
}

ProviderContainer::~ProviderContainer()
{
    reset();
}

void ProviderContainer::dropEntry(const QString& name)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    Entry e = std::move(*it);
    // Out of the map before dispose(), so code run by the disposal no longer finds the entry and
    // may change the map.
    m_entries.erase(it);
    if (e.state)
        e.state->dispose();
}

void ProviderContainer::invalidate(const QString& name)
{
    // The bracket keeps lookalikes out: "chat" matches "chat" and "chat(7)" but not "chatList".
    const QString familyPrefix = name + QLatin1Char('(');
    // Keys are collected first because a reload or disposal may change the map; each is looked up
    // again below.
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
            // Copied, so the function outlives its entry if the reload removes it.
            auto reload = it->reload;
            reload();
        } else {
            dropEntry(key);
        }
    }
}

void ProviderContainer::keepAlive(const QString& name)
{
    auto it = m_entries.find(name);
    if (it != m_entries.end())
        it->autoDispose = false;
}

void ProviderContainer::watcherGone(const QString& name, quint64 instance)
{
    auto it = m_entries.find(name);
    // A watcher of an earlier entry with the same name must not lower the count of its successor.
    if (it == m_entries.end() || it->instance != instance)
        return;
    if (it->watchers > 0)
        --it->watchers;
    if (it->watchers == 0 && it->autoDispose)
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
    // Task and tag are parameters, not captures: a coroutine keeps its parameters in its own
    // frame, while the lambda is gone once this function returns.
    auto runner = [](QCoro::Task<> t, QByteArray tg) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& ex) {
            qDebug().noquote() << QString::fromLatin1(tg) << "task failed:" << ex.what();
        } catch (...) {
            qDebug().noquote() << QString::fromLatin1(tg) << "task failed";
        }
    };
    runner(std::move(task), QByteArray(tag));
}
