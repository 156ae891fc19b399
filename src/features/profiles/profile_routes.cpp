#include "features/profiles/profile_routes.h"

#include "features/profiles/profile_screens.h"

namespace {

RouteNode userAt(ProviderContainer& c, const char* pattern)
{
    return RouteNode::pageRoute(QString::fromLatin1(pattern), [&c](const RouteState& s) {
        return new UserProfileScreen(c, s.param(QStringLiteral("id")));
    });
}

RouteNode gymAt(ProviderContainer& c, const char* pattern)
{
    return RouteNode::pageRoute(QString::fromLatin1(pattern), [&c](const RouteState& s) {
        return new GymProfileScreen(c, s.param(QStringLiteral("id")));
    });
}

} // namespace

RouteNode userProfileChild(ProviderContainer& c) { return userAt(c, "user/:id"); }
RouteNode gymProfileChild(ProviderContainer& c) { return gymAt(c, "gym/:id"); }
RouteNode userProfileRoute(ProviderContainer& c) { return userAt(c, "/user/:id"); }
RouteNode gymProfileRoute(ProviderContainer& c) { return gymAt(c, "/gym/:id"); }
