#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QLockFile>
#include <QObject>
#include <QString>

#include "ports/local_channel.h"

class QSocketNotifier;

namespace kestrone {

class CMainFrame;

// One Kestrone window per user: a lock file in the user's runtime folder says one runs, and
// a local socket beside it answers the "UWM_ARE_YOU_ME" probe and brings that window back.
// Callers are heard from the event loop, never waited for: one that says something else,
// too much or nothing at all is hung up on, and the window goes on.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a caller may take from its call to its last word.
    static constexpr int kCallMs = 3000;
    // How long a second start waits for the running copy's answer. The running copy listens
    // from its first moment but answers only once its start-up is over, which on a real card
    // or a loaded desktop takes seconds; a copy that dies meanwhile hangs up at once.
    static constexpr int kStartWaitMs = 20000;

    // `folder` holds the lock and the socket (the runtime folder by default); `channel`
    // carries the calls.
    explicit SingleInstance(ILocalChannel& channel, QString folder = QString());
    ~SingleInstance() override;

    // True when this process now holds the lock; false when another copy runs or the lock
    // cannot be taken at all, which Failure() then tells apart.
    bool Acquire();
    // Why the lock could not be taken when no other copy holds it; empty otherwise.
    const QString& Failure() const { return m_failure; }
    // Asks the running copy to come to the front; true when it answered the probe. Otherwise
    // `why`, when given, says what was found at the socket's place.
    bool ActivateRunning(int timeoutMs = kStartWaitMs, QString* why = nullptr);
    // Starts answering probes, with the reason in `why` when it cannot; `onActivate` runs when
    // another start asks for the window.
    bool Listen(std::function<void()> onActivate = {}, QString* why = nullptr);
    // What runs when another start asks for the window; a request heard before there was
    // anything to show runs it at once.
    void SetOnActivate(std::function<void()> onActivate);

    const QString& Folder() const { return m_folder; }
    QString LockPath() const;
    QString SocketPath() const;
    // The probe's answer: the same for every copy of the program.
    static QByteArray Token();

private:
    class Caller;
    void TakeCalls();
    void Hear(Caller* caller);
    void HangUp(Caller* caller);

    ILocalChannel& m_channel;
    QString m_folder;
    QString m_failure;
    std::unique_ptr<QLockFile> m_lock;
    int m_listening = -1;
    QSocketNotifier* m_calls = nullptr;
    std::vector<Caller*> m_callers;
    std::function<void()> m_onActivate;
    bool m_activationPending = false;
};

// The runtime folder for per-user files: $XDG_RUNTIME_DIR, else a private folder in /tmp,
// made by this user, owned by this user and closed to others. Empty, with the reason in
// `why`, when no such folder can be had.
QString UserRuntimeFolder(QString* why = nullptr);

}  // namespace kestrone
