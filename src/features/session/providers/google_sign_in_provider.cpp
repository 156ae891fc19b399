/*
 * Supplies the system browser and the Google sign-in flow built on top of it. The flow gets its
 * configuration and its way of opening a page as two callables, so it depends on neither the
 * container nor the settings class directly.
 */
#include "features/session/providers/google_sign_in_provider.h"

#include "core/config/app_settings.h"
#include "core/platform/google_oauth.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"

const Provider<ExternalBrowser> externalBrowserProvider{
    QStringLiteral("externalBrowserProvider"),
    [](ProviderContainer& c) { return std::make_shared<ExternalBrowser>(c.read(urlOpenerProvider)); }};

const Provider<GoogleSignIn> googleSignInProvider{
    QStringLiteral("googleSignInProvider"),
    [](ProviderContainer& c) -> std::shared_ptr<GoogleSignIn> {
        // Both lambdas below capture these shared pointers by value, which keeps the settings and
        // the browser alive for as long as the flow exists.
        std::shared_ptr<AppSettings> settings = c.read(appSettingsProvider);
        std::shared_ptr<ExternalBrowser> browser = c.read(externalBrowserProvider);
        // The settings are read at each sign-in, so a client id set later applies at once.
        return std::make_shared<GoogleOAuthFlow>(
            [settings] { return GoogleOAuthConfig::fromSettings(*settings); },
            [browser](const QUrl& url) { return browser->open(url); });
    }};
