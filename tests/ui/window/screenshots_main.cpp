// kestrone-screenshots: the window on the simulated machine with the shipped skin, drawn
// offscreen into PNG files for review: closed, with each page open, in alarm, the history
// window and the two countdown questions over the window.
//   kestrone-screenshots <output folder> [scale]
#include <cstdio>
#include <filesystem>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "dialogs/countdown_dialog.h"
#include "dialogs/qt_countdown_question.h"
#include "window/kestrone_view.h"
#include "controls/control_id.h"
#include "controls/skin_button.h"
#include "support_qt/window_fixture.h"

using namespace kestrone;

namespace {

// Writes a set of PNG pictures, each block in main building its own WindowMachine so that settings
// and faults from one do not reach the next. A block first prepares the skin folder and any
// settings or question object, then starts the window, advances simulated seconds with Tick and
// saves what the window shows. Within a block the pictures build on each other, since focus and
// the open page carry over. A failed picture clears ok and the run goes on to exit code 1, while a
// window that does not start ends it at once.
void Tick(test::WindowMachine& w, int n) {
    for (int i = 0; i < n; ++i) {
        w.machine.clock.Advance(1000);
        w.frame->View()->OnUpdateTimer(1);
    }
}

bool Save(test::WindowMachine& w, const QString& folder, const QString& name) {
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = w.frame->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toLocal8Bit().constData());
    return ok;
}

// Saves the window with the countdown question that `ask` brings up drawn over it, `ticks`
// into its count; then lets it end (No, or the count running out where the keys are inert).
bool SaveQuestion(test::WindowMachine& w, const QString& folder, const QString& name, int ticks,
                  const std::function<void()>& ask) {
    bool saved = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* d = qobject_cast<CCountdownDialog*>(QApplication::activeModalWidget());
        // Until a visible countdown dialog is the active modal widget, this does nothing and the
        // timer tries again 10 ms later.
        if (!d || !d->isVisible()) return;
        watch.stop();
        for (int i = 0; i < ticks; ++i) d->Tick();
        QPixmap shot = w.frame->grab();
        {
            // Both corners are in screen coordinates, so their difference places the dialog within
            // the window's picture: a dialog at (300,200) over a window at (100,50) is drawn at
            // (200,150). The inner braces end the painter before the pixmap is saved.
            QPainter p(&shot);
            p.drawPixmap(d->frameGeometry().topLeft() - w.frame->frameGeometry().topLeft(),
                         d->grab());
        }
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        saved = shot.save(file);
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", file.toLocal8Bit().constData());
        if (!d->ButtonsInert()) d->NoButton()->click();
        while (d->isVisible()) d->Tick();
    });
    watch.start(10);
    // The timer is started before this call and stopped right after it, so the picture can only be
    // taken from an event loop that runs inside ask().
    ask();
    watch.stop();
    if (!saved) std::printf("FAILED %s: no question\n", name.toLocal8Bit().constData());
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: kestrone-screenshots <output folder> [scale]\n", stderr);
        return 2;
    }
    // This variable and the platform below must be set before QApplication is constructed, which
    // reads them. A platform already named in the environment is kept.
    if (argc > 2) qputenv("QT_SCALE_FACTOR", argv[2]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    std::filesystem::create_directories(out.toStdString());
    namespace fs = std::filesystem;
    bool ok = true;

    // Empties the skin folder before copying, so that nothing the fixture put there stays beside
    // the shipped files. It is called before StartWindow in each block.
    auto shipped = [](test::WindowMachine& w) {
        fs::remove_all(w.skinFolder);
        fs::copy(test::ProgramPath("skin"), w.skinFolder, fs::copy_options::recursive);
    };
    {
        test::WindowMachine w;
        shipped(w);
        if (!w.StartWindow()) return 1;
        w.frame->show();
        Tick(w, 3);
        // With &= the call on the right is made even when ok is already false, so one failed file
        // does not keep the later ones from being written.
        ok &= Save(w, out, QStringLiteral("closed"));
        // The keyboard's ring on a readout and on a setting key, as Tab leaves it.
        w.frame->activateWindow();
        // A widget gets the keyboard focus only in the active window, so this comes before the
        // setFocus calls below.
        QApplication::setActiveWindow(w.frame.get());
        const std::pair<QWidget*, const char*> focused[] = {
            {w.frame->View()->Readout(ReadoutGroup::kTemp, 1)->Button(), "focus-readout"},
            {w.frame->View()->CaptionItem(5118)->Button(), "focus-setting"}};
        for (const auto& [key, name] : focused) {
            key->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ok &= Save(w, out, QString::fromLatin1(name));
        }
        // Takes the focus off the setting key, so that it does not stay there while the pages are
        // drawn.
        w.frame->View()->setFocus(Qt::OtherFocusReason);
        // The order matters at the end: page 5004 is opened last and is still open when the Tab
        // presses below begin.
        const std::pair<int, const char*> pages[] = {
            {5006, "page-preferences"}, {5118, "page-smartfan"},    {5008, "page-monitor"},
            {5115, "page-overclock"},   {5103, "page-temperature"}, {5106, "page-vddq"},
            {5107, "page-nvvdd"},       {5005, "page-about"},       {5004, "page-news"}};
        for (const auto& [id, name] : pages) {
            w.frame->View()->OnSkinCommand(id);
            w.frame->View()->FinishSlide();
            QApplication::processEvents();
            ok &= Save(w, out, QString::fromLatin1(name));
        }
        // The help beside the questions page with the keyboard: the pane, then its first link.
        for (const char* name : {"focus-help", "focus-help-link"}) {
            // The key goes to whichever widget holds the focus now, so the second press carries on
            // from where the first one left it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
            ok &= Save(w, out, QString::fromLatin1(name));
        }
    }
    {
        test::WindowMachine w;
        shipped(w);
        // The dwords are hexadecimal, so the limits are 20 for Temp1 and 100 for Volt2. They are
        // imported before the window starts.
        w.machine.Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + w.machine.SettingsKey() +
                         "\\Temp1]\n\"HiLimit\"=dword:00000014\n[HKEY_LOCAL_MACHINE\\" +
                         w.machine.SettingsKey() + "\\Volt2]\n\"HiLimit\"=dword:00000064\n");
        if (!w.StartWindow()) return 1;
        w.frame->show();
        Tick(w, 3);
        ok &= Save(w, out, QStringLiteral("alarm"));
    }
    {
        // Three quarters of an hour of the simulated load, with a spike over the limit.
        test::WindowMachine w;
        shipped(w);
        if (!w.StartWindow()) return 1;
        auto& chip = w.machine.chip->chip();
        // Times are in milliseconds: the spike begins 1,500,000 ms, or 25 minutes, from now and
        // lasts one minute. It is injected ahead of the 2700 one-second ticks, which cover 45
        // minutes.
        chip.InjectFault({chip.NowMs() + 1'500'000, chip.NowMs() + 1'560'000,
                          simchip::FaultKind::Spike, simchip::Sensor::Temp1, 55});
        Tick(w, 2700);
        w.frame->View()->ShowHistory();
        QWidget* history = w.frame->View()->findChild<QWidget*>(QStringLiteral("HistoryWindow"));
        QApplication::processEvents();
        const QString file = out + QStringLiteral("/history.png");
        // A history window that is not found counts as a failed picture, since && stops before
        // grab() is called on null.
        const bool saved = history && history->grab().save(file);
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", file.toLocal8Bit().constData());
        ok &= saved;
        auto* span = history ? history->findChild<QComboBox*>(QStringLiteral("HistorySpan")) : nullptr;
        if (span) span->setCurrentIndex(1);
        QApplication::processEvents();
        const QString tenMinutes = out + QStringLiteral("/history-10min.png");
        // span is null whenever history is, so testing span alone also guards the use of history.
        const bool savedTen = span && history->grab().save(tenMinutes);
        std::printf("%s %s\n", savedTen ? "wrote" : "FAILED", tenMinutes.toLocal8Bit().constData());
        ok &= savedTen;
    }
    {
        test::WindowMachine w;
        shipped(w);
        QtCountdownQuestion question;
        w.machine.question = &question;
        w.machine.Reinstall();
        if (!w.StartWindow()) return 1;
        question.SetParent(w.frame.get());
        w.frame->show();
        Tick(w, 3);
        CVgaAdapter& adapter = w.frame->View()->Document().m_Adapter;
        ok &= SaveQuestion(w, out, QStringLiteral("countdown-clock"), 20, [&] {
            uint16_t core = 0, mem = 0;
            // Sets the same clocks that were just read, so the question is asked without new
            // values. If they cannot be read nothing is asked, and SaveQuestion reports a failure.
            if (adapter.GetCurrentClocks(core, mem)) adapter.SetClocks(core, mem, true);
        });
        ok &= SaveQuestion(w, out, QStringLiteral("countdown-mode"), 37, [&] {
            CDisplayModes& modes = adapter.Modes();
            // Only width and height come from Resolution(0); the other fields keep the current
            // mode's values.
            DisplayMode mode = modes.CurrentMode();
            const DisplayMode other = modes.Resolution(0);
            mode.width = other.width;
            mode.height = other.height;
            modes.ChangeMode(mode);
        });
        // The question before the log is emptied: no countdown, no bar, Yes and No.
        ok &= SaveQuestion(w, out, QStringLiteral("question-clean-log"), 0, [&] {
            w.frame->View()->OnSkinCommand(skin_cmd::kNormalSetting);
            w.frame->View()->FinishSlide();
            CSidePage* page = w.frame->View()->VisiblePage();
            // Without an open page or a control 4 on it there is no click and so no question,
            // which makes SaveQuestion return false.
            if (auto* clean = page ? FindControl<QAbstractButton>(page, 4) : nullptr)
                clean->click();
        });
        // The frame belongs to w, which ends with this block, so the question lets go of it first.
        question.SetParent(nullptr);
    }
    return ok ? 0 : 1;
}
