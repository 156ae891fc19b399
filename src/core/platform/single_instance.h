#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running program per user. The first start listens on a local socket named for the user;
// a later start (the operating system opening a link with the program) hands its links to the
// running one over that socket and ends. A received link is an event for the link service.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kProbeTimeoutMs = 500;
    static constexpr int kHandOverTimeoutMs = 3000;
    static constexpr int kMaxMessageBytes = 16 * 1024;

    explicit SingleInstance(QString serverName = defaultServerName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket name of this user ("corvanta-" and a digest of the user and home folder).
    static QString defaultServerName();

    // True when this process is to run: it now listens, or nothing could be listened on (it
    // still runs, alone). False when another instance answers: hand over and end.
    bool becomePrimary();
    bool isListening() const;
    QString serverName() const { return m_name; }

    // Gives links to the running instance (none only brings it forward). Used by a start that
    // is about to end, before any window exists: it waits at most timeoutMs for each step.
    bool handOver(const QStringList& links, int timeoutMs = kHandOverTimeoutMs) const;

Q_SIGNALS:
    void linkReceived(const QString& link);
    // A later start asked for the window, with or without links.
    void activationRequested();

private:
    void onNewConnection();
    void readFrom(QLocalSocket* socket);
    bool listenOn();

    QString m_name;
    QLocalServer* m_server = nullptr;
};
