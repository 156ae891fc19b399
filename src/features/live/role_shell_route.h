#pragma once

#include "core/platform/router.h"
#include "features/live/notification_intent_listener.h"

class ProviderContainer;

// A professional role's tab shell; its home opens what a push message asked for once it shows.
// Listener and home are made in the stack that shows them: moved in afterwards, the home would
// be styled a second time under the application's style sheet.
template <typename Shell>
RouteNode roleShellRoute(ProviderContainer& c, QList<QList<RouteNode>> branches)
{
    return RouteNode::tabShellRoute(
        [&c](TabShell& shell) {
            auto* listener = new NotificationIntentListener(c, nullptr, shell.view());
            listener->setChild(new Shell(c, shell, listener));
            return listener;
        },
        std::move(branches));
}
