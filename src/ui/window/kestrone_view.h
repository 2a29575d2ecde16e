#pragma once

#include <array>
#include <memory>
#include <string>

#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "controls/skin_image.h"
#include "document/metrics_publisher.h"
#include "document/periodic_update.h"
#include "pages/page_table.h"
#include "pages/side_page.h"
#include "window/doors.h"
#include "window/skin_items.h"

class QLabel;

namespace kestrone {

class CHMHtmlCtrl;
class CHistoryWindow;
class CKestroneDoc;
class CReaderNotice;
class CShadowTextButton;
class CSkinButton;
class CStatusButton;

enum class ReadoutGroup { kVolt, kTemp, kFan, kOther };

// The skinned main view: background, buttons, setting groups, readouts, status line, the two
// doors over the help pane and the side pages. It runs the once-a-second update.
class CKestroneView : public QWidget, public IPageHost {
    Q_OBJECT
public:
    explicit CKestroneView(CKestroneDoc& doc, QWidget* parent = nullptr);
    ~CKestroneView() override;

    // Builds the skin, checks the help package the pages are built from, starts the update
    // timer and, for "-M" or "-m" as the whole command line, sends the window to the
    // notification area. False when a start-up step ended the program. The pages and the help
    // pane are built when first needed.
    bool OnInitialUpdate(const QStringList& arguments);
    bool LayoutSkin();
    bool CheckHelpPackage();

    void OnSkinCommand(int id);
    void SlidePanel(bool open) override;
    void RepaintNow() override;
    void ShowSaveProblem() override;
    QWidget* HelpBeside() const override;
    void ShowHelpPage(const QString& name);
    void OnUpdateTimer(int timerId);

    // Door animation: true while the doors move; FinishSlide jumps to where it ends.
    bool DoorsOpen() const { return m_doors.Open(); }
    bool Sliding() const { return m_doors.Sliding(); }
    void FinishSlide() { m_doors.Finish(); }
    // One step of the slide, as the 15 ms timer runs it.
    void SlideTick() { m_doors.Step(); }
    // Door rectangles in the view's coordinates.
    QRect LeftDoorRect() const { return m_doors.LeftRect(); }
    QRect RightDoorRect() const { return m_doors.RightRect(); }

    // The help pane, built (hidden) at the first call: a window that only shows its readouts
    // never holds it.
    CHMHtmlCtrl* HelpPane();
    CHMHtmlCtrl* BuiltHelpPane() const { return m_helpPane; }
    // The page of a template, built from the help package at the first call (nullptr for a
    // template no page has); it stays for the run, so what it holds outlives its closing.
    CSidePage* Page(int templateId);
    // The page when it has been built, else nullptr.
    CSidePage* BuiltPage(int templateId) const;
    CSidePage* VisiblePage() const;
    CReadoutItem* Readout(ReadoutGroup group, int number) const;
    const QList<QWidget*>& TabChain() const { return m_tabChain; }
    CCaptionItem* CaptionItem(int id) const;
    CStatusButton* StatusLine() const { return m_statusButton; }
    CSkinButton* PlainButton(int id) const;
    QImage Background() const { return m_bmpBackground.Base(); }
    bool IsStarted() const { return m_bStarted; }
    CKestroneDoc& Document() const { return m_doc; }
    const UpdateResult& LastUpdate() const { return m_update.Last(); }
    const CReadingHistory& History() const { return m_update.History(); }
    // Opens the history window (made at first use) in front.
    void ShowHistory();
    CHistoryWindow* HistoryWindow() const { return m_history; }
    // Process-wide: how often the monitor's exit steps ran.
    static int FinalizeCount();

signals:
    // After each update, once the readouts show it.
    void updated();
    void minimizeRequested();
    void closeRequested();
    // The doors began to close over the help and the page: what the page held only while it
    // showed (its page-sized picture) is free again.
    void panelClosed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // From the help beside a page, Tab goes back into the page.
    bool focusNextPrevChild(bool next) override;
    // A page or the help that hides takes the keyboard with it; it goes to a control the
    // user can see.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Wherever the keyboard is when nothing holds it that the user can see: the open page's
    // first control, else what held it when the page opened, else the first reading.
    void KeepFocusVisible();
    void WireItem(CCaptionItem& item);
    void SetTabOrder();
    void ShowStatus(const UpdateResult& r);
    // `cause` (what is wrong, with which file) goes under the text in the box.
    bool End(const QString& caption, const char* text, const std::string& cause = {});
    void LoadBackground(const QString& file);
    bool CreatePlainButton(CSkinButton* button, const SkinFile& skin, const char* section,
                           const char* error);
    void Wire(CSkinButton* button);
    void HideAllPages();
    CSidePage* BuildPage(const PageEntry& entry);
    CSidePage* ShowPage(int templateId);
    void OpenPage(const PageEntry& entry, int command);

    CKestroneDoc& m_doc;
    std::string m_strName = "Kestrone";
    SkinImage m_bmpBackground;
    CHMHtmlCtrl* m_helpPane = nullptr;
    QRect m_helpPaneRect;      // from the skin, for the pane when it is built
    QString m_pageBackground;  // the pages' picture file
    CShadowTextButton* m_webLink = nullptr;
    CShadowTextButton* m_exit = nullptr;
    CShadowTextButton* m_minimize = nullptr;
    CShadowTextButton* m_help = nullptr;
    CShadowTextButton* m_logo = nullptr;
    CStatusButton* m_statusButton = nullptr;
    std::array<CSidePage*, kPages.size()> m_pages{};
    std::array<bool, kPages.size()> m_pageFailed{};               // built without its template
    std::array<std::unique_ptr<CCaptionItem>, 3> m_captionItems;  // Normal, Fan, Monitor
    std::array<std::unique_ptr<CReadoutItem>, 9> m_volt;
    std::array<std::unique_ptr<CReadoutItem>, 3> m_fan;
    std::array<std::unique_ptr<CReadoutItem>, 3> m_temp;
    std::array<std::unique_ptr<CReadoutItem>, 3> m_other;
    CDoors m_doors;

    // The status line's normal pictures and its alarm style; the values' alarm colour.
    std::array<QString, 4> m_statusNormal;
    QString m_statusAlarmBitmap;
    QColor m_alarmText;
    QColor m_statusAlarmText;
    bool m_statusAlarm = false;
    bool m_statusCountdown = false;
    QString m_saveProblem;  // shown in the status line while set
    // Says an alarm to a screen reader; the alarm it last said (empty: none).
    CReaderNotice* m_notice = nullptr;
    QString m_announcedAlarm;
    // The faceplate's keys in the order Tab visits them.
    QList<QWidget*> m_tabChain;
    // What held the keyboard when the open page was opened from the faceplate: a key, or
    // the view itself (the start, before the first Tab).
    QPointer<QWidget> m_returnFocus;

    CPeriodicUpdate m_update;
    CHistoryWindow* m_history = nullptr;
    // The metrics endpoint and textfile, when the settings name them.
    std::unique_ptr<CMetricsPublisher> m_metrics;
    QBasicTimer m_timer;
    bool m_bStarted = false;
    bool m_bFinalized = false;
    // Dragging by hand where the window system cannot move the window itself.
    bool m_dragging = false;
    QPoint m_dragOffset;
};

}  // namespace kestrone
