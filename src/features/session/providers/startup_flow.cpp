#include "features/session/providers/startup_flow.h"

#include "core/net/time_limit.h"
#include "core/platform/push_service.h"
#include "core/state/workspace_registry.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"

#include <QCoroSignal>
#include <QPointer>

QCoro::Task<bool> StartupFlow::awaitIntentIfAny()
{
    ProviderContainer& c = m_container;
    if (hasPendingIntent(c))
        co_return true;
    // Only a start from a push message can bring an intent in the next moment; otherwise
    // waiting would only delay every start.
    if (!c.read(pushServiceProvider)->openedFromMessage())
        co_return false;
    timelimit::Done listener;
    bool seen = false;
    auto check = [&c, &seen, &listener] {
        if (!seen && hasPendingIntent(c)) {
            seen = true;
            Q_EMIT listener.finished();
        }
    };
    c.listen<std::optional<QString>>(pendingOpenChatId, &listener, [check](const auto&) { check(); });
    c.listen<std::optional<QString>>(pendingOpenPostId, &listener, [check](const auto&) { check(); });
    c.listen<int>(pendingOpenAppointments, &listener, [check](const int&) { check(); });
    c.listen<int>(pendingOpenFriends, &listener, [check](const int&) { check(); });
    c.listen<int>(pendingOpenNotifications, &listener, [check](const int&) { check(); });
    co_await qCoro(&listener, &timelimit::Done::finished, std::chrono::milliseconds(kIntentWaitMs));
    co_return seen;
}

QCoro::Task<StartupFlow::Plan> StartupFlow::prepare()
{
    ProviderContainer& c = m_container;
    const std::optional<Role> role = c.read(authProvider)->state().role();
    // Copied: the registry may be filled again while this runs.
    const WorkspaceEntry workspace = c.read(workspaceRegistryProvider)->forRole(role);
    Plan plan;
    plan.home = workspace.home;

    // The container can be gone when a read ends (the application closed during its start):
    // then nothing more is asked of it, and nothing is opened.
    const QPointer<ProviderContainer> alive(&c);
    const bool intent = co_await awaitIntentIfAny();
    if (!alive) {
        plan.goHome = false;
        co_return plan;
    }
    if (intent && role && workspace.intentPrefetch) {
        co_await workspace.intentPrefetch(c);
        plan.goHome = false;
        co_return plan;
    }
    if (workspace.prefetch)
        co_await workspace.prefetch(c);
    if (!alive) {
        plan.goHome = false;
        co_return plan;
    }
    plan.goHome = !hasPendingIntent(c);
    if (plan.goHome && workspace.warmUp)
        workspace.warmUp(c);
    plan.offerBiometricEnrolment = plan.goHome && workspace.offersBiometricEnrolment;
    co_return plan;
}

const Provider<StartupFlow> startupFlowProvider{
    QStringLiteral("startupFlowProvider"),
    [](ProviderContainer& c) { return std::make_shared<StartupFlow>(c); }};
