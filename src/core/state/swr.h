#pragma once

#include "core/platform/app_lifecycle.h"
#include "core/platform/provider_container.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QJsonValue>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The keys whose stored copy was already offered in this process: only the first read of a
// key after a start (or a sign-in) comes from disk.
class ColdBootTracker {
public:
    // False when the key was already handled.
    bool markHandled(const QString& key)
    {
        if (m_keys.contains(key))
            return false;
        m_keys.insert(key);
        return true;
    }
    bool contains(const QString& key) const { return m_keys.contains(key); }
    void clear() { m_keys.clear(); }
    int size() const { return int(m_keys.size()); }

private:
    QSet<QString> m_keys;
};

// The build time and staleness of each stale-while-revalidate provider; on a return to the
// foreground it invalidates those older than their staleness.
class SwrRegistry : public QObject {
    Q_OBJECT
public:
    explicit SwrRegistry(ProviderContainer& container, QObject* parent = nullptr);

    void track(const QString& providerName, std::chrono::milliseconds staleAfter);
    std::optional<QDateTime> builtAt(const QString& providerName) const;

private:
    void listen();
    void onLifecycle(AppLifecycle::State previous, AppLifecycle::State current);

    struct Entry {
        QDateTime builtAt;
        qint64 staleAfterMs = 0;
    };
    ProviderContainer& m_container;
    std::shared_ptr<AppLifecycle> m_lifecycle;
    QHash<QString, Entry> m_entries;
};

// Stale-while-revalidate reads for the load of an asynchronous provider:
//     AsyncProvider<T>{name, [](ProviderContainer& c) {
//         return SwrRef(c, name).swrFetch<T>(path, fetch, parse);
//     }}
// SwrRef is a small value: the tasks it returns copy it, so it may be a temporary.
class SwrRef {
public:
    static constexpr std::chrono::milliseconds kDefaultStaleAfter{30000};
    static constexpr std::chrono::milliseconds kColdBootReloadDelay{300};

    template <typename T> using Fetch = std::function<QCoro::Task<T>()>;
    template <typename T> using Parse = std::function<T(const QJsonValue&)>;

    SwrRef(ProviderContainer& container, QString providerName);

    // Keeps the provider alive, records its build time and reloads it on a return to the
    // foreground once it is at least staleAfter old.
    void swr(std::chrono::milliseconds staleAfter) const;

    // The stored copy on the first read of key in this process (reloaded from the network
    // 300 ms later), else the network; a failed load falls back to the stored copy.
    template <typename T>
    QCoro::Task<T> swrFetch(QString key, Fetch<T> fetch, Parse<T> parse,
                            std::chrono::milliseconds staleAfter = kDefaultStaleAfter) const;

    // The stored copy of key, only on its first read in this process.
    template <typename T>
    QCoro::Task<std::optional<T>> warmFromDisk(QString key, Parse<T> parse) const;

    QString providerName() const { return m_name; }
    // False once the container is gone: its load must not go on to the network.
    bool alive() const { return !m_container.isNull(); }

    // Helpers of the templates.
    // Read and decoded off the UI thread.
    QCoro::Task<std::optional<QJsonValue>> storedBody(QString key) const;
    bool markColdBoot(const QString& key) const;
    void scheduleReload() const;
    // This load shows the stored copy because its request failed.
    void markFellBack() const;

private:
    QPointer<ProviderContainer> m_container;
    QString m_name;
};

// How long after a stored copy shows its network load follows, in ms
// (SwrRef::kColdBootReloadDelay; tests shorten it).
extern const StateProvider<int> swrColdBootReloadDelayMs;

// Forgets which keys were read from disk (sign-in and sign-out).
void clearColdBootTracker(ProviderContainer& container);

// ---- implementation ----

namespace swrdetail {

template <typename T>
std::optional<T> tryParse(const SwrRef::Parse<T>& parse, const QJsonValue& body, const QString& key)
{
    try {
        return parse(body);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[SWR] stored copy of" << key << "skipped:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[SWR] stored copy of" << key << "skipped";
    }
    return std::nullopt;
}

template <typename T>
QCoro::Task<std::optional<T>> warm(SwrRef ref, QString key, SwrRef::Parse<T> parse)
{
    if (!ref.markColdBoot(key))
        co_return std::optional<T>();
    const std::optional<QJsonValue> body = co_await ref.storedBody(key);
    if (!body)
        co_return std::optional<T>();
    std::optional<T> value = tryParse<T>(parse, *body, key);
    if (value)
        ref.scheduleReload();
    co_return value;
}

template <typename T>
QCoro::Task<T> fetch(SwrRef ref, QString key, SwrRef::Fetch<T> fetch, SwrRef::Parse<T> parse,
                     std::chrono::milliseconds staleAfter)
{
    ref.swr(staleAfter);
    std::optional<T> warmed = co_await warm<T>(ref, key, parse);
    if (warmed) {
        T value = std::move(*warmed);
        co_return value;
    }
    // The stored read ran on another thread: the container may have gone meanwhile, and a
    // request now would reach whatever backend the shared base URL names by then.
    if (!ref.alive())
        throw std::runtime_error("provider container gone: " + ref.providerName().toStdString());
    std::exception_ptr failure;
    try {
        T value = co_await fetch();
        co_return value;
    } catch (...) {
        failure = std::current_exception();
    }
    // Any failure, an HTTP error included, falls back to the stored copy whatever its age.
    if (const std::optional<QJsonValue> body = co_await ref.storedBody(key)) {
        std::optional<T> stored = tryParse<T>(parse, *body, key);
        if (stored) {
            // Read again once the server answers (ProviderContainer::refreshFailed).
            ref.markFellBack();
            T value = std::move(*stored);
            co_return value;
        }
    }
    std::rethrow_exception(failure);
}

} // namespace swrdetail

template <typename T>
QCoro::Task<T> SwrRef::swrFetch(QString key, Fetch<T> fetch, Parse<T> parse,
                                std::chrono::milliseconds staleAfter) const
{
    return swrdetail::fetch<T>(*this, std::move(key), std::move(fetch), std::move(parse),
                               staleAfter);
}

template <typename T>
QCoro::Task<std::optional<T>> SwrRef::warmFromDisk(QString key, Parse<T> parse) const
{
    return swrdetail::warm<T>(*this, std::move(key), std::move(parse));
}
