#include "app/route_table.h"

#include "core/platform/provider_container.h"
#include "core/state/workspace_registry.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/screens/biometric_unlock_screen.h"
#include "features/session/screens/change_password_screen.h"
#include "features/session/screens/loading_splash_screen.h"
#include "features/session/screens/login_screen.h"
#include "features/session/screens/register_screen.h"
#include "features/session/screens/social_signup_screen.h"

QList<RouteNode> buildRouteTable(ProviderContainer& c)
{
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
        page("/login", [](ProviderContainer& c) { return new LoginScreen(c); }),
        page("/register", [](ProviderContainer& c) { return new RegisterScreen(c); }),
        page("/social-signup", [](ProviderContainer& c) { return new SocialSignupScreen(c); }),
        page("/unlock", [](ProviderContainer& c) { return new BiometricUnlockScreen(c); }),
        page("/change-password", [](ProviderContainer& c) { return new ChangePasswordScreen(c); }),
        page("/loading", [](ProviderContainer& c) { return new LoadingSplashScreen(c); }),
    };
    // Each workspace brings its own routes.
    for (const WorkspaceEntry& w : c.read(workspaceRegistryProvider)->all())
        if (w.routes)
            routes.append(w.routes(c));
    return routes;
}
