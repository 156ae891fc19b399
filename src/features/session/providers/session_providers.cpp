/*
 * Wires the session's services together and connects push messages to the rest of the application.
 * The push service receives callables instead of finished objects for most of what it needs, so
 * the API client, the role and the notification service are looked up when used. Its intents end
 * up in the pending-intent states, which other code listens to. The sign-in service and the
 * notifier are built from the same container.
 */
#include "features/session/providers/session_providers.h"

#include "core/net/api_client.h"
#include "core/platform/provider_container.h"
#include "core/platform/push_service.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/store/disk_caches.h"
#include "features/push/fcm_service.h"
#include "features/push/local_notification_service.h"
#include "features/push/pending_intents.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/services/auth_service.h"

const Provider<PushService> pushServiceProvider{
    QStringLiteral("pushServiceProvider"),
    [](ProviderContainer& c) -> std::shared_ptr<PushService> {
        FcmService::Deps deps;
        // The lambdas hold the container by reference, so it has to outlive the service. The
        // navigator and the URL opener are different: they are resolved once, while the service is
        // being built.
        deps.apiClient = [&c] { return c.read(apiClientProvider); };
        deps.navigator = c.read(appNavigatorProvider);
        // Read at each call, so the answer follows sign-in, sign-out and a change of account.
        deps.role = [&c] { return c.read(authProvider)->state().role(); };
        deps.setIntent = [&c](const PushIntent& intent) {
            using K = PushIntent::Kind;
            // Chat and post intents carry the id of what to open; the other kinds name only a
            // destination, so a counter is enough. A new kind needs its own case here, as nothing
            // handles the rest.
            switch (intent.kind) {
            case K::chat:
                c.set(pendingOpenChatId, std::optional<QString>(intent.id));
                break;
            case K::post:
                c.set(pendingOpenPostId, std::optional<QString>(intent.id));
                break;
            // A counter goes up by one, so every routing notifies its listeners.
            case K::appointments:
                c.set(pendingOpenAppointments, c.get(pendingOpenAppointments) + 1);
                break;
            case K::friends:
                c.set(pendingOpenFriends, c.get(pendingOpenFriends) + 1);
                break;
            case K::notifications:
                c.set(pendingOpenNotifications, c.get(pendingOpenNotifications) + 1);
                break;
            }
        };
        deps.notifications = [&c] { return c.read(localNotificationServiceProvider); };
        deps.urlOpener = c.read(urlOpenerProvider);
        return std::make_shared<FcmService>(std::move(deps));
    }};

const Provider<BiometricService> biometricServiceProvider{
    QStringLiteral("biometricServiceProvider"),
    [](ProviderContainer&) { return std::make_shared<BiometricService>(); }};

const Provider<AuthService> authServiceProvider{
    QStringLiteral("authServiceProvider"), [](ProviderContainer& c) {
        return std::make_shared<AuthService>(c.read(apiClientProvider), c.read(storageServiceProvider),
                                             c.read(hostedDbProvider));
    }};

// The notifier takes the whole container and looks up what it needs itself, such as the navigator
// for its snack messages.
const Provider<AuthNotifier> authProvider{
    QStringLiteral("authProvider"),
    [](ProviderContainer& c) { return std::make_shared<AuthNotifier>(c); }};
