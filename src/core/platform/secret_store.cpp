#include "core/platform/secret_store.h"

#include <QDebug>
#include <QCoroSignal>
#include <chrono>
#include <qt6keychain/keychain.h>

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key)
{
    m_values.remove(key);
    co_return;
}

namespace {

// Runs a keychain job to its end; false when it gave no answer in time.
QCoro::Task<bool> waitJob(QKeychain::Job* job, int timeoutMs)
{
    job->setAutoDelete(false);
    auto finished = qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
    job->start();
    const auto result = co_await std::move(finished);
    co_return result.has_value();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{
}

void KeychainSecretStore::fallBack(const QString& why)
{
    if (!m_memoryOnly)
        qDebug().noquote() << "[Storage] keyring unavailable, the session stays in memory:" << why;
    m_memoryOnly = true;
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    if (m_memoryOnly)
        co_return co_await m_memory.read(key);
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    std::unique_ptr<QKeychain::Job> owner(job);
    if (!co_await waitJob(job, m_timeoutMs)) {
        owner.release()->deleteLater();
        fallBack(QStringLiteral("timeout"));
        co_return co_await m_memory.read(key);
    }
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    fallBack(job->errorString());
    co_return co_await m_memory.read(key);
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    if (m_memoryOnly)
        co_return co_await m_memory.write(key, value);
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    std::unique_ptr<QKeychain::Job> owner(job);
    if (!co_await waitJob(job, m_timeoutMs)) {
        owner.release()->deleteLater();
        fallBack(QStringLiteral("timeout"));
    } else if (job->error() != QKeychain::NoError) {
        fallBack(job->errorString());
    } else {
        co_return;
    }
    co_await m_memory.write(key, value);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    co_await m_memory.remove(key);
    if (m_memoryOnly)
        co_return;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    std::unique_ptr<QKeychain::Job> owner(job);
    if (!co_await waitJob(job, m_timeoutMs)) {
        owner.release()->deleteLater();
        fallBack(QStringLiteral("timeout"));
    } else if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        fallBack(job->errorString());
    }
}
