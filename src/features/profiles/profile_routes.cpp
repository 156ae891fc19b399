#include "features/profiles/profile_routes.h"

#include "features/profiles/profile_screens.h"

namespace {

RouteNode userAt(const char* pattern, UserProfileExtra extra = {})
{
    return RouteNode::pageRoute(QString::fromLatin1(pattern), [extra](const RouteState& s) {
        return new UserProfileScreen(s.param(QStringLiteral("id")), nullptr, extra);
    });
}

RouteNode gymAt(const char* pattern)
{
    return RouteNode::pageRoute(QString::fromLatin1(pattern), [](const RouteState& s) {
        return new GymProfileScreen(s.param(QStringLiteral("id")));
    });
}

} // namespace

RouteNode userProfileChild(UserProfileExtra extra) { return userAt("user/:id", std::move(extra)); }
RouteNode gymProfileChild() { return gymAt("gym/:id"); }
RouteNode userProfileRoute() { return userAt("/user/:id"); }
RouteNode gymProfileRoute() { return gymAt("/gym/:id"); }
