/*
 * Draws the two-thumb ruler and turns mouse and keyboard input into moves of the thumbs in its
 * RulerModel. The model holds the values and positions, while the widget holds the current thumb,
 * the tick colour and the size last laid out. Setters, moves, mouse presses and painting call
 * SyncGeometry before they use the model, since its positions depend on that size. Keys go through
 * MoveThumb and drags through the model's Move, and both end in the scrolled signal, sent once the
 * model has changed.
 */
#include "controls/ruler_slider.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/control_accessibility.h"
#include "controls/control_id.h"

namespace kestrone {

namespace {
SkinRect ClientOf(const QWidget* w) {
    return {0, 0, w->width(), w->height()};
}
QRect ToQRect(const SkinRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}
SkinPoint ToPoint(const QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    return {p.x(), p.y()};
}
}  // namespace

CRulerSlider::CRulerSlider(int id, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent),
      m_model(orientation == Qt::Vertical),
      m_tickColour(palette().color(QPalette::Text)) {
    InstallControlAccessibility();
    SetControlId(this, id);
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a thumb.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Recorded together with Attach, so SyncGeometry does nothing until the size really differs.
    m_laidOut = ClientOf(this);
    m_model.Attach(m_laidOut);
}

void CRulerSlider::SyncGeometry() {
    const SkinRect client = ClientOf(this);
    if (client == m_laidOut) return;
    m_laidOut = client;
    m_model.Layout(client);
}

void CRulerSlider::SetRange(int min, int max) {
    SyncGeometry();
    m_model.SetRange(min, max);
    update();
}

void CRulerSlider::SetHigh(int value) {
    SyncGeometry();
    m_model.SetHigh(value);
}

void CRulerSlider::SetLow(int value) {
    SyncGeometry();
    m_model.SetLow(value);
}

void CRulerSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    SyncGeometry();
}

// Were kGrip 4, a thumb would span 9 pixels; in an extent of 100, one at position 99 would start
// at 91 and not 95. The inner max keeps the upper bound of the clamp from falling below 0 when the
// control is shorter than a thumb.
QRect CRulerSlider::ThumbRect(Thumb thumb) const {
    constexpr int kSpan = 2 * RulerModel::kGrip + 1;
    const int at = thumb == Thumb::kHigh ? m_model.HighPos() : m_model.LowPos();
    const bool vertical = m_model.Vertical();
    const int extent = vertical ? height() : width();
    // Centred on the value, held inside the control at the ends.
    const int start = std::clamp(at - RulerModel::kGrip, 0, std::max(0, extent - kSpan));
    return vertical ? QRect(0, start, width(), kSpan) : QRect(start, 0, kSpan, height());
}

// Moves the point onto the thumb's value along the ruler's axis and keeps the other coordinate.
// The high thumb is tried first, so it wins where the drawn thumbs overlap; a point on neither
// comes back unchanged.
SkinPoint CRulerSlider::GripPoint(const QPoint& pos) const {
    const SkinPoint p{pos.x(), pos.y()};
    if (m_model.NearThumb(p)) return p;
    const bool vertical = m_model.Vertical();
    for (Thumb t : {Thumb::kHigh, Thumb::kLow}) {
        if (!ThumbRect(t).contains(pos)) continue;
        const int at = t == Thumb::kHigh ? m_model.HighPos() : m_model.LowPos();
        return vertical ? SkinPoint{pos.x(), at} : SkinPoint{at, pos.y()};
    }
    return p;
}

void CRulerSlider::SetThumbNames(const QString& high, const QString& low) {
    m_highName = high;
    m_lowName = low;
}

void CRulerSlider::SetCurrentThumb(Thumb thumb) {
    if (thumb == m_current) return;
    m_current = thumb;
    update();
    // Without focus nothing is announced here; focusInEvent does it when the focus arrives.
    if (hasFocus()) AnnounceFocus();
}

void CRulerSlider::AnnounceFocus() {
    QAccessibleEvent event(this, QAccessible::Focus);
    // Child 0 is the high thumb and 1 the low one; the value event in MoveThumb uses the same
    // numbers, so change both together.
    event.setChild(m_current == Thumb::kHigh ? 0 : 1);
    QAccessible::updateAccessibility(&event);
}

bool CRulerSlider::MoveThumb(Thumb thumb, long long value, int code) {
    SyncGeometry();
    const bool moved = thumb == Thumb::kHigh ? m_model.MoveHighTo(value) : m_model.MoveLowTo(value);
    if (!moved) return false;
    // Sent after the model has moved, so a directly connected slot reads the new value. The
    // accessibility event comes later and therefore reports whatever value the slots leave.
    emit scrolled(m_model.Vertical() ? Qt::Vertical : Qt::Horizontal, code);
    QAccessibleValueChangeEvent event(this, ShownValue(thumb));
    event.setChild(thumb == Thumb::kHigh ? 0 : 1);
    QAccessible::updateAccessibility(&event);
    update();
    return true;
}

void CRulerSlider::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is dropped so that keypad arrows work too. With any other modifier the
    // switch sees 0 and the key goes to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    enum Reach { kLine, kPage, kEnd };
    int delta = 0;
    Reach reach = kLine;
    switch (mods == Qt::NoModifier ? event->key() : 0) {
        case Qt::Key_Up:
        case Qt::Key_Right:
            delta = 1;
            break;
        case Qt::Key_Down:
        case Qt::Key_Left:
            delta = -1;
            break;
        case Qt::Key_PageUp:
            delta = kPageStep;
            reach = kPage;
            break;
        case Qt::Key_PageDown:
            delta = -kPageStep;
            reach = kPage;
            break;
        case Qt::Key_End:
            delta = 1;
            reach = kEnd;
            break;
        case Qt::Key_Home:
            delta = -1;
            reach = kEnd;
            break;
        default:
            QWidget::keyPressEvent(event);  // Enter, Escape and the rest are the page's
            return;
    }
    event->accept();
    // Raising a value moves toward the top of a vertical ruler and the right of a horizontal.
    const bool towardStart = (delta > 0) == m_model.Vertical();
    static constexpr int kCodes[3][2] = {
        {kLineDown, kLineUp}, {kPageDown, kPageUp}, {kBottom, kTop}};
    // Up on a vertical ruler has a positive delta, so towardStart is true and the code is kLineUp;
    // Right on a horizontal one makes it false and gives kLineDown.
    const int code = kCodes[reach][towardStart ? 1 : 0];
    const long long from = Value(m_current);
    // Home and End ask for a value far outside any int and let the model stop the thumb; the
    // division by 4 leaves room for further arithmetic on it. The sum is done in long long, so a
    // step from a value near the int limits does not overflow.
    const long long to = reach == kEnd ? (delta > 0 ? LLONG_MAX / 4 : LLONG_MIN / 4) : from + delta;
    MoveThumb(m_current, to, code);
}

void CRulerSlider::focusInEvent(QFocusEvent* event) {
    // Tab comes to the high thumb first and Shift+Tab to the low one; a click picks its thumb.
    if (event->reason() == Qt::TabFocusReason) m_current = Thumb::kHigh;
    // Other reasons, such as the window becoming active again, keep the thumb that was current.
    // The field is set directly because SetCurrentThumb would announce the focus a second time.
    if (event->reason() == Qt::BacktabFocusReason) m_current = Thumb::kLow;
    QWidget::focusInEvent(event);
    update();
    AnnounceFocus();
}

void CRulerSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Returning true tells Qt the move is done, so the focus stays on the ruler. Tab on the high thumb
// selects the low one; the next Tab finds m_current different from leaving and goes to the base
// class. A disabled or hidden ruler skips the inner stop.
bool CRulerSlider::focusNextPrevChild(bool next) {
    const Thumb leaving = next ? Thumb::kHigh : Thumb::kLow;
    if (hasFocus() && isEnabled() && isVisible() && m_current == leaving) {
        SetCurrentThumb(next ? Thumb::kLow : Thumb::kHigh);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void CRulerSlider::UpdateCursor(const QPoint& pos) {
    if (m_model.NearThumb(GripPoint(pos))) {
        setCursor(m_model.Vertical() ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    } else if (!m_model.Dragging()) {
        // While a drag runs the resize cursor stays, even when the pointer has left the thumb.
        unsetCursor();
    }
}

void CRulerSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    SyncGeometry();
    m_model.ButtonDown(GripPoint(event->position().toPoint()));
    // Only a press that takes exactly one thumb changes the current one.
    if (m_model.DragHigh() != m_model.DragLow())
        SetCurrentThumb(m_model.DragHigh() ? Thumb::kHigh : Thumb::kLow);
    m_tickColour = QColor(128, 128, 128);
    UpdateCursor(event->position().toPoint());
    update();
}

void CRulerSlider::mouseMoveEvent(QMouseEvent* event) {
    SyncGeometry();
    // The raw point is used here, not GripPoint, so the drag follows the pointer and does not snap
    // back to the thumb's value.
    if (m_model.Move(ToPoint(event))) {
        emit scrolled(m_model.Vertical() ? Qt::Vertical : Qt::Horizontal, kThumbTrack);
        if (m_model.DragHigh() || m_model.DragLow()) update();
    }
    UpdateCursor(event->position().toPoint());
}

void CRulerSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_model.Dragging()) return;
    m_model.ButtonUp();
    m_tickColour = palette().color(QPalette::Text);
    update();
}

void CRulerSlider::paintEvent(QPaintEvent*) {
    SyncGeometry();
    QPainter p(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const auto region = [&](const SkinRect& sr, const QColor& fill) {
        if (sr.IsEmpty()) return;
        const QRect r = ToQRect(sr);
        p.fillRect(r, fill);
        // Light lines go first and dark ones over them, so the corners they share end up dark.
        // QRect's right() and bottom() are the last pixels inside, which keeps the frame within
        // the region.
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), light);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), light);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), dark);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), dark);
    };
    region(m_model.HighRegion(), QColor(255, 0, 0));
    region(m_model.LowRegion(), QColor(0, 0, 255));
    const SkinRect band = m_model.Band();
    if (!band.IsEmpty()) p.fillRect(ToQRect(band), palette().color(QPalette::Base));

    const bool vertical = m_model.Vertical();
    const int cross = vertical ? width() : height();
    // A control less than 3 pixels across gets a length of 0 and no ticks.
    const int len = cross / 3;
    const int n = m_model.TickCount();
    if (len > 0) {
        for (int k = 1; k <= n; ++k) {
            const int at = m_model.TickPos(k);
            if (vertical) {
                p.fillRect(QRect(width() - len, at, len, 1), m_tickColour);
            } else {
                p.fillRect(QRect(at, height() - len, 1, len), m_tickColour);
            }
        }
    }

    // Drag lines are one-pixel rectangles: no pen to build on every paint. They run under
    // the thumbs, which come last.
    const QColor line(0, 0, 0);
    // Takes the ends in either order and counts both: span(99, 90) gives start 90 and length 10.
    const auto span = [](int a, int b) { return std::pair(std::min(a, b), std::abs(b - a) + 1); };
    if (vertical) {
        const int x = width() / 2;
        // The high thumb's line runs from the top and the low one's from the bottom; on a
        // horizontal ruler they run from the right and the left.
        if (m_model.DragHigh()) {
            const auto [y, h] = span(0, m_model.HighPos());
            p.fillRect(QRect(x, y, 1, h), line);
        }
        if (m_model.DragLow()) {
            const auto [y, h] = span(height() - 1, m_model.LowPos());
            p.fillRect(QRect(x, y, 1, h), line);
        }
    } else {
        const int y = height() / 2;
        if (m_model.DragHigh()) {
            const auto [x, w] = span(width() - 1, m_model.HighPos());
            p.fillRect(QRect(x, y, w, 1), line);
        }
        if (m_model.DragLow()) {
            const auto [x, w] = span(0, m_model.LowPos());
            p.fillRect(QRect(x, y, w, 1), line);
        }
    }

    // The thumb with the keyboard goes on top, so its ring is whole where the thumbs touch.
    const Thumb other = m_current == Thumb::kHigh ? Thumb::kLow : Thumb::kHigh;
    PaintThumb(p, other);
    PaintThumb(p, m_current);
}

void CRulerSlider::PaintThumb(QPainter& p, Thumb thumb) {
    const QRect r = ThumbRect(thumb);
    if (r.isEmpty()) return;
    const bool dragged = thumb == Thumb::kHigh ? m_model.DragHigh() : m_model.DragLow();
    using page_look::KeyState;
    // Disabled is tested before dragged, so a ruler disabled in mid-drag shows pale keys.
    page_look::PaintKey(p, r,
                        !isEnabled() ? KeyState::kDisabled
                        : dragged    ? KeyState::kPressed
                                     : KeyState::kNormal);
    // A groove across the middle, the key's grip.
    const QColor groove(0x45, 0x4b, 0x52);
    if (m_model.Vertical()) {
        // Three pixels stay free at each end, so a width of 20 gives a groove of 14; at 6 or less
        // the length is 0 and nothing is drawn.
        p.fillRect(QRect(r.left() + 3, r.center().y(), std::max(0, r.width() - 6), 1), groove);
    } else {
        p.fillRect(QRect(r.center().x(), r.top() + 3, 1, std::max(0, r.height() - 6)), groove);
    }
    if (hasFocus() && thumb == m_current) page_look::PaintFocusRing(p, r);
}

}  // namespace kestrone
