#pragma once

#include <QImage>
#include <QString>

namespace kestrone {

// A skin picture may have a twin drawn at twice the size beside it, "bg@2x.bmp" beside
// "bg.bmp". On a screen scaled by more than 1 the twin is drawn instead, at the picture's
// logical size; masks, hit regions and layout always go by the named picture, so shapes and
// positions are the same at every scale.

// The twin's file name: "@2x" before the extension.
QString TwinPath(const QString& file);

// Loads a skin bitmap as 32-bit RGB; an absent name or unloadable file gives an empty image.
QImage LoadSkinBitmap(const QString& file);

// The skin bitmap to draw at device pixel ratio `dpr`, as 32-bit RGB: the twin (its
// devicePixelRatio 2) when `dpr` is above 1 and the twin loads at exactly twice the size of
// the named file, otherwise the named file.
QImage LoadSkinImage(const QString& file, qreal dpr);
// The same for pictures with transparency (icons), keeping their alpha.
QImage LoadSkinIcon(const QString& file, qreal dpr);

// A skin bitmap by file name: the named picture at once, its twin at the first paint that
// asks for it.
class SkinImage {
public:
    SkinImage() = default;
    explicit SkinImage(const QString& file);
    // A picture without a file: it has no twin.
    explicit SkinImage(const QImage& image) : m_base(image) {}

    bool isNull() const { return m_base.isNull(); }
    // The named picture: sizes, masks, hit regions.
    const QImage& Base() const { return m_base; }
    // What to draw on a device of pixel ratio `dpr`.
    const QImage& For(qreal dpr) const;

private:
    QString m_file;
    QImage m_base;
    mutable QImage m_twin;
    mutable bool m_twinTried = false;
};

}  // namespace kestrone
