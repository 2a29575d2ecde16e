#include "controls/bitmap_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "controls/cell_font.h"
#include "controls/control_id.h"
#include "controls/parent_background.h"
#include "controls/qt_geometry.h"
#include "controls/skin_button.h"

namespace kestrone {

CBitmapDialog::CBitmapDialog(int template_id, QWidget* parent)
    : QDialog(parent), m_templateId(template_id) {
    if (parent != nullptr) setWindowFlags(Qt::Widget);
    SetControlId(this, template_id);
}

int CBitmapDialog::SetBackground(std::optional<QImage> bitmap) {
    // The controls that keep a slice of the page's picture take the new one.
    ParentPictureChanged(this);
    m_compose = QPixmap();
    m_hBackground = QImage();
    m_picture = SkinImage();
    m_cxBackground = 0;
    m_cyBackground = 0;
    if (bitmap.has_value()) {
        if (bitmap->isNull()) {
            // The old picture is gone; leaving it on screen would show what is not there.
            update();
            return 1;
        }
        m_hBackground = std::move(*bitmap);
        m_cxBackground = m_hBackground.width();
        m_cyBackground = m_hBackground.height();
    }
    update();
    return 0;
}

int CBitmapDialog::SetBackgroundFromFile(const QString& file) {
    SkinImage picture(file);
    SetBackground(std::nullopt);
    if (picture.isNull()) return 0;
    m_cxBackground = picture.Size().width();
    m_cyBackground = picture.Size().height();
    m_picture = std::move(picture);
    // A page not shown holds no pixels; the first paint loads those of its screen's ratio.
    if (isHidden()) m_picture.Release();
    return 0;
}

void CBitmapDialog::paintEvent(QPaintEvent* event) {
    if (!HasBackground()) {
        // The plain dialog face, as a page without its picture would show; a child dialog
        // does not fill its own background otherwise.
        QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
        QDialog::paintEvent(event);
        return;
    }
    const TileGrid grid = TileGridFor(width(), height(), m_cxBackground, m_cyBackground);
    // Drawn at the screen's pixels, so the twin of a scaled screen keeps its detail.
    const qreal ratio = devicePixelRatioF();
    const QImage& tile = m_picture.isNull() ? m_hBackground : m_picture.For(ratio);
    auto tileOnto = [&](QPainter& p) {
        p.fillRect(rect(), palette().color(QPalette::Window));
        for (int row = 0; row < grid.rows; ++row) {
            for (int col = 0; col < grid.columns; ++col) {
                p.drawImage(QPoint(col * m_cxBackground, row * m_cyBackground), tile);
            }
        }
    };
    QPainter p(this);
    if (grid.rows * grid.columns <= 1) {
        // One tile is one blit already: a page-sized copy of it would only cost memory.
        m_compose = QPixmap();
        tileOnto(p);
        return;
    }
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const std::pair<qint64, qint64> keys{tile.cacheKey(), palette().cacheKey()};
    if (m_compose.size() != pixels || m_compose.devicePixelRatio() != ratio ||
        m_composeKeys != keys) {
        // Tiled again only when size, scale, picture or colours changed, not at every paint.
        if (m_compose.size() != pixels) m_compose = QPixmap(pixels);
        m_compose.setDevicePixelRatio(ratio);
        m_composeKeys = keys;
        if (m_compose.isNull()) return;
        QPainter off(&m_compose);
        tileOnto(off);
    }
    p.drawPixmap(0, 0, m_compose);
}

void CBitmapDialog::hideEvent(QHideEvent* event) {
    // A closed page keeps its picture's file name, not its pixels nor a composition of them.
    m_compose = QPixmap();
    m_picture.Release();
    QDialog::hideEvent(event);
}

void CBitmapDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (HasBackground()) update();
}

QFont CaptionLabelFont() {
    return FontByCellHeight(QStringLiteral("Arial"), 14, true);
}

CCaptionLabel::CCaptionLabel(int id, QWidget* parent)
    : QWidget(parent), m_id(id), m_font(CaptionLabelFont()) {
    SetControlId(this, id);
    setCursor(Qt::PointingHandCursor);
}

void CCaptionLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
}

void CCaptionLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click) emit labelClicked(m_id);
}

void CCaptionLabel::SetBitmap(const QPixmap& bitmap) {
    m_bitmap = bitmap;
    m_picture = SkinImage();
    update();
}

void CCaptionLabel::SetBitmapFile(const QString& file) {
    SetBitmap(QPixmap());
    m_picture = SkinImage(file);
}

void CCaptionLabel::SetText(const QString& text) {
    m_text = text;
    update();
}

bool CCaptionLabel::PlaceAt(const QString& rect_text) {
    // A malformed text leaves the label and its remembered place as they were; a half-parsed
    // place would shift every later text rectangle.
    SkinRect place = m_rcPlace;
    if (!ParseRectText(rect_text.toStdString(), &place)) return false;
    m_rcPlace = place;
    setGeometry(ToWidgetRect(m_rcPlace));
    raise();
    return true;
}

bool CCaptionLabel::SetTextRect(const QString& rect_text) {
    SkinRect r = m_rcText;
    const bool ok = ParseRectText(rect_text.toStdString(), &r);
    // A malformed text keeps the previous rectangle rather than a half-parsed one.
    if (!ok) return false;
    m_rcText = LabelTextRect(r, m_rcPlace);
    update();
    return true;
}

QRect CCaptionLabel::CaptionDrawRect() const {
    const QFontMetrics fm(m_font);
    const int h =
        fm.boundingRect(ToWidgetRect(m_rcText), Qt::AlignHCenter | Qt::TextWordWrap, m_text)
            .height();
    return ToWidgetRect(kestrone::CaptionDrawRect(m_rcText, h));
}

void CCaptionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Where there is no bitmap the parent's picture shows through.
    if (!m_picture.isNull()) {
        p.drawImage(QPoint(0, 0), m_picture.For(devicePixelRatioF()));
    } else if (!m_bitmap.isNull()) {
        p.drawPixmap(QPoint(0, 0), m_bitmap, rect());
    }
    if (m_text.isEmpty()) return;
    p.setFont(m_font);
    p.setPen(QColor(0, 0, 0));
    p.drawText(CaptionDrawRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

CTransparentCheckBox::CTransparentCheckBox(int id, QWidget* parent)
    : CTransparentCheckBox(QString(), id, parent) {}

CTransparentCheckBox::CTransparentCheckBox(const QString& text, int id, QWidget* parent)
    : QCheckBox(text, parent), m_crText(palette().color(QPalette::WindowText)) {
    SetControlId(this, id);
    setAutoFillBackground(false);
}

QColor CTransparentCheckBox::SetTextColor(const QColor& colour) {
    QColor previous = m_crText;
    m_crText = colour;
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, colour);
        pal.setColor(group, QPalette::Text, colour);
    }
    setPalette(pal);
    return previous;
}

QRect CTransparentCheckBox::CaptionRect() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
    return style()->itemTextRect(fontMetrics(), contents,
                                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                                 isEnabled(), text());
}

QRect CTransparentCheckBox::ContentRect() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    return style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this) | CaptionRect();
}

void CTransparentCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The style's own focus cue is a dotted frame that vanishes on the page picture; the page
    // draws a ring round ContentRect instead, where the control has no room for one.
    opt.state &= ~QStyle::State_HasFocus;
    p.drawControl(QStyle::CE_CheckBox, opt);
}

}  // namespace kestrone
