/*
 * Reloads aged providers when the application returns to the foreground, and holds the steps of a
 * stale-while-revalidate load that need no template. SwrRef::swr records a provider's build time
 * in the container's SwrRegistry, which listens to the lifecycle and invalidates what has grown
 * too old. The other SwrRef helpers read stored bodies, allow one cold-boot read per key and
 * schedule the reload that replaces it.
 */
#include "core/state/swr.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/store/persistent_cache.h"

#include <QTimer>

SwrRegistry::SwrRegistry(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
{
}

void SwrRegistry::listen()
{
    // Looked up on each track, so a lifecycle object replaced in the container is picked up then;
    // the early return avoids a second connection to the same one.
    auto lifecycle = m_container.read(appLifecycleProvider);
    if (lifecycle == m_lifecycle)
        return;
    if (m_lifecycle)
        disconnect(m_lifecycle.get(), nullptr, this, nullptr);
    m_lifecycle = lifecycle;
    if (m_lifecycle)
        connect(m_lifecycle.get(), &AppLifecycle::changed, this, &SwrRegistry::onLifecycle);
}

void SwrRegistry::track(const QString& providerName, std::chrono::milliseconds staleAfter)
{
    listen();
    // Inserting replaces an earlier entry, so each rebuild starts the provider's age again from
    // zero.
    m_entries.insert(providerName,
                     Entry{m_container.read(clockProvider)->nowUtc(), qint64(staleAfter.count())});
}

std::optional<QDateTime> SwrRegistry::builtAt(const QString& providerName) const
{
    auto it = m_entries.constFind(providerName);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return it->builtAt;
}

void SwrRegistry::onLifecycle(AppLifecycle::State previous, AppLifecycle::State current)
{
    if (current != AppLifecycle::State::resumed || previous == AppLifecycle::State::resumed)
        return;
    const QDateTime now = m_container.read(clockProvider)->nowUtc();
    QStringList stale;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!m_container.exists(it.key())) {
            it = m_entries.erase(it);
            continue;
        }
        // The limit itself counts as stale: with 30000 ms, an entry built at 12:00:00.000 is
        // invalidated on a return at 12:00:30.000 but not at 12:00:29.999.
        if (it->builtAt.msecsTo(now) >= it->staleAfterMs)
            stale << it.key();
        ++it;
    }
    // Invalidation rebuilds at once and the rebuild tracks itself again: collect first.
    for (const QString& name : std::as_const(stale))
        m_container.invalidate(name);
}

SwrRef::SwrRef(ProviderContainer& container, QString providerName)
    : m_container(&container)
    , m_name(std::move(providerName))
{
}

void SwrRef::swr(std::chrono::milliseconds staleAfter) const
{
    if (!m_container)
        return;
    m_container->keepAlive(m_name);
    m_container->read(swrRegistryProvider)->track(m_name, staleAfter);
}

QCoro::Task<std::optional<QJsonValue>> SwrRef::storedBody(QString key) const
{
    if (!m_container)
        co_return std::nullopt;
    std::shared_ptr<PersistentCache> cache;
    try {
        cache = m_container->read(persistentCacheProvider);
        if (!cache)
            co_return std::nullopt;
    } catch (const std::exception& e) {
        qDebug() << "[SWR] cache unavailable:" << e.what();
        co_return std::nullopt;
    }
    // The local shared_ptr keeps the cache alive while the read is pending.
    std::optional<QJsonValue> body = co_await cache->readAsync(std::move(key));
    co_return body;
}

bool SwrRef::markColdBoot(const QString& key) const
{
    // True once per key until the tracker is cleared; without a container it is false, so the disk
    // read is skipped.
    return m_container && m_container->read(coldBootTrackerProvider)->markHandled(key);
}

const StateProvider<int> swrColdBootReloadDelayMs{
    QStringLiteral("swrColdBootReloadDelayMs"),
    [](ProviderContainer&) { return int(SwrRef::kColdBootReloadDelay.count()); }};

void SwrRef::scheduleReload() const
{
    if (!m_container)
        return;
    // The stored copy is on screen; one network load follows shortly to replace it.
    QPointer<ProviderContainer> container = m_container;
    const QString name = m_name;
    const std::chrono::milliseconds delay(m_container->get(swrColdBootReloadDelayMs));
    // The lambda holds its own copy of the name because this SwrRef may be a temporary that is
    // gone when the timer fires.
    QTimer::singleShot(delay, m_container.data(), [container, name] {
        if (container)
            container->invalidate(name);
    });
}

void SwrRef::markFellBack() const
{
    if (m_container)
        m_container->markFellBack(m_name);
}

void clearColdBootTracker(ProviderContainer& container)
{
    container.read(coldBootTrackerProvider)->clear();
}
