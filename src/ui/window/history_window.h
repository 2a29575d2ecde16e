#pragma once

#include <array>

#include <QWidget>

#include "monitor/reading_history.h"
#include "ports/clock.h"

class QAbstractButton;
class QButtonGroup;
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

// The graph of one reading over the last hour: a dark instrument well with the trace in the
// readouts' green, the limits as red dashed lines, the minutes along the bottom.
class CHistoryGraph : public QWidget {
    Q_OBJECT
public:
    CHistoryGraph(const CReadingHistory& history, QWidget* parent = nullptr);
    void SetSeries(HistorySeries series);
    HistorySeries Series() const { return series_; }
    // Draws the graph into `p` over `area`; the paint event and the benchmark both use it.
    void Draw(QPainter& p, const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CReadingHistory& history_;
    HistorySeries series_ = HistorySeries::kTemperature;
    HistoryColours colours_;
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
    // The size to open with: the first one, or the user's own once they resized the window.
    // A size the placement narrowed to fit beside the main window is not kept.
    QSize openSize_;
    QSize placedSize_;
};

}  // namespace kestrone
