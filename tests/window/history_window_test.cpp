// The history window: opened from the tray menu and by Ctrl+H, the graph, the CSV export.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "app/history_window.h"
#include "app/kestrone_view.h"
#include "support/temp_dir.h"
#include "window/window_fixture.h"

namespace kestrone {
namespace {

using test::WindowMachine;

// Moves the machine's clock on one second before each direct call of the timer handler, so n polls
// lie a second apart without any real waiting.
void Ticks(WindowMachine& w, int n) {
    for (int i = 0; i < n; ++i) {
        w.machine.clock.Advance(1000);
        w.frame->View()->OnUpdateTimer(1);
    }
}

TEST(History, TrayItemAboveExitKeepsTheClassicItems) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow({}, true));
    CMainFrame* f = w.frame.get();
    QStringList texts;
    // A separator is written as "-" so that its place in the menu is compared along with the
    // items.
    for (QAction* a : f->TrayMenu()->actions()) texts << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(texts, (QStringList{"&Maximize", "&Minimize", "&History...", "-", "&Exit"}));
    for (int id : {tray_cmd::kMaximize, tray_cmd::kMinimize, tray_cmd::kExit})
        EXPECT_NE(f->MenuAction(id), nullptr);
    EXPECT_EQ(f->View()->HistoryWindow(), nullptr);  // made at first use
    f->MenuAction(tray_cmd::kHistory)->trigger();
    ASSERT_NE(f->View()->HistoryWindow(), nullptr);
    EXPECT_TRUE(f->View()->HistoryWindow()->isVisible());
    EXPECT_EQ(f->DefaultItem(), tray_cmd::kMaximize);  // the history leaves the default alone
}

TEST(History, CtrlHOpensItWithoutATray) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow({}, false));
    CMainFrame* f = w.frame.get();
    f->show();
    // Qt delivers a window shortcut only to the active window, so the frame is activated before
    // the key is sent.
    QApplication::setActiveWindow(f);
    QTest::keyClick(f, Qt::Key_H, Qt::ControlModifier);
    ASSERT_NE(f->View()->HistoryWindow(), nullptr);
    EXPECT_TRUE(f->View()->HistoryWindow()->isVisible());
}

TEST(History, FollowsTheTicksAndExportsTheShownHour) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* view = w.frame->View();
    view->ShowHistory();
    CHistoryWindow* h = view->HistoryWindow();
    auto* latest = h->findChild<QLabel*>("HistoryLatest");
    ASSERT_NE(latest, nullptr);
    // No tick has run yet, so the label still shows its placeholder.
    EXPECT_EQ(latest->text(), "--");
    // Readings without data have no button (the chosen one stays).
    Ticks(w, 3);
    EXPECT_EQ(view->History().Size(), 3u);
    // Finds a button by its object name, the prefix followed by the enum's integer value; the
    // window has to name its buttons the same way.
    auto button = [&](HistorySeries s) {
        return h->findChild<QAbstractButton*>(QString("HistorySeries%1").arg(int(s)));
    };
    // isVisibleTo(h) asks about the button's state relative to h, so the answer does not depend on
    // h itself being on screen.
    EXPECT_FALSE(button(HistorySeries::kFan3)->isVisibleTo(h));
    EXPECT_TRUE(button(HistorySeries::kNvvdd)->isVisibleTo(h));
    // Read before another series is clicked, so this is the reading the window selects by itself.
    const QString temperature = latest->text();
    // The literal is split because C is a hexadecimal digit and would otherwise be taken into the
    // \xB0 escape.
    EXPECT_TRUE(
        temperature.endsWith(QString::fromUtf8("\xC2\xB0"
                                               "C")))
        << temperature.toStdString();
    button(HistorySeries::kCoreClock)->click();
    EXPECT_EQ(h->Series(), HistorySeries::kCoreClock);
    EXPECT_EQ(latest->text(), "250 MHz");

    // The graph draws the trace in the readouts' green (softened at its edges).
    QImage image(h->Graph()->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; the black fill ensures that the green counted below
    // comes from the render.
    image.fill(Qt::black);
    h->Graph()->render(&image);
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The comparison adds 1 for each strongly green pixel; edge pixels blended darker than
            // the threshold are not counted.
            green += qGreen(c) > 150 && qRed(c) < 80 && qBlue(c) < 80;
        }
    EXPECT_GT(green, 0);

    test::TempDir dir;
    const QString file = QString::fromStdString(dir.file("hour.csv"));
    QString error;
    ASSERT_TRUE(h->ExportCsv(file, &error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three points, the empty rest after the last line end
    EXPECT_TRUE(
        lines[0].startsWith("Time,Temperature (\xC2\xB0"
                            "C),AGP VDDQ (V),NVVDD (V)"));
    // The last point. The commas on both sides make 250 match as a whole field, so 1250 would not
    // pass.
    EXPECT_TRUE(lines[3].contains(",250,")) << lines[3].toStdString();
    // The folder "none" was never created, so the file cannot be opened and the error text must be
    // filled.
    EXPECT_FALSE(h->ExportCsv(QString::fromStdString(dir.file("none/hour.csv")), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace kestrone
