#pragma once

#include "core/models/user.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class SecretStore;
class QSettings;

// Keeps the session between runs: token and user in the protected credential store, the
// biometric flags in the preferences.
class StorageService {
public:
    StorageService(std::shared_ptr<SecretStore> secrets, std::shared_ptr<QSettings> prefs);

    QCoro::Task<std::optional<QString>> getToken();
    // The token getToken would give without waiting, once it has been read or saved (outer
    // optional unset: not known yet).
    const std::optional<std::optional<QString>>& knownToken() const { return m_tokenCache; }
    QCoro::Task<> saveToken(QString token);
    QCoro::Task<std::optional<User>> getUser();
    QCoro::Task<> saveUser(User user);
    QCoro::Task<> clearAll();

    bool isBiometricEnabled() const;
    void setBiometricEnabled(bool enabled);
    bool wasBiometricAsked() const;
    void markBiometricAsked();
    void resetBiometricPrefs();

    // The user whose data the disk caches and the offline queue hold (not a secret; survives
    // a 401 so that the same user signing in again keeps his queued writes).
    std::optional<QString> cacheOwnerId() const;
    void setCacheOwnerId(const std::optional<QString>& userId);

    static constexpr const char* kToken = "jwt_token";
    static constexpr const char* kUser = "user_data";
    static constexpr const char* kBiometricEnabled = "biometric_enabled";
    static constexpr const char* kBiometricAsked = "biometric_asked";
    static constexpr const char* kCacheOwner = "cache_owner_id";

private:
    std::shared_ptr<SecretStore> m_secrets;
    std::shared_ptr<QSettings> m_prefs;
    // The token is read on every request: keep the stored value at hand.
    std::optional<std::optional<QString>> m_tokenCache;
};
