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

    // folder: where the lock file and the socket live, a folder private to the
    // user (SingleInstanceFolder in the program).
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

// A folder that only its user can enter, or why there is none.
struct PrivateFolder {
    QString path;    // empty when there is none
    QString problem; // why there is none, naming the folder
};

// The folder `name` inside parent, made with mode 0700 when it is missing. An
// existing one is taken only when it is a folder (not a symbolic link) of
// this user; whatever access it gives the group or others is taken away.
PrivateFolder MakePrivateFolder(const QString& parent, const QString& name);

// The folder for the lock file and the socket: "duzere" in runtimeFolder, or,
// when there is none, in cacheFolder. Never a folder that others can write
// to, such as the shared temporary folder: there, another user could hold the
// lock or listen in place of the running instance.
PrivateFolder SingleInstanceFolder(const QString& runtimeFolder, const QString& cacheFolder);
// The same in the user's runtime folder, else in the user's cache folder.
PrivateFolder SingleInstanceFolder();
