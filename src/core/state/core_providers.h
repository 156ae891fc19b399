#pragma once

#include "core/platform/provider_decl.h"
#include "core/platform/save_location.h"

#include <QString>

class AppSettings;
class SecretStore;
class StorageService;
class CacheScope;
struct ApiTimeouts;
class ApiClient;
class HostedDbClient;
class AppNavigator;
class DiskCaches;
class ImagePicker;
class FilePicker;

// Where the application keeps its files: its own data folder and its cache folder.
struct AppPaths {
    QString dataDir;
    QString cacheDir;
};

// The providers every part of the application shares. Tests override the settings, the secret store, the time
// limits and whatever else they must on a fresh container.
extern const Provider<AppSettings> appSettingsProvider;
extern const Provider<SecretStore> secretStoreProvider;
extern const Provider<StorageService> storageServiceProvider;
extern const Provider<CacheScope> cacheScopeProvider;
extern const Provider<ApiTimeouts> apiTimeoutsProvider;
extern const Provider<ApiClient> apiClientProvider;
extern const Provider<HostedDbClient> hostedDbProvider;
extern const Provider<AppNavigator> appNavigatorProvider;
extern const Provider<DiskCaches> diskCachesProvider;
extern const Provider<ImagePicker> imagePickerProvider;
// The files the user opens and saves (tests put a fake in).
extern const Provider<FilePicker> filePickerProvider;
// Where a file the user saves goes (the system's save dialog unless a test installs its own).
extern const Provider<SaveLocationPicker> saveLocationPickerProvider;
extern const Provider<AppPaths> appPathsProvider;

// Runs once when the API client is made: starts the offline queue on it and connects its
// delivered-item callback. The offline layer provides the body.
void startOfflineQueue(ProviderContainer& container, ApiClient& client);
