/*
 * Passes Qt's mouse, resize and paint events to m_model, which holds the range, both thumbs and
 * the drag state, and draws what the model reports. Setters, presses, moves and paints call
 * SyncGeometry first, so the model works with the widget's present size. Painting runs back to
 * front: the two coloured regions, the band, the ticks, then the drag lines.
 */
#include "controls/ruler_slider.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <QMouseEvent>
#include <QPainter>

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
    SetControlId(this, id);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The same rectangle goes to m_laidOut and to Attach, so SyncGeometry does nothing until the
    // size really changes.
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

void CRulerSlider::UpdateCursor(const QPoint& pos) {
    if (m_model.NearThumb({pos.x(), pos.y()})) {
        setCursor(m_model.Vertical() ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    } else if (!m_model.Dragging()) {
        // During a drag the resize cursor stays even when the pointer strays from the thumb;
        // otherwise leaving the thumb restores the inherited one.
        unsetCursor();
    }
}

void CRulerSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    SyncGeometry();
    m_model.ButtonDown(ToPoint(event));
    m_tickColour = QColor(128, 128, 128);
    UpdateCursor(event->position().toPoint());
    update();
}

void CRulerSlider::mouseMoveEvent(QMouseEvent* event) {
    SyncGeometry();
    // The model handles the move before the signal goes out, so a directly connected slot that
    // calls GetHigh or GetLow sees its result.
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
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), light);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), light);
        // Dark edges go on after the light ones, so the shared top-right and bottom-left corners
        // come out dark.
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), dark);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), dark);
    };
    region(m_model.HighRegion(), QColor(255, 0, 0));
    region(m_model.LowRegion(), QColor(0, 0, 255));
    const SkinRect band = m_model.Band();
    if (!band.IsEmpty()) p.fillRect(ToQRect(band), palette().color(QPalette::Base));

    const bool vertical = m_model.Vertical();
    const int cross = vertical ? width() : height();
    // Ticks take a third of the cross size, flush with the right or bottom edge: a width of 30
    // gives x 20 to 29. Below 3 pixels this is 0 and no ticks are drawn.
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

    // Drag lines are one-pixel rectangles: no pen to build on every paint.
    const QColor line(0, 0, 0);
    // Gives start and length with both end pixels included, whichever end is smaller: span(99, 40)
    // gives 40 and 60, covering 40 to 99.
    const auto span = [](int a, int b) { return std::pair(std::min(a, b), std::abs(b - a) + 1); };
    if (vertical) {
        const int x = width() / 2;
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
            // Horizontally the high line grows from the right edge and the low one from the left;
            // vertically high starts at the top and low at the bottom.
            const auto [x, w] = span(width() - 1, m_model.HighPos());
            p.fillRect(QRect(x, y, w, 1), line);
        }
        if (m_model.DragLow()) {
            const auto [x, w] = span(0, m_model.LowPos());
            p.fillRect(QRect(x, y, w, 1), line);
        }
    }
}

}  // namespace kestrone
