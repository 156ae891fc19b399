/*
 * Builds the route nodes for user and gym profiles and installs the factory through which the
 * community opens the same two screens. The relative and absolute variants share one builder per
 * screen and differ only in the pattern they pass.
 */
#include "features/profiles/profile_routes.h"

#include "core/platform/provider_container.h"
#include "features/community/community_profile_page.h"
#include "features/profiles/user_profile_screen.h"

namespace {

// The page lambda keeps a reference to the container, so the container must outlive the returned
// node; gymAt has the same need.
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

void installCommunityProfilePages(ProviderContainer& c)
{
    *c.read(communityProfilePageProvider) = [](ProviderContainer& ref, const QString& kind, const QString& id,
                                               QWidget* parent) -> QWidget* {
        // Only "gym" is tested, so another kind opens the user page.
        if (kind == QLatin1String("gym"))
            return new GymProfileScreen(ref, id, {}, parent);
        return new UserProfileScreen(ref, id, {}, parent);
    };
}
