#pragma once

#include <array>
#include <memory>

#include <QFont>
#include <QImage>
#include <QWidget>

#include "monitor/reading_history.h"
#include "ports/clock.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;

namespace kestrone {

// The colours of the default skin's palette (data/skin/skin-source.ini) that the history
// draws with.
struct HistoryColours {
    QColor body{0x1c, 0x20, 0x26}, bodyBottom{0x2a, 0x30, 0x37};
    QColor glass{0x0c, 0x15, 0x10}, glassRim{0x04, 0x07, 0x0a}, grid{0x1c, 0x2a, 0x22};
    QColor engraving{0x9a, 0xa3, 0xad}, value{0x00, 0xff, 0x00}, limit{0xff, 0x3a, 0x2e};
    QColor keyTop{0xb8, 0xbf, 0xc7}, keyBottom{0x8c, 0x94, 0x9d}, glyph{0x1a, 0x1e, 0x23};
};

// The picture of one reading's hour, kept between seconds so that a new second costs the few
// pixel columns it touches: the parts that stand still (the well, the value and time lines,
// the limits and every label) on one image, the trace on a transparent layer of its own.
// Each device pixel column of the trace holds a fixed span of time (an hour over the plot's
// width), so the layer scrolls by whole columns as time goes on. The whole picture is drawn again
// only when its frame changes: the size, the device pixel ratio, the reading, its limits or the
// value scale (the hour's lowest or highest value moved past a value line). What an update
// leaves is the same, pixel for pixel, as a picture drawn whole from the same history.
// How much of the kept hour the graph shows across its width.
enum class HistorySpan : uint8_t { kHour, kTenMinutes };

class CHistoryPicture {
public:
    explicit CHistoryPicture(const CReadingHistory& history);
    ~CHistoryPicture();

    // Brings the picture up to date with the history for `series` at `size` (device-independent
    // pixels) and `ratio` device pixels to one, showing `span` up to now; returns what changed,
    // empty when nothing did.
    QRect Update(HistorySeries series, QSize size, qreal ratio,
                 HistorySpan span = HistorySpan::kHour);
    // Paints `part` of the picture at the painter's origin.
    void Paint(QPainter& p, const QRect& part) const;
    // How often the whole picture was drawn (for the benchmark).
    int FullRedraws() const { return fullRedraws_; }

private:
    struct Frame;
    void DrawWhole(const Frame& frame);
    void ScrollTrace(int columns);
    // Draws the trace again over the layer's columns [x0, x1); false when not a pixel changed
    // (not drawn at all when the same runs go through them as when that side was drawn last).
    enum class Side { kAll, kNewest, kOldest };
    bool RedrawColumns(int x0, int x1, Side side);

    const CReadingHistory& history_;
    HistoryColours colours_;
    QFont font_;
    QMargins labelRoom_;            // around the plot, for the value labels and the minutes
    std::unique_ptr<Frame> frame_;  // what the kept images show; none before the first update
    QImage still_;
    QImage trace_;
    struct Strips;
    std::unique_ptr<Strips> strips_;
    int fullRedraws_ = 0;
};

// The graph of one reading over the last hour: a dark instrument well with the trace in the
// readouts' green, the limits as red dashed lines, the minutes along the bottom.
class CHistoryGraph : public QWidget {
    Q_OBJECT
public:
    CHistoryGraph(const CReadingHistory& history, QWidget* parent = nullptr);
    void SetSeries(HistorySeries series);
    HistorySeries Series() const { return series_; }
    void SetSpan(HistorySpan span);
    HistorySpan Span() const { return span_; }
    // New points arrived: repaints the columns they touched.
    void Advance();
    // Draws the whole graph into `p` over `area`, as a first paint would.
    void Draw(QPainter& p, const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CReadingHistory& history_;
    HistorySeries series_ = HistorySeries::kTemperature;
    HistorySpan span_ = HistorySpan::kHour;
    CHistoryPicture picture_;
};

// Where the history window's frame goes when it opens beside the main window's frame `main`
// on the screen area `screen`: to the right when it fits, else to the left, else centred on
// the screen. A side narrower than `size` still takes the window, narrowed, down to
// `minimumWidth`. The top is the main window's, moved up or down as far as the screen needs.
QRect PlaceBeside(const QRect& main, const QSize& size, int minimumWidth, const QRect& screen);

// The small "History" window: the readings to choose from on the left, the graph of the
// chosen one with its latest value and the hour's range, and the export of the shown hour
// as comma-separated text.
class CHistoryWindow : public QWidget {
    Q_OBJECT
public:
    // `clock` dates the export (none: the start of the clock).
    CHistoryWindow(const CReadingHistory& history, IClock* clock, QWidget* parent = nullptr);

    // Shows the window beside `main` (centred on its screen when `main` is hidden); a window
    // already open stays where the user has it.
    void OpenBeside(QWidget* main);

    void SetSeries(HistorySeries series);
    HistorySeries Series() const { return graph_->Series(); }
    // New points arrived: readings that gained data appear, the graph repaints.
    void Refresh();
    // Writes the shown hour to `file`; false with the reason in `error`.
    bool ExportCsv(const QString& file, QString* error = nullptr) const;
    CHistoryGraph* Graph() const { return graph_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnExport();
    void UpdateHeader();

    const CReadingHistory& history_;
    IClock* clock_;
    CHistoryGraph* graph_;
    QButtonGroup* choices_;
    std::array<QAbstractButton*, kHistorySeriesCount> buttons_{};
    QLabel* title_;
    QLabel* latest_;
    QLabel* range_;
    QPushButton* export_;
    QComboBox* span_;
    // The size to open with: the first one, or the user's own once they resized the window.
    // A size the placement narrowed to fit beside the main window is not kept.
    QSize openSize_;
    QSize placedSize_;
};

}  // namespace kestrone
