#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QRegion>
#include <QString>

#include "controls/parent_background.h"
#include "controls/skin_image.h"

namespace kestrone {

// A push button drawn from skin bitmaps: normal, pressed, hover and disabled pictures, and an
// optional mask that makes white parts transparent and cuts the button to the mask's shape.
// On a scaled screen each picture's "@2x" twin is drawn where it has one (see SkinImage).
class CSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CSkinButton(int id = 0, QWidget* parent = nullptr);

    int Id() const { return m_id; }

    // File names; a null or empty name is absent and a file that does not load leaves that
    // bitmap empty. Without a disabled file the normal file serves as the disabled picture.
    void SetSkin(const QString& normal, const QString& down, const QString& over,
                 const QString& disabled, const QString& mask = QString());
    // Moves the button to a "left,top,right,bottom" rectangle and raises it above its
    // siblings. A malformed text returns false and leaves the button where it is.
    bool PlaceAt(const QString& rect_text);
    // Returns the previous colour.
    QColor SetTextColor(const QColor& colour);
    QColor TextColor() const { return m_crText; }

    // The shape from the mask (empty without one).
    const QRegion& Region() const { return m_hRegion; }
    bool Hover() const { return m_bHover; }
    bool Tracking() const { return m_bTracking; }

    // Process-wide, for new paints: draw from the kept pictures (the default), or compose
    // every paint anew with the parent rendered under the button, as before they were kept.
    // The second is the reference the first is compared with, pixel for pixel.
    static void SetPaintCaching(bool on);

signals:
    // A completed click: pressed and released over the button.
    void buttonClicked(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Enter activates as Space does: a key of the faceplate is a key.
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

    // The caption of an enabled button in caption rectangle `t`.
    virtual void DrawCaption(QPainter& p, const QRect& t);
    // The keyboard focus: a ring inside the button's shape.
    void DrawFocusRing(QPainter& p);

private:
    // The picture the current state shows (null: the button face colour), and whether the
    // caption is pressed in.
    const SkinImage* StateBitmap() const;
    // Bitmap or face colour, then the caption, as one paint draws them.
    void DrawAll(QPainter& p, const SkinImage* bitmap);
    void DrawBitmap(QPainter& p, const SkinImage& bitmap);
    // The masked bitmap over the parent's picture, composed once per state and slice; the
    // bitmap itself where the mask keeps nothing of the parent inside the shape.
    const QImage& Face(const QImage& bitmap);
    // Whether `bitmap` drawn alone gives the face: the mask at its ratio is black all over
    // the shape and the bitmap covers the shape.
    bool FaceIsBitmap(const QImage& bitmap);
    // Whether every paint covers the whole shape, so the parent need not paint under it.
    void UpdateOpaque();
    // The mask at the ratio of the picture it cuts: its twin, or itself doubled.
    const QImage& MaskFor(qreal ratio);
    // Lets go of the pictures the button does not show now, or of all when it is hidden;
    // they load again when a state shows them.
    void ReleasePictures(const SkinImage* shown);
    // The mask's pixels, named and doubled; the shape stays in the region.
    void ReleaseMask();

    int m_id;
    bool m_bHover = false;
    bool m_bTracking = false;
    // A press cut short by losing focus: it gives no click, even if the button comes back.
    bool m_bPressLost = false;
    // The focus came from the keyboard: only then is the ring drawn, so a window that
    // merely becomes active shows none.
    bool m_bKeyboardFocus = false;
    // A mask was loaded: its region decides the shape, even when it is empty.
    bool m_bMaskLoaded = false;
    SkinImage m_bmpNormal;
    SkinImage m_bmpDown;
    SkinImage m_bmpDisabled;
    SkinImage m_bmpMask;
    SkinImage m_bmpOver;
    QImage m_doubledMask;  // the mask with every pixel doubled, when it has no twin
    QColor m_crText;
    QRegion m_hRegion;
    // Reused off-screen buffer, so a masked paint composed anew allocates nothing of its
    // own: the parent's picture grabbed at every paint when nothing is kept.
    QImage m_background;
    // The face of the state shown, composed over a slice of the parent's picture; the slice
    // itself is let go once composed, remembering only what it was taken from.
    ParentBackground m_slice;
    QImage m_compose;
    qint64 m_faceBitmap = 0;
    qreal m_faceRatio = 0;
    // The ratio FaceIsBitmap last looked at the mask for (0: not yet), and what it found.
    qreal m_plainRatio = 0;
    bool m_plainMask = false;
};

// Caption centred and word-wrapped, green with a one-pixel black shadow.
class CShadowTextButton : public CSkinButton {
    Q_OBJECT
public:
    using CSkinButton::CSkinButton;
    // The caption's colour: green, or the alarm colour while the value is out of its limits.
    void SetCaptionColour(const QColor& colour);
    QColor CaptionColour() const { return m_caption; }

protected:
    void DrawCaption(QPainter& p, const QRect& t) override;

private:
    QColor m_caption{0, 255, 0};
};

// The status line: draws like the base, in its text colour.
class CStatusButton : public CSkinButton {
    Q_OBJECT
public:
    using CSkinButton::CSkinButton;
};

}  // namespace kestrone
