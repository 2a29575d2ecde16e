#pragma once

#include <QColor>
#include <QDialog>
#include <QRect>
#include <QString>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kestrone {

// A modal question under a countdown: a message, a bar that fills one step per 100 ms tick
// with the seconds left beside it, and Yes and No. When the count reaches the total the dialog
// closes with its timeout answer. It wears the default skin's colours (not its pictures), so
// it reads as part of the instrument it pops up over.
class CCountdownDialog : public QDialog {
    Q_OBJECT
public:
    enum TimeoutAction { kTimeoutYes = 0, kTimeoutNo = 1 };  // anything else keeps it open
    static constexpr int kYes = 1;                           // IDOK
    static constexpr int kNo = 2;                            // IDCANCEL
    static constexpr int kFailed = -1;                       // the dialog could not be shown
    static constexpr int kMaxTicks = 65535;
    static constexpr int kTickMs = 100;

    explicit CCountdownDialog(QWidget* parent = nullptr);

    void SetTitle(const QString& title) { m_title = title; }
    void SetMessage(const QString& message) { m_message = message; }
    void SetSize(int width, int height) { m_window = QRect(0, 0, width, height); }
    void SetMessageRect(int x, int y, int width, int height);
    // An empty rectangle shows no bar (a question without a countdown).
    void SetProgressRect(int x, int y, int width, int height);
    // Held to 0..65535; a total of 0 is never reached, so that countdown never runs out.
    void SetTicks(int ticks);
    void SetTimeoutYes() { m_timeoutAction = kTimeoutYes; }
    void SetTimeoutAction(int action) { m_timeoutAction = action; }
    // Inert buttons: Yes, No, Enter, Escape and closing the window do nothing, and Yes and No
    // are not shown.
    void SetButtonsActive(bool active) { m_bInert = !active; }

    // Shows the dialog modally over its parent: kYes, kNo, or kFailed.
    int Run();

    // One timer tick; the 100 ms timer calls it, tests may too.
    void Tick();

    int TickCount() const { return m_tickCount; }
    int TotalTicks() const { return m_totalTicks; }
    int Answer() const { return m_answer; }  // 1 after Yes, 0 after No
    bool ButtonsInert() const { return m_bInert; }
    QRect WindowRect() const { return m_window; }
    QRect MessageRect() const { return m_messageRect; }
    QRect ProgressRect() const { return m_progressRect; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QLabel* MessageLabel() const { return m_label; }
    QLabel* SecondsLabel() const { return m_seconds; }
    // Whole seconds until the count runs out, rounded up; 0 once it has.
    int SecondsLeft() const;
    // Whether running out ends the dialog, so that there is a time left to show.
    bool CountsDown() const;
    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }

    // Dialog base units of the template, in pixels.
    static QSize DialogBaseUnits();
    // A template rectangle in dialog units as client pixels.
    static QRect MapDialogRect(const QRect& dialog_units);

    void accept() override;  // Yes
    void reject() override;  // No, Escape, closing the window

private:
    void InitDialog();
    void ShowSecondsLeft();
    void Finish(int code);

    QString m_title;
    QString m_message;
    QRect m_window{0, 0, 350, 200};
    QRect m_messageRect{20, 20, 360, 60};
    QRect m_progressRect{25, 90, 300, 28};
    int m_totalTicks = 150;
    int m_tickCount = 0;
    int m_timeoutAction = kTimeoutNo;
    bool m_bInert = false;
    int m_answer = 0;

    QTimer* m_timer;
    QProgressBar* m_progress;
    QLabel* m_label;
    QLabel* m_seconds;
    QPushButton* m_yes;
    QPushButton* m_no;
};

// The dialog's font: the skin's Liberation Sans with a 13-pixel em (10 points at the 96 dots
// per inch the template's dialog units were laid out for).
QFont CountdownDialogFont();

// The skin colours the dialog is drawn in (data/skin/skin-source.ini's palette, and the
// lighter and darker keys the skin draws for hover, down and disabled).
struct CountdownColours {
    QColor bodyTop{0x1c, 0x20, 0x26}, bodyBottom{0x2a, 0x30, 0x37};
    QColor bezelLight{0x6b, 0x72, 0x7a}, bezelShadow{0x0a, 0x0c, 0x0e};
    QColor text{0xdf, 0xe4, 0xe9};
    QColor glass{0x0c, 0x15, 0x10}, glassRim{0x04, 0x07, 0x0a}, wellEdge{0x3a, 0x40, 0x48};
    QColor value{0x00, 0xff, 0x00}, valueLight{0x7d, 0xff, 0x7d}, valueDark{0x00, 0xb8, 0x00};
    QColor keyTop{0xb8, 0xbf, 0xc7}, keyBottom{0x8c, 0x94, 0x9d};
    QColor keyHoverTop{0xcf, 0xd5, 0xdb}, keyHoverBottom{0xa3, 0xab, 0xb3};
    QColor keyDownBottom{0x7a, 0x82, 0x8b};
    QColor keyEdgeLight{0xe3, 0xe7, 0xeb}, keyEdgeDark{0x45, 0x4b, 0x52};
    QColor glyph{0x1a, 0x1e, 0x23};
    QColor disabledGlyph{0x5b, 0x62, 0x6a}, disabledKey{0x9a, 0xa0, 0xa6};
    QColor focus{0x00, 0xff, 0x00};
};

}  // namespace kestrone
