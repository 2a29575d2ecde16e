#pragma once

#include <memory>
#include <string>

#include <QImage>
#include <QStringList>

#include "document/kestrone_doc.h"
#include "window/main_frame.h"
#include "support/program_machine.h"

namespace kestrone::test {

// The whole simulated machine in a temporary program folder with the built help package and
// a small skin of the test's own; the window is made on demand.
class WindowMachine {
public:
    // `skinIni` becomes <program>/skin/Skin.ini; the pictures it names are drawn as plain
    // colour blocks of the sizes given here.
    explicit WindowMachine(const std::string& skinIni = DefaultSkin());
    ~WindowMachine();

    // A skin with every element: background 300 x 200, doors 95 wide, two voltage readouts,
    // one temperature, one fan and two clocks.
    static std::string DefaultSkin();
    static void WriteImage(const std::string& path, QSize size, QColor colour);

    // Starts the document; false when a start-up check ended it.
    bool StartDocument();
    // Creates the frame and runs the view's initial update.
    bool StartWindow(const QStringList& arguments = {}, bool tray = false);

    ProgramMachine machine;
    std::unique_ptr<CKestroneDoc> doc;
    std::unique_ptr<CMainFrame> frame;
    std::string skinFolder;
};

}  // namespace kestrone::test
