/*
 * Prepares a program folder with a skin for window tests and starts the document and the main
 * frame on request. The constructor only writes files; StartDocument then builds the document on
 * the machine's ports, and StartWindow builds the frame on that document. Changes to the machine
 * or the skin folder therefore belong between construction and these calls.
 */
#include "support_qt/window_fixture.h"

#include <filesystem>

#include "window/kestrone_view.h"
#include "support/temp_dir.h"

namespace kestrone::test {

namespace fs = std::filesystem;

// Positions are left, top, right, bottom, with right and bottom exclusive, and have to agree with
// the picture sizes written in the constructor: the left door from 100 to 195 and 20 to 180 takes
// the 95 x 160 door.bmp. The three setting buttons are 30 x 20 but use the 10 x 10 key.bmp.
std::string WindowMachine::DefaultSkin() {
    return R"([IniInfo]
Background=bg.bmp
HtmlViewPos=150,20,290,180
Volt_Num=2
Temp_Num=1
Fan_Num=1
Other_Num=2
LeftDoorPos=100,20,195,180
RightDoorPos=195,20,290,180
LeftDoorBmp=door.bmp
RightDoorBmp=door.bmp
DialogBmp=page.bmp
[WebLink]
BtnPos=0,0,10,10
BtnNormal=key.bmp
[status]
BtnPos=0,185,300,200
BtnNormal=strip.bmp
[Exit]
BtnPos=10,0,20,10
BtnNormal=key.bmp
[Minimize]
BtnPos=20,0,30,10
BtnNormal=key.bmp
[Help]
BtnPos=30,0,40,10
BtnNormal=key.bmp
[Logo]
BtnPos=40,0,50,10
BtnNormal=key.bmp
[NormalSetting]
BtnPos=0,150,30,170
BtnNormal=key.bmp
Caption=Setup
CaptionPos=0,140,30,150
CaptionTextPos=0,140,30,150
[FanSetting]
BtnPos=30,150,60,170
BtnNormal=key.bmp
[MonitorSetting]
BtnPos=60,150,90,170
BtnNormal=key.bmp
[Volt1]
BtnPos=0,20,40,40
BtnNormal=window.bmp
AlertPos=42,20,50,28
AlertOn=lamp-on.bmp
AlertNormal=lamp-off.bmp
Caption.ENU=AGP
Caption=VDDQ
CaptionPos=0,12,40,20
CaptionTextPos=0,12,40,20
[Volt2]
BtnPos=50,20,90,40
BtnNormal=window.bmp
AlertPos=92,20,100,28
AlertOn=lamp-on.bmp
AlertNormal=lamp-off.bmp
[Temp1]
BtnPos=0,50,40,70
BtnNormal=window.bmp
AlertPos=42,50,50,58
AlertOn=lamp-on.bmp
AlertNormal=lamp-off.bmp
[Fan1]
BtnPos=50,50,90,70
BtnNormal=window.bmp
[Other1]
BtnPos=0,80,40,100
BtnNormal=window.bmp
[Other2]
BtnPos=50,80,90,100
BtnNormal=window.bmp
)";
}

// Overwrites an existing picture, so a test can also use it to change one before the window
// starts.
void WindowMachine::WriteImage(const std::string& path, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(QString::fromStdString(path), "BMP");
}

WindowMachine::WindowMachine(const std::string& skinIni) {
    const std::string program = machine.program.path();
    // The help package the build made, under the name of the test machine's language.
    fs::copy_file(ProgramPath("KSTHLPENU.rcc"), program + "/KSTHLPENU.rcc",
                  fs::copy_options::overwrite_existing);
    skinFolder = program + "/skin";
    // Must come before the writes, because opening a file does not create its folder.
    fs::create_directories(skinFolder);
    WriteFileText(skinFolder + "/Skin.ini", skinIni);
    // The eight pictures have different colours, so a grabbed pixel tells which picture it came
    // from.
    WriteImage(skinFolder + "/bg.bmp", {300, 200}, QColor(30, 34, 40));
    WriteImage(skinFolder + "/door.bmp", {95, 160}, QColor(90, 90, 100));
    WriteImage(skinFolder + "/page.bmp", {32, 32}, QColor(170, 175, 180));
    WriteImage(skinFolder + "/key.bmp", {10, 10}, QColor(120, 120, 120));
    WriteImage(skinFolder + "/strip.bmp", {300, 15}, QColor(0, 0, 0));
    WriteImage(skinFolder + "/window.bmp", {40, 20}, QColor(12, 21, 16));
    WriteImage(skinFolder + "/lamp-on.bmp", {8, 8}, QColor(255, 0, 0));
    WriteImage(skinFolder + "/lamp-off.bmp", {8, 8}, QColor(0, 160, 0));
}

WindowMachine::~WindowMachine() {
    // The frame was built on a reference to the document, so it goes first; the document in turn
    // goes before the machine whose ports it was given.
    frame.reset();
    doc.reset();
}

bool WindowMachine::StartDocument() {
    // A further call replaces the document, which must not happen while a frame still refers to
    // the old one.
    doc = std::make_unique<CKestroneDoc>(machine.ports());
    return doc->IsStarted();
}

bool WindowMachine::StartWindow(const QStringList& arguments, bool tray) {
    // Starts the document only if the test has not done so. When that fails, no frame is made.
    if (!doc && !StartDocument()) return false;
    frame = std::make_unique<CMainFrame>(*doc, tray);
    return frame->View()->OnInitialUpdate(arguments);
}

}  // namespace kestrone::test
