#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// Keeps the program to one running instance per user. The first instance
// holds a lock file and listens on a local socket private to the user; a
// later start finds the lock held, asks the first instance to come forward
// through the socket, and ends.
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // The socket's name: "zkmutex_single_instance", "_" and the program's
    // title, so that two different builds never see each other.
    static QString InstanceName(const QString& programTitle);

    // folder: where the lock file and the socket live (the user's runtime
    // folder in the program).
    SingleInstance(const QString& programTitle, const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first instance and now listens. False when
    // another instance runs; it has then been asked to come forward.
    bool ensureSingleInstance();

    QString socketPath() const { return m_socketPath; }

  signals:
    // A later start asked this instance to show its main window.
    void activationRequested();

  private:
    bool askRunningInstance();
    void onNewConnection();

    QString m_socketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

// The folder for the lock file and socket: the user's runtime folder, else the
// temporary folder.
QString SingleInstanceFolder();
