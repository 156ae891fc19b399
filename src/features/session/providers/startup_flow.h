#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QString>

// The start of a signed-in session, apart from the page that shows it: waits a moment for a
// push intent when the application was opened from a message, then reads the role's first
// data as its workspace registered them.
class StartupFlow {
public:
    static constexpr int kIntentWaitMs = 1000;

    struct Plan {
        QString home;
        // False when a push intent waits: its routing opens the page, not the flow.
        bool goHome = true;
        bool offerBiometricEnrolment = false;
    };

    explicit StartupFlow(ProviderContainer& container) : m_container(container) {}
    QCoro::Task<Plan> prepare();

private:
    QCoro::Task<bool> awaitIntentIfAny();

    ProviderContainer& m_container;
};

extern const Provider<StartupFlow> startupFlowProvider;
