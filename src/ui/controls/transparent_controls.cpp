#include "controls/transparent_controls.h"

#include <QAccessible>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "controls/control_accessibility.h"
#include "controls/control_id.h"
#include "controls/parent_background.h"
#include "skin/skin_geometry.h"

namespace kestrone {

CTransparentSlider::CTransparentSlider(int id, Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    InstallControlAccessibility();
    SetControlId(this, id);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTransparentSlider::paintEvent(QPaintEvent*) {
    if (m_cache.isNull() || m_cache.size() != size()) GrabParentBackground(this, &m_cache);
    QPainter p(this);
    p.drawImage(QPoint(0, 0), m_cache);

    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // Tick marks in the window-text colour, whatever shade the style derives from the window
    // colour, so they read on any picture. Groove and handle follow with the real palette.
    if (opt.tickPosition != QSlider::NoTicks) {
        QStyleOptionSlider ticks = opt;
        ticks.subControls = QStyle::SC_SliderTickmarks;
        const QColor ink = palette().color(QPalette::WindowText);
        ticks.palette.setColor(QPalette::Window, ink);
        ticks.palette.setColor(QPalette::WindowText, ink);
        ticks.palette.setColor(QPalette::Text, ink);
        ticks.palette.setColor(QPalette::Dark, ink);
        ticks.palette.setColor(QPalette::Shadow, ink);
        style()->drawComplexControl(QStyle::CC_Slider, &ticks, &p, this);
    }
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    // The style's own focus cue is lost on the picture; the thumb with the keyboard gets the
    // ring instead, as a ruler's thumb does.
    const bool focused = opt.state & QStyle::State_HasFocus;
    opt.state &= ~QStyle::State_HasFocus;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
    if (focused) page_look::PaintFocusRing(p, FocusRingRect());
}

void CTransparentSlider::hideEvent(QHideEvent* event) {
    // A closed page's slider keeps no grab of the page; it grabs again when shown.
    m_cache = QImage();
    QSlider::hideEvent(event);
}

QRect CTransparentSlider::FocusRingRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int out = page_look::kFocusRingWidth + 1;
    return handle.adjusted(-out, -out, out, out) & rect();
}

double CTransparentSlider::ShownValue() const {
    return m_scale.ValueOf(value(), minimum(), maximum());
}

CTransparentStatic::CTransparentStatic(int id, unsigned style, QWidget* parent)
    : QLabel(parent), m_style(style) {
    InstallControlAccessibility();
    SetControlId(this, id);
}

void CTransparentStatic::SetText(const QString& text) {
    const bool changed = text != m_text;
    m_text = text;
    if (changed && accessibleName().isEmpty()) {
        // Value labels change under a screen reader's eyes; tell it.
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    if (QWidget* parent = parentWidget()) {
        parent->update(geometry());
    } else {
        update();
    }
}

int CTransparentStatic::QtTextFlags() const {
    namespace dt = text_flags;
    const unsigned f = StaticStyleToTextFlags(m_style);
    int flags = 0;
    // Centring wins over right alignment when a style sets both, as the text drawing does.
    if (f & dt::kCenter) {
        flags |= Qt::AlignHCenter;
    } else if (f & dt::kRight) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    flags |= (f & dt::kVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    if (f & dt::kSingleLine) flags |= Qt::TextSingleLine;
    if (f & dt::kWordBreak) flags |= Qt::TextWordWrap;
    if (!(f & dt::kNoPrefix)) flags |= Qt::TextShowMnemonic;
    return flags;
}

QString CTransparentStatic::SpokenText() const {
    QString text = m_text;
    if (QtTextFlags() & Qt::TextShowMnemonic) {
        text.replace(QLatin1String("&&"), QLatin1String("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    }
    return text.simplified();
}

Qt::TextElideMode CTransparentStatic::ElideMode() const {
    namespace dt = text_flags;
    const unsigned f = StaticStyleToTextFlags(m_style);
    if (f & dt::kEndEllipsis) return Qt::ElideRight;
    if (f & dt::kPathEllipsis) return Qt::ElideMiddle;
    return Qt::ElideNone;
}

void CTransparentStatic::paintEvent(QPaintEvent*) {
    if (m_text.isEmpty()) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int flags = QtTextFlags();
    QString text = m_text;
    if (flags & Qt::TextSingleLine) text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const Qt::TextElideMode elide = ElideMode();
    if (elide != Qt::ElideNone) text = p.fontMetrics().elidedText(text, elide, width());
    p.drawText(rect(), flags, text);
}

}  // namespace kestrone
