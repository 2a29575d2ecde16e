// The window on the whole simulated machine with the skin the program ships, shown and past
// its first few updates: the starting point of the window benchmarks.
#pragma once

#include <filesystem>

#include <QApplication>

#include "support/program_machine.h"
#include "support_qt/window_fixture.h"
#include "window/kestrone_view.h"

namespace kestrone::bench {

inline void UseShippedSkin(test::WindowMachine& w) {
    namespace fs = std::filesystem;
    fs::remove_all(w.skinFolder);
    fs::copy(test::ProgramPath("skin"), w.skinFolder, fs::copy_options::recursive);
}

// False when the window did not start. Error logging is off so that the benchmark measures
// the window, not the log file.
inline bool StartShippedWindow(test::WindowMachine& w) {
    UseShippedSkin(w);
    if (!w.StartWindow()) return false;
    w.doc->m_bErrorLog = 0;
    w.frame->show();
    for (int i = 0; i < 3; ++i) w.frame->View()->OnUpdateTimer(1);
    QApplication::processEvents();
    return true;
}

}  // namespace kestrone::bench
