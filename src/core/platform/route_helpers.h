#pragma once

#include "core/platform/router.h"

// A page built from its pattern alone, with optional child routes.
template <typename Screen> RouteNode plainRoute(const char* pattern, QList<RouteNode> children = {})
{
    return RouteNode::pageRoute(
        QString::fromLatin1(pattern), [](const RouteState&) { return new Screen(); },
        std::move(children));
}
