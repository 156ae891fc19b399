#pragma once

#include "core/models/role.h"
#include "core/net/time_limit.h"
#include "core/platform/provider_container.h"
#include "core/utils/exception_text.h"

#include <QCoroTask>
#include <QDebug>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

struct RouteNode;

// What a workspace brings to the application: its role, its home, its routes and the reads
// it needs before its home shows. The application joins the registrations of every workspace;
// nothing outside a workspace lists its pages or its providers.
struct WorkspaceEntry {
    Role role = Role::client;
    QString home;
    std::function<QList<RouteNode>(ProviderContainer&)> routes;
    // Awaited by the splash before the home shows; failures are the reads' own.
    std::function<QCoro::Task<>(ProviderContainer&)> prefetch;
    // Runs instead of the prefetch when a push message is waiting to be opened.
    std::function<QCoro::Task<>(ProviderContainer&)> intentPrefetch;
    // Started after the prefetch and not awaited (counters the home shows later).
    std::function<void(ProviderContainer&)> warmUp;
    bool offersBiometricEnrolment = false;
    // The reads a manual refresh (Shift+R) invalidates, by provider name.
    QStringList refreshProviders;
    // The signed-in person's name as the role's data gives it once loaded ("" before, and
    // where the data carries none); never starts a read.
    std::function<QString(ProviderContainer&)> personName;
    // The state that name is read from, when it has one (no read started): the title bar
    // follows its changes, so a name that comes after the home still shows.
    std::function<AsyncStateBase*(ProviderContainer&)> personState;
};

// The value of a provider that has loaded one; nothing (and no load started) otherwise.
template <typename T> std::optional<T> loadedValue(ProviderContainer& c, const AsyncProvider<T>& p)
{
    const AsyncState<T>* state = c.existingState(p);
    if (!state)
        return std::nullopt;
    return state->value().value;
}

class WorkspaceRegistry {
public:
    // A second registration of a role replaces the first.
    void add(WorkspaceEntry entry);
    const WorkspaceEntry* find(Role role) const;
    // No role, or a role nothing registered: the client's workspace.
    const WorkspaceEntry& forRole(std::optional<Role> role) const;
    QString homeFor(std::optional<Role> role) const { return forRole(role).home; }
    const std::vector<WorkspaceEntry>& all() const { return m_entries; }

private:
    std::vector<WorkspaceEntry> m_entries;
};

extern const Provider<WorkspaceRegistry> workspaceRegistryProvider;

// A read made ahead of a page: a failure is logged and left to the page that shows it. The
// splash waits for it as long as a page waits for its first load (firstLoadLimitMs): a read
// still running then is shown as failed, its load goes on, and its answer, when it comes,
// replaces the failure.
template <typename T> QCoro::Task<> prefetchRead(ProviderContainer& c, AsyncProvider<T> p)
{
    const QPointer<ProviderContainer> alive(&c);
    const int limitMs = c.get(firstLoadLimitMs);
    try {
        if (limitMs > 0)
            co_await withTimeLimit(c.future(p), std::chrono::milliseconds(limitMs));
        else
            co_await c.future(p);
    } catch (const TimeLimitExceeded&) {
        qDebug().noquote() << "[Splash] prefetch of" << p.name << "still running after"
                           << limitMs << "ms; going on";
        // A read dropped meanwhile (a sign-out) is not started again here.
        if (alive && c.exists(p.name))
            c.giveUpFirstLoad(p);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Splash] prefetch of" << p.name << "failed:" << e.what();
    }
}
