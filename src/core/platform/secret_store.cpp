#include "core/platform/secret_store.h"

#include "core/platform/provider_container.h"

#include "core/platform/keyring_module.h"
#include "core/platform/module_folder.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusError>
#include <QDebug>
#include <QDir>
#include <QLibrary>

#include <chrono>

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

// Carries a keyring job's answer to the coroutine that waits for it.
class KeyringAnswerRelay : public QObject {
    Q_OBJECT
public:
    KeyringModuleAnswer answer;
Q_SIGNALS:
    void answered();
};

// Runs a keyring job; nothing when it gave no answer in time. An answer after the time-out
// goes to late (true when the keyring did what was asked).
QCoro::Task<std::optional<KeyringModuleAnswer>> runKeyringJob(
    KeyringModule& module, KeyringModule::Op op, const QString& service, const QString& key,
    const QString& value, int timeoutMs, std::function<void(bool, const QString&)> late)
{
    auto relay = std::make_shared<KeyringAnswerRelay>();
    auto waiting = std::make_shared<bool>(true);
    // Made before the job starts, so that an answer given at once is not missed.
    auto finished = qCoro(relay.get(), &KeyringAnswerRelay::answered, std::chrono::milliseconds(timeoutMs));
    module.start(op, service, key, value,
                 [relay, waiting, late = std::move(late)](const KeyringModuleAnswer& answer) {
                     if (*waiting) {
                         relay->answer = answer;
                         Q_EMIT relay->answered();
                     } else if (late) {
                         // Only a done deed proves the keyring at work: a dismissed dialog
                         // reads as "not found" too.
                         late(answer.status == KeyringModuleAnswer::Status::done, answer.errorText);
                     }
                 });
    const auto result = co_await std::move(finished);
    *waiting = false;
    if (!result)
        co_return std::nullopt;
    co_return relay->answer;
}

} // namespace

KeyringModule* keyringModule(QString* why)
{
    struct Opened {
        KeyringModule* module = nullptr;
        QString failure;
    };
    // One attempt per folder; a module once opened stays (its jobs may answer at any time).
    static QHash<QString, Opened> opened;
    const QString folder = moduleFolder();
    auto it = opened.find(folder);
    if (it == opened.end()) {
        Opened o;
        QLibrary library(QDir(folder).filePath(QLatin1String(kKeyringModuleName)));
        if (auto create = reinterpret_cast<KeyringModuleCreate>(library.resolve(kKeyringModuleEntry)))
            o.module = create();
        if (!o.module)
            o.failure = library.errorString();
        it = opened.insert(folder, o);
    }
    if (!it->module && why)
        *why = it->failure;
    return it->module;
}

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{
}

void KeychainSecretStore::fallBack(const QString& why)
{
    if (!m_memoryOnly)
        qWarning().noquote() << "[Storage] keyring unavailable, the session stays in memory:" << why;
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

KeyringModule* KeychainSecretStore::openModule()
{
    QString why;
    KeyringModule* module = keyringModule(&why);
    if (!module) {
        fallBack(QStringLiteral("no keyring module (%1)").arg(why));
        return nullptr;
    }
    // Every keyring the module reaches on this platform (the secret service, KWallet) is on the
    // session bus: without one, the libraries its jobs load (libsecret, GIO) stay out.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        why = bus.lastError().message();
        fallBack(why.isEmpty() ? QStringLiteral("no session bus") : QStringLiteral("no session bus: ") + why);
        return nullptr;
    }
    return module;
}

// Puts what changed in memory into the keyring, one key after the other (new changes meanwhile
// go to memory and join the list), then leaves memory. A failure leaves the store in memory.
QCoro::Task<> KeychainSecretStore::writeBack()
{
    KeyringModule* keyring = keyringModule();
    if (!keyring)
        co_return;
    m_writingBack = true;
    std::weak_ptr<int> life = m_life;
    while (!m_unsynced.isEmpty()) {
        const QString key = *m_unsynced.constBegin();
        m_unsynced.remove(key);
        const std::optional<QString> value = co_await m_memory.read(key);
        const KeyringModule::Op op = value ? KeyringModule::Op::write : KeyringModule::Op::remove;
        const QString stored = value.value_or(QString());
        const auto answer =
            co_await runKeyringJob(*keyring, op, m_service, key, stored, m_timeoutMs, lateHandler());
        if (life.expired())
            co_return;
        const bool done = answer && (answer->status == KeyringModuleAnswer::Status::done ||
                                     (!value && answer->status == KeyringModuleAnswer::Status::notFound));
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
    KeyringModule* keyring = m_memoryOnly ? nullptr : openModule();
    if (!keyring)
        co_return co_await m_memory.read(key);
    const auto answer = co_await runKeyringJob(*keyring, KeyringModule::Op::read, m_service, key,
                                               QString(), m_timeoutMs, lateHandler());
    if (!answer) {
        fallBack(QStringLiteral("timeout"));
        co_return co_await m_memory.read(key);
    }
    if (answer->status == KeyringModuleAnswer::Status::done)
        co_return answer->text;
    if (answer->status == KeyringModuleAnswer::Status::notFound)
        co_return std::nullopt;
    fallBack(answer->errorText);
    co_return co_await m_memory.read(key);
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    if (KeyringModule* keyring = m_memoryOnly ? nullptr : openModule()) {
        const auto answer = co_await runKeyringJob(*keyring, KeyringModule::Op::write, m_service,
                                                   key, value, m_timeoutMs, lateHandler());
        if (answer && answer->status == KeyringModuleAnswer::Status::done)
            co_return;
        fallBack(answer ? answer->errorText : QStringLiteral("timeout"));
    }
    co_await m_memory.write(key, value);
    m_unsynced.insert(key);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    co_await m_memory.remove(key);
    KeyringModule* keyring = m_memoryOnly ? nullptr : openModule();
    if (!keyring) {
        m_unsynced.insert(key);
        co_return;
    }
    const auto answer = co_await runKeyringJob(*keyring, KeyringModule::Op::remove, m_service, key,
                                               QString(), m_timeoutMs, lateHandler());
    if (answer && (answer->status == KeyringModuleAnswer::Status::done ||
                   answer->status == KeyringModuleAnswer::Status::notFound))
        co_return;
    fallBack(answer ? answer->errorText : QStringLiteral("timeout"));
    m_unsynced.insert(key);
}

#include "secret_store.moc"
