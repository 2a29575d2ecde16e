/*
 * Runs the frameless main window, which holds a single view, and moves it between the screen and
 * the tray. Menu items, the history shortcut and a double-click on the tray icon all end in
 * OnCommand, while minimising changes the window state and is handled in OnSizeChanged. Two fields
 * carry the state between them: m_iconic says that the window was minimised, and m_defaultItem is
 * the command the next double-click will run.
 */
#include "app/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include "app/kestrone_view.h"

namespace kestrone {

namespace {
constexpr int kBorder = 1;  // the thin line around a popup window
}

QIcon CMainFrame::ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Sizes without a file are left out; if none is found the icon stays null.
        const QString file = QStringLiteral(":/kestrone/icons/app-%1.png").arg(size);
        if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
    }
    return icon;
}

CMainFrame::CMainFrame(CKestroneDoc& doc, bool trayAvailable)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_view(new CKestroneView(doc, this)) {
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QStringLiteral("Kestrone"));
    setWindowIcon(ProgramIcon());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    // The screen's own offset is added because a primary screen need not start at 0,0. On a 1920
    // by 1080 screen at the origin the window lands at 640,300.
    setGeometry(s.x() + (s.width() - 640) / 2, s.y() + (s.height() - 480) / 2, 640, 480);

    m_menu = new QMenu(this);
    m_maximize = m_menu->addAction(QStringLiteral("&Maximize"), this,
                                   [this] { OnCommand(tray_cmd::kMaximize); });
    m_minimize = m_menu->addAction(QStringLiteral("&Minimize"), this,
                                   [this] { OnCommand(tray_cmd::kMinimize); });
    m_history = m_menu->addAction(QStringLiteral("&History..."), this,
                                  [this] { OnCommand(tray_cmd::kHistory); });
    m_menu->addSeparator();
    m_exit =
        m_menu->addAction(QStringLiteral("&Exit"), this, [this] { OnCommand(tray_cmd::kExit); });
    // The enabled states are worked out each time the menu opens, as the window can be shown or
    // hidden without passing through the menu.
    connect(m_menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateMenu);
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    history->setObjectName(QStringLiteral("HistoryShortcut"));
    connect(history, &QShortcut::activated, this, [this] { OnCommand(tray_cmd::kHistory); });
    SetDefaultItem(tray_cmd::kMaximize);

    if (trayAvailable) {
        m_trayIcon = new QSystemTrayIcon(ProgramIcon(), this);
        m_trayIcon->setToolTip(QString::fromLatin1(kTrayTooltip));
        m_trayIcon->setContextMenu(m_menu);
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason why) {
                    if (why == QSystemTrayIcon::DoubleClick) OnTrayDoubleClick();
                });
        m_trayIcon->show();
    }

    connect(m_view, &CKestroneView::minimizeRequested, this, &CMainFrame::ShowMinimizedToTray);
    // The close is queued so that the view finishes emitting its signal before the window starts
    // to shut down.
    connect(m_view, &CKestroneView::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
}

CMainFrame::~CMainFrame() {
    if (m_trayIcon) m_trayIcon->hide();
}

QAction* CMainFrame::MenuAction(int command) const {
    switch (command) {
        case tray_cmd::kMaximize:
            return m_maximize;
        case tray_cmd::kMinimize:
            return m_minimize;
        case tray_cmd::kExit:
            return m_exit;
        case tray_cmd::kHistory:
            return m_history;
        // An unknown command gives null, which leaves the menu without a default action.
        default:
            return nullptr;
    }
}

void CMainFrame::SetDefaultItem(int command) {
    m_defaultItem = command;
    m_menu->setDefaultAction(MenuAction(command));
    // All three fonts are set each time, so the former default loses its bold face as the new one
    // gains it. History is left out because it does not take part in the switch between showing
    // and hiding.
    for (QAction* a : {m_maximize, m_minimize, m_exit}) {
        QFont f = a->font();
        f.setBold(a == m_menu->defaultAction());
        a->setFont(f);
    }
}

void CMainFrame::UpdateMenu() {
    const bool visible = isVisible();
    m_maximize->setEnabled(!m_iconic && !visible);
    m_minimize->setEnabled(visible && !m_iconic);
}

void CMainFrame::OnTrayDoubleClick() {
    raise();
    // OnCommand changes the default item after running it, so with a tray icon repeated
    // double-clicks alternately show and hide the window.
    OnCommand(m_defaultItem);
}

void CMainFrame::OnCommand(int command) {
    switch (command) {
        case tray_cmd::kMaximize:
            ShowFromTray();
            SetDefaultItem(tray_cmd::kMinimize);
            break;
        case tray_cmd::kMinimize:
            HideToTray();
            SetDefaultItem(tray_cmd::kMaximize);
            break;
        case tray_cmd::kExit:
            // The close waits for the event loop, so the menu or shortcut handler that asked for
            // it returns first.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        case tray_cmd::kHistory:
            m_view->ShowHistory();
            break;
        default:
            break;
    }
}

void CMainFrame::ShowMinimizedToTray() {
    const Qt::WindowStates old = windowState();
    if (old & Qt::WindowMinimized) return;
    setWindowState(old | Qt::WindowMinimized);
    // Hosts without a window manager never report the change; act on it ourselves.
    if (!m_iconic) OnSizeChanged(old);
}

void CMainFrame::HideToTray() {
    // Without a notification area, hiding would lose the window: it stays in the taskbar.
    if (!m_trayIcon) return;
    hide();
}

void CMainFrame::ShowFromTray() {
    show();
    raise();
    activateWindow();
}

void CMainFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto* e = static_cast<QWindowStateChangeEvent*>(event);
        OnSizeChanged(e->oldState());
    }
    QWidget::changeEvent(event);
}

// The caller passes the state before the change; the new one is read from the window itself. The
// old state is needed to tell a return from minimised or maximised apart from other changes.
void CMainFrame::OnSizeChanged(Qt::WindowStates old) {
    const Qt::WindowStates now = windowState();
    const bool iconic = now & Qt::WindowMinimized;
    if (iconic) {
        // The same minimising can be reported twice, by ShowMinimizedToTray and by changeEvent;
        // the second report stops here.
        if (m_iconic) return;
        m_iconic = true;
        HideToTray();
        SetDefaultItem(tray_cmd::kMaximize);
    } else if (now & Qt::WindowMaximized) {
        m_iconic = false;
        ShowFromTray();
        SetDefaultItem(tray_cmd::kMinimize);
    } else if (m_iconic || (old & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        // Back from minimised: the window returns centred at its classic size.
        m_iconic = false;
        // Leaving the maximised state also comes here. A change that involves neither state keeps
        // the window's present position and size.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect s = screen ? screen->geometry() : QRect(0, 0, 640, 480);
        setGeometry(s.x() + (s.width() - 640) / 2, s.y() + (s.height() - 480) / 2, 640, 480);
        show();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_trayIcon) m_trayIcon->hide();
    m_closing = true;
    event->accept();
    // The quit is explicit, so the program ends even when the window is hidden in the tray at the
    // time it closes.
    QCoreApplication::quit();
}

void CMainFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QColor(0x0a, 0x0c, 0x0f));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height. At 640 by 480
    // the rectangle is cut to 639 by 479, which puts the right and bottom lines on the last
    // visible pixels.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    // The view leaves the outer pixel free on each side, or it would cover the line drawn by
    // paintEvent; at 640 by 480 it gets 638 by 478.
    m_view->setGeometry(rect().adjusted(kBorder, kBorder, -kBorder, -kBorder));
    QWidget::resizeEvent(event);
}

}  // namespace kestrone
