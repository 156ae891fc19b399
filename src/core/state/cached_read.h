#pragma once

#include "core/net/endpoint.h"
#include "core/platform/provider_container.h"
#include "core/state/swr.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Shared reads of the role workspaces: one asynchronous provider per backend read, keyed by
// its request path, read stale-while-revalidate (stored copy, then the network).
namespace cachedread {

using std::chrono::milliseconds;
inline constexpr milliseconds kShort{30000};   // most reads
inline constexpr milliseconds kInvites{60000}; // the client's gym invitations
inline constexpr milliseconds kSlow{300000};   // slowly changing data

// Stored-copy parsers: the body's shape is checked, a wrong one fails the stored copy only.
QJsonObject mapBody(const QJsonValue& body);
QJsonArray listBody(const QJsonValue& body);
// A list body whose entries are maps; an entry that is not a map is skipped.
QJsonArray mapListBody(const QJsonValue& body);

// Keeps the service alive for as long as its call runs.
template <typename S, typename T>
QCoro::Task<T> callOn(std::shared_ptr<S> service, std::function<QCoro::Task<T>(S&)> call)
{
    T value = co_await call(*service);
    co_return value;
}

// service is a global provider: only its address is taken here, so the order in which the
// globals of different files are made does not matter.
template <typename S, typename T>
AsyncProvider<T> make(QString name, QString key, const Provider<S>* service,
                      std::function<QCoro::Task<T>(S&)> call, SwrRef::Parse<T> parse,
                      milliseconds staleAfter = kShort)
{
    return AsyncProvider<T>{name, [=](ProviderContainer& c) {
                                std::shared_ptr<S> svc = c.read(*service);
                                SwrRef::Fetch<T> fetch = [svc, call] {
                                    return callOn<S, T>(svc, call);
                                };
                                return SwrRef(c, name).swrFetch<T>(key, fetch, parse, staleAfter);
                            }};
}

// The read of a declared endpoint: declared here, so that the caches know how to keep it.
template <typename S, typename T>
AsyncProvider<T> make(QString name, const Endpoint& endpoint, const Provider<S>* service,
                      std::function<QCoro::Task<T>(S&)> call, SwrRef::Parse<T> parse,
                      milliseconds staleAfter = kShort)
{
    return make<S, T>(std::move(name), endpoints::declare(endpoint).url(), service, std::move(call),
                      std::move(parse), staleAfter);
}

// One member per argument: keyOf gives the request path of the argument.
template <typename S, typename T>
FamilyProvider<T, QString> family(QString name, std::function<QString(const QString&)> keyOf,
                                  const Provider<S>* service,
                                  std::function<QCoro::Task<T>(S&, QString)> call,
                                  SwrRef::Parse<T> parse, milliseconds staleAfter = kShort)
{
    return FamilyProvider<T, QString>{
        name,
        [=](ProviderContainer& c, QString arg) {
            std::shared_ptr<S> svc = c.read(*service);
            std::function<QCoro::Task<T>(S&)> bound = [call, arg](S& s) { return call(s, arg); };
            SwrRef::Fetch<T> fetch = [svc, bound] { return callOn<S, T>(svc, bound); };
            const QString member = name + QLatin1Char('(') + arg + QLatin1Char(')');
            return SwrRef(c, member).swrFetch<T>(keyOf(arg), fetch, parse, staleAfter);
        },
        [](const QString& a) { return a; }};
}

} // namespace cachedread
