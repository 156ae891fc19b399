// The keyring module: QtKeychain's jobs behind the plain interface of
// core/platform/keyring_module.h.
#include "core/platform/keyring_module.h"

#include <QtGlobal>
#include <qt6keychain/keychain.h>

namespace {

// Holds no state of its own: each start() makes a separate job that carries its callback, so
// several calls can be pending at once.
class QtKeychainModule final : public KeyringModule {
public:
    void start(Op op, const QString& service, const QString& key, const QString& value,
               std::function<void(const KeyringModuleAnswer&)> done) override
    {
        QKeychain::Job* job = nullptr;
        switch (op) {
        case Op::read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case Op::write: {
            // Kept under its own type until the value is set, since the base Job has no
            // setTextData().
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setTextData(value);
            job = write;
            break;
        }
        case Op::remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        // Never freed while its call is pending (libsecret calls back into it): it deletes
        // itself once finished.
        job->setAutoDelete(true);
        job->setKey(key);
        // Connected before start(), so the end of the job can't be missed. The callback moves into
        // the connection and is released with the job.
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [done = std::move(done)](QKeychain::Job* finished) {
                             KeyringModuleAnswer answer;
                             switch (finished->error()) {
                             case QKeychain::NoError:
                                 answer.status = KeyringModuleAnswer::Status::done;
                                 break;
                             // A missing entry has a status of its own, so the caller can tell
                             // "nothing stored" from a keyring that failed.
                             case QKeychain::EntryNotFound:
                                 answer.status = KeyringModuleAnswer::Status::notFound;
                                 break;
                             default:
                                 answer.status = KeyringModuleAnswer::Status::failed;
                                 break;
                             }
                             answer.errorText = finished->errorString();
                             // The cast succeeds for a read job only; after a write or a remove
                             // the answer's text keeps its default.
                             if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                                 answer.text = read->textData();
                             // Calling an empty std::function would throw, so a caller that
                             // doesn't care for the result may pass none.
                             if (done)
                                 done(answer);
                         });
        job->start();
    }
};

} // namespace

// The caller receives a raw pointer that nothing here keeps or frees.
extern "C" Q_DECL_EXPORT KeyringModule* corvanta_keyring_module_create()
{
    return new QtKeychainModule;
}
