#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kestrone {

// A modal question under a countdown: a message, a bar that fills one step per 100 ms tick,
// and Yes and No. When the count reaches the total the dialog closes with its timeout answer.
// It takes no skin: the plain dialog face of the desktop.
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
    void SetProgressRect(int x, int y, int width, int height);
    // Held to 0..65535; a total of 0 is never reached, so that countdown never runs out.
    void SetTicks(int ticks);
    void SetTimeoutYes() { m_timeoutAction = kTimeoutYes; }
    void SetTimeoutAction(int action) { m_timeoutAction = action; }
    // Inert buttons: Yes, No, Enter, Escape and closing the window do nothing.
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
    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }

    // Dialog base units of the template's font (10 points "Times New Roman"), in pixels.
    static QSize DialogBaseUnits();
    // A template rectangle in dialog units as client pixels.
    static QRect MapDialogRect(const QRect& dialog_units);

    void accept() override;  // Yes
    void reject() override;  // No, Escape, closing the window

private:
    void InitDialog();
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
    QPushButton* m_yes;
    QPushButton* m_no;
};

// The template's font: 10 points "Times New Roman" (Liberation Serif has its metrics), at the
// 96 dots per inch the template's dialog units were laid out for.
QFont CountdownDialogFont();

}  // namespace kestrone
