#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The protected credential store (API token, stored user).
class KeyringModule;

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Keeps secrets in the process only (tests, and the fallback when no keyring answers).
class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QHash<QString, QString> m_values;
};

// The system keyring through QtKeychain, in a module of its own (core/platform/keyring_module.h)
// opened on the first secret used. When no keyring answers (the module missing, no secret
// service, a locked or missing backend, or no answer within the time limit) it switches to
// memory, with a warning: the token is
// never written anywhere in the clear. A job the keyring still holds (an unlock or create prompt
// the user has not answered) runs on and frees itself when it ends; when such a late answer
// shows the keyring at work, what changed in memory meanwhile is written to it and the store
// goes back to the keyring. A late failure is dropped and the store stays in memory.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service, int timeoutMs = 3000);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool usingMemory() const { return m_memoryOnly; }

private:
    void fallBack(const QString& why);
    // The keyring module; nullptr (and the store in memory) when it cannot be opened.
    KeyringModule* openModule();
    // A job that had timed out finished: working tells whether the keyring did its part.
    void onLateAnswer(bool working, const QString& why);
    std::function<void(bool, const QString&)> lateHandler();
    QCoro::Task<> writeBack();

    QString m_service;
    int m_timeoutMs;
    bool m_memoryOnly = false;
    bool m_writingBack = false;
    MemorySecretStore m_memory;
    // Keys written or removed in memory only, put to the keyring when it answers again.
    QSet<QString> m_unsynced;
    // Late answers may come after the store is gone: they hold a weak reference to this.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};
