#include "features/profiles/profile_routes.h"

#include "features/profiles/profile_screens.h"

namespace {

RouteNode userAt(const char* pattern)
{
    return RouteNode::pageRoute(QString::fromLatin1(pattern), [](const RouteState& s) {
        return new UserProfileScreen(s.param(QStringLiteral("id")));
    });
}

RouteNode gymAt(const char* pattern)
{
    return RouteNode::pageRoute(QString::fromLatin1(pattern), [](const RouteState& s) {
        return new GymProfileScreen(s.param(QStringLiteral("id")));
    });
}

} // namespace

RouteNode userProfileChild() { return userAt("user/:id"); }
RouteNode gymProfileChild() { return gymAt("gym/:id"); }
RouteNode userProfileRoute() { return userAt("/user/:id"); }
RouteNode gymProfileRoute() { return gymAt("/gym/:id"); }
