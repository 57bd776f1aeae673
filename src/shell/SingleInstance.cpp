#include "shell/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// "DZR1": a request of this program, in the form of this version.
constexpr quint32 kRequestMagic = 0x445A5231;
constexpr char kAcknowledgement[] = "ok\n";
// A request larger than this is not one of ours.
constexpr qsizetype kRequestLimit = 64 * 1024 * 1024;
constexpr int kConnectTimeoutMs = 1000;
// How long a second start waits for the first to take its request: long
// enough for a first instance busy painting after a large drop.
constexpr int kAnswerTimeoutMs = 10000;
// How long a second start waits for a first instance that holds the lock but
// is still starting up and not yet listening.
constexpr int kStartupWaitMs = 3000;

// The property that holds what a connection has sent so far.
constexpr char kPendingProperty[] = "duzerePendingRequest";

} // namespace

QString SingleInstance::InstanceName(const QString& programTitle) {
    return QStringLiteral("zkmutex_single_instance_") + programTitle;
}

PrivateFolder MakePrivateFolder(const QString& parent, const QString& name) {
    const QString path = QDir(parent).filePath(name);
#ifndef Q_OS_UNIX
    // Elsewhere the user's runtime and cache folders are the user's alone.
    if (!QDir().mkpath(path)) {
        return PrivateFolder{{}, path + QStringLiteral(" cannot be made")};
    }
    return {path, {}};
#else
    const QByteArray native = QFile::encodeName(path);
    auto refused = [&path](const QString& why) { return PrivateFolder{{}, path + ' ' + why}; };
    auto systemReason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return refused(QStringLiteral("cannot be made: ") + systemReason(errno));
    }
    // lstat, so that a link planted in place of the folder is never followed.
    struct stat named {};
    if (::lstat(native.constData(), &named) != 0) {
        return refused(QStringLiteral("cannot be read: ") + systemReason(errno));
    }
    if (S_ISLNK(named.st_mode)) {
        return refused(QStringLiteral("is a symbolic link"));
    }
    if (!S_ISDIR(named.st_mode)) {
        return refused(QStringLiteral("is not a folder"));
    }
    if (named.st_uid != ::geteuid()) {
        return refused(QStringLiteral("belongs to another user"));
    }
    if ((named.st_mode & 0777) != 0700) {
        // Changed through the folder just checked, never through a name that
        // may meanwhile lead elsewhere.
        const int descriptor =
            ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) {
            return refused(QStringLiteral("cannot be made private: ") + systemReason(errno));
        }
        struct stat opened {};
        const bool same = ::fstat(descriptor, &opened) == 0 && opened.st_dev == named.st_dev &&
                          opened.st_ino == named.st_ino;
        const int error = !same ? EAGAIN : ::fchmod(descriptor, 0700) == 0 ? 0 : errno;
        ::close(descriptor);
        if (error != 0) {
            return refused(QStringLiteral("cannot be made private: ") + systemReason(error));
        }
    }
    return {path, {}};
#endif
}

PrivateFolder SingleInstanceFolder(const QString& runtimeFolder, const QString& cacheFolder) {
    const QString name = QStringLiteral("duzere");
    if (!runtimeFolder.isEmpty()) {
        return MakePrivateFolder(runtimeFolder, name);
    }
    if (cacheFolder.isEmpty()) {
        return {{}, QStringLiteral("there is neither a runtime folder nor a cache folder")};
    }
    // The cache folder may not exist yet; it is the user's own.
    QDir().mkpath(cacheFolder);
    return MakePrivateFolder(cacheFolder, name);
}

PrivateFolder SingleInstanceFolder() {
    // Qt gives no runtime folder when XDG_RUNTIME_DIR is unset and the folder
    // it would use instead belongs to another user.
    return SingleInstanceFolder(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

QByteArray SingleInstance::EncodeRequest(const QStringList& paths) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << paths;
    QByteArray request;
    QDataStream header(&request, QIODevice::WriteOnly);
    header << kRequestMagic << quint32(body.size());
    return request + body;
}

bool SingleInstance::DecodeRequest(QByteArray& pending, QStringList& paths) {
    constexpr qsizetype headerSize = 8;
    if (pending.size() < headerSize) {
        return false;
    }
    QDataStream header(pending);
    quint32 magic = 0;
    quint32 size = 0;
    header >> magic >> size;
    if (magic != kRequestMagic || qsizetype(size) > kRequestLimit) {
        pending.clear();
        return false;
    }
    if (pending.size() < headerSize + qsizetype(size)) {
        return false;
    }
    QDataStream body(pending.mid(headerSize, size));
    body.setVersion(QDataStream::Qt_6_0);
    QStringList decoded;
    body >> decoded;
    pending.clear();
    if (body.status() != QDataStream::Ok) {
        return false;
    }
    paths = decoded;
    return true;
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

bool SingleInstance::handOver(const QStringList& paths) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    socket.write(EncodeRequest(paths));
    socket.flush();
    // The answer tells that the paths arrived; a first instance that does not
    // answer in time is left to itself.
    QElapsedTimer waited;
    waited.start();
    QByteArray answer;
    while (!answer.contains('\n') && waited.elapsed() < kAnswerTimeoutMs &&
           socket.state() == QLocalSocket::ConnectedState) {
        if (socket.waitForReadyRead(100)) {
            answer += socket.readAll();
        }
    }
    answer += socket.readAll();
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::ensureSingleInstance(const QStringList& paths) {
    if (!m_lock.tryLock(0)) {
        // Another instance lives. It may still be starting: give its socket a
        // moment to appear; end quietly either way.
        QElapsedTimer waited;
        waited.start();
        while (!handOver(paths) && waited.elapsed() < kStartupWaitMs) {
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

void SingleInstance::readRequest(QLocalSocket* socket) {
    QByteArray pending = socket->property(kPendingProperty).toByteArray() + socket->readAll();
    QStringList paths;
    if (DecodeRequest(pending, paths)) {
        socket->write(kAcknowledgement);
        socket->flush();
        emit activationRequested(paths);
    }
    socket->setProperty(kPendingProperty, pending);
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // The request may have arrived with the connection itself.
        if (socket->bytesAvailable() > 0) {
            readRequest(socket);
        }
    }
}
