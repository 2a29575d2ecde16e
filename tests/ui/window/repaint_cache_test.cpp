// The window drawn from the kept pictures (slices of the view's picture under each skin
// button, faces, captions) against the same window composed anew at every paint: pixel for
// pixel, both as the screen shows it after the once-a-second repaints and as a full render.
// Built twice: at ratio 1 and on a screen scaled by 2 (KESTRONE_TEST_RATIO).
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "controls/skin_button.h"
#include "controls/skin_image.h"
#include "support/program_machine.h"
#include "support_qt/window_fixture.h"
#include "window/kestrone_view.h"

#ifndef KESTRONE_TEST_RATIO
#define KESTRONE_TEST_RATIO 1
#endif

namespace kestrone {
namespace {

namespace fs = std::filesystem;

struct Pictures {
    QImage screen;  // what the window's own repaints left on the screen
    QImage render;  // the whole window rendered at once
};

QImage Plain(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1.0);
    return out;
}

void Tick(test::WindowMachine& w, int n) {
    for (int i = 0; i < n; ++i) {
        w.machine.clock.Advance(1000);
        w.frame->View()->OnUpdateTimer(1);
        QApplication::processEvents();  // each second's repaint on its own
    }
}

struct Scene {
    const char* name;
    // Limits that put the temperature and a voltage in alarm, set before the window starts.
    bool alarm;
    // What the user does once the window shows; the window then runs a few seconds more.
    std::function<void(test::WindowMachine&)> act;
};

Pictures Draw(const Scene& scene, bool caching) {
    CSkinButton::SetPaintCaching(caching);
    test::WindowMachine w;
    fs::remove_all(w.skinFolder);
    fs::copy(test::ProgramPath("skin"), w.skinFolder, fs::copy_options::recursive);
    if (scene.alarm) {
        const std::string key = "[HKEY_LOCAL_MACHINE\\" + w.machine.SettingsKey();
        w.machine.Import("REGEDIT4\n" + key + "\\Temp1]\n\"HiLimit\"=dword:00000014\n" + key +
                         "\\Volt2]\n\"HiLimit\"=dword:00000064\n");
    }
    Pictures out;
    if (!w.StartWindow()) return out;
    w.frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.frame.get()));
    Tick(w, 3);
    if (scene.act) scene.act(w);
    Tick(w, 5);
    // The offscreen screen keeps the window's pixels in the backing store's image.
    QPaintDevice* device = w.frame->backingStore()->paintDevice();
    if (device && device->devType() == QInternal::Image)
        out.screen = Plain(*static_cast<QImage*>(device));
    out.render = Plain(w.frame->grab().toImage());
    CSkinButton::SetPaintCaching(true);
    return out;
}

// The first pixel that differs, or an empty text; both pictures are then kept for a look.
std::string FirstDifference(const QImage& a, const QImage& b, const char* what) {
    std::string found;
    if (a.size() != b.size()) found = "sizes differ";
    for (int y = 0; found.empty() && y < a.height(); ++y)
        for (int x = 0; found.empty() && x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                found = "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                        QColor(a.pixel(x, y)).name().toStdString() + " against " +
                        QColor(b.pixel(x, y)).name().toStdString();
    if (found.empty()) return found;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString stem = QStringLiteral("%1/repaint-x%2-%3-%4")
                             .arg(QDir::tempPath())
                             .arg(KESTRONE_TEST_RATIO)
                             .arg(QString::fromLatin1(info->name()).section(QLatin1Char('/'), -1))
                             .arg(QString::fromLatin1(what));
    a.save(stem + QStringLiteral("-a.png"));
    b.save(stem + QStringLiteral("-b.png"));
    return found + " (pictures in " + stem.toStdString() + "-{a,b}.png)";
}

class RepaintCacheTest : public ::testing::TestWithParam<Scene> {};

TEST_P(RepaintCacheTest, KeptPicturesDrawTheSamePixelsAsComposingEveryPaint) {
    ASSERT_EQ(qApp->devicePixelRatio(), KESTRONE_TEST_RATIO);
    const Pictures kept = Draw(GetParam(), true);
    const Pictures fresh = Draw(GetParam(), false);
    ASSERT_FALSE(kept.screen.isNull());
    ASSERT_FALSE(fresh.screen.isNull());
    EXPECT_EQ(kept.screen.size(), QSize(640, 480) * KESTRONE_TEST_RATIO);
    EXPECT_EQ(FirstDifference(kept.screen, fresh.screen, "screen"), "");
    EXPECT_EQ(FirstDifference(kept.render, fresh.render, "render"), "");
    // What the seconds' repaints leave is what painting the whole window gives.
    EXPECT_EQ(FirstDifference(kept.screen, kept.render, "screen-render"), "");
}

CSkinButton* TempReadout(test::WindowMachine& w) {
    return w.frame->View()->Readout(ReadoutGroup::kTemp, 1)->Button();
}

const Scene kScenes[] = {
    {"Idle", false, {}},
    // Values and status strip in the alarm colours, lamps on.
    {"Alarm", true, {}},
    {"PageOpenWithTheDoorsAside", false,
     [](test::WindowMachine& w) {
         w.frame->View()->OnSkinCommand(5118);
         w.frame->View()->FinishSlide();
         QApplication::processEvents();
     }},
    {"PageOpenedAndClosedAgain", false,
     [](test::WindowMachine& w) {
         w.frame->View()->OnSkinCommand(5006);
         w.frame->View()->FinishSlide();
         QApplication::processEvents();
         w.frame->View()->VisiblePage()->reject();
         w.frame->View()->SlidePanel(false);
         w.frame->View()->FinishSlide();
         QApplication::processEvents();
     }},
    {"MouseOverAReadout", false,
     [](test::WindowMachine& w) {
         // Straight to the key: the offscreen pointer may still be where the last window had
         // it, and is not mapped on a scaled screen.
         CSkinButton* key = TempReadout(w);
         const QPoint at(50, 26);
         QMouseEvent move(QEvent::MouseMove, at, key->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
         QApplication::sendEvent(key, &move);
         EXPECT_TRUE(key->Hover());
     }},
    {"ReadoutPressed", false,
     [](test::WindowMachine& w) {
         TempReadout(w)->setDown(true);
         QApplication::processEvents();
     }},
    {"KeyboardFocusOnAReadout", false,
     [](test::WindowMachine& w) {
         w.frame->activateWindow();
         QApplication::setActiveWindow(w.frame.get());
         TempReadout(w)->setFocus(Qt::TabFocusReason);
         QApplication::processEvents();
     }},
};

// An open page holds its picture at the screen's ratio only, and a closed one holds none:
// the window then holds what it held before the page opened.
TEST(WindowPictures, APageHoldsItsPictureOnlyWhileOpenAndOnlyAtTheScreensRatio) {
    test::WindowMachine w;
    fs::remove_all(w.skinFolder);
    fs::copy(test::ProgramPath("skin"), w.skinFolder, fs::copy_options::recursive);
    const qint64 page =
        LoadSkinImage(QString::fromStdString(w.skinFolder + "/page.bmp"), KESTRONE_TEST_RATIO)
            .sizeInBytes();
    ASSERT_GT(page, 0);
    ASSERT_TRUE(w.StartWindow());
    w.frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.frame.get()));
    Tick(w, 2);
    const qint64 idle = SkinPictureBytes();
    w.frame->View()->OnSkinCommand(5006);
    w.frame->View()->FinishSlide();
    Tick(w, 2);
    ASSERT_NE(w.frame->View()->VisiblePage(), nullptr);
    EXPECT_EQ(SkinPictureBytes() - idle, page);
    w.frame->View()->VisiblePage()->reject();
    w.frame->View()->SlidePanel(false);
    w.frame->View()->FinishSlide();
    Tick(w, 2);
    EXPECT_EQ(SkinPictureBytes(), idle);
}

INSTANTIATE_TEST_SUITE_P(Window, RepaintCacheTest, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrone

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (KESTRONE_TEST_RATIO != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(KESTRONE_TEST_RATIO));
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
