#include "controls/skin_button.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/control_id.h"
#include "controls/parent_background.h"
#include "controls/qt_geometry.h"
#include "skin/skin_geometry.h"

namespace kestrone {

CSkinButton::CSkinButton(int id, QWidget* parent)
    : QAbstractButton(parent), m_id(id), m_crText(palette().color(QPalette::ButtonText)) {
    SetControlId(this, id);
    setMouseTracking(true);
    // The drawing covers the button; nothing is erased first.
    setAttribute(Qt::WA_NoSystemBackground);
    connect(this, &QAbstractButton::clicked, this, [this] { emit buttonClicked(m_id); });
}

void CSkinButton::SetSkin(const QString& normal, const QString& down, const QString& over,
                          const QString& disabled, const QString& mask) {
    m_bmpNormal = SkinImage(normal);
    m_bmpDown = SkinImage(down);
    m_bmpOver = SkinImage(over);
    m_bmpDisabled = SkinImage(disabled.isEmpty() ? normal : disabled);
    m_bmpMask = SkinImage(mask);
    m_doubledMask = QImage();
    m_slice.Reset();
    m_compose = QImage();
    m_background = QImage();
    m_plainRatio = 0;
    if (!m_bmpMask.isNull()) {
        // The shape and the clicks go by the named mask, in logical pixels, at every scale.
        const QImage& m = m_bmpMask.Base();
        const auto rects =
            RegionRectsFromMask({reinterpret_cast<const std::uint32_t*>(m.constBits()), m.width(),
                                 m.height(), static_cast<int>(m.bytesPerLine() / 4)});
        QRegion region;
        for (const SkinRect& r : rects) region += QRect(r.left, r.top, r.Width(), r.Height());
        m_hRegion = region;
        m_bMaskLoaded = true;
        // An empty region would mean "no mask" to Qt; one outside the widget hides it all.
        setMask(m_hRegion.isEmpty() ? QRegion(-1, -1, 1, 1) : m_hRegion);
        resize(m.size());
        // The shape is known; the mask's pixels are read again only to compose a face.
        m_bmpMask.Release();
    } else if (m_bMaskLoaded) {
        // A shape left over from an earlier mask would cut a button that no longer has one.
        m_hRegion = QRegion();
        m_bMaskLoaded = false;
        clearMask();
    }
    UpdateOpaque();
    ReleasePictures(isVisible() ? StateBitmap() : nullptr);
    update();
}

bool CSkinButton::PlaceAt(const QString& rect_text) {
    SkinRect r;
    if (!ParseRectText(rect_text.toStdString(), &r)) return false;
    setGeometry(ToWidgetRect(r));
    raise();
    return true;
}

QColor CSkinButton::SetTextColor(const QColor& colour) {
    QColor previous = m_crText;
    m_crText = colour;
    update();
    return previous;
}

const QImage& CSkinButton::MaskFor(qreal ratio) {
    if (ratio <= 1.0) return m_bmpMask.For(1.0);
    const QImage& twin = m_bmpMask.For(ratio);
    if (twin.devicePixelRatio() == ratio) return twin;
    // Without a twin the named mask, each pixel doubled: the same shape, pixel for pixel.
    if (m_doubledMask.isNull()) {
        const QImage& m = m_bmpMask.For(1.0);
        m_doubledMask = m.scaled(m.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_doubledMask.setDevicePixelRatio(2.0);
        m_bmpMask.Release();
    }
    return m_doubledMask;
}

namespace {

bool g_paintCaching = true;

}  // namespace

void CSkinButton::SetPaintCaching(bool on) {
    g_paintCaching = on;
}

bool CSkinButton::FaceIsBitmap(const QImage& bitmap) {
    const qreal ratio = bitmap.devicePixelRatio();
    if (m_plainRatio != ratio) {
        // Every mask pixel inside the shape black: each of them takes the bitmap's pixel,
        // and the parent's picture under the button is never seen.
        m_plainRatio = ratio;
        const QImage& mask = MaskFor(ratio);
        const int k = static_cast<int>(ratio);
        bool plain = k == ratio && mask.devicePixelRatio() == ratio;
        for (const QRect& r : m_hRegion) {
            const QRect device(r.topLeft() * k, r.size() * k);
            plain = plain && mask.rect().contains(device);
            for (int y = device.top(); plain && y <= device.bottom(); ++y) {
                const auto* m = reinterpret_cast<const std::uint32_t*>(mask.constScanLine(y));
                for (int x = device.left(); plain && x <= device.right(); ++x)
                    plain = (m[x] & 0xFFFFFFu) == 0;
            }
        }
        m_plainMask = plain;
        if (plain) {
            // The shape alone says what shows from now on.
            ReleaseMask();
        }
    }
    if (!m_plainMask) return false;
    // Beyond the bitmap the composition is black, not the bitmap.
    const QRect shape = m_hRegion.boundingRect();
    return bitmap.width() >= (shape.right() + 1) * ratio &&
           bitmap.height() >= (shape.bottom() + 1) * ratio;
}

const QImage& CSkinButton::Face(const QImage& bitmap) {
    // Composed in the picture's own pixels: at 200 % the twin over a background grabbed at
    // 200 %, cut by a mask at 200 %.
    const qreal ratio = bitmap.devicePixelRatio();
    const QImage* background = &m_background;
    if (g_paintCaching) {
        if (FaceIsBitmap(bitmap)) return bitmap;
        if (!m_compose.isNull() && m_faceBitmap == bitmap.cacheKey() && m_faceRatio == ratio &&
            m_slice.Current(this, ratio))
            return m_compose;
        background = &m_slice.Get(this, ratio);
    } else {
        GrabParentBackground(this, &m_background, ratio);
    }
    const QImage& mask = MaskFor(ratio);
    const QSize pixels = background->size();
    if (m_compose.size() != pixels) m_compose = QImage(pixels, QImage::Format_RGB32);
    if (m_compose.isNull()) return m_compose;
    m_compose.setDevicePixelRatio(ratio);
    // Same pixels as the classic xor / and / xor blit: every mask bit set keeps the
    // background bit, every clear bit takes the bitmap's.
    const int w = pixels.width();
    const int h = pixels.height();
    const int bw = bitmap.width();
    const int bh = bitmap.height();
    const int mw = mask.width();
    const int mh = mask.height();
    for (int y = 0; y < h; ++y) {
        const auto* bg = reinterpret_cast<const std::uint32_t*>(background->constScanLine(y));
        auto* out = reinterpret_cast<std::uint32_t*>(m_compose.scanLine(y));
        const auto* b =
            y < bh ? reinterpret_cast<const std::uint32_t*>(bitmap.constScanLine(y)) : nullptr;
        const auto* m =
            y < mh ? reinterpret_cast<const std::uint32_t*>(mask.constScanLine(y)) : nullptr;
        const int b_end = b ? std::min(w, bw) : 0;
        const int m_end = m ? std::min(w, mw) : 0;
        for (int x = 0; x < w; ++x) {
            // Outside the bitmap it contributes nothing; outside the mask the background stays.
            const std::uint32_t src = x < b_end ? b[x] : 0u;
            const std::uint32_t msk = x < m_end ? m[x] : 0xFFFFFFu;
            out[x] = 0xFF000000u | (((bg[x] ^ src) & msk) ^ src);
        }
    }
    m_faceBitmap = bitmap.cacheKey();
    m_faceRatio = ratio;
    if (g_paintCaching) {
        // Only the face is drawn from now on; slice and mask come back with another state.
        m_slice.Release();
        ReleaseMask();
    }
    return m_compose;
}

void CSkinButton::DrawBitmap(QPainter& p, const SkinImage& picture) {
    const QImage& bitmap = picture.For(devicePixelRatioF());
    p.drawImage(QPoint(0, 0), m_bmpMask.isNull() ? bitmap : Face(bitmap));
}

const SkinImage* CSkinButton::StateBitmap() const {
    if (!isEnabled()) return m_bmpDisabled.isNull() ? nullptr : &m_bmpDisabled;
    const SkinImage* bitmap = &m_bmpNormal;
    if (isDown()) {
        bitmap = &m_bmpDown;
    } else if (m_bHover && !m_bmpOver.isNull()) {
        bitmap = &m_bmpOver;
    }
    return bitmap->isNull() ? nullptr : bitmap;
}

void CSkinButton::DrawAll(QPainter& p, const SkinImage* bitmap) {
    const QRect r = rect();
    QRect t = r.adjusted(2, 0, -2, 0);
    const QString caption = text();
    if (bitmap) {
        DrawBitmap(p, *bitmap);
    } else {
        p.fillRect(r, palette().color(QPalette::Button));
    }
    if (caption.isEmpty()) return;
    if (!isEnabled()) {
        const int flags = Qt::AlignCenter | Qt::TextSingleLine;
        p.setPen(palette().color(QPalette::Light));
        p.drawText(t, flags, caption);
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(t.translated(-1, -1), flags, caption);
        return;
    }
    if (isDown()) t.translate(1, 1);
    DrawCaption(p, t);
}

void CSkinButton::ReleaseMask() {
    m_bmpMask.Release();
    m_doubledMask = QImage();
}

void CSkinButton::ReleasePictures(const SkinImage* shown) {
    for (SkinImage* b : {&m_bmpNormal, &m_bmpDown, &m_bmpOver, &m_bmpDisabled})
        if (b != shown) b->Release();
    if (shown == nullptr) {
        m_compose = QImage();
        m_slice.Release();
        ReleaseMask();
    }
}

void CSkinButton::UpdateOpaque() {
    // Composed over the parent's picture, a masked paint covers every pixel of its shape; a
    // bitmap covers the button when it is at least as large. Otherwise the parent paints
    // first and shows through.
    bool covers = g_paintCaching;
    if (covers && m_bmpMask.isNull()) {
        for (const SkinImage* b : {&m_bmpNormal, &m_bmpDown, &m_bmpOver, &m_bmpDisabled}) {
            if (b->isNull()) continue;  // the face colour, or the normal picture for hover
            const QSize s = b->Size();
            covers &= s.width() >= width() && s.height() >= height();
        }
    }
    if (testAttribute(Qt::WA_OpaquePaintEvent) != covers)
        setAttribute(Qt::WA_OpaquePaintEvent, covers);
}

void CSkinButton::moveEvent(QMoveEvent* event) {
    // Qt moves an opaque widget's pixels along with it; a masked one shows the picture of its
    // new place instead.
    QAbstractButton::moveEvent(event);
    if (!m_bmpMask.isNull()) update();
}

void CSkinButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    UpdateOpaque();
}

void CSkinButton::changeEvent(QEvent* event) {
    // The colours and font of a caption, and the disabled caption's palette.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        update();
    QAbstractButton::changeEvent(event);
}

void CSkinButton::hideEvent(QHideEvent* event) {
    // A hidden button (a lamp not lit, a key on a closed page) holds no pixels.
    ReleasePictures(nullptr);
    QAbstractButton::hideEvent(event);
}

void CSkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const SkinImage* bitmap = StateBitmap();
    if (g_paintCaching) ReleasePictures(bitmap);
    // The face is kept (a bitmap alone is one blit already); the caption is drawn over it at
    // every paint, which comes only when something changed.
    DrawAll(p, bitmap);
    if (isEnabled() && hasFocus() && m_bKeyboardFocus) DrawFocusRing(p);
}

void CSkinButton::DrawCaption(QPainter& p, const QRect& t) {
    p.setPen(m_crText);
    p.drawText(t, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void CShadowTextButton::DrawCaption(QPainter& p, const QRect& t) {
    const QString caption = text();
    const int h = p.fontMetrics().boundingRect(t, Qt::AlignHCenter, caption).height();
    // Centred within T, not the button, so the press offset moves the caption down as well.
    const int top = t.top() + ShadowTextTop(t.height(), h);
    const QRect block(t.left(), top, t.width(), std::max(0, t.bottom() + 1 - top));
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    p.setPen(QColor(0, 0, 0));
    p.drawText(block.translated(1, 1), flags, caption);
    p.setPen(m_caption);
    p.drawText(block, flags, caption);
}

void CShadowTextButton::SetCaptionColour(const QColor& colour) {
    if (m_caption == colour) return;
    m_caption = colour;
    update();
}

void CSkinButton::DrawFocusRing(QPainter& p) {
    // Amber: apart from the readouts' green, the alarm red and the metal of the keys.
    const QRect box = (m_bMaskLoaded ? m_hRegion.boundingRect() : rect()).adjusted(1, 1, -2, -2);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xff, 0xb0, 0x20), 2));
    p.drawRect(box);
}

void CSkinButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event) {
    // The toolkit would press the button again on its way back in; the press is over.
    if (m_bPressLost && (event->buttons() & Qt::LeftButton)) return;
    if (!(m_bTracking && (event->buttons() & Qt::LeftButton)) && !m_bHover) {
        m_bHover = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event) {
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CSkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bPressLost = false;
        m_bHover = false;
        QAbstractButton::mousePressEvent(event);
        m_bTracking = true;
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bTracking = false;
        if (m_bPressLost) {
            m_bPressLost = false;
            setDown(false);  // released while not down: the toolkit sends no click
        }
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CSkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A fast second click is still a click.
    mousePressEvent(event);
}

void CSkinButton::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason why = event->reason();
    m_bKeyboardFocus = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason ||
                       why == Qt::ShortcutFocusReason || why == Qt::OtherFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CSkinButton::focusOutEvent(QFocusEvent* event) {
    if (m_bTracking) {
        m_bTracking = false;
        m_bPressLost = true;
        setDown(false);
    }
    QAbstractButton::focusOutEvent(event);
}

bool CSkinButton::hitButton(const QPoint& pos) const {
    return m_bMaskLoaded ? m_hRegion.contains(pos) : rect().contains(pos);
}

}  // namespace kestrone
