#include "window/kestrone_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kestrone {

namespace {
constexpr char kProbe[] = "UWM_ARE_YOU_ME";
constexpr char kActivate[] = "ACTIVATE";
}  // namespace

QString UserRuntimeFolder(QString* why) {
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime;
    // In a folder everyone may write to, a name can be taken first by someone else: use the
    // folder only when this user made it and nobody else can enter it.
    const QString base = QDir::tempPath() + QStringLiteral("/kestrone-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(base);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = base + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    struct stat st {};
    QString fault;
    if (::lstat(path.constData(), &st) != 0)
        fault = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISDIR(st.st_mode))
        fault = QStringLiteral("not a folder");
    else if (st.st_uid != ::getuid())
        fault = QStringLiteral("the folder belongs to another user");
    else if (st.st_mode & 077)
        fault = QStringLiteral("the folder is open to other users");
    if (!fault.isEmpty()) {
        if (why) *why = base + QStringLiteral(": ") + fault;
        return QString();
    }
    return base;
}

SingleInstance::SingleInstance(QString folder) : m_folder(std::move(folder)) {
    if (m_folder.isEmpty()) m_folder = UserRuntimeFolder(&m_failure);
}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
}

QString SingleInstance::LockPath() const {
    return m_folder + QStringLiteral("/Dravo Kestrone.lock");
}
QString SingleInstance::SocketPath() const {
    return m_folder + QStringLiteral("/Dravo Kestrone.socket");
}

QByteArray SingleInstance::Token() {
    // Every copy derives the same number from the message's name, as a registered message
    // gives every module the same number for the same name.
    const QByteArray hash =
        QCryptographicHash::hash(kProbe, QCryptographicHash::Sha1).toHex().left(8);
    return QByteArray(kProbe) + ':' + hash;
}

bool SingleInstance::Acquire() {
    if (m_folder.isEmpty()) {
        if (m_failure.isEmpty()) m_failure = QStringLiteral("no runtime folder");
        return false;
    }
    m_failure.clear();
    m_lock = std::make_unique<QLockFile>(LockPath());
    // A lock left behind by a process that no longer runs is taken over at once.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) return true;
    if (m_lock->error() == QLockFile::LockFailedError) {
        m_lock->removeStaleLockFile();
        if (m_lock->tryLock(0)) return true;
        // A folder in the lock's place looks like a lock nobody can take.
        if (m_lock->error() == QLockFile::LockFailedError && !QFileInfo(LockPath()).isDir())
            return false;  // another copy runs
    }
    // Not held by anyone: the lock cannot be made here (no folder, no right, a folder in its
    // place). Saying "already running" would hide the real fault.
    const QFileInfo lock(LockPath());
    if (lock.isDir())
        m_failure = LockPath() + QStringLiteral(": a folder is in the lock file's place");
    else if (!QFileInfo(m_folder).isDir())
        m_failure = m_folder + QStringLiteral(": no such folder");
    else if (!QFileInfo(m_folder).isWritable())
        m_failure = m_folder + QStringLiteral(": not writable");
    else
        m_failure = LockPath() + QStringLiteral(": cannot be created");
    return false;
}

bool SingleInstance::ActivateRunning(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(QByteArray(kProbe) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs) || !socket.waitForReadyRead(timeoutMs)) return false;
    if (socket.readLine().trimmed() != Token()) return false;
    socket.write(QByteArray(kActivate) + '\n');
    socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen(std::function<void()> onActivate) {
    m_onActivate = std::move(onActivate);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file still there is one a dead copy left.
    QLocalServer::removeServer(SocketPath());
    if (!m_server->listen(SocketPath())) return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                while (peer->canReadLine()) {
                    const QByteArray line = peer->readLine().trimmed();
                    if (line == kProbe) {
                        peer->write(Token() + '\n');
                        peer->flush();
                    } else if (line == kActivate) {
                        if (m_onActivate) m_onActivate();
                    } else {
                        peer->disconnectFromServer();  // not one of ours
                        return;
                    }
                }
                // A peer that never ends its line cannot hold memory for long.
                if (peer->bytesAvailable() > 256) peer->abort();
            });
        }
    });
    return true;
}

}  // namespace kestrone
