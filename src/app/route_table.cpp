/*
 * Assembles the route list from the fixed session pages and the routes each registered workspace
 * supplies. On the way, each workspace's tree is searched for community pages, which gain profile
 * children, and the first community found is remembered per role. Those remembered paths feed two
 * redirects that send the plain profile addresses to the community of whoever is signed in. The
 * registry must be filled before the table is built, since it is read once here.
 */
#include "app/route_table.h"

#include "core/platform/provider_container.h"
#include "core/state/workspace_registry.h"
#include "features/profiles/profile_routes.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/biometric_unlock_screen.h"
#include "features/session/screens/change_password_screen.h"
#include "features/session/screens/loading_splash_screen.h"
#include "features/session/screens/login_screen.h"
#include "features/session/screens/register_screen.h"
#include "features/session/screens/social_signup_screen.h"

namespace {

// Searches the whole tree, through children and branches, comparing the pattern text exactly:
// "gym/:id" and "/gym/:id" are different patterns.
bool hasPattern(const QList<RouteNode>& nodes, const QString& pattern)
{
    for (const RouteNode& n : nodes) {
        if (n.pattern == pattern || hasPattern(n.children, pattern))
            return true;
        for (const QList<RouteNode>& b : n.branches)
            if (hasPattern(b, pattern))
                return true;
    }
    return false;
}

// Every community page opens a gym's and a member's profile over itself; the first one found
// is the role's community.
void addCommunityProfiles(ProviderContainer& c, QList<RouteNode>& nodes, QString& community)
{
    for (RouteNode& n : nodes) {
        if (n.kind == RouteNode::Kind::page && n.pattern.endsWith(QLatin1String("/community"))) {
            // community is carried through the whole recursion, so a later community page still
            // gets its children but does not replace the path found first.
            if (community.isEmpty())
                community = n.pattern;
            // A profile route already anywhere below the page is kept, and no second one is added.
            if (!hasPattern(n.children, QStringLiteral("gym/:id")))
                n.children.append(gymProfileChild(c));
            if (!hasPattern(n.children, QStringLiteral("user/:id")))
                n.children.append(userProfileChild(c));
        }
        addCommunityProfiles(c, n.children, community);
        for (QList<RouteNode>& b : n.branches)
            addCommunityProfiles(c, b, community);
    }
}

// "/gym/<id>" and "/user/<id>" open over the role's community when its workspace has no such
// page of its own.
RouteNode profileRedirect(ProviderContainer& c, const char* pattern, QHash<int, QString> communities)
{
    // The leading slash makes section 0 empty, so section 1 of "/gym/:id" is "gym".
    const QString kind = QString::fromLatin1(pattern).section(QLatin1Char('/'), 1, 1);
    return RouteNode::redirectRoute(QString::fromLatin1(pattern), [&c, kind, communities](const RouteState& s) {
        // The role is read at each navigation, as the user may change while the table stays. With
        // a community at "/x/community", "/gym/12" becomes "/x/community/gym/12"; with no role or
        // no community the path is returned unchanged.
        const std::optional<Role> role = c.read(authProvider)->state().role();
        const QString base = role ? communities.value(int(*role)) : QString();
        return base.isEmpty() ? s.path : base + QLatin1Char('/') + kind + QLatin1Char('/') + s.param(QStringLiteral("id"));
    });
}

} // namespace

QList<RouteNode> buildRouteTable(ProviderContainer& c)
{
    // The page is made only when the route is built, not with the table. The container is captured
    // by reference, so it must outlive the routes.
    auto page = [&c](const char* pattern, auto make) {
        return RouteNode::pageRoute(QString::fromLatin1(pattern),
                                    [&c, make](const RouteState&) { return make(c); });
    };
    QList<RouteNode> routes{
        RouteNode::redirectRoute(QStringLiteral("/"),
                                 [&c](const RouteState&) {
                                     const auto role = c.read(authProvider)->state().role();
                                     return c.read(workspaceRegistryProvider)->homeFor(role);
                                 }),
        // Made inside the router's stack: the first page of every start.
        RouteNode::pageRoute(QStringLiteral("/login"),
                             [&c](const RouteState& s) { return new LoginScreen(c, s.view); }),
        page("/register", [](ProviderContainer& c) { return new RegisterScreen(c); }),
        page("/social-signup", [](ProviderContainer& c) { return new SocialSignupScreen(c); }),
        page("/unlock", [](ProviderContainer& c) { return new BiometricUnlockScreen(c); }),
        page("/change-password", [](ProviderContainer& c) { return new ChangePasswordScreen(c); }),
        page("/loading", [](ProviderContainer& c) { return new LoadingSplashScreen(c); }),
    };
    // Each workspace brings its own routes.
    QHash<int, QString> gymOver, userOver;
    for (const WorkspaceEntry& w : c.read(workspaceRegistryProvider)->all()) {
        if (!w.routes)
            continue;
        // The tree is changed before it is appended to routes; the append copies it, so later
        // changes to own would not reach the table.
        QList<RouteNode> own = w.routes(c);
        QString community;
        addCommunityProfiles(c, own, community);
        // The children added above have no leading slash and so don't count here. Only a
        // workspace's own "/gym/:id" keeps its role out of the map.
        if (!community.isEmpty() && !hasPattern(own, QStringLiteral("/gym/:id")))
            gymOver.insert(int(w.role), community);
        if (!community.isEmpty() && !hasPattern(own, QStringLiteral("/user/:id")))
            userOver.insert(int(w.role), community);
        routes.append(own);
    }
    // This must follow the loop, because the redirect copies the map as it is now. Positions 1 and
    // 2 put both redirects right after "/" and ahead of the workspaces' routes.
    routes.insert(1, profileRedirect(c, "/gym/:id", gymOver));
    routes.insert(2, profileRedirect(c, "/user/:id", userOver));
    return routes;
}
