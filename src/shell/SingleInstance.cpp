#include "shell/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr char kActivateRequest[] = "activate\n";
constexpr int kConnectTimeoutMs = 1000;
// How long a second start waits for a first instance that holds the lock but
// is still starting up and not yet listening.
constexpr int kStartupWaitMs = 3000;

} // namespace

QString SingleInstance::InstanceName(const QString& programTitle) {
    return QStringLiteral("zkmutex_single_instance_") + programTitle;
}

QString SingleInstanceFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder;
}

SingleInstance::SingleInstance(const QString& programTitle, const QString& folder, QObject* parent)
    : QObject(parent), m_socketPath(QDir(folder).filePath(InstanceName(programTitle))),
      m_lock(m_socketPath + QStringLiteral(".lock")) {
    // A lock left by a crashed instance is taken over at once: the process
    // named in it is gone.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (m_server) {
        m_server->close();
    }
}

bool SingleInstance::askRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    socket.write(kActivateRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::ensureSingleInstance() {
    if (!m_lock.tryLock(0)) {
        // Another instance lives. It may still be starting: give its socket a
        // moment to appear; end quietly either way.
        QElapsedTimer waited;
        waited.start();
        while (!askRunningInstance() && waited.elapsed() < kStartupWaitMs) {
            QThread::msleep(100);
        }
        return false;
    }
    // Only the holder of the lock may clear a socket left behind by a crash,
    // so a live instance's socket is never taken away.
    QLocalServer::removeServer(m_socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // Without the socket the program still runs; a later start then finds the
    // lock held and ends without raising this one.
    m_server->listen(m_socketPath);
    return true;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readRequest = [this, socket] {
            if (socket->readAll().contains("activate")) {
                emit activationRequested();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        // The request may have arrived with the connection itself.
        if (socket->bytesAvailable() > 0) {
            readRequest();
        }
    }
}
