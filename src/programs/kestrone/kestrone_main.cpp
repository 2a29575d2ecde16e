// kestrone: the skinned window. Start-up checks, one window per user, the view with its
// once-a-second update, the icon in the notification area.
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <QApplication>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include "common/journal.h"
#include "common/startup.h"
#include "common/unix_local_channel.h"
#include "dialogs/qt_countdown_question.h"
#include "document/kestrone_doc.h"
#include "window/kestrone_app.h"
#include "window/kestrone_view.h"
#include "window/main_frame.h"
#include "window/qt_ports.h"

using namespace kestrone;

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_stopRequested = false;

void OnStopSignal(int sig) {
    const char c = static_cast<char>(sig);
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// The stop signals end the run as the Exit command does, so the exit steps run. Caught
// from the start: one that comes while the window is still being built ends the run as
// soon as it would begin.
void CatchStopSignals(QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &c, 1);
        g_stopRequested = true;
        // A box or the countdown may hold a loop of its own; quit alone would wait for it.
        RequestStop();
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int Usage(FILE* out, int code) {
    std::fputs("usage: kestrone [--machine=sim|host] [-M]\n", out);
    std::fputs(kMachineOptionUsage, out);
    std::fputs("  -M         start hidden in the notification area\n", out);
    return code;
}

// Our own options come out first; what is left (the start option) is the command line the
// view looks at. An exit status when the program ends here: a mistyped option is refused
// rather than started without.
std::optional<int> ParseArguments(int argc, char** argv, std::string* machine, QStringList* rest) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (TakeMachineOption(a, machine)) continue;
        if (a == "--help" || a == "-h") return Usage(stdout, 0);
        if (a != "-M" && a != "-m") {
            std::fprintf(stderr, "kestrone: unknown argument \"%s\"\n", a.c_str());
            return Usage(stderr, 2);
        }
        *rest << QString::fromLocal8Bit(argv[i]);
    }
    return std::nullopt;
}

// The display the window system would be asked for, in words: "the display \":0\"".
std::string DisplayNamed() {
    auto env = [](const char* name) { return qEnvironmentVariable(name).toStdString(); };
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return "the window system \"" + env("QT_QPA_PLATFORM") + "\" (QT_QPA_PLATFORM)";
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return "the Wayland display \"" + env("WAYLAND_DISPLAY") + "\"";
    std::string text = "the display \"" + env("DISPLAY") + "\"";
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        text += " (nor the Wayland display \"" + env("WAYLAND_DISPLAY") + "\")";
    return text;
}

// Qt ends a start whose window system cannot be reached with abort() and advice to
// reinstall; while the application object is made, that end says which display it was, with
// an ordinary failure status. What Qt says on the way is kept until the start has worked.
QtMessageHandler g_qtHandler = nullptr;
QList<std::tuple<QtMsgType, QString, QByteArray>>* g_startMessages = nullptr;

void OnQtMessageDuringStart(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
    if (type != QtFatalMsg) {
        if (g_startMessages) g_startMessages->append({type, text, QByteArray(context.category)});
        return;
    }
    std::fprintf(stderr,
                 "kestrone: %s cannot be reached: no window system answers there, or this "
                 "user may not use it\n",
                 DisplayNamed().c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// The application object, or the end of the program when no display can be had.
std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
    QList<std::tuple<QtMsgType, QString, QByteArray>> said;
    g_startMessages = &said;
    g_qtHandler = qInstallMessageHandler(OnQtMessageDuringStart);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_qtHandler);
    g_startMessages = nullptr;
    for (const auto& [type, text, category] : said) {
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        if (g_qtHandler)
            g_qtHandler(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
    return app;
}

bool HasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// One window per user: a copy already running is brought forward instead. An exit status
// when this copy ends here.
std::optional<int> BeTheOnlyCopy(SingleInstance& single) {
    if (single.Acquire()) return std::nullopt;
    if (!single.Failure().isEmpty()) {
        std::fprintf(stderr, "kestrone: cannot make sure that only one copy runs: %s\n",
                     qPrintable(single.Failure()));
        return 1;
    }
    // The running copy may still be starting, or its desktop loaded: it is waited for. A start
    // that gave up silently would leave the window hidden with nothing said.
    QString why;
    if (single.ActivateRunning(SingleInstance::kStartWaitMs, &why)) return 0;
    std::fprintf(stderr,
                 "kestrone: a copy already runs but did not answer (%s); its window was not "
                 "brought forward\n",
                 qPrintable(why));
    return 1;
}

// Listening begins before anything else, so that a second start made while this one is still
// starting finds it and is answered once the window is there.
void ListenForSecondStarts(SingleInstance& single) {
    QString why;
    if (single.Listen({}, &why)) return;
    std::fprintf(stderr,
                 "kestrone: %s; a second start will not be able to bring this window forward\n",
                 qPrintable(why));
}

// The machine, opened and locked; false after a box that says why it cannot be. The one-window
// rule is per user; a headless monitor on the same machine counts too.
bool OpenMachineOrSay(const std::string& kind, LockedMachine* run, QtMessages& messages) {
    std::string error;
    if (OpenLockedMachine(kind, run, &error)) return true;
    std::fprintf(stderr, "kestrone: %s\n", error.c_str());
    // Only the lock's reason lacks its full stop.
    messages.MessageBox("Kestrone", run->machine ? error + "." : error, MB_ICONHAND);
    return false;
}

// Start-up's boxes also go to standard error, where a start from a terminal or a desktop
// session's log keeps them, and in front of nothing: the progress window goes first.
class StartupMessages final : public IUserMessages {
public:
    explicit StartupMessages(QtMessages& boxes) : boxes_(boxes) {}
    void SetProgress(StartupProgress* progress) { progress_ = progress; }

protected:
    int Show(const std::string& caption, const std::string& text, uint32_t type) override {
        // The box's title is no part of the message; each line of it carries the name.
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = std::min(text.find('\n', at), text.size());
            if (end > at)
                std::fprintf(stderr, "kestrone: %.*s\n", static_cast<int>(end - at),
                             text.data() + at);
            at = end + 1;
        }
        if (progress_) progress_->hide();
        return boxes_.MessageBox(caption, text, type);
    }

private:
    QtMessages& boxes_;
    StartupProgress* progress_ = nullptr;
};

// What the real machine's start-up did, on standard error; why the card's monitor bus was
// not found also in a box, since without it nothing can be read.
void SayHostStart(const HostCardState& host, QtMessages& messages) {
    std::string text;
    for (const std::string& line : host.said) {
        std::fprintf(stderr, "kestrone: %s\n", line.c_str());
        // A box wraps long lines, so each adapter gets a paragraph instead of an indent.
        const size_t start = line.find_first_not_of(' ');
        text += "\n" + (start == std::string::npos ? std::string() : line.substr(start)) + "\n";
    }
    if (host.busMissing)
        messages.MessageBox("Kestrone", "The card's monitor chip was not found.\n" + text,
                            MB_ICONEXCLAMATION);
}

// The window over a started document, until the run ends; the exit status.
int RunWindow(std::unique_ptr<CKestroneDoc> doc, Machine& machine, QtCountdownQuestion& question,
              SingleInstance& single, const QStringList& rest) {
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    if (!tray)
        std::fputs(
            "kestrone: this desktop has no notification area; minimising goes to the taskbar\n",
            stderr);
    auto frame = std::make_unique<CMainFrame>(*doc, tray);
    question.SetParent(frame.get());
    if (!frame->View()->OnInitialUpdate(rest)) return kStartupCheckStatus;
    if (!frame->IsIconic()) {
        frame->show();
        frame->raise();
        frame->activateWindow();
    }
    // After the first showing, so a second start made during start-up is not undone by -M.
    single.SetOnActivate([f = frame.get()] { f->OnCommand(tray_cmd::kMaximize); });
    // Start-up's temporaries (detection, templates, pictures before they are shared) are
    // gone; give their pages back instead of keeping them for the whole run.
    QTimer::singleShot(0, [] { malloc_trim(0); });
    // Likewise a closed page's picture (0.3 MB, 1.1 MB on a screen scaled by 2): freed, it
    // would stay in the heap until the next opening.
    QObject::connect(
        frame->View(), &CKestroneView::panelClosed, frame.get(), [] { malloc_trim(0); },
        Qt::QueuedConnection);

    const int code = g_stopRequested ? 0 : QApplication::exec();
    question.SetParent(nullptr);
    // The window is gone: the last save may wait for a store another program holds.
    SetStoreWait(machine, kStartStoreWaitMs);
    frame.reset();  // the view's end runs the exit steps
    if (const std::string& lost = doc->ExitSaveProblem(); !lost.empty())
        std::fprintf(stderr, "%skestrone: %s\n", JournalPrefix(2, kJournalError), lost.c_str());
    doc.reset();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::string kind = "sim";
    QStringList rest;
    if (const auto status = ParseArguments(argc, argv, &kind, &rest)) return *status;
    if (!HasDisplay()) {
        std::fputs("kestrone: no display to show the window on (use kestrone-monitor here)\n",
                   stderr);
        return 1;
    }

    const std::unique_ptr<QApplication> app = MakeApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrone"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(CMainFrame::ProgramIcon());
    CatchStopSignals(app.get());

    UnixLocalChannel channel;
    SingleInstance single(channel);
    if (const auto status = BeTheOnlyCopy(single)) return *status;
    ListenForSecondStarts(single);

    QtMessages messages;
    LockedMachine run;
    if (!OpenMachineOrSay(kind, &run, messages)) return 1;
    SayHostStart(run.host, messages);
    StartupMessages startupMessages(messages);
    Ports ports = run.machine->GetPorts();
    ports.messages = &startupMessages;
    QtCountdownQuestion question;
    ports.question = &question;
    // A start hidden in the tray (the desktop's autostart) shows nothing until asked to.
    const bool hidden =
        rest.size() == 1 && (rest[0] == QLatin1String("-M") || rest[0] == QLatin1String("-m"));
    std::unique_ptr<StartupProgress> progress;
    if (!hidden) {
        progress = std::make_unique<StartupProgress>();
        progress->SetStage(QStringLiteral("Detecting the graphics card..."));
        startupMessages.SetProgress(progress.get());
    }
    ProgressClock clock(ports.clock, progress.get());
    ports.clock = &clock;

    // A missing settings tree is named, and the start fails, rather than ending in silence.
    StartupOptions startup;
    startup.nameMissingSettings = true;
    auto doc = std::make_unique<CKestroneDoc>(ports, startup);
    startupMessages.SetProgress(nullptr);
    progress.reset();
    clock.Detach();
    // The exit port has ended the process already; where it returns, the start still failed.
    if (!doc->IsStarted()) return kStartupCheckStatus;
    return RunWindow(std::move(doc), *run.machine, question, single, rest);
}
