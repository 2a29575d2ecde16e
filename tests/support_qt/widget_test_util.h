/*
 * Helpers for widget tests that draw a widget into an image, look up its pixels and deliver mouse
 * events straight to it. Events go through sendEvent, so the widget's handlers have run by the
 * time a helper returns.
 */
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <QWidget>

namespace kestrone::test {

// A parent that paints one solid colour, like a page or view picture.
class SolidParent : public QWidget {
public:
    explicit SolidParent(QColor colour, QSize size = QSize(200, 120)) : colour_(colour) {
        resize(size);
    }
    void SetColour(QColor c) {
        colour_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colour_);
    }

private:
    QColor colour_;
};

inline QImage Grab(QWidget* w) {
    // RGB32 has no transparency, so pixels compare equal to opaque colours.
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Renders the whole widget for each call; to look at many pixels, take one Grab.
inline QColor PixelAt(QWidget* w, QPoint p) {
    return Grab(w).pixelColor(p);
}

inline QImage SolidImage(QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// `button` is the one that changed, `buttons` those down after the event. So Press passes the left
// button in both and Release passes none in the second.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    const QPointF local(pos);
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Pass the held buttons to make the move a drag.
inline void Move(QWidget* w, QPoint pos, Qt::MouseButtons held = Qt::NoButton) {
    SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}
inline void Press(QWidget* w, QPoint pos) {
    SendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}
inline void Release(QWidget* w, QPoint pos) {
    SendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// Bounding box of the pixels of one exact colour (null when there are none).
inline QRect BoxOf(const QImage& img, QColor colour) {
    const QRgb want = colour.rgb();
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Uniting with a null rectangle gives the other one. Pixels at (2,3) and (5,4) give
            // QRect(2, 3, 4, 2).
            if (img.pixel(x, y) == want) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

}  // namespace kestrone::test
