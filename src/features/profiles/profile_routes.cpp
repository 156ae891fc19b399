#include "features/profiles/profile_routes.h"

#include "core/platform/provider_container.h"
#include "features/community/community_profile_page.h"
#include "features/profiles/profile_screens.h"
#include "features/profiles/user_profile_screen.h"

namespace {

RouteNode userAt(ProviderContainer& c, const char* pattern)
{
    return RouteNode::pageRoute(QString::fromLatin1(pattern), [&c](const RouteState& s) {
        return new UserProfileScreen(c, s.param(QStringLiteral("id")));
    });
}

RouteNode gymAt(const char* pattern)
{
    return RouteNode::pageRoute(QString::fromLatin1(pattern), [](const RouteState& s) {
        return new GymProfileScreen(s.param(QStringLiteral("id")));
    });
}

} // namespace

RouteNode userProfileChild(ProviderContainer& c) { return userAt(c, "user/:id"); }
RouteNode gymProfileChild() { return gymAt("gym/:id"); }
RouteNode userProfileRoute(ProviderContainer& c) { return userAt(c, "/user/:id"); }
RouteNode gymProfileRoute() { return gymAt("/gym/:id"); }

void installCommunityProfilePages(ProviderContainer& c)
{
    *c.read(communityProfilePageProvider) = [](ProviderContainer& ref, const QString& kind, const QString& id,
                                               QWidget* parent) -> QWidget* {
        if (kind == QLatin1String("gym"))
            return new GymProfileScreen(id, parent);
        return new UserProfileScreen(ref, id, {}, parent);
    };
}
