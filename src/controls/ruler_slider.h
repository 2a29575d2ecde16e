#pragma once

#include <QColor>
#include <QWidget>

#include "controls/ruler_math.h"

namespace kestrone {

// Two-thumb range control: red beyond the high thumb, blue beyond the low one, the allowed
// band between them in the window colour, ticks every 10 units. Dragging a boundary reports
// a thumb-track scroll to the parent on every move.
class CRulerSlider : public QWidget {
    Q_OBJECT
public:
    // The scroll code reported while dragging.
    static constexpr int kThumbTrack = 5;

    explicit CRulerSlider(int id = 0, Qt::Orientation orientation = Qt::Vertical,
                          QWidget* parent = nullptr);

    void SetRange(int min, int max);
    void SetHigh(int value);
    void SetLow(int value);
    int GetHigh() const { return m_model.GetHigh(); }
    int GetLow() const { return m_model.GetLow(); }

    const RulerModel& Model() const { return m_model; }
    QColor TickColour() const { return m_tickColour; }

signals:
    // Vertical rulers report vertical scrolls, horizontal ones horizontal scrolls.
    void scrolled(Qt::Orientation orientation, int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Qt delivers resizes of hidden widgets late; every entry point lays out first when the
    // size changed, so values set after a geometry change are never reset behind the caller.
    void SyncGeometry();
    void UpdateCursor(const QPoint& pos);

    RulerModel m_model;
    SkinRect m_laidOut;
    QColor m_tickColour;
};

}  // namespace kestrone
