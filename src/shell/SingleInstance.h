#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

// Keeps the program to one running instance per user. The first instance
// holds a lock file and listens on a local socket private to the user; a
// later start finds the lock held, hands its paths to the first instance
// through the socket (asking it to come forward) and ends.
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
    // another instance runs; it has then been handed `paths` (absolute paths of
    // files and folders to add, possibly none) and asked to come forward.
    bool ensureSingleInstance(const QStringList& paths = {});

    QString socketPath() const { return m_socketPath; }

    // A request as it travels through the socket, and back; exposed for tests.
    static QByteArray EncodeRequest(const QStringList& paths);
    // False while the bytes do not yet hold a whole request (or never will).
    static bool DecodeRequest(QByteArray& pending, QStringList& paths);

  signals:
    // A later start asked this instance to show its main window and add the
    // paths, as a drop, when there are any.
    void activationRequested(const QStringList& paths);

  private:
    bool handOver(const QStringList& paths);
    void onNewConnection();
    void readRequest(QLocalSocket* socket);

    QString m_socketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

// The folder for the lock file and socket: the user's runtime folder, else the
// temporary folder.
QString SingleInstanceFolder();
