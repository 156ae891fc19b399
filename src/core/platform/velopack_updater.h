#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The installer framework's updater program ("Update.exe"), which sits one folder above an
// installed application's own folder and replaces the application once it has exited.
class UpdaterProcess {
public:
    virtual ~UpdaterProcess() = default;
    // Where the updater program would be (native separators).
    virtual QString updaterPath() const = 0;
    virtual bool updaterExists() const = 0;
    // Starts program detached with args as given, never through a shell; throws with the
    // reason when it does not start.
    virtual void startDetached(const QString& program, const QStringList& args) = 0;
    virtual qint64 processId() const = 0;
    // Ends this application with exit code 0 so that the updater can replace its files.
    virtual void exitApplication() = 0;
};

// The updater beside the running executable.
class VelopackUpdater : public UpdaterProcess {
public:
    // appDir: the running executable's folder (QCoreApplication::applicationDirPath() when empty).
    explicit VelopackUpdater(QString appDir = {});

    QString updaterPath() const override;
    bool updaterExists() const override;
    void startDetached(const QString& program, const QStringList& args) override;
    qint64 processId() const override;
    void exitApplication() override;

private:
    QString m_appDir;
};
