#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// The protected credential store (API token, stored user).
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

// The system keyring through QtKeychain. When no keyring answers (no secret service, a locked
// or missing backend, or no answer within the time limit) it switches to memory for the rest
// of the process: the token is never written anywhere in the clear.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service, int timeoutMs = 3000);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool usingMemory() const { return m_memoryOnly; }

private:
    void fallBack(const QString& why);

    QString m_service;
    int m_timeoutMs;
    bool m_memoryOnly = false;
    MemorySecretStore m_memory;
};
