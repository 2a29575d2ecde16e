#pragma once

#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>

class QLabel;
class QWidget;

namespace kestrone {

class SkinFile;

// The two doors over the help pane and the side pages: their pictures, the well they slide
// in, and the slide that opens or closes them 10 pixels every 15 ms.
class CDoors {
public:
    // `opened` runs when an opening slide ends (the help pane shows then).
    CDoors(QWidget* view, std::function<void()> opened);

    // The well and the doors from the skin's "LeftDoorPos", "RightDoorPos" and pictures.
    void Create(const SkinFile& skin, int controlId);
    bool Exist() const { return m_left && m_right; }

    bool Open() const { return m_open; }
    bool Sliding() const { return m_slide.active; }
    // Starts a slide towards `open` in a view `viewWidth` wide; false when the doors are
    // already there. A slide still under way is finished first.
    bool StartSlide(bool open, int viewWidth);
    // Jumps to where the slide under way ends.
    void Finish();
    void Step();

    // In the view's coordinates.
    QRect LeftRect() const;
    QRect RightRect() const;
    // The window moved to a screen of another scale: the doors take the pictures for it.
    void UseRatio(qreal ratio);
    void Stop() { m_timer.stop(); }

private:
    void ApplyStep(int k);
    void End();
    void Place(int leftX, int rightX);
    // The door's picture from `file` at the ratio the doors are drawn at.
    void SetPicture(QLabel* door, const QString& file) const;

    QWidget* m_view;
    std::function<void()> m_opened;
    // The doors slide inside a well the size of their two rectangles, so a door that moves
    // out of it disappears into the bezel instead of covering the readouts.
    QWidget* m_well = nullptr;
    QLabel* m_left = nullptr;
    QLabel* m_right = nullptr;
    QString m_leftFile, m_rightFile;
    qreal m_ratio = 1.0;  // the device pixel ratio the pictures were chosen for
    struct Slide {
        bool active = false;
        bool opening = false;
        int step = 0, steps = 0;
        QRect left, right;  // where the doors were when the slide began
    } m_slide;
    bool m_open = false;
    QTimer m_timer;
};

}  // namespace kestrone
