/*
 * Draws a slider and a text label over the parent's picture. The slider copies that picture into
 * m_cache and starts each paint from it, then has the style draw ticks and groove with handle in
 * separate passes. The label keeps no picture: its style bits are turned into Qt flags and an
 * elide mode at each paint, and only text is drawn.
 */
#include "controls/transparent_controls.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include "app/skin_geometry.h"
#include "controls/control_id.h"
#include "controls/parent_background.h"

namespace kestrone {

CTransparentSlider::CTransparentSlider(int id, Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    SetControlId(this, id);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTransparentSlider::paintEvent(QPaintEvent*) {
    // A resize makes the cached image the wrong size, so it is grabbed again here; at an unchanged
    // size the first capture is reused.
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
    // Tick marks are left out of this pass, or the style would draw them again in its own colours
    // over the ones above.
    opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
}

CTransparentStatic::CTransparentStatic(int id, unsigned style, QWidget* parent)
    : QWidget(parent), m_style(style) {
    SetControlId(this, id);
}

void CTransparentStatic::SetText(const QString& text) {
    m_text = text;
    if (QWidget* parent = parentWidget()) {
        // geometry() is in the parent's coordinates, as the parent's update() expects; rect()
        // would repaint its top-left corner instead.
        parent->update(geometry());
    } else {
        update();
    }
}

void CTransparentStatic::SetStyle(unsigned style) {
    m_style = style;
    update();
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
    // The style bit is negative: without kNoPrefix, "&File" is drawn as "File" with the F
    // underlined.
    if (!(f & dt::kNoPrefix)) flags |= Qt::TextShowMnemonic;
    return flags;
}

Qt::TextElideMode CTransparentStatic::ElideMode() const {
    namespace dt = text_flags;
    const unsigned f = StaticStyleToTextFlags(m_style);
    // With both ellipsis bits set, the end ellipsis wins.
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
    // Line breaks become spaces before eliding, so the text is shortened as the single line that
    // is drawn.
    if (flags & Qt::TextSingleLine) text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const Qt::TextElideMode elide = ElideMode();
    if (elide != Qt::ElideNone) text = p.fontMetrics().elidedText(text, elide, width());
    p.drawText(rect(), flags, text);
}

}  // namespace kestrone
