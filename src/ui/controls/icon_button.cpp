/*
 * Draws and runs a push button with an icon, a caption or both, as a flat button, a skin key or a
 * two-state toggle. Mouse, focus, window and enabled changes update a hover flag and ask for a
 * repaint; paintEvent then works out the pressed state and layers background, face or frame, icon,
 * caption and focus ring. The paint helpers read the pressed flag that paintEvent sets, so they
 * rely on being called from it. With a transparent background, a cached grab of the parent stands
 * in for the fill until a hide or palette change drops it.
 */
#include "controls/icon_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "controls/control_id.h"
#include "controls/page_look.h"
#include "controls/parent_background.h"
#include "controls/skin_image.h"
#include "skin/skin_geometry.h"

namespace kestrone {

namespace {
QRect ToQRect(const SkinRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}
}  // namespace

CIconButton::CIconButton(int id, QWidget* parent) : CIconButton(QString(), id, parent) {}

CIconButton::CIconButton(const QString& text, int id, QWidget* parent) : QPushButton(text, parent) {
    SetControlId(this, id);
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent could
    // not start the hover.
    setMouseTracking(true);
    ResetColours();
    // Connected first, so focus and toggle state are settled before anyone else hears the click.
    connect(this, &QAbstractButton::clicked, this, &CIconButton::OnClicked);
}

// Gives all three colour pairs the same palette colours, replacing what they held. It runs again
// on each palette change, so colours set apart from the palette do not outlast one.
void CIconButton::ResetColours() {
    for (int i = 0; i < 3; ++i) {
        m_bg[i] = palette().color(QPalette::Button);
        m_fg[i] = palette().color(QPalette::ButtonText);
    }
}

int CIconButton::SetIcons(int icon_id, int second_icon_id) {
    // On a scaled screen the icon's "@2x" twin, drawn at the icon's size.
    const auto icon = [this](int id) {
        return QPixmap::fromImage(
            LoadSkinIcon(QStringLiteral(":/kestrone/icons/%1.png").arg(id), devicePixelRatioF()));
    };
    // A second id of 0 means no second icon, and the null pixmap passed for it makes PaintIcon use
    // the main icon in every state.
    return SetIcons(icon(icon_id), second_icon_id != 0 ? icon(second_icon_id) : QPixmap());
}

// Returns 0 on success and 1 when the main icon is null. In that case both icons end up cleared,
// even if the second one was valid, and the button shows its caption alone.
int CIconButton::SetIcons(const QPixmap& icon, const QPixmap& second) {
    m_icon = QPixmap();
    m_iconHoverless = QPixmap();
    int result = 0;
    if (icon.isNull()) {
        result = 1;
    } else {
        m_icon = icon;
        m_iconHoverless = second;
    }
    update();
    return result;
}

void CIconButton::SetTransparentBackground(bool repaint) {
    m_bTransparent = true;
    // Dropping the old grab makes the next paint take a new one from the parent.
    m_cache = QImage();
    if (repaint) update();
}

void CIconButton::SetCheckMode(bool check_mode) {
    m_bCheckMode = check_mode;
    update();
}

// Has no effect outside check mode, so SetCheckMode(true) must come first. States 1 and 2 both
// turn the toggle on; other values turn it off.
void CIconButton::SetCheck(int state) {
    if (!m_bCheckMode) return;
    m_bToggled = state == 1 || state == 2;
    update();
}

void CIconButton::SetDefaultButton(bool is_default) {
    m_bIsDefault = is_default;
    setDefault(is_default);
}

void CIconButton::OnClicked() {
    setFocus(Qt::MouseFocusReason);
    if (m_bCheckMode) {
        m_bToggled = !m_bToggled;
        update();
    }
}

void CIconButton::SetKeyFace(bool key_face) {
    m_bKeyFace = key_face;
    update();
}

QSize CIconButton::ShownIconSize(const QRect& r) const {
    if (m_icon.isNull()) return {};
    // The size is in logical pixels: a 64-pixel pixmap with a device pixel ratio of 2 counts as
    // 32.
    const QSize natural = m_icon.deviceIndependentSize().toSize();
    // On a key the icon stays inside the face's edge instead of being cut by it.
    const int room = r.height() - 4;
    if (!m_bKeyFace || natural.height() <= room || room <= 0) return natural;
    // The width passed is the natural one, so the height is what limits the scaling. On a key 24
    // high the room is 20, and a 48x32 icon becomes 30x20.
    return natural.scaled(natural.width(), room, Qt::KeepAspectRatio);
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    // Must be set before any drawing, since PaintBackground, PaintIcon and PaintText read it. A
    // toggled check button counts as pressed even with the mouse up.
    m_bPressed = isDown() || (m_bCheckMode && m_bToggled);

    if (m_bTransparent) {
        if (m_cache.isNull()) GrabParentBackground(this, &m_cache);
        p.drawImage(QPoint(0, 0), m_cache);
    } else {
        PaintBackground(p, r);
    }
    if (m_bKeyFace) {
        using page_look::KeyState;
        // The order sets the priority: disabled hides pressed, and pressed hides hover.
        const KeyState state = !isEnabled() ? KeyState::kDisabled
                               : m_bPressed ? KeyState::kPressed
                               : m_bHover   ? KeyState::kHover
                                            : KeyState::kNormal;
        page_look::PaintKey(p, r, state);
    } else if (m_bFlat && m_bDrawBorder) {
        if (m_bPressed) {
            PaintBorder(p, r, true);
        } else if (m_bHover) {
            PaintBorder(p, r, false);
        }
    }
    // Only a momentary press moves the content; a check button can stay down for long and keeps
    // its icon and caption in place.
    const bool shift = m_bPressed && !m_bCheckMode;
    const QString caption = text();
    const QSize icon = ShownIconSize(r);
    // QRect's right() and bottom() are the last pixels inside, while the layout takes edges one
    // past them: a button 100 wide has right() 99 and passes 100.
    const IconButtonLayout layout =
        LayoutIconButton({r.left(), r.top(), r.right() + 1, r.bottom() + 1}, icon.width(),
                         icon.height(), !caption.isEmpty(), m_nMarginX,
                         shift ? SkinPoint{m_nPressedOffsetX, m_nPressedOffsetY} : SkinPoint{});
    if (!m_icon.isNull()) PaintIcon(p, ToQRect(layout.icon));
    if (!caption.isEmpty()) PaintText(p, ToQRect(layout.caption));
    if (hasFocus() && (!m_bFlat || m_bDrawFlatFocus)) {
        // On a key the ring takes the place of its edge; bare over the page it keeps clear of
        // the one-pixel hover frame.
        page_look::PaintFocusRing(p, m_bKeyFace ? r : r.adjusted(1, 1, -1, -1));
    }
}

void CIconButton::PaintBackground(QPainter& p, const QRect& r) {
    // Hover or press wins over focus, so a focused button still changes its fill under the mouse.
    const int pair = (m_bHover || m_bPressed) ? kActive : (hasFocus() ? kFocused : kNormal);
    p.fillRect(r, m_bg[pair]);
}

void CIconButton::PaintBorder(QPainter& p, const QRect& r, bool sunken) {
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor top_left = sunken ? dark : light;
    const QColor bottom_right = sunken ? light : dark;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), top_left);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), top_left);
    // Drawn after the top and left strips, so the bottom-right colour takes the two corners they
    // share.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottom_right);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottom_right);
}

void CIconButton::PaintIcon(QPainter& p, const QRect& r) {
    // The second icon shows only at rest. A toggled check button counts as pressed and so keeps
    // the main icon without hover.
    const bool second = !m_iconHoverless.isNull() && !m_bPressed && !m_bHover;
    const QPixmap& icon = second ? m_iconHoverless : m_icon;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled()) {
        QStyleOption opt;
        opt.initFrom(this);
        p.drawPixmap(r, style()->generatedIconPixmap(QIcon::Disabled, icon, &opt));
        return;
    }
    p.drawPixmap(r, icon);
}

void CIconButton::PaintText(QPainter& p, const QRect& r) {
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QString caption = text();
    if (m_bKeyFace) {
        // The disabled key is pale and flat already; an embossed caption on it would blur.
        p.setPen(page_look::KeyTextColour(isEnabled() ? page_look::KeyState::kNormal
                                                      : page_look::KeyState::kDisabled));
        p.drawText(r, flags, caption);
        return;
    }
    if (!isEnabled()) {
        p.setPen(palette().color(QPalette::Light));
        // The light copy goes one pixel down and right and must come first, so that the dark
        // caption lies on top and looks engraved.
        p.drawText(r.translated(1, 1), flags, caption);
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(r, flags, caption);
        return;
    }
    p.setPen(m_fg[(m_bHover || m_bPressed) ? kActive : kNormal]);
    p.drawText(r, flags, caption);
}

// Starts and ends the hover by position, on flat buttons only. Dragging out with the left button
// held ends it, and coming back still held does not restart it, because the drag check then finds
// the hover off.
void CIconButton::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    if (!m_bFlat) return;
    // A drag that started elsewhere does not light the button up.
    if ((event->buttons() & Qt::LeftButton) && !m_bHover) return;
    if (rect().contains(event->position().toPoint())) {
        if (m_bHover) return;
        m_bHover = true;
        update();
    } else {
        EndHover();
    }
}

void CIconButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A fast second click is still a click.
    mousePressEvent(event);
}

// When disabled, ignores the direction and walks the focus chain forward to the first enabled,
// visible sibling that accepts Tab. The chain is circular, so reaching this button again ends the
// search, and the parent takes the focus if no sibling qualifies.
bool CIconButton::focusNextPrevChild(bool next) {
    // Qt asks this only of the focus holder, and while being disabled only then; a page that
    // disables OK whenever a slider moves must not take the focus away from the slider.
    if (isEnabled()) return QPushButton::focusNextPrevChild(next);
    QWidget* parent = parentWidget();
    if (parent == nullptr) return false;
    QWidget* target = parent;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (w->parentWidget() == parent && w->isEnabled() && w->isVisible() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            target = w;
            break;
        }
    }
    target->setFocus(Qt::TabFocusReason);
    return true;
}

// Shared by the leave, focus, activation and disable paths; it repaints only if a hover was really
// on, so repeated calls cost nothing.
void CIconButton::EndHover() {
    if (m_bFlat && m_bHover) {
        m_bHover = false;
        update();
    }
}

void CIconButton::leaveEvent(QEvent* event) {
    EndHover();
    QPushButton::leaveEvent(event);
}

void CIconButton::focusOutEvent(QFocusEvent* event) {
    EndHover();
    QPushButton::focusOutEvent(event);
}

void CIconButton::hideEvent(QHideEvent* event) {
    // A closed page's button keeps no grab of the page; it grabs again when shown.
    m_cache = QImage();
    QPushButton::hideEvent(event);
}

void CIconButton::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ActivationChange:
            if (!isActiveWindow()) EndHover();
            break;
        case QEvent::EnabledChange:
            if (!isEnabled()) EndHover();
            break;
        case QEvent::PaletteChange:
            // The grab may show the parent in its old colours, so it goes together with the
            // button's own.
            m_cache = QImage();
            ResetColours();
            update();
            break;
        default:
            break;
    }
    QPushButton::changeEvent(event);
}

}  // namespace kestrone
