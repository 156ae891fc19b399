/*
 * Reads and writes the session through two stores: awaited calls for the secrets, immediate ones
 * for the preferences. The token also has a copy in memory, which the first read, a save or a
 * clear fills and which answers later reads without waiting. Saving and clearing update that copy
 * before they touch the store, so requests made meanwhile see the new state. A stored user that
 * cannot be parsed counts as no user.
 */
#include "core/net/storage_service.h"

#include "core/platform/secret_store.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

StorageService::StorageService(std::shared_ptr<SecretStore> secrets, std::shared_ptr<QSettings> prefs)
    : m_secrets(std::move(secrets))
    , m_prefs(std::move(prefs))
{
}

QCoro::Task<std::optional<QString>> StorageService::getToken()
{
    // co_return moves from an lvalue it is given (seen with GCC 12 and QCoro): return copies.
    if (m_tokenCache) {
        std::optional<QString> cached = *m_tokenCache;
        co_return cached;
    }
    // Other calls can run during this wait. If saveToken("B") does while the read brings back "A",
    // the cache already holds B, so A is dropped and B returned.
    std::optional<QString> token = co_await m_secrets->read(QString::fromLatin1(kToken));
    // A write that finished while the read ran wins.
    if (!m_tokenCache)
        m_tokenCache = token;
    std::optional<QString> current = *m_tokenCache;
    co_return current;
}

QCoro::Task<> StorageService::saveToken(QString token)
{
    // Set before the wait, so a request sent during the write carries the new token and a read
    // under way cannot put the old one back.
    m_tokenCache = std::optional<QString>(token);
    co_await m_secrets->write(QString::fromLatin1(kToken), token);
}

QCoro::Task<std::optional<User>> StorageService::getUser()
{
    const std::optional<QString> text = co_await m_secrets->read(QString::fromLatin1(kUser));
    if (!text)
        co_return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        qDebug() << "[AUTH] stored user unreadable, ignored";
        co_return std::nullopt;
    }
    // fromJson throws on an object it cannot use; that ends as no user, just like broken JSON.
    try {
        co_return User::fromJson(doc.object());
    } catch (const std::exception&) {
        qDebug() << "[AUTH] stored user incomplete, ignored";
        co_return std::nullopt;
    }
}

QCoro::Task<> StorageService::saveUser(User user)
{
    co_await m_secrets->write(QString::fromLatin1(kUser), QString::fromUtf8(user.toJsonText()));
}

QCoro::Task<> StorageService::clearAll()
{
    // The outer optional is set and the inner one empty: known to have no token. Resetting the
    // outer one would send getToken back to the store while the removal is still pending.
    m_tokenCache = std::optional<QString>();
    co_await m_secrets->remove(QString::fromLatin1(kToken));
    co_await m_secrets->remove(QString::fromLatin1(kUser));
    // The cache owner is left in place on purpose of its own key: only the two biometric flags go.
    m_prefs->remove(QLatin1String(kBiometricEnabled));
    m_prefs->remove(QLatin1String(kBiometricAsked));
}

bool StorageService::isBiometricEnabled() const
{
    return m_prefs->value(QLatin1String(kBiometricEnabled), false).toBool();
}

void StorageService::setBiometricEnabled(bool enabled)
{
    m_prefs->setValue(QLatin1String(kBiometricEnabled), enabled);
}

bool StorageService::wasBiometricAsked() const
{
    return m_prefs->value(QLatin1String(kBiometricAsked), false).toBool();
}

void StorageService::markBiometricAsked()
{
    m_prefs->setValue(QLatin1String(kBiometricAsked), true);
}

void StorageService::resetBiometricPrefs()
{
    m_prefs->remove(QLatin1String(kBiometricEnabled));
    m_prefs->remove(QLatin1String(kBiometricAsked));
}

std::optional<QString> StorageService::cacheOwnerId() const
{
    // An absent key reads as an empty string, so both mean no owner.
    const QString v = m_prefs->value(QLatin1String(kCacheOwner)).toString();
    if (v.isEmpty())
        return std::nullopt;
    return v;
}

void StorageService::setCacheOwnerId(const std::optional<QString>& userId)
{
    // Unchanged (every restore of the same session): no write, so no file rewritten and synced.
    const std::optional<QString> wanted =
        userId && !userId->isEmpty() ? userId : std::optional<QString>();
    // Both sides turn an empty id into unset, so passing "" when no owner is stored compares equal
    // and returns here.
    if (cacheOwnerId() == wanted)
        return;
    if (userId && !userId->isEmpty())
        m_prefs->setValue(QLatin1String(kCacheOwner), *userId);
    else
        m_prefs->remove(QLatin1String(kCacheOwner));
}
