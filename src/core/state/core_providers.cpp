/*
 * Defines how the container builds the objects the application shares. The dependencies meet in
 * the API client: the settings and the secret store feed the storage service, which feeds the
 * client together with the cache scope and the time limits. Building the client also starts the
 * offline layer on it, so reading it sets off far more than one construction. Dependencies are
 * read inside the functions, when an object is made, so the order in which globals of different
 * files are initialised does not matter.
 */
#include "core/state/core_providers.h"

#include "core/config/app_settings.h"
#include "core/net/api_client.h"
#include "core/net/cache_scope.h"
#include "core/net/storage_service.h"
#include "core/platform/app_navigator.h"
#include "core/platform/hosted_db.h"
#include "core/platform/image_picker.h"
#include "core/platform/file_picker.h"
#include "core/platform/provider_container.h"
#include "core/platform/secret_store.h"
#include "core/store/disk_caches.h"

#include <QStandardPaths>

const Provider<AppSettings> appSettingsProvider{
    QStringLiteral("appSettingsProvider"),
    [](ProviderContainer&) { return AppSettings::openDefault(); }};

const Provider<SecretStore> secretStoreProvider{
    QStringLiteral("secretStoreProvider"), [](ProviderContainer&) -> std::shared_ptr<SecretStore> {
        // Handed out as the base type, so the storage service does not depend on the keychain and
        // a test can put another store in its place.
        return std::make_shared<KeychainSecretStore>(QStringLiteral("Corvanta"));
    }};

const Provider<StorageService> storageServiceProvider{
    QStringLiteral("storageServiceProvider"), [](ProviderContainer& c) {
        auto settings = c.read(appSettingsProvider);
        // The preferences share the settings' file; the aliasing pointer keeps it alive.
        std::shared_ptr<QSettings> prefs(settings, &settings->prefs());
        return std::make_shared<StorageService>(c.read(secretStoreProvider), prefs);
    }};

// The API client, the response cache and the offline queue all read this one scope; the queue asks
// it for the current user. Separate instances could disagree about whose data is in use.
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
        // Done before the client is returned, so whoever reads it first already gets the response
        // cache and the queue attached. The client is passed by reference because it is still
        // being made: code called from here must use that reference and not read
        // apiClientProvider.
        startOfflineQueue(c, *client);
        return client;
    }};

const Provider<HostedDbClient> hostedDbProvider{
    QStringLiteral("hostedDbProvider"),
    [](ProviderContainer&) { return std::make_shared<HostedDbClient>(); }};

const Provider<AppNavigator> appNavigatorProvider{
    QStringLiteral("appNavigatorProvider"),
    [](ProviderContainer&) { return std::make_shared<AppNavigator>(); }};

// Starts out empty; the response cache, the cold-boot tracker and the local store register their
// wipers while the API client is being made.
const Provider<DiskCaches> diskCachesProvider{
    QStringLiteral("diskCachesProvider"),
    [](ProviderContainer&) { return std::make_shared<DiskCaches>(); }};

const Provider<ImagePicker> imagePickerProvider{
    QStringLiteral("imagePickerProvider"),
    [](ProviderContainer&) { return std::make_shared<ImagePicker>(); }};

const Provider<SaveLocationPicker> saveLocationPickerProvider{
    QStringLiteral("saveLocationPickerProvider"),
    [](ProviderContainer&) { return std::make_shared<SaveLocationPicker>(askSaveLocationWithDialog); }};

const Provider<FilePicker> filePickerProvider{
    QStringLiteral("filePickerProvider"),
    [](ProviderContainer&) { return std::make_shared<FilePicker>(); }};

const Provider<AppPaths> appPathsProvider{
    QStringLiteral("appPathsProvider"), [](ProviderContainer&) {
        // Both locations depend on the application's organisation and name, so those must be set
        // before this runs. The call only names the folders; the cache and store providers create
        // them before opening their files.
        return std::make_shared<AppPaths>(
            AppPaths{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                     QStandardPaths::writableLocation(QStandardPaths::CacheLocation)});
    }};
