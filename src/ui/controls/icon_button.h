#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

namespace kestrone {

// The pages' command button: flat and borderless over the page picture, a raised frame while
// hovered, sunken with a one-pixel shift while pressed, optional icon left of the caption.
// With a key face it is a flat metal key from the start instead. A button with the keyboard
// focus shows a focus ring.
class CIconButton : public QPushButton {
    Q_OBJECT
public:
    explicit CIconButton(int id = 0, QWidget* parent = nullptr);
    CIconButton(const QString& text, int id, QWidget* parent = nullptr);

    // Icons by resource number, looked up as ":/kestrone/icons/<id>.png" (its "@2x" twin on a
    // scaled screen); 0 for no second icon.
    // Returns 1 (and keeps no icon) when the first icon cannot be read.
    int SetIcons(int icon_id, int second_icon_id = 0);
    // The same with pictures; the second one shows while neither hovered nor pressed.
    int SetIcons(const QPixmap& icon, const QPixmap& second = QPixmap());
    // Paint the parent's pixels behind the button, captured again at the next paint.
    void SetTransparentBackground(bool repaint = true);

    // Toggling like a check box.
    void SetCheckMode(bool check_mode);
    bool CheckMode() const { return m_bCheckMode; }
    void SetCheck(int state);
    int GetCheck() const { return m_bToggled ? 1 : 0; }
    // The dialog's default button.
    void SetDefaultButton(bool is_default);
    bool IsDefaultButton() const { return m_bIsDefault; }

    // Draws the button as a metal key (the pages' look), not bare text over the picture.
    void SetKeyFace(bool key_face);
    bool KeyFace() const { return m_bKeyFace; }

    bool Hover() const { return m_bHover; }
    bool HasBackgroundCache() const { return !m_cache.isNull(); }

    // Colour pairs: 0 hovered or pressed, 1 normal, 2 focused.
    enum ColourPair { kActive = 0, kNormal = 1, kFocused = 2 };

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Being disabled while holding the focus hands it to the next control of the page.
    bool focusNextPrevChild(bool next) override;

    virtual void PaintBackground(QPainter& p, const QRect& r);
    virtual void PaintBorder(QPainter& p, const QRect& r, bool sunken);
    virtual void PaintIcon(QPainter& p, const QRect& r);
    virtual void PaintText(QPainter& p, const QRect& r);

private:
    void EndHover();
    void ResetColours();
    void OnClicked();
    // The icon's size on screen: its own, or shrunk to fit inside a key face.
    QSize ShownIconSize(const QRect& r) const;

    int m_nMarginX = 3;
    int m_nPressedOffsetX = 1;
    int m_nPressedOffsetY = 1;
    bool m_bFlat = true;
    bool m_bHover = false;
    bool m_bTransparent = false;
    bool m_bPressed = false;
    bool m_bIsDefault = false;
    bool m_bCheckMode = false;
    bool m_bToggled = false;
    bool m_bDrawBorder = true;
    // Keyboard users must see where Space lands, flat or not.
    bool m_bDrawFlatFocus = true;
    bool m_bKeyFace = false;
    QColor m_bg[3];
    QColor m_fg[3];
    QPixmap m_icon;
    QPixmap m_iconHoverless;
    QImage m_cache;
};

}  // namespace kestrone
