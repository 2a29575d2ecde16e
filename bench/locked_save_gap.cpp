// locked_save_gap: the window on the simulated machine with its real one-second update while
// another program keeps the store's write lock for the whole run, and a user presses OK on the
// temperature page and on the preferences page in turn, every 1.5 s. Prints the longest gap
// between two updates and the longest OK (goal: gaps under 1.2 s).
//   build/bench/locked_save_gap [seconds] [store wait in ms, default the program's own]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include "controls/control_id.h"
#include "machine.h"
#include "pages/page_table.h"
#include "pages/side_page.h"
#include "support_qt/window_fixture.h"
#include "window/kestrone_view.h"

using namespace kestrone;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;

    test::WindowMachine w;
    if (argc > 2) SetStoreWait(*w.machine.machine, std::atoi(argv[2]));
    if (!w.StartWindow()) return 1;
    w.frame->show();
    CKestroneView* view = w.frame->View();

    sqlite3* other = nullptr;
    if (sqlite3_open((w.machine.machine->folder + "/registry.db").c_str(), &other) != SQLITE_OK ||
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot hold the store: %s\n", sqlite3_errmsg(other));
        return 1;
    }

    std::vector<double> gaps;
    Clock::time_point last{};
    QObject::connect(view, &CKestroneView::updated, [&] {
        const Clock::time_point now = Clock::now();
        if (last != Clock::time_point{})
            gaps.push_back(std::chrono::duration<double>(now - last).count());
        last = now;
    });

    const int commands[] = {skin_cmd::kTempItem, skin_cmd::kNormalSetting};
    int presses = 0, notSaved = 0;
    double longestOk = 0;
    QTimer user;
    user.setInterval(1500);
    QObject::connect(&user, &QTimer::timeout, [&] {
        view->OnSkinCommand(commands[presses % 2]);
        view->FinishSlide();
        CSidePage* page = view->VisiblePage();
        if (!page) return;
        if (auto* box = FindControl<QCheckBox>(page, 1001)) box->setChecked(!box->isChecked());
        const Clock::time_point t0 = Clock::now();
        if (auto* ok = FindControl<QAbstractButton>(page, 1)) ok->click();
        longestOk = std::max(longestOk, std::chrono::duration<double>(Clock::now() - t0).count());
        ++presses;
        if (view->VisiblePage() == page) ++notSaved;
    });
    user.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    user.stop();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    const double longest = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    std::printf(
        "store held by another program for %d s: %d OK presses (%d not saved, said), "
        "%zu updates\n",
        seconds, presses, notSaved, gaps.size() + 1);
    std::printf("longest OK: %.3f s; longest gap between updates: %.3f s\n", longestOk, longest);
    const bool ok = longest < 1.2 && !gaps.empty();
    std::printf("goal (< 1.2 s): %s\n", ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
