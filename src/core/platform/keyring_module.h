#pragma once

// The system keyring's own module (QtKeychain, which reaches the secret service through
// libsecret), opened on the first secret read or written instead of at every start of the
// program. Both sides speak through the interface below only, defined here in full, so the
// module needs no symbol of the program that loads it.

#include <QString>

#include <functional>

// What a keyring job answered.
struct KeyringModuleAnswer {
    enum class Status { done, notFound, failed };
    Status status = Status::failed;
    QString errorText;
    QString text; // the secret a read found
};

class KeyringModule {
public:
    enum class Op { read, write, remove };
    virtual ~KeyringModule() = default;
    // Starts one job on the keyring of service (value: what a write stores). done runs once, on
    // the calling thread, when the keyring answers, however late (a prompt answered minutes
    // later); the job frees itself afterwards.
    virtual void start(Op op, const QString& service, const QString& key, const QString& value,
                       std::function<void(const KeyringModuleAnswer&)> done) = 0;
};

// The module's one exported function.
using KeyringModuleCreate = KeyringModule* (*)();
inline constexpr const char* kKeyringModuleEntry = "corvanta_keyring_module_create";
inline constexpr const char* kKeyringModuleName = "corvanta_keyring";

// The process's keyring, the module opened on the first call (UI thread); nullptr when it
// cannot be opened (the reason in *why, when given). Lives as long as the process.
KeyringModule* keyringModule(QString* why = nullptr);
