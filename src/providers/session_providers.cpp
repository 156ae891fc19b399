/*
 * Tells the container how to build the session-wide services. Each factory reads its own
 * dependencies, so asking for one builds the chain under it: settings and secret store feed
 * storage, storage with the cache scope and timeouts feeds the API client, and that client with
 * storage and the hosted database feeds the auth service. The push service differs: apart from the
 * navigator it gets callbacks, which look things up when called rather than when it is built.
 */
#include "providers/session_providers.h"

#include "config/app_settings.h"
#include "platform/app_navigator.h"
#include "platform/hosted_db.h"
#include "platform/image_picker.h"
#include "platform/push_service.h"
#include "platform/secret_store.h"
#include "providers/auth_notifier.h"
#include "providers/pending_intents.h"
#include "services/api_client.h"
#include "services/auth_service.h"
#include "services/cache_scope.h"
#include "services/disk_caches.h"
#include "services/fcm_service.h"
#include "services/local_notification_service.h"
#include "services/storage_service.h"

#include <QStandardPaths>

const Provider<AppSettings> appSettingsProvider{
    QStringLiteral("appSettingsProvider"),
    [](ProviderContainer&) { return AppSettings::openDefault(); }};

// The factory returns the interface type, so readers depend on SecretStore and the keychain
// implementation can be swapped here alone.
const Provider<SecretStore> secretStoreProvider{
    QStringLiteral("secretStoreProvider"), [](ProviderContainer&) -> std::shared_ptr<SecretStore> {
        return std::make_shared<KeychainSecretStore>(QStringLiteral("Corvanta"));
    }};

const Provider<StorageService> storageServiceProvider{
    QStringLiteral("storageServiceProvider"), [](ProviderContainer& c) {
        auto settings = c.read(appSettingsProvider);
        // The preferences share the settings' file; the aliasing pointer keeps it alive.
        std::shared_ptr<QSettings> prefs(settings, &settings->prefs());
        return std::make_shared<StorageService>(c.read(secretStoreProvider), prefs);
    }};

const Provider<CacheScope> cacheScopeProvider{
    QStringLiteral("cacheScopeProvider"),
    [](ProviderContainer&) { return std::make_shared<CacheScope>(); }};

const Provider<ApiTimeouts> apiTimeoutsProvider{
    QStringLiteral("apiTimeoutsProvider"),
    [](ProviderContainer&) { return std::make_shared<ApiTimeouts>(); }};

const Provider<ApiClient> apiClientProvider{
    QStringLiteral("apiClientProvider"), [](ProviderContainer& c) {
        auto client = std::make_shared<ApiClient>(c.read(storageServiceProvider),
                                                  c.read(cacheScopeProvider),
                                                  *c.read(apiTimeoutsProvider));
        // The client is passed by reference because this factory has not yet returned it, so the
        // container cannot hand it out at this point.
        startOfflineQueue(c, *client);
        return client;
    }};

const Provider<PushService> pushServiceProvider{
    QStringLiteral("pushServiceProvider"),
    [](ProviderContainer& c) -> std::shared_ptr<PushService> {
        // The callbacks below capture the container by reference, so it must outlive the push
        // service. They also keep this factory from building the API client, the session notifier
        // or the notification service early.
        FcmService::Deps deps;
        deps.apiClient = [&c] { return c.read(apiClientProvider); };
        deps.navigator = c.read(appNavigatorProvider);
        // Evaluated at each call, so it follows sign-in and sign-out; with no user it gives
        // nullopt.
        deps.role = [&c]() -> std::optional<QString> {
            const AuthState& s = c.read(authProvider)->state();
            return s.user ? std::optional<QString>(s.user->role) : std::nullopt;
        };
        // Turns a push intent into pending state that pages watch, the splash screen among them.
        // Chat and post carry an id to open; the other kinds only signal that a page is wanted.
        deps.setIntent = [&c](const PushIntent& intent) {
            using K = PushIntent::Kind;
            // There is no default branch: a kind added to the enum sets nothing until it gets a
            // case here.
            switch (intent.kind) {
            case K::chat:
                c.set(pendingOpenChatId, std::optional<QString>(intent.id));
                break;
            case K::post:
                c.set(pendingOpenPostId, std::optional<QString>(intent.id));
                break;
            // A counter goes up by one, so every routing notifies its listeners.
            case K::appointments:
                // The splash screen tests these counters with > 0, so the first routing, 0 to 1,
                // already counts as pending.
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
        return std::make_shared<FcmService>(std::move(deps));
    }};

const Provider<HostedDbClient> hostedDbProvider{
    QStringLiteral("hostedDbProvider"),
    [](ProviderContainer&) { return std::make_shared<HostedDbClient>(); }};

const Provider<AppNavigator> appNavigatorProvider{
    QStringLiteral("appNavigatorProvider"),
    [](ProviderContainer&) { return std::make_shared<AppNavigator>(); }};

const Provider<DiskCaches> diskCachesProvider{
    QStringLiteral("diskCachesProvider"),
    [](ProviderContainer&) { return std::make_shared<DiskCaches>(); }};

const Provider<BiometricService> biometricServiceProvider{
    QStringLiteral("biometricServiceProvider"),
    [](ProviderContainer&) { return std::make_shared<BiometricService>(); }};

const Provider<ImagePicker> imagePickerProvider{
    QStringLiteral("imagePickerProvider"),
    [](ProviderContainer&) { return std::make_shared<ImagePicker>(); }};

const Provider<AuthService> authServiceProvider{
    QStringLiteral("authServiceProvider"), [](ProviderContainer& c) {
        return std::make_shared<AuthService>(c.read(apiClientProvider), c.read(storageServiceProvider),
                                             c.read(hostedDbProvider));
    }};

// The notifier gets the whole container instead of chosen services. The sign-in page, the splash
// screen, the manual refresh and the push role callback all read the session from this one
// provider.
const Provider<AuthNotifier> authProvider{
    QStringLiteral("authProvider"),
    [](ProviderContainer& c) { return std::make_shared<AuthNotifier>(c); }};

const Provider<AppPaths> appPathsProvider{
    QStringLiteral("appPathsProvider"), [](ProviderContainer&) {
        // Both paths are fixed when first read. Qt derives them from the application's name, so
        // that must be set earlier. writableLocation does not create the directory, and returns an
        // empty string when it cannot determine one.
        return std::make_shared<AppPaths>(
            AppPaths{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                     QStandardPaths::writableLocation(QStandardPaths::CacheLocation)});
    }};
