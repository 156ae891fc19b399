#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

// The stores that hold one user's data on disk (response cache, offline queue, local
// documents). The session wipes them, in registration order, when the user changes.
class DiskCaches {
public:
    using Wiper = std::function<QCoro::Task<>()>;
    void registerWiper(QString name, Wiper wiper);
    // Runs every wiper; a failing one is logged and the others still run.
    QCoro::Task<> clearAll();
    QStringList names() const;

private:
    QList<std::pair<QString, Wiper>> m_wipers;
};

// Biometric unlock: the desktop build has no biometric reader.
class BiometricService {
public:
    virtual ~BiometricService() = default;
    virtual bool canUseBiometrics() const { return false; }
};
