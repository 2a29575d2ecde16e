/*
 * Asks a modal yes/no question that a timer can answer. Rectangles, tick total and texts must be
 * set before Run, because InitDialog copies them into the widgets when a run begins. Each tick
 * advances the bar, and the tick that reaches the total applies the timeout action. Clicks and the
 * timeout meet in Finish, which records the answer, stops the timer and closes the dialog with the
 * code that Run returns. Button places are scaled from dialog units by the font's size, while the
 * message and bar rectangles are used as given.
 */
#include "adapter/countdown_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace kestrone {

namespace {
// The template: 201 x 90 dialog units; Yes (default) and No, 50 x 14 each.
constexpr QRect kYesUnits(39, 70, 50, 14);
constexpr QRect kNoUnits(110, 70, 50, 14);

// The window's MulDiv: rounded, halves away from zero.
int MulDiv(int number, int numerator, int denominator) {
    // The product is formed in 64 bits so it cannot overflow, and half the denominator is added
    // before the truncating division: 10 x 96 / 72 becomes (960 + 36) / 72 = 13. The denominator
    // must be positive.
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}
}  // namespace

QFont CountdownDialogFont() {
    // A local static's initialiser runs once, so repeated calls do not register the substitution
    // again.
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                                  QStringLiteral("Liberation Serif"));
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("Times New Roman"));
    // 10 points at 96 dots per inch, rounded as the window system does: a 13-pixel em.
    font.setPixelSize(MulDiv(10, 96, 72));
    font.setStyleHint(QFont::Serif);
    return font;
}

QSize CCountdownDialog::DialogBaseUnits() {
    // As the window system derives them from a dialog font: the average width of the 52
    // letters, rounded, and the font's cell height.
    const QFontMetrics fm(CountdownDialogFont());
    const int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average width, so adding 1 and halving rounds it: a total of
    // 338 gives 13, then 14 / 2 = 7.
    return QSize((letters / 26 + 1) / 2, fm.height());
}

QRect CCountdownDialog::MapDialogRect(const QRect& units) {
    const QSize base = DialogBaseUnits();
    const int left = MulDiv(units.left(), base.width(), 4);
    const int top = MulDiv(units.top(), base.height(), 8);
    // The far edges are scaled and the size taken as a difference, so rectangles that touch in
    // units still touch in pixels. At a base width of 7, No's edges 110 and 160 become 193 and
    // 280, 87 wide, where scaling 50 alone gives 88.
    const int right = MulDiv(units.left() + units.width(), base.width(), 4);
    const int bottom = MulDiv(units.top() + units.height(), base.height(), 8);
    return QRect(left, top, right - left, bottom - top);
}

CCountdownDialog::CCountdownDialog(QWidget* parent)
    : QDialog(parent),
      m_timer(new QTimer(this)),
      m_progress(new QProgressBar(this)),
      m_label(new QLabel(this)),
      m_yes(new QPushButton(QStringLiteral("&Yes"), this)),
      m_no(new QPushButton(QStringLiteral("&No"), this)) {
    setModal(true);
    setWindowTitle(QStringLiteral("Dialog"));
    setFont(CountdownDialogFont());
    const QSize base = DialogBaseUnits();
    resize(MulDiv(201, base.width(), 4), MulDiv(90, base.height(), 8));

    m_yes->setGeometry(MapDialogRect(kYesUnits));
    m_yes->setDefault(true);
    m_yes->setAutoDefault(true);
    m_no->setGeometry(MapDialogRect(kNoUnits));
    m_no->setAutoDefault(true);
    connect(m_yes, &QPushButton::clicked, this, &CCountdownDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &CCountdownDialog::reject);

    m_progress->setTextVisible(false);
    m_progress->hide();
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps a message containing '<' from being read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->hide();

    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CCountdownDialog::Tick);
}

void CCountdownDialog::SetMessageRect(int x, int y, int width, int height) {
    m_messageRect = QRect(x, y, width, height);
}

void CCountdownDialog::SetProgressRect(int x, int y, int width, int height) {
    m_progressRect = QRect(x, y, width, height);
}

void CCountdownDialog::SetTicks(int ticks) {
    // A total of 0, or a negative one clamped to it, means no timeout: Tick counts up before
    // comparing, so its count starts at 1.
    m_totalTicks = std::clamp(ticks, 0, kMaxTicks);
}

void CCountdownDialog::InitDialog() {
    // Centred over the parent's window, also when that leaves it hanging over the corner.
    QRect over;
    if (QWidget* parent = parentWidget()) {
        over = parent->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        over = screen->geometry();
    }
    resize(m_window.size());
    move(over.left() + (over.width() - m_window.width()) / 2,
         over.top() + (over.height() - m_window.height()) / 2);

    m_answer = 0;
    m_tickCount = 0;
    m_timer->start();

    // A total of 0 would make Qt's bar a busy indicator; it stays empty instead.
    m_progress->setRange(0, std::max(m_totalTicks, 1));
    m_progress->setValue(0);
    m_progress->setGeometry(m_progressRect);
    m_progress->show();

    m_label->setText(m_message);
    m_label->setGeometry(m_messageRect);
    m_label->show();

    setWindowTitle(m_title);
    clearMask();
}

int CCountdownDialog::Run() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return kFailed;
    InitDialog();
    raise();
    const int result = exec();
    // Stopped here too, since exec can return without passing through Finish.
    m_timer->stop();
    return result == kYes || result == kNo ? result : kFailed;
}

void CCountdownDialog::Tick() {
    ++m_tickCount;
    if (m_tickCount <= m_progress->maximum()) m_progress->setValue(m_tickCount);
    // Equality lets the timeout act once; with neither action chosen the dialog stays open and the
    // count runs on.
    if (m_tickCount != m_totalTicks) return;
    // The countdown ends the dialog even when its buttons are inert.
    if (m_timeoutAction == kTimeoutYes) {
        Finish(kYes);
    } else if (m_timeoutAction == kTimeoutNo) {
        Finish(kNo);
    }
}

void CCountdownDialog::accept() {
    if (!m_bInert) Finish(kYes);
}

void CCountdownDialog::reject() {
    // QDialog sends Escape here as well, so an inert dialog ignores that key along with its
    // buttons.
    if (!m_bInert) Finish(kNo);
}

void CCountdownDialog::Finish(int code) {
    // 0 stands both for No and for no answer yet; Run's return code tells them apart.
    m_answer = code == kYes ? 1 : 0;
    m_timer->stop();
    done(code);
}

}  // namespace kestrone
