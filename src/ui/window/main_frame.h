#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace kestrone {

class CKestroneDoc;
struct UpdateResult;
class CKestroneView;

// Tray menu commands.
namespace tray_cmd {
inline constexpr int kMaximize = 32772, kMinimize = 32773, kExit = 32774;
// Added after the classic three; opens the history window.
inline constexpr int kHistory = 32775;
}  // namespace tray_cmd
inline constexpr const char* kTrayTooltip = "Dravo Kestrone - Right click on me!";
// The tooltip once readings come in: the program's name, the temperature, the status line.
QString TrayToolTip(const UpdateResult& r);

// The top-level window: borderless but for a thin line, the view inside, and the icon in the
// notification area that the window hides into when minimised. Without a notification area
// the window minimises to the taskbar instead. Ctrl+H opens the history window, also where
// there is no tray menu to open it from.
class CMainFrame : public QWidget {
    Q_OBJECT
public:
    // `trayAvailable` says whether the desktop has a notification area.
    CMainFrame(CKestroneDoc& doc, bool trayAvailable);
    ~CMainFrame() override;

    CKestroneView* View() const { return m_view; }
    bool HasTrayIcon() const { return m_trayIcon != nullptr; }
    QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }
    QMenu* TrayMenu() const { return m_menu; }
    QAction* MenuAction(int command) const;
    int DefaultItem() const { return m_defaultItem; }

    void OnCommand(int command);
    // What the menu shows now: enabled states as when it pops up.
    void UpdateMenu();
    // The double-click on the tray icon: the default item's command, whatever its state.
    void OnTrayDoubleClick();
    void ShowMinimizedToTray();
    void HideToTray();
    void ShowFromTray();
    // The window state the platform reports, for hosts without a window manager.
    bool IsIconic() const { return m_iconic; }

    static QIcon ProgramIcon();
    // The tray's picture while a reading is out of its limits.
    static QIcon AlarmIcon();
    // The tray icon and tooltip follow the readings: the alarm picture while any is out of
    // its limits, the live temperature and status in the tooltip.
    void ShowReadings(const UpdateResult& r);
    bool ShowsAlarm() const { return m_alarmShown; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetDefaultItem(int command);
    void OnSizeChanged(Qt::WindowStates old);

    CKestroneView* m_view;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_maximize = nullptr;
    QAction* m_minimize = nullptr;
    QAction* m_exit = nullptr;
    QAction* m_history = nullptr;
    int m_defaultItem = tray_cmd::kMaximize;
    bool m_iconic = false;
    bool m_alarmShown = false;
    bool m_closing = false;
};

}  // namespace kestrone
