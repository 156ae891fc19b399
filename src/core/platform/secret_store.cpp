#include "core/platform/secret_store.h"

#include "core/platform/provider_container.h"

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

struct KeychainAnswer {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

KeychainAnswer answerOf(QKeychain::Job* job)
{
    KeychainAnswer answer{job->error(), job->errorString(), QString()};
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
        answer.text = read->textData();
    return answer;
}

// Runs a keychain job; nothing when it gave no answer in time. The job is never freed while
// its call is pending (the keyring library calls back into it, also after a prompt answered
// minutes later): it deletes itself once finished, and an answer after the time-out goes to
// late (true when the keyring did what was asked).
QCoro::Task<std::optional<KeychainAnswer>> runKeychainJob(
    QKeychain::Job* job, int timeoutMs, std::function<void(bool, const QString&)> late)
{
    job->setAutoDelete(true);
    auto waiting = std::make_shared<bool>(true);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [waiting, late = std::move(late)](QKeychain::Job* done) {
                         // Only a done deed proves the keyring at work: a dismissed dialog
                         // reads as "not found" too.
                         if (!*waiting && late)
                             late(done->error() == QKeychain::NoError, done->errorString());
                     });
    auto finished = qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
    job->start();
    const auto result = co_await std::move(finished);
    *waiting = false;
    if (!result)
        co_return std::nullopt;
    co_return answerOf(job); // finished() is still being emitted: the job is alive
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

std::function<void(bool, const QString&)> KeychainSecretStore::lateHandler()
{
    std::weak_ptr<int> life = m_life;
    return [this, life](bool working, const QString& why) {
        if (!life.expired())
            onLateAnswer(working, why);
    };
}

void KeychainSecretStore::onLateAnswer(bool working, const QString& why)
{
    if (!working) {
        qDebug().noquote() << "[Storage] the keyring answered late:" << why
                           << "- the session stays in memory";
        return;
    }
    if (!m_memoryOnly || m_writingBack)
        return;
    qDebug().noquote() << "[Storage] the keyring answered late, the session goes back into it";
    fireAndForget(writeBack(), "[Storage]");
}

// Puts what changed in memory into the keyring, one key after the other (new changes meanwhile
// go to memory and join the list), then leaves memory. A failure leaves the store in memory.
QCoro::Task<> KeychainSecretStore::writeBack()
{
    m_writingBack = true;
    std::weak_ptr<int> life = m_life;
    while (!m_unsynced.isEmpty()) {
        const QString key = *m_unsynced.constBegin();
        m_unsynced.remove(key);
        const std::optional<QString> value = co_await m_memory.read(key);
        QKeychain::Job* job = nullptr;
        if (value) {
            auto* write = new QKeychain::WritePasswordJob(m_service);
            write->setTextData(*value);
            job = write;
        } else {
            job = new QKeychain::DeletePasswordJob(m_service);
        }
        job->setKey(key);
        const auto answer = co_await runKeychainJob(job, m_timeoutMs, lateHandler());
        if (life.expired())
            co_return;
        const bool done = answer && (answer->error == QKeychain::NoError ||
                                     (!value && answer->error == QKeychain::EntryNotFound));
        if (!done) {
            m_unsynced.insert(key);
            m_writingBack = false;
            qDebug().noquote() << "[Storage] the keyring failed again, the session stays in memory:"
                               << (answer ? answer->errorText : QStringLiteral("timeout"));
            co_return;
        }
    }
    m_writingBack = false;
    m_memoryOnly = false;
    m_memory = MemorySecretStore(); // the keyring holds it all now
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    if (m_memoryOnly)
        co_return co_await m_memory.read(key);
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const auto answer = co_await runKeychainJob(job, m_timeoutMs, lateHandler());
    if (!answer) {
        fallBack(QStringLiteral("timeout"));
        co_return co_await m_memory.read(key);
    }
    if (answer->error == QKeychain::NoError)
        co_return answer->text;
    if (answer->error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    fallBack(answer->errorText);
    co_return co_await m_memory.read(key);
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    if (!m_memoryOnly) {
        auto* job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value);
        const auto answer = co_await runKeychainJob(job, m_timeoutMs, lateHandler());
        if (answer && answer->error == QKeychain::NoError)
            co_return;
        fallBack(answer ? answer->errorText : QStringLiteral("timeout"));
    }
    co_await m_memory.write(key, value);
    m_unsynced.insert(key);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    co_await m_memory.remove(key);
    if (m_memoryOnly) {
        m_unsynced.insert(key);
        co_return;
    }
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const auto answer = co_await runKeychainJob(job, m_timeoutMs, lateHandler());
    if (answer && (answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound))
        co_return;
    fallBack(answer ? answer->errorText : QStringLiteral("timeout"));
    m_unsynced.insert(key);
}
