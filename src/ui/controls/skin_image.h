#pragma once

#include <memory>

#include <QImage>
#include <QSize>
#include <QString>

namespace kestrone {

// A skin picture may have a twin drawn at twice the size beside it, "bg@2x.bmp" beside
// "bg.bmp". On a screen scaled by more than 1 the twin is drawn instead, at the picture's
// logical size; masks, hit regions and layout always go by the named picture, so shapes and
// positions are the same at every scale.

// The twin's file name: "@2x" before the extension.
QString TwinPath(const QString& file);

// The skin bitmap to draw at device pixel ratio `dpr`, as 32-bit RGB: the twin (its
// devicePixelRatio 2) when `dpr` is above 1 and the twin loads at exactly twice the size of
// the named file, otherwise the named file.
QImage LoadSkinImage(const QString& file, qreal dpr);
// The same for pictures with transparency (icons), keeping their alpha.
QImage LoadSkinIcon(const QString& file, qreal dpr);

// Bytes of skin picture pixels the process holds now, for the tests and benchmarks.
qint64 SkinPictureBytes();

// A skin bitmap by file name, holding the pixels of one picture at most: the named one or
// its twin, whichever the last paint asked for. Every SkinImage of a file shares one copy of
// its pixels, which is freed when the last of them lets go.
class SkinImage {
public:
    SkinImage() = default;
    // Loads the named picture at once (so isNull and Size are known) and holds it until a
    // paint asks for the twin or Release is called.
    explicit SkinImage(const QString& file);
    // A picture without a file: it has no twin and is never released.
    explicit SkinImage(const QImage& image);

    bool isNull() const { return m_size.isEmpty(); }
    // The named picture's size, in logical pixels.
    QSize Size() const { return m_size; }
    // The named picture's pixels (masks, hit regions), read again if not held; the result
    // keeps them only as long as the caller does.
    QImage Base() const;
    // What to draw on a device of pixel ratio `dpr`, loaded now if another one is held.
    const QImage& For(qreal dpr) const;
    // Lets go of the pixels; sizes stay, and the next For loads them again.
    void Release();

private:
    QString m_file;
    QSize m_size;
    QImage m_memory;
    mutable std::shared_ptr<const QImage> m_held;
    mutable bool m_heldScaled = false;  // m_held answers a ratio above 1
};

}  // namespace kestrone
