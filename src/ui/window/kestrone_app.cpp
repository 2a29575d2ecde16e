#include "window/kestrone_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

namespace kestrone {

namespace {
constexpr char kProbe[] = "UWM_ARE_YOU_ME";
constexpr char kActivate[] = "ACTIVATE";
// Ours are far shorter; a caller that sends this much without ending its line is not ours.
constexpr size_t kLineLimit = 256;
// Callers heard at once, so a flood of calls holds no more memory than this.
constexpr size_t kMostCallers = 8;

std::string Trimmed(const std::string& line) {
    return QByteArray::fromStdString(line).trimmed().toStdString();
}
}  // namespace

// One call to the running copy, heard as its bytes come and hung up on when its time is up.
class SingleInstance::Caller : public QObject {
public:
    Caller(int end, QObject* parent)
        : QObject(parent), end(end), said(end, QSocketNotifier::Read, this) {
        timeUp.setSingleShot(true);
    }
    const int end;
    QSocketNotifier said;
    QTimer timeUp;
    std::string heard;
};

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

SingleInstance::SingleInstance(ILocalChannel& channel, QString folder)
    : m_channel(channel), m_folder(std::move(folder)) {
    if (m_folder.isEmpty()) m_folder = UserRuntimeFolder(&m_failure);
}

SingleInstance::~SingleInstance() {
    for (Caller* caller : m_callers) {
        const int end = caller->end;
        delete caller;  // its notifier first, then the end it watched
        m_channel.Close(end);
    }
    if (m_listening < 0) return;
    delete m_calls;
    m_channel.Close(m_listening);
    // Gone before the lock is let go, so a socket file always means a copy that runs or died.
    QFile::remove(SocketPath());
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

bool SingleInstance::ActivateRunning(int timeoutMs, QString* why) {
    QElapsedTimer clock;
    clock.start();
    // The lock is held, so whoever holds it listens now or in a moment: Connect keeps trying
    // for as long as it is told.
    const int end = m_channel.Connect(QFile::encodeName(SocketPath()).toStdString(), timeoutMs);
    if (end < 0) {
        if (why) {
            const QFileInfo place(SocketPath());
            if (place.isDir())
                *why = SocketPath() + QStringLiteral(": a folder is in the socket's place");
            else if (!place.exists() && !place.isSymLink())
                *why = SocketPath() + QStringLiteral(": the running copy made no socket");
            else
                *why = SocketPath() + QStringLiteral(": nobody answers there");
        }
        return false;
    }
    std::string answer;
    const int left = std::max(0, timeoutMs - static_cast<int>(clock.elapsed()));
    const bool answered = m_channel.Send(end, std::string(kProbe) + '\n') &&
                          m_channel.ReceiveLine(end, &answer, kLineLimit, left) &&
                          Trimmed(answer) == Token().toStdString() &&
                          m_channel.Send(end, std::string(kActivate) + '\n');
    m_channel.Close(end);
    if (!answered && why)
        *why = QStringLiteral("no answer within %1 s").arg((timeoutMs + 999) / 1000);
    return answered;
}

bool SingleInstance::Listen(std::function<void()> onActivate, QString* why) {
    m_onActivate = std::move(onActivate);
    std::string error;
    m_listening = m_channel.Listen(QFile::encodeName(SocketPath()).toStdString(), &error);
    if (m_listening < 0) {
        if (why) {
            *why = QFileInfo(SocketPath()).isDir()
                       ? SocketPath() + QStringLiteral(": a folder is in the socket's place")
                       : QString::fromLocal8Bit(error.c_str());
        }
        return false;
    }
    m_calls = new QSocketNotifier(m_listening, QSocketNotifier::Read, this);
    connect(m_calls, &QSocketNotifier::activated, this, &SingleInstance::TakeCalls);
    return true;
}

void SingleInstance::SetOnActivate(std::function<void()> onActivate) {
    m_onActivate = std::move(onActivate);
    if (m_activationPending && m_onActivate) {
        m_activationPending = false;
        m_onActivate();
    }
}

void SingleInstance::TakeCalls() {
    for (int end; (end = m_channel.Accept(m_listening)) >= 0;) {
        // The oldest makes room: a flood of silent calls cannot keep a real one out.
        if (m_callers.size() >= kMostCallers) HangUp(m_callers.front());
        auto* caller = new Caller(end, this);
        m_callers.push_back(caller);
        connect(&caller->said, &QSocketNotifier::activated, this, [this, caller] { Hear(caller); });
        connect(&caller->timeUp, &QTimer::timeout, this, [this, caller] { HangUp(caller); });
        caller->timeUp.start(kCallMs);
    }
}

void SingleInstance::Hear(Caller* caller) {
    const ILocalChannel::Read state = m_channel.Receive(caller->end, &caller->heard, kLineLimit);
    for (size_t newline; (newline = caller->heard.find('\n')) != std::string::npos;) {
        const std::string line = Trimmed(caller->heard.substr(0, newline));
        caller->heard.erase(0, newline + 1);
        if (line == kProbe) {
            // A caller that asks and never reads fills its own queue and is hung up on.
            if (!m_channel.Send(caller->end, Token().toStdString() + '\n')) return HangUp(caller);
        } else if (line == kActivate) {
            if (m_onActivate)
                m_onActivate();
            else
                m_activationPending = true;  // still starting: shown once there is a window
        } else {
            return HangUp(caller);  // not one of ours
        }
    }
    if (state == ILocalChannel::Read::kClosed || caller->heard.size() >= kLineLimit) HangUp(caller);
}

void SingleInstance::HangUp(Caller* caller) {
    // Called from the caller's own notifier or timer: stop both now, delete later.
    caller->said.setEnabled(false);
    caller->timeUp.stop();
    QObject::disconnect(&caller->said, nullptr, this, nullptr);
    QObject::disconnect(&caller->timeUp, nullptr, this, nullptr);
    m_channel.Close(caller->end);
    std::erase(m_callers, caller);
    caller->deleteLater();
}

}  // namespace kestrone
