/*
 * Describes how to build the start-up services for remote configuration and for asking the user to
 * review the application. Both the configuration and the prompt rest on the shared application
 * settings, and the prompt gets its review facility through the provider, so an override of that
 * facility reaches the prompt as well.
 */
#include "core/state/background_providers.h"

#include "core/config/app_settings.h"
#include "core/platform/clock.h"
#include "core/platform/in_app_review.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/store/background_services.h"
#include "core/store/review_prompt.h"

const Provider<RemoteConfigService> remoteConfigServiceProvider{
    QStringLiteral("remoteConfigServiceProvider"), [](ProviderContainer& c) {
        return std::make_shared<RemoteConfigService>(c.read(appSettingsProvider),
                                                     std::make_shared<Clock>());
    }};

const Provider<InAppReview> inAppReviewProvider{
    QStringLiteral("inAppReviewProvider"), [](ProviderContainer&) -> std::shared_ptr<InAppReview> {
        // The lambda's return type is spelled out because the desktop class is handed out as its
        // base.
        return std::make_shared<DesktopInAppReview>();
    }};

const Provider<ReviewPrompt> reviewPromptProvider{
    QStringLiteral("reviewPromptProvider"), [](ProviderContainer& c) {
        auto settings = c.read(appSettingsProvider);
        // The preferences share the settings' file; the aliasing pointer keeps it alive.
        std::shared_ptr<QSettings> prefs(settings, &settings->prefs());
        return std::make_shared<ReviewPrompt>(prefs, c.read(inAppReviewProvider));
    }};
