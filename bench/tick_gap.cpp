// tick_gap: the window on the simulated machine with its real one-second update, while a
// user opens every page with its help document, over and over, and then while the help pane
// lays out a document of the largest size a help package may hold. Prints the longest gap
// between two updates; nothing the window shows may hold the update back (goal: < 1.2 s).
//   build/bench/tick_gap [seconds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QTextDocument>
#include <QTimer>

#include "skin/help_package_check.h"
#include "window/help_pane.h"
#include "window/kestrone_view.h"
#include "support/test_machine.h"
#include "support_qt/window_fixture.h"

using namespace kestrone;
using Clock = std::chrono::steady_clock;

namespace {

struct Gaps {
    std::vector<double> seconds;
    Clock::time_point last{};
    void Tick() {
        const Clock::time_point now = Clock::now();
        if (last != Clock::time_point{})
            seconds.push_back(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    double Longest() const {
        return seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;

    test::WindowMachine w;
    namespace fs = std::filesystem;
    fs::remove_all(w.skinFolder);
    fs::copy(test::ProgramPath("skin"), w.skinFolder, fs::copy_options::recursive);
    if (!w.StartWindow()) return 1;
    w.frame->show();
    CKestroneView* view = w.frame->View();

    Gaps gaps;
    QObject::connect(view, &CKestroneView::updated, [&] { gaps.Tick(); });

    // Every page, each with its help document; a user clicking three times a second.
    const int commands[] = {5006, 5118, 5008, 5115, 5106, 5107, 5103, 5005, 5004, 5100, 5116};
    size_t next = 0;
    int opened = 0;
    QTimer user;
    user.setInterval(330);
    QObject::connect(&user, &QTimer::timeout, [&] {
        view->OnSkinCommand(commands[next++ % std::size(commands)]);
        ++opened;
    });
    user.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    user.stop();
    const double pagesLongest = gaps.Longest();
    const size_t pagesTicks = gaps.seconds.size();

    // The largest document a package may hold, laid out in the pane between two updates.
    std::string big = "<html><body>";
    const std::string para = "<p>Kestrone watches the card's temperature, voltages and fan. </p>\n";
    while (big.size() + para.size() + 16 < HelpPackageLimits{}.maxEntry) big += para;
    big += "</body></html>";
    gaps.last = {};
    gaps.seconds.clear();
    double layoutSeconds = 0;
    QTimer::singleShot(1500, [&] {
        const Clock::time_point t0 = Clock::now();
        view->HelpPane()->show();
        view->HelpPane()->setHtml(QString::fromStdString(big));
        (void)view->HelpPane()->document()->size();  // the whole layout, now
        view->HelpPane()->repaint();
        layoutSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    });
    QTimer::singleShot(5000, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("pages and help documents opened: %d in %d s, %zu updates\n", opened, seconds,
                pagesTicks);
    std::printf("longest gap between updates while opening pages: %.3f s\n", pagesLongest);
    std::printf("a %zu-byte help document laid out and drawn in %.3f s; longest gap: %.3f s\n",
                big.size(), layoutSeconds, gaps.Longest());
    const bool ok = pagesLongest < 1.2 && gaps.Longest() < 1.2;
    std::printf("goal (< 1.2 s): %s\n", ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
