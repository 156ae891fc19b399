#pragma once

#include "core/platform/router.h"
#include "features/live/notification_intent_listener.h"

class ProviderContainer;

// A professional role's tab shell; its home opens what a push message asked for once it shows.
template <typename Shell>
RouteNode roleShellRoute(ProviderContainer& c, QList<QList<RouteNode>> branches)
{
    return RouteNode::tabShellRoute(
        [&c](TabShell& shell) { return new NotificationIntentListener(c, new Shell(c, shell)); },
        std::move(branches));
}
