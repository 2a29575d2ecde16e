#pragma once

#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QString>
#include <QWidget>

#include "controls/page_look.h"

namespace kestrone {

// A trackbar drawn over the page picture under it: the picture is captured once, at the first
// paint, and every paint starts from it, so a dragged thumb leaves no trail. Tick marks are in
// the window-text colour; with the keyboard focus a ring goes round the thumb.
class CTransparentSlider : public QSlider {
    Q_OBJECT
public:
    explicit CTransparentSlider(int id = 0, Qt::Orientation orientation = Qt::Vertical,
                                QWidget* parent = nullptr);

    bool HasBackgroundCache() const { return !m_cache.isNull(); }
    // Round the thumb, inside the control.
    QRect FocusRingRect() const;

    // How the position reads to the user (screen readers get the value in these units).
    void SetShownScale(const ShownScale& scale) { m_scale = scale; }
    const ShownScale& Scale() const { return m_scale; }
    double ShownValue() const;
    QString ShownText() const { return m_scale.Text(ShownValue()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QImage m_cache;
    ShownScale m_scale;
};

// A text label that paints only its text over the parent's picture. `style` takes the static
// control style bits (see static_style in app/skin_geometry.h). It is a QLabel only so that it
// can be a control's buddy, which is how screen readers on Linux learn what labels a list; it
// keeps its own text and painting.
class CTransparentStatic : public QLabel {
    Q_OBJECT
public:
    explicit CTransparentStatic(int id = 0, unsigned style = 0, QWidget* parent = nullptr);

    // Sets the text and has the parent repaint its picture under the label first, so a shorter
    // text leaves nothing of the longer one behind.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    unsigned Style() const { return m_style; }

    // Qt text flags for the label's style, and the elide mode its ellipsis bits ask for.
    int QtTextFlags() const;
    Qt::TextElideMode ElideMode() const;

    // A page's title reads to screen readers as a heading.
    void SetHeading(bool heading) { m_heading = heading; }
    bool IsHeading() const { return m_heading; }
    // The text as a screen reader says it: one line, without mnemonic marks.
    QString SpokenText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned m_style;
    QString m_text;
    bool m_heading = false;
};

}  // namespace kestrone
