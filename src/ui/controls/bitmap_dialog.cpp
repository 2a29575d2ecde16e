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
    if (picture.isNull()) return SetBackground(std::nullopt);
    const int result = SetBackground(picture.Base());
    m_picture = std::move(picture);
    return result;
}

void CBitmapDialog::paintEvent(QPaintEvent* event) {
    if (m_hBackground.isNull()) {
        // The plain dialog face, as a page without its picture would show; a child dialog
        // does not fill its own background otherwise.
        QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
        QDialog::paintEvent(event);
        return;
    }
    const TileGrid grid = TileGridFor(width(), height(), m_cxBackground, m_cyBackground);
    // Composed at the screen's pixels, so the twin of a scaled screen keeps its detail.
    const qreal ratio = devicePixelRatioF();
    const QImage& tile = m_picture.isNull() ? m_hBackground : m_picture.For(ratio);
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
        off.fillRect(rect(), palette().color(QPalette::Window));
        for (int row = 0; row < grid.rows; ++row) {
            for (int col = 0; col < grid.columns; ++col) {
                off.drawImage(QPoint(col * m_cxBackground, row * m_cyBackground), tile);
            }
        }
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_compose);
}

void CBitmapDialog::hideEvent(QHideEvent* event) {
    // A closed page keeps its picture file, not the page-sized composition of it.
    m_compose = QPixmap();
    QDialog::hideEvent(event);
}

void CBitmapDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!m_hBackground.isNull()) update();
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
    SkinImage picture(file);
    SetBitmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture.Base()));
    m_picture = std::move(picture);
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
