#pragma once

#include <optional>
#include <utility>

#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPixmap>

#include "controls/skin_image.h"
#include "skin/skin_geometry.h"

namespace kestrone {

// Base of every side-panel page: a borderless child dialog whose background is a bitmap
// tiled from the top-left corner over the whole client area.
class CBitmapDialog : public QDialog {
    Q_OBJECT
public:
    // With a parent the page is an embedded child, not a window of its own.
    explicit CBitmapDialog(int template_id = 0, QWidget* parent = nullptr);

    int TemplateId() const { return m_templateId; }

    // Replaces the background. No bitmap clears it and returns 0; a bitmap whose size cannot
    // be read (a null image) leaves the page without background and returns 1.
    int SetBackground(std::optional<QImage> bitmap);
    // Loads the file; a file that does not load clears the background (result 0). On a scaled
    // screen the file's "@2x" twin is drawn where it has one.
    int SetBackgroundFromFile(const QString& file);

    bool HasBackground() const { return !m_hBackground.isNull() || !m_picture.isNull(); }
    int BackgroundWidth() const { return m_cxBackground; }
    int BackgroundHeight() const { return m_cyBackground; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_templateId;
    QImage m_hBackground;  // a background given as an image
    SkinImage m_picture;   // a background from a file, at the ratio of the last paint
    int m_cxBackground = 0;
    int m_cyBackground = 0;
    QPixmap m_compose;  // several tiles, kept between paints while the page shows
    std::pair<qint64, qint64> m_composeKeys;  // the tile and palette it was made from
};

// The caption part of a caption or readout item: its bitmap at natural size, then its caption
// in a bold face with a 14-pixel cell, word-wrapped and centred in the text rectangle.
class CCaptionLabel : public QWidget {
    Q_OBJECT
public:
    explicit CCaptionLabel(int id = 0, QWidget* parent = nullptr);

    void SetBitmap(const QPixmap& bitmap);
    // The picture from a skin file, drawn from its "@2x" twin on a scaled screen.
    void SetBitmapFile(const QString& file);
    // The bitmap given by SetBitmap (a file's picture is held as its SkinImage instead).
    const QPixmap& Bitmap() const { return m_bitmap; }
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }

    // Places the label at a "left,top,right,bottom" text in parent coordinates.
    bool PlaceAt(const QString& rect_text);
    // The text rectangle in parent coordinates; must come after PlaceAt.
    bool SetTextRect(const QString& rect_text);

    const SkinRect& TextRect() const { return m_rcText; }
    const SkinRect& PlaceRect() const { return m_rcPlace; }
    const QFont& CaptionFont() const { return m_font; }
    // Where the caption is drawn for the current text (label coordinates).
    QRect CaptionDrawRect() const;

    int Id() const { return m_id; }

signals:
    // The plate beside a key answers a click as the key does.
    void labelClicked(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_id;
    bool m_pressed = false;
    SkinRect m_rcText;
    SkinRect m_rcPlace;
    QFont m_font;
    QPixmap m_bitmap;
    SkinImage m_picture;  // set from a file: the twin is drawn where there is one
    QString m_text;
};

// A check box whose text is drawn straight over the page picture. It draws no focus cue of its
// own: the page rings its ContentRect, which often fills the control.
class CTransparentCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CTransparentCheckBox(int id = 0, QWidget* parent = nullptr);
    explicit CTransparentCheckBox(const QString& text, int id = 0, QWidget* parent = nullptr);

    // The enabled text colour; disabled text keeps the palette's own.
    QColor SetTextColor(const QColor& colour);
    QColor TextColor() const { return m_crText; }
    // The caption, and the box with the caption, as drawn, in the control's coordinates.
    QRect CaptionRect() const;
    QRect ContentRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_crText;
};

// The caption labels' face: bold "Arial" in a 14-pixel cell (a metric twin on Linux).
QFont CaptionLabelFont();

}  // namespace kestrone
