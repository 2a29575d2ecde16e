#include "window/doors.h"

#include <QLabel>
#include <QPixmap>
#include <algorithm>

#include "controls/control_id.h"
#include "controls/qt_geometry.h"
#include "controls/skin_image.h"
#include "skin/skin_geometry.h"
#include "window/skin_items.h"

namespace kestrone {

namespace {

constexpr int kSlideIntervalMs = 15;
constexpr int kDoorStep = 10;

}  // namespace

CDoors::CDoors(QWidget* view, std::function<void()> opened)
    : m_view(view), m_opened(std::move(opened)) {
    m_timer.setInterval(kSlideIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
}

void CDoors::Create(const SkinFile& skin, int controlId) {
    // A malformed rectangle keeps the fields read before the fault, the rest zero.
    SkinRect l, r;
    ParseRectText(skin.String("IniInfo", "LeftDoorPos"), &l);
    ParseRectText(skin.String("IniInfo", "RightDoorPos"), &r);
    const QRect left = ToWidgetRect(l), right = ToWidgetRect(r);
    QRect well = left.united(right);
    if (well.isEmpty()) well = left.isEmpty() ? right : left;

    m_well = new QWidget(m_view);
    m_well->setObjectName(QStringLiteral("DoorWell"));
    m_well->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_well->setGeometry(well);
    m_ratio = m_view->devicePixelRatioF();
    auto makeDoor = [&](const QRect& rect, const QString& file) {
        auto* door = new QLabel(m_well);
        SetControlId(door, controlId);
        door->setGeometry(rect.translated(-well.topLeft()));
        SetPicture(door, file);
        door->setAttribute(Qt::WA_TransparentForMouseEvents);  // drag the window through them
        door->setAccessibleName(QStringLiteral("Door"));
        door->show();
        return door;
    };
    m_leftFile = skin.Bitmap("IniInfo", "LeftDoorBmp");
    m_rightFile = skin.Bitmap("IniInfo", "RightDoorBmp");
    m_left = makeDoor(left, m_leftFile);
    m_right = makeDoor(right, m_rightFile);
    m_well->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_well->show();
}

QRect CDoors::LeftRect() const {
    return m_left ? m_left->geometry().translated(m_well->pos()) : QRect();
}

QRect CDoors::RightRect() const {
    return m_right ? m_right->geometry().translated(m_well->pos()) : QRect();
}

void CDoors::SetPicture(QLabel* door, const QString& file) const {
    // The label's pixmap shares the picture's pixels and is their only holder: nothing else
    // keeps a door's picture.
    const SkinImage picture(file);
    if (!picture.isNull()) door->setPixmap(QPixmap::fromImage(picture.For(m_ratio)));
}

void CDoors::UseRatio(qreal ratio) {
    if (ratio == m_ratio || !Exist()) return;
    m_ratio = ratio;
    SetPicture(m_left, m_leftFile);
    SetPicture(m_right, m_rightFile);
}

void CDoors::Place(int leftX, int rightX) {
    const QPoint origin = m_well->pos();
    m_left->move(leftX - origin.x(), m_left->y());
    m_right->move(rightX - origin.x(), m_right->y());
}

bool CDoors::StartSlide(bool open, int viewWidth) {
    if (!Exist()) return false;
    // A request during a slide first lets that slide end where it would have ended, so the
    // doors can never stop half-way or be measured mid-move.
    Finish();
    if (m_open == open) return false;
    const QRect l = LeftRect(), r = RightRect();
    // A door wider than the window cannot show more of its slide: an absurd width in the
    // skin would otherwise keep the doors sliding for hours.
    const int w = std::min(l.width(), std::max(viewWidth, 640));
    const int steps = w < 0 ? 0 : open ? w / kDoorStep + 1 : (w + kDoorStep) / kDoorStep;
    m_slide = {true, open, 0, steps, l, r};
    if (steps == 0)
        End();
    else
        m_timer.start();
    return true;
}

void CDoors::ApplyStep(int k) {
    const QRect& l = m_slide.left;
    const QRect& r = m_slide.right;
    if (m_slide.opening) {
        Place(l.left() - kDoorStep * k, r.left() + kDoorStep * k);
    } else {
        // Right edges step back by 10; the widths stay as they were.
        const int lRight = l.left() + l.width() + kDoorStep * k;
        const int rRight = r.left() + r.width() - kDoorStep * k;
        Place(lRight - l.width(), rRight - r.width());
    }
}

void CDoors::Step() {
    if (!m_slide.active) return;
    ApplyStep(m_slide.step);
    if (++m_slide.step >= m_slide.steps) End();
}

void CDoors::Finish() {
    if (!m_slide.active) return;
    // Every step places the doors absolutely, so the last one alone gives the end.
    if (m_slide.step < m_slide.steps) ApplyStep(m_slide.steps - 1);
    m_slide.step = m_slide.steps;
    End();
}

void CDoors::End() {
    m_timer.stop();
    m_slide.active = false;
    m_open = m_slide.opening;
    if (m_open && m_opened) m_opened();
}

}  // namespace kestrone
