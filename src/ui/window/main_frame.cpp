#include "window/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include "controls/skin_image.h"
#include "document/periodic_update.h"
#include "window/kestrone_view.h"

namespace kestrone {

namespace {
constexpr int kBorder = 1;  // the thin line around a popup window

QRect CentredFrameRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect s = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    return QRect(s.x() + (s.width() - 640) / 2, s.y() + (s.height() - 480) / 2, 640, 480);
}

QIcon IconSet(const QString& name) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Read as the PNG files they are: QIcon::addFile asks every image plugin (JPEG, GIF,
        // SVG and their libraries) what a file is, and they stay loaded. The window system
        // takes every size of the window's icon anyway, so none is read in vain.
        const QImage image =
            LoadSkinIcon(QStringLiteral(":/kestrone/icons/%1-%2.png").arg(name).arg(size), 1.0);
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Each set is read once and shared (about 360 kB of pixmaps a set): the application, the
// frame, the tray and every alarm change hand out copies of the same icon. The sets go with
// the application object, before the window system they were made for.
const QIcon& SharedIconSet(const QString& name) {
    static QHash<QString, QIcon> made;
    auto it = made.constFind(name);
    if (it == made.constEnd()) {
        if (made.isEmpty()) qAddPostRoutine([] { made.clear(); });
        it = made.insert(name, IconSet(name));
    }
    return *it;
}
}  // namespace

QIcon CMainFrame::ProgramIcon() {
    return SharedIconSet(QStringLiteral("app"));
}

QIcon CMainFrame::AlarmIcon() {
    const QIcon& icon = SharedIconSet(QStringLiteral("app-alarm"));
    return icon.isNull() ? ProgramIcon() : icon;
}

QString TrayToolTip(const UpdateResult& r) {
    QString temperature = QString::fromStdString(r.temperature);
    temperature.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    QString tip = QStringLiteral("Dravo Kestrone");
    if (!temperature.isEmpty()) tip += QStringLiteral("\nTemperature: ") + temperature;
    if (!r.shownStatus.empty()) tip += QLatin1Char('\n') + QString::fromStdString(r.shownStatus);
    return tip;
}

CMainFrame::CMainFrame(CKestroneDoc& doc, bool trayAvailable)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_view(new CKestroneView(doc, this)) {
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(QStringLiteral("Kestrone"));
    setWindowIcon(ProgramIcon());
    setGeometry(CentredFrameRect());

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
    connect(m_view, &CKestroneView::updated, this, [this] { ShowReadings(m_view->LastUpdate()); });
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
        default:
            return nullptr;
    }
}

void CMainFrame::SetDefaultItem(int command) {
    m_defaultItem = command;
    m_menu->setDefaultAction(MenuAction(command));
    for (QAction* a : {m_maximize, m_minimize, m_exit}) {
        QFont f = a->font();
        f.setBold(a == m_menu->defaultAction());
        a->setFont(f);
    }
}

void CMainFrame::UpdateMenu() {
    // Whatever hid the window, the item that brings it back is there to bring it back.
    const bool shown = isVisible() && !m_iconic;
    m_maximize->setEnabled(!shown);
    m_minimize->setEnabled(shown);
}

void CMainFrame::OnTrayDoubleClick() {
    raise();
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
    if (!m_trayIcon) {
        // Without a notification area the taskbar is the only way back, so the window must
        // be mapped there, also when it was never shown (a start with -M).
        m_iconic = true;
        SetDefaultItem(tray_cmd::kMaximize);
        showMinimized();
        return;
    }
    // Withdrawn straight into the notification area, never minimised on the way. A minimised
    // state would go to the window manager as a request it answers later, and taking it back
    // maps the window behind the toolkit's back: a window brought back soon after could be
    // iconified again by the late answer, unmapped while everything here thought it shown.
    if (m_iconic) return;
    m_iconic = true;
    HideToTray();
    SetDefaultItem(tray_cmd::kMaximize);
}

void CMainFrame::HideToTray() {
    // Without a notification area, hiding would lose the window: it stays in the taskbar.
    if (!m_trayIcon) return;
    hide();
}

void CMainFrame::ShowFromTray() {
    // Every way back ends the same: shown, no longer minimised, centred at the classic size,
    // in front. A window shown while still minimised would stay an icon.
    m_iconic = false;
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    setGeometry(CentredFrameRect());
    show();
    raise();
    activateWindow();
}

void CMainFrame::ShowReadings(const UpdateResult& r) {
    const bool alarm = r.abnormal != AlertFlags{};
    // Only changes go out: a tray host repaints, and may round-trip the bus, for each one.
    if (alarm != m_alarmShown) {
        m_alarmShown = alarm;
        const QIcon icon = alarm ? AlarmIcon() : ProgramIcon();
        if (m_trayIcon) m_trayIcon->setIcon(icon);
        // Without a tray the taskbar entry carries the alarm instead.
        setWindowIcon(icon);
    }
    // Without a tray nobody reads the tip: it is not written each second for nothing.
    if (!m_trayIcon) return;
    const QString tip = TrayToolTip(r);
    if (m_trayIcon->toolTip() != tip) m_trayIcon->setToolTip(tip);
}

void CMainFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        const auto* e = static_cast<QWindowStateChangeEvent*>(event);
        OnSizeChanged(e->oldState());
    }
    QWidget::changeEvent(event);
}

void CMainFrame::OnSizeChanged(Qt::WindowStates old) {
    const Qt::WindowStates now = windowState();
    const bool iconic = now & Qt::WindowMinimized;
    if (iconic) {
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
        setGeometry(CentredFrameRect());
        show();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_trayIcon) m_trayIcon->hide();
    m_closing = true;
    event->accept();
    QCoreApplication::quit();
}

void CMainFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QColor(0x0a, 0x0c, 0x0f));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    m_view->setGeometry(rect().adjusted(kBorder, kBorder, -kBorder, -kBorder));
    QWidget::resizeEvent(event);
}

}  // namespace kestrone
