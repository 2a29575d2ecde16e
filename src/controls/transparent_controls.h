#pragma once

#include <QImage>
#include <QSlider>
#include <QString>
#include <QWidget>

namespace kestrone {

// A trackbar drawn over the page picture under it: the picture is captured once, at the first
// paint, and every paint starts from it, so a dragged thumb leaves no trail. Tick marks are in
// the window-text colour.
class CTransparentSlider : public QSlider {
    Q_OBJECT
public:
    explicit CTransparentSlider(int id = 0, Qt::Orientation orientation = Qt::Vertical,
                                QWidget* parent = nullptr);

    bool HasBackgroundCache() const { return !m_cache.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_cache;
};

// A text label that paints only its text over the parent's picture. `style` takes the static
// control style bits (see static_style in app/skin_geometry.h).
class CTransparentStatic : public QWidget {
    Q_OBJECT
public:
    explicit CTransparentStatic(int id = 0, unsigned style = 0, QWidget* parent = nullptr);

    // Sets the text and has the parent repaint its picture under the label first, so a shorter
    // text leaves nothing of the longer one behind.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    unsigned Style() const { return m_style; }
    void SetStyle(unsigned style);

    // Qt text flags for the label's style, and the elide mode its ellipsis bits ask for.
    int QtTextFlags() const;
    Qt::TextElideMode ElideMode() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned m_style;
    QString m_text;
};

}  // namespace kestrone
