/*
 * Shows the program's message boxes and start-up progress with Qt widgets, and ends open dialogs
 * when a stop is asked for. RequestStop and QtMessages::Show share one flag, which is set before
 * the open dialogs are closed, so a box asked for afterwards returns at once. ProgressClock
 * announces a sleep to StartupProgress, then sleeps in slices and lets the window handle its
 * events between them. All of it touches widgets or runs Qt events, so it belongs on the GUI
 * thread.
 */
#include "window/qt_ports.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace kestrone {

namespace {
// Never cleared here: after a stop, every later Show answers without a box.
bool g_stop = false;
}

void RequestStop() {
    g_stop = true;
    // Each closed dialog returns from its own exec; a box under another one is reached on
    // the next round. Bounded, in case one refuses to close.
    for (int i = 0; i < 16; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

int QtMessages::Show(const std::string& caption, const std::string& text, uint32_t type) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only the icon bits are compared, so button flags in the low four bits change nothing; an
    // icon without a case leaves the box with none.
    switch (type & 0xF0) {
        case MB_ICONHAND:
            icon = QMessageBox::Critical;
            break;
        case MB_ICONEXCLAMATION:
            icon = QMessageBox::Warning;
            break;
        case MB_ICONASTERISK:
            icon = QMessageBox::Information;
            break;
        default:
            break;
    }
    // Must come before exec: a box opened after RequestStop has finished its rounds would wait
    // with nothing left to close it.
    if (g_stop) return IDOK;
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    return IDOK;
}

StartupProgress::StartupProgress()
    : QWidget(nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint),
      m_stage(new QLabel(this)),
      m_detail(new QLabel(this)),
      m_bar(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Kestrone is starting"));
    setObjectName(QStringLiteral("startupProgress"));
    setStyleSheet(QStringLiteral(
        "QWidget#startupProgress { background: #1f242b; border: 1px solid #5b6570; }"
        "QLabel { color: #d8dde3; font: bold 13px 'Liberation Sans'; }"
        "QLabel#detail { color: #9aa5b1; font: 12px 'Liberation Sans'; }"
        "QProgressBar { border: 1px solid #5b6570; background: #0c1510; height: 8px; }"
        "QProgressBar::chunk { background: #4cd964; }"));
    m_detail->setObjectName(QStringLiteral("detail"));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 0);  // busy: the driver gives no progress of its own
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_stage);
    layout->addWidget(m_detail);
    layout->addWidget(m_bar);
    SetStage(QStringLiteral("Starting Kestrone..."));
    setFixedWidth(360);
}

void StartupProgress::SetStage(const QString& text) {
    m_stage->setText(text);
}

void StartupProgress::BeginWait(uint32_t ms) {
    ++m_waits;
    // The total already includes the wait now beginning: waits of 500 and 1000 ms show 0.5 s, then
    // 1.5 s.
    m_waitedMs += ms;
    m_detail->setText(QStringLiteral("Waiting for the display driver's control panel (%1 s so far)")
                          .arg(m_waitedMs / 1000.0, 0, 'f', 1));
    if (!isVisible()) {
        // The layout must settle the height first, since the centring below uses rect().
        adjustSize();
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->geometry().center() - rect().center());
        show();
    }
    // Paints now, before the caller blocks in its sleep; clicks and keys stay queued, so they
    // cannot re-enter start-up code.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void StartupProgress::EndWait() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressClock::Sleep(uint32_t milliseconds) {
    if (!m_progress) {
        m_inner->Sleep(milliseconds);
        return;
    }
    m_progress->BeginWait(milliseconds);
    // Slices short enough that the busy bar keeps moving.
    uint32_t left = milliseconds;
    // A sleep of 120 ms runs as 50, 50 and 20.
    while (left > 0) {
        const uint32_t slice = left < 50 ? left : 50;
        m_inner->Sleep(slice);
        left -= slice;
        // Tested again on each round because handling events may destroy the window; the remaining
        // slices are still slept in full.
        if (m_progress) m_progress->EndWait();
    }
}

}  // namespace kestrone
