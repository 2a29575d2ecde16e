#include "app/kestrone_app.h"

#include <unistd.h>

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

QString UserRuntimeFolder() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (base.isEmpty() || !QFileInfo(base).isDir()) {
        base = QDir::tempPath() + QStringLiteral("/kestrone-%1").arg(::getuid());
        QDir().mkpath(base);
        QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return base;
}

SingleInstance::SingleInstance(QString folder)
    : m_folder(folder.isEmpty() ? UserRuntimeFolder() : std::move(folder)) {}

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
    m_lock = std::make_unique<QLockFile>(LockPath());
    // A lock left behind by a process that no longer runs is taken over at once.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) return true;
    if (m_lock->error() == QLockFile::LockFailedError) {
        m_lock->removeStaleLockFile();
        if (m_lock->tryLock(0)) return true;
    }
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
