#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "controls/page_look.h"
#include "skin/ruler_math.h"

namespace kestrone {

// Two-thumb range control: red beyond the high thumb, blue beyond the low one, the allowed
// band between them in the window colour, ticks every 10 units, and a metal thumb on each
// boundary. Dragging a thumb reports a thumb-track scroll to the parent on every move.
//
// Keyboard: each thumb is a stop of its own in the page's tab order (Tab goes from the high
// thumb to the low one, Shift+Tab back). The arrow keys move the focused thumb one unit (Up
// and Right raise it), Page Up and Page Down ten units (one tick), Home and End take it as far
// down or up as the other thumb lets it. Every move reports a scroll as a drag does, with the
// scroll code of the key, so the page follows it the same way.
class CRulerSlider : public QWidget {
    Q_OBJECT
public:
    // Scroll codes, with the platform's numbers: toward the top (vertical) or left, toward the
    // bottom or right, and the thumb-track code a drag reports.
    static constexpr int kLineUp = 0;
    static constexpr int kLineDown = 1;
    static constexpr int kPageUp = 2;
    static constexpr int kPageDown = 3;
    static constexpr int kThumbTrack = 5;
    static constexpr int kTop = 6;
    static constexpr int kBottom = 7;
    // Units a Page Up or Page Down moves: one tick.
    static constexpr int kPageStep = RulerModel::kTickUnits;

    enum class Thumb { kHigh, kLow };

    explicit CRulerSlider(int id = 0, Qt::Orientation orientation = Qt::Vertical,
                          QWidget* parent = nullptr);

    void SetRange(int min, int max);
    void SetHigh(int value);
    void SetLow(int value);
    int GetHigh() const { return m_model.GetHigh(); }
    int GetLow() const { return m_model.GetLow(); }
    int Value(Thumb thumb) const { return thumb == Thumb::kHigh ? GetHigh() : GetLow(); }

    const RulerModel& Model() const { return m_model; }
    QColor TickColour() const { return m_tickColour; }

    // The thumb the keyboard moves (the one with the focus ring while the ruler has focus).
    Thumb CurrentThumb() const { return m_current; }
    void SetCurrentThumb(Thumb thumb);
    // Where a thumb is drawn (and can be grabbed), in client pixels.
    QRect ThumbRect(Thumb thumb) const;
    // Moves a thumb as a key does (held inside the range and off the other thumb) and reports
    // the scroll with `code`; false when the thumb did not move.
    bool MoveThumb(Thumb thumb, long long value, int code);

    // How the values read to the user, and what each thumb is called, for screen readers.
    void SetShownScale(const ShownScale& scale) { m_scale = scale; }
    const ShownScale& Scale() const { return m_scale; }
    void SetThumbNames(const QString& high, const QString& low);
    QString ThumbName(Thumb thumb) const { return thumb == Thumb::kHigh ? m_highName : m_lowName; }
    double ShownValue(Thumb thumb) const { return Value(thumb) * m_scale.factor; }
    QString ShownText(Thumb thumb) const { return m_scale.Text(ShownValue(thumb)); }

signals:
    // Vertical rulers report vertical scrolls, horizontal ones horizontal scrolls.
    void scrolled(Qt::Orientation orientation, int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab and Shift+Tab visit both thumbs before leaving the ruler.
    bool focusNextPrevChild(bool next) override;

private:
    // Qt delivers resizes of hidden widgets late; every entry point lays out first when the
    // size changed, so values set after a geometry change are never reset behind the caller.
    void SyncGeometry();
    void UpdateCursor(const QPoint& pos);
    // A press on a drawn thumb but past the grip distance of its value (a thumb held against
    // an end is drawn inside the control) grabs it all the same.
    SkinPoint GripPoint(const QPoint& pos) const;
    void PaintThumb(QPainter& p, Thumb thumb);
    // Tells screen readers which thumb has the focus now.
    void AnnounceFocus();

    RulerModel m_model;
    SkinRect m_laidOut;
    QColor m_tickColour;
    Thumb m_current = Thumb::kHigh;
    ShownScale m_scale;
    QString m_highName;
    QString m_lowName;
};

}  // namespace kestrone
