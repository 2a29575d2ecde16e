// The history window: opened from the tray menu and by Ctrl+H, the graph, the CSV export.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "support/contrast.h"
#include "support/temp_dir.h"
#include "support_qt/window_fixture.h"
#include "window/history_window.h"
#include "window/kestrone_view.h"

namespace kestrone {
namespace {

using test::WindowMachine;

// Tests the history window, for the most part through a whole main frame on a test machine with a
// clock of its own. Such a test starts its own WindowMachine, reaches the view through the frame
// and opens the window by tray menu, key or ShowHistory; one test checks the placement arithmetic
// alone. Ticks moves the clock on by a second and then calls the view's timer handler itself, so
// no real second has to pass for a reading. The window exists only after its first opening, and
// its parts are found by object name, the series buttons by their number at the end.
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
    // Separators are written as "-", so the comparison fixes their place in the menu as well as
    // the order of the texts.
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
    // Qt matches a window's shortcuts only while that window is active, so the frame is shown and
    // activated before the key.
    QApplication::setActiveWindow(f);
    QTest::keyClick(f, Qt::Key_H, Qt::ControlModifier);
    ASSERT_NE(f->View()->HistoryWindow(), nullptr);
    EXPECT_TRUE(f->View()->HistoryWindow()->isVisible());
}

// To a screen reader both windows are frames, and the readings to choose from are radio
// buttons, the chosen one checked, whichever way it was chosen.
TEST(History, AReaderFindsFramesAndOneCheckedRadioButton) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* view = w.frame->View();
    view->ShowHistory();
    CHistoryWindow* h = view->HistoryWindow();
    for (QWidget* window : {static_cast<QWidget*>(w.frame.get()), static_cast<QWidget*>(h)})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Window);
    // Asks every series button through the accessibility interface and returns the numbers of
    // those checked, so comparing with a list of one proves that the old choice was cleared as
    // well as the new one set.
    const auto checked = [&] {
        std::vector<int> on;
        for (std::size_t k = 0; k < kHistorySeriesCount; ++k) {
            auto* b = h->findChild<QAbstractButton*>(QString("HistorySeries%1").arg(k));
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
            EXPECT_EQ(iface->role(), QAccessible::RadioButton) << k;
            if (iface->state().checked) on.push_back(int(k));
        }
        return on;
    };
    EXPECT_EQ(checked(), std::vector<int>{int(HistorySeries::kTemperature)});
    h->findChild<QAbstractButton*>(QString("HistorySeries%1").arg(int(HistorySeries::kNvvdd)))
        ->click();
    EXPECT_EQ(checked(), std::vector<int>{int(HistorySeries::kNvvdd)});
    h->SetSeries(HistorySeries::kCoreClock);
    EXPECT_EQ(checked(), std::vector<int>{int(HistorySeries::kCoreClock)});
}

TEST(History, TheTextsAroundTheGraphReadInTheReadoutsGreen) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* view = w.frame->View();
    Ticks(w, 3);
    view->ShowHistory();
    CHistoryWindow* h = view->HistoryWindow();
    QApplication::processEvents();
    const QImage image = h->grab().toImage();
    const QColor green(0x00, 0xff, 0x00);
    for (const char* name : {"HistoryTitle", "HistoryLatest", "HistoryRange"}) {
        auto* label = h->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        ASSERT_FALSE(label->text().isEmpty()) << name;
        // geometry() counts from the label's parent, so it fits the picture of h only while the
        // labels are direct children of h.
        const test::InkOnGround seen = test::FindInk(image, label->geometry());
        EXPECT_GE(seen.contrast, 4.5) << name << ": " << seen.ink.name().toStdString() << " on "
                                      << seen.ground.name().toStdString();
        EXPECT_EQ(seen.ink, green) << name;
    }
}

TEST(History, PlacedBesideTheMainWindowWhereThereIsRoom) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(640, 340);
    struct Case {
        const char* what;
        QRect main;
        QRect screen;
        QRect placed;
    };
    // Rows give the main window, the screen and the expected place. The gap is 8 pixels: in the
    // first row the main window ends at 740, so the history starts at 748. In the second, 1920 -
    // 1288 leaves 632, less than the wanted 640 but above the least width of 500, so it is
    // narrowed; the left side has the same 632, and the right wins the tie. In the fifth, the left
    // offers 500 - 8 = 492, too little, so the window takes its least width at the screen's edge
    // and the gap goes.
    const Case cases[] = {
        {"right", QRect(100, 200, 640, 480), screen, QRect(748, 200, 640, 340)},
        {"right, narrowed", QRect(640, 300, 640, 480), screen, QRect(1288, 300, 632, 340)},
        {"left", QRect(1200, 100, 640, 480), screen, QRect(552, 100, 640, 340)},
        {"left, narrowed", QRect(600, 0, 1000, 480), QRect(0, 0, 1650, 1080),
         QRect(0, 0, 592, 340)},
        {"no room: at the roomier edge", QRect(500, 300, 640, 480), QRect(0, 0, 1280, 1024),
         QRect(0, 300, 500, 340)},
        {"1024 x 768, centred main window", QRect(192, 144, 640, 480), QRect(0, 0, 1024, 768),
         QRect(524, 144, 500, 340)},
        {"moved up to stay on the screen", QRect(0, 900, 640, 180), screen,
         QRect(648, 740, 640, 340)},
        {"on a second screen", QRect(2000, 50, 640, 480), QRect(1920, 0, 1920, 1080),
         QRect(2648, 50, 640, 340)},
    };
    for (const Case& c : cases) {
        const QRect placed = PlaceBeside(c.main, size, 500, c.screen);
        EXPECT_EQ(placed, c.placed) << c.what;
        // This row is told by the start of its name, so keep that when renaming it. With 192
        // pixels free on each side, a window 500 wide must overlap: it starts at 524, the main
        // window ends at 832, and the 308 covered are less than half of 640.
        if (!QString(c.what).startsWith("1024")) {
            EXPECT_FALSE(placed.intersects(c.main)) << c.what;
        } else {
            // Most of the main window stays in sight.
            EXPECT_LT(placed.intersected(c.main).width(), c.main.width() / 2) << c.what;
        }
        EXPECT_TRUE(c.screen.contains(placed)) << c.what;
    }
}

TEST(History, OpensBesideTheWindowAndEscapeClosesIt) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CMainFrame* f = w.frame.get();
    const QRect screen = f->screen()->availableGeometry();
    // A main window narrow enough to leave room on one side of the test screen or the other.
    f->setGeometry(screen.left(), screen.top() + 20, 120, 160);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    CKestroneView* view = f->View();
    view->ShowHistory();
    CHistoryWindow* h = view->HistoryWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h));
    EXPECT_GT(h->frameGeometry().left(), f->frameGeometry().right()) << "right of it";
    EXPECT_TRUE(screen.contains(h->frameGeometry()));

    QApplication::setActiveWindow(h);
    QTest::keyClick(h, Qt::Key_Escape);
    EXPECT_FALSE(h->isVisible());
    // Open again with the main window at the screen's right edge: now on its left.
    f->move(screen.right() + 1 - f->frameGeometry().width(), screen.top());
    // QRect's right() is the last column inside, hence the + 1 above to put the frame flush with
    // the edge. Closing only hid the window, so h is still valid and this call shows and places
    // the same one again.
    view->ShowHistory();
    ASSERT_TRUE(h->isVisible());
    EXPECT_LT(h->frameGeometry().right(), f->frameGeometry().left()) << "left of it";
    // Escape from a focused key inside the window closes it too.
    auto* key = h->findChild<QAbstractButton*>("HistorySeries0");
    key->setFocus();
    QTest::keyClick(key, Qt::Key_Escape);
    EXPECT_FALSE(h->isVisible());
}

TEST(History, FollowsTheTicksAndExportsTheShownHour) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* view = w.frame->View();
    view->ShowHistory();
    CHistoryWindow* h = view->HistoryWindow();
    auto* latest = h->findChild<QLabel*>("HistoryLatest");
    ASSERT_NE(latest, nullptr);
    // Opened before any tick, the window has no reading to show; the texts below can then only
    // come from updates made while it is open.
    EXPECT_EQ(latest->text(), "--");
    // Readings without data have no button (the chosen one stays).
    Ticks(w, 3);
    EXPECT_EQ(view->History().Size(), 3u);
    auto button = [&](HistorySeries s) {
        return h->findChild<QAbstractButton*>(QString("HistorySeries%1").arg(int(s)));
    };
    EXPECT_FALSE(button(HistorySeries::kFan3)->isVisibleTo(h));
    EXPECT_TRUE(button(HistorySeries::kNvvdd)->isVisibleTo(h));
    const QString temperature = latest->text();
    // The literal is split after \xB0 because the C would otherwise be taken as another hex digit
    // of the escape.
    EXPECT_TRUE(
        temperature.endsWith(QString::fromUtf8("\xC2\xB0"
                                               "C")))
        << temperature.toStdString();
    button(HistorySeries::kCoreClock)->click();
    EXPECT_EQ(h->Series(), HistorySeries::kCoreClock);
    EXPECT_EQ(latest->text(), "250 MHz");

    // The graph draws the trace in the readouts' green (softened at its edges).
    QImage image(h->Graph()->size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, which might count as green.
    image.fill(Qt::black);
    h->Graph()->render(&image);
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Each matching pixel adds 1: (0, 160, 0) at a softened edge counts, white does not,
            // as its red and blue are too high.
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
    EXPECT_TRUE(lines[3].contains(",250,")) << lines[3].toStdString();
    EXPECT_FALSE(h->ExportCsv(QString::fromStdString(dir.file("none/hour.csv")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Export CSV adds ".csv" to a name typed without a suffix; a suffix the user typed stays.
TEST(History, ExportAddsCsvToANameTypedWithoutIt) {
    WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* view = w.frame->View();
    view->ShowHistory();
    Ticks(w, 2);
    test::TempDir dir;
    const std::pair<const char*, const char*> cases[] = {{"hour", "hour.csv"},
                                                         {"hour.txt", "hour.txt"}};
    for (const auto& [typed, written] : cases) {
        // The dialog is answered as a user would: the name typed, then Save.
        QTimer answer;
        // typed is copied under its own name because a lambda cannot capture a structured binding
        // directly before C++20.
        QObject::connect(&answer, &QTimer::timeout, [&, typed = typed] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The timer may fire before the dialog is up; the next turn then tries again.
            if (!d) return;
            answer.stop();
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(dir.file(typed)));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(d, "accept");
        });
        // Started before the click, because click() returns only when the dialog is closed and the
        // answer has to run in the dialog's own event loop.
        answer.start(10);
        view->HistoryWindow()->findChild<QPushButton*>(QStringLiteral("HistoryExport"))->click();
        EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file(written)))) << typed;
        // For "hour.txt" both names are the same file, which the check above requires to exist.
        if (std::string(typed) != written) {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file(typed)))) << typed;
        }
    }
}

}  // namespace
}  // namespace kestrone
