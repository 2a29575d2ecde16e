#include "dialogs/countdown_dialog.h"

#include <algorithm>
#include <utility>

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
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

QString SecondsText(int seconds) {
    return QStringLiteral("%1 s").arg(seconds);
}

// The skin's look in a style sheet: a graphite body in a thin bezel, flat metal keys with a
// one-pixel bevel and a green focus ring, the bar and the seconds as recessed instrument
// windows. A style sheet decides its widgets' fonts, so the face is named here too.
QString StyleSheet(const CountdownColours& c) {
    QString sheet = QStringLiteral(
        "QWidget { font-family: \"Liberation Sans\"; font-size: 13px; }"
        "QDialog#CountdownDialog { border: 1px solid $bezelShadow;"
        " border-top-color: $bezelLight; border-left-color: $bezelLight;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 $bodyTop, stop:1 $bodyBottom); }"
        "QLabel#CountdownMessage { color: $text; background: transparent; }"
        "QProgressBar#CountdownProgress, QLabel#CountdownSeconds { background: $glass;"
        " border: 1px solid $wellEdge; border-top: 2px solid $glassRim;"
        " border-left: 2px solid $glassRim; }"
        "QProgressBar#CountdownProgress::chunk { margin: 1px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 $valueLight,"
        " stop:0.45 $value, stop:1 $valueDark); }"
        "QLabel#CountdownSeconds { color: $value; font-weight: bold; padding: 0 4px; }"
        "QPushButton { color: $glyph; padding: 0 8px; border: 1px solid $keyEdgeDark;"
        " border-top-color: $keyEdgeLight; border-left-color: $keyEdgeLight;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 $keyTop, stop:1 $keyBottom); }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 $keyHoverTop, stop:1 $keyHoverBottom); }"
        "QPushButton:pressed { padding: 1px 7px 0 9px; border-color: $keyEdgeDark;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 $keyBottom, stop:1 $keyDownBottom); }"
        "QPushButton:focus { border: 2px solid $focus; }"
        "QPushButton:disabled { color: $disabledGlyph; background: $disabledKey; }");
    const std::pair<const char*, const QColor&> names[] = {
        {"$bezelShadow", c.bezelShadow},
        {"$bezelLight", c.bezelLight},
        {"$bodyTop", c.bodyTop},
        {"$bodyBottom", c.bodyBottom},
        {"$text", c.text},
        {"$glassRim", c.glassRim},
        {"$glass", c.glass},
        {"$wellEdge", c.wellEdge},
        {"$valueLight", c.valueLight},
        {"$valueDark", c.valueDark},
        {"$value", c.value},
        {"$glyph", c.glyph},
        {"$keyEdgeDark", c.keyEdgeDark},
        {"$keyEdgeLight", c.keyEdgeLight},
        {"$keyTop", c.keyTop},
        {"$keyBottom", c.keyBottom},
        {"$keyHoverTop", c.keyHoverTop},
        {"$keyHoverBottom", c.keyHoverBottom},
        {"$keyDownBottom", c.keyDownBottom},
        {"$focus", c.focus},
        {"$disabledGlyph", c.disabledGlyph},
        {"$disabledKey", c.disabledKey},
    };
    // Longer names first where one starts another ($glassRim before $glass, $value...).
    for (const auto& [name, colour] : names) sheet.replace(QLatin1String(name), colour.name());
    return sheet;
}
}  // namespace

QFont CountdownDialogFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    // 10 points at 96 dots per inch, rounded as the window system does: a 13-pixel em.
    font.setPixelSize(MulDiv(10, 96, 72));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QSize CCountdownDialog::DialogBaseUnits() {
    // Those of the template's own font, 10-point Times New Roman at 96 dots per inch (its
    // 52 letters average 7 pixels, its cell is 15 high), not of the face the dialog is drawn
    // in: the callers' window sizes and rectangles were chosen around the template's keys,
    // and wider units would push the keys off centre. "Yes" and "No" fit either way.
    return QSize(7, 15);
}

QRect CCountdownDialog::MapDialogRect(const QRect& units) {
    const QSize base = DialogBaseUnits();
    const int left = MulDiv(units.left(), base.width(), 4);
    const int top = MulDiv(units.top(), base.height(), 8);
    const int right = MulDiv(units.left() + units.width(), base.width(), 4);
    const int bottom = MulDiv(units.top() + units.height(), base.height(), 8);
    return QRect(left, top, right - left, bottom - top);
}

CCountdownDialog::CCountdownDialog(QWidget* parent)
    : QDialog(parent),
      m_timer(new QTimer(this)),
      m_progress(new QProgressBar(this)),
      m_label(new QLabel(this)),
      m_seconds(new QLabel(this)),
      m_yes(new QPushButton(QStringLiteral("&Yes"), this)),
      m_no(new QPushButton(QStringLiteral("&No"), this)) {
    setModal(true);
    setWindowTitle(QStringLiteral("Dialog"));
    // A title and a close button, nothing to maximise or minimise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("CountdownDialog"));
    const CountdownColours colours;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colours.bodyTop);
    pal.setColor(QPalette::WindowText, colours.text);
    setPalette(pal);
    setStyleSheet(StyleSheet(colours));
    setFont(CountdownDialogFont());
    const QSize base = DialogBaseUnits();
    resize(MulDiv(201, base.width(), 4), MulDiv(90, base.height(), 8));

    m_yes->setObjectName(QStringLiteral("CountdownYes"));
    m_yes->setAccessibleName(QStringLiteral("Yes"));
    m_yes->setGeometry(MapDialogRect(kYesUnits));
    m_yes->setDefault(true);
    m_yes->setAutoDefault(true);
    m_no->setObjectName(QStringLiteral("CountdownNo"));
    m_no->setAccessibleName(QStringLiteral("No"));
    m_no->setGeometry(MapDialogRect(kNoUnits));
    m_no->setAutoDefault(true);
    connect(m_yes, &QPushButton::clicked, this, &CCountdownDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &CCountdownDialog::reject);

    m_progress->setObjectName(QStringLiteral("CountdownProgress"));
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_seconds->setObjectName(QStringLiteral("CountdownSeconds"));
    m_seconds->setAlignment(Qt::AlignCenter);
    m_seconds->hide();
    m_label->setObjectName(QStringLiteral("CountdownMessage"));
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    // The seconds take the right end of the bar's place, so the pair stays within it; a place
    // too narrow to share gets the seconds beside it.
    QRect bar = m_progressRect;
    if (CountsDown()) {
        m_seconds->ensurePolished();  // the style sheet's bold face is what is measured
        const QFontMetrics fm(m_seconds->font());
        const int width = std::max(fm.horizontalAdvance(SecondsText(SecondsLeft())),
                                   fm.horizontalAdvance(SecondsText(88))) +
                          14;
        constexpr int kGap = 6;
        QRect seconds(bar.right() + 1 - width, bar.top(), width, bar.height());
        if (bar.width() >= width + kGap + 3 * width) {
            bar.setRight(seconds.left() - 1 - kGap);
        } else {
            seconds.moveLeft(bar.right() + 1 + kGap);
        }
        m_seconds->setGeometry(seconds);
        ShowSecondsLeft();
        m_seconds->show();
    } else {
        m_seconds->hide();
    }
    m_progress->setGeometry(bar);
    // A plain question gives the bar no place: it has no time to show.
    m_progress->setVisible(!bar.isEmpty());

    m_label->setText(m_message);
    m_label->setAccessibleName(QString(m_message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    m_label->setGeometry(m_messageRect);
    m_label->show();

    setWindowTitle(m_title);
    setAccessibleName(m_title);
    setAccessibleDescription(m_label->accessibleName());
    // Inert buttons ignore closing too, so such a dialog offers no close button. Nor does it
    // show the keys: a dialog that only waits holds nothing the keyboard could press.
    setWindowFlag(Qt::WindowCloseButtonHint, !m_bInert);
    m_yes->setVisible(!m_bInert);
    m_no->setVisible(!m_bInert);
    setFixedSize(m_window.size());
    clearMask();
}

bool CCountdownDialog::CountsDown() const {
    return m_totalTicks > 0 && (m_timeoutAction == kTimeoutYes || m_timeoutAction == kTimeoutNo);
}

int CCountdownDialog::SecondsLeft() const {
    const int ticks = std::max(m_totalTicks - m_tickCount, 0);
    return (ticks * kTickMs + 999) / 1000;
}

void CCountdownDialog::ShowSecondsLeft() {
    const QString text = SecondsText(SecondsLeft());
    if (m_seconds->text() == text) return;
    m_seconds->setText(text);
    const int left = SecondsLeft();
    const QString spoken =
        left == 1 ? QStringLiteral("1 second left") : QStringLiteral("%1 seconds left").arg(left);
    m_seconds->setAccessibleName(spoken);
    m_progress->setAccessibleName(spoken);
}

int CCountdownDialog::Run() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return kFailed;
    InitDialog();
    raise();
    const int result = exec();
    m_timer->stop();
    return result == kYes || result == kNo ? result : kFailed;
}

void CCountdownDialog::Tick() {
    ++m_tickCount;
    if (m_tickCount <= m_progress->maximum()) m_progress->setValue(m_tickCount);
    if (CountsDown()) ShowSecondsLeft();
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
    if (!m_bInert) Finish(kNo);
}

void CCountdownDialog::Finish(int code) {
    m_answer = code == kYes ? 1 : 0;
    m_timer->stop();
    done(code);
}

}  // namespace kestrone
