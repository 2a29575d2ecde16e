#include "window/history_window.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "controls/cell_font.h"
#include "document/periodic_update.h"
#include "ports/ports.h"

namespace kestrone {

namespace {

constexpr int64_t kHourMillis = 3600 * 1000;
// Points further apart than this are not joined: the program was not polling in between.
constexpr int64_t kGapMillis = 2500;

QString Number(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

QString Unit(HistorySeries s) {
    return QString::fromUtf8(SeriesInfo(s).unit);
}

QString WithUnit(double v, HistorySeries s) {
    const QString unit = Unit(s);
    return Number(v, SeriesInfo(s).decimals) + (unit.startsWith(QChar(0xB0)) ? "" : " ") + unit;
}

struct Span {
    bool any = false;
    float lo = 0, hi = 0;
    void Add(float v) {
        if (std::isnan(v)) return;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    }
};

Span DataSpan(const CReadingHistory& h, HistorySeries s) {
    const HistoryRange range = h.Range(s);
    return {range.any, range.lo, range.hi};
}

// Where the graph draws its lines, and the values it spans.
struct GraphScale {
    QRect plot;
    double lo = 0, hi = 0;
    double step = 1;  // between two value lines
    double Y(double v) const { return plot.bottom() - (v - lo) * plot.height() / (hi - lo); }
    bool operator==(const GraphScale&) const = default;
};

int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The trace's layer in device pixels: the plot with room for the line's width above and
// below, from its left edge to "now" at its right edge, both included.
QRect TraceLayer(const QRect& plot, qreal ratio) {
    const int left = int(std::lround(plot.left() * ratio));
    const int now = int(std::lround((plot.left() + plot.width()) * ratio));
    const int top = int(std::floor((plot.top() - 2) * ratio));
    const int bottom = int(std::ceil((plot.bottom() + 3) * ratio));
    return QRect(left, top, now - left + 1, bottom - top);
}

// The logical rectangle that covers device pixels `r`.
QRect Logical(const QRect& r, qreal ratio) {
    return QRectF(r.x() / ratio, r.y() / ratio, r.width() / ratio, r.height() / ratio)
        .toAlignedRect();
}

// Where the trace's points go on its layer. A column of device pixels holds a fixed span of
// time counted from a fixed origin, so a point keeps its column while the hour moves on and
// the layer scrolls by whole columns; the newest point's column is the layer's last.
struct TraceColumns {
    int width = 1;  // the columns of the shown span
    int64_t span = kHourMillis;
    int64_t newest = 0;
    int64_t Column(int64_t ms) const { return FloorDiv(ms * width, span); }
    int64_t X(int64_t column) const { return width - (newest - column); }
    int64_t ColumnAt(int64_t x) const { return newest - width + x; }
};

// The first point at or after `column`; the history's size when there is none.
std::size_t FirstInColumn(const CReadingHistory& h, const TraceColumns& tc, int64_t column) {
    std::size_t lo = 0, hi = h.Size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (tc.Column(h.Millis(mid)) < column)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The dark well the graph lies in, with its rim; the area inside the rim.
QRect DrawWell(QPainter& p, const QRect& area, const HistoryColours& c) {
    p.fillRect(area, c.glassRim);
    const QRect well = area.adjusted(1, 1, -1, -1);
    p.fillRect(well, c.glass);
    // The well's inner shadow, as the readout windows have.
    p.setPen(QColor(0, 0, 0, 140));
    p.drawLine(well.topLeft(), well.topRight());
    p.drawLine(well.topLeft(), well.bottomLeft());
    return well;
}

// The well less room for the value labels on the left and the minutes below.
QRect PlotArea(const QRect& well, QMargins labels) {
    return well.marginsRemoved(labels);
}

// The room PlotArea leaves for the labels: measured once, as laying out text is not cheap.
// The limits are named in a column of their own on the right, where the trace never goes.
QMargins LabelRoom(const QFontMetrics& fm) {
    return QMargins(fm.horizontalAdvance(QStringLiteral("00000")) + 12, fm.height() / 2 + 6,
                    fm.horizontalAdvance(QStringLiteral("high 0.000")) + 12, fm.height() + 8);
}

// The data and the limits with a margin, widened to value lines on round numbers (1, 2, 2.5
// or 5 times a power of ten), four to eight of them.
GraphScale ScaleFor(Span span, const HistoryLimits& limits, const QRect& plot) {
    span.Add(limits.low);
    span.Add(limits.high);
    GraphScale scale;
    scale.plot = plot;
    double lo = span.lo, hi = span.hi;
    const double pad = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::abs(hi) * 0.05);
    lo -= pad;
    hi += pad;
    const double raw = (hi - lo) / 6;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        scale.step = m * power;
        if (scale.step >= raw) break;
    }
    scale.lo = std::floor(lo / scale.step) * scale.step;
    scale.hi = std::ceil(hi / scale.step) * scale.step;
    return scale;
}

// The value lines across the plot, each labelled at the left in the well's margin.
void DrawValueLines(QPainter& p, const GraphScale& scale, const QRect& well, const QFontMetrics& fm,
                    int decimals, const HistoryColours& c) {
    const QRect& plot = scale.plot;
    p.setPen(c.grid);
    const int valueLines = int(std::lround((scale.hi - scale.lo) / scale.step));
    for (int k = 0; k <= valueLines; ++k) {
        const double v = scale.lo + scale.step * k;
        const int y = int(std::lround(scale.Y(v)));
        p.setPen(c.grid);
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(c.engraving);
        p.drawText(
            QRect(well.left(), y - fm.height() / 2, plot.left() - well.left() - 6, fm.height()),
            Qt::AlignRight | Qt::AlignVCenter, Number(v, decimals));
    }
}

// A line every quarter of an hour (every two minutes over ten), the minutes before now below.
void DrawTimeLines(QPainter& p, const GraphScale& scale, int64_t span, const QFontMetrics& fm,
                   const HistoryColours& c) {
    const QRect& plot = scale.plot;
    const int minutes = int(span / 60000);
    const int parts = minutes >= 60 ? 4 : 5;
    int labelsEnd = INT_MIN;  // a narrow plot names only the lines whose labels fit
    const int nowLeft = plot.left() + plot.width() - fm.horizontalAdvance(QStringLiteral("now"));
    for (int q = 0; q <= parts; ++q) {
        const int x = plot.left() + plot.width() * q / parts;
        p.setPen(c.grid);
        p.drawLine(x, plot.top(), x, plot.bottom());
        p.setPen(c.engraving);
        const QString label = q == parts ? QStringLiteral("now")
                                         : QStringLiteral("%1 min").arg(-minutes + minutes / parts * q);
        const int w = fm.horizontalAdvance(label);
        const int lx = q == 0 ? x : q == parts ? x - w : x - w / 2;
        if (lx < labelsEnd + 8 || (q < parts && lx + w + 8 > nowLeft)) continue;
        p.drawText(lx, plot.bottom() + 6 + fm.ascent(), label);
        labelsEnd = lx + w;
    }
}

// The limits: dashed red lines, named beside their right end, outside the plot so that the
// trace never runs through a name. Two close limits push their names apart.
void DrawLimits(QPainter& p, const GraphScale& scale, const HistoryLimits& limits,
                const QFontMetrics& fm, int decimals, const HistoryColours& c) {
    const QRect& plot = scale.plot;
    const float lines[] = {limits.high, limits.low};
    const char* names[] = {"high", "low"};
    double centre[2] = {scale.Y(lines[0]), scale.Y(lines[1])};
    if (!std::isnan(lines[0]) && !std::isnan(lines[1]) && centre[1] - centre[0] < fm.height()) {
        const double middle = (centre[0] + centre[1]) / 2;
        centre[0] = middle - fm.height() / 2.0;
        centre[1] = middle + fm.height() / 2.0;
    }
    for (int k = 0; k < 2; ++k) {
        if (std::isnan(lines[k])) continue;
        const double y = scale.Y(lines[k]);
        QPen pen(c.limit, 1, Qt::DashLine);
        p.setPen(pen);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const QString label =
            QStringLiteral("%1 %2").arg(QLatin1String(names[k]), Number(lines[k], decimals));
        p.drawText(QPointF(plot.right() + 6, centre[k] + fm.ascent() / 2.0 - 1), label);
    }
}

// How far the trace's line reaches from a point, in device pixels: its half width and its
// softened edge.
int TraceReach(qreal ratio) {
    return int(std::ceil(0.75 * ratio)) + 2;
}

// The trace's runs over columns [x0, x1) of its layer: the points of each run of readings
// without gaps, at most two a pixel column (its lowest and highest), so an hour costs about
// as much to draw as the graph is wide.
struct TraceStrip {
    int x0 = 0, x1 = 0;
    std::vector<QPointF> points;
    std::vector<int> runs;  // points a run
    bool Same(const TraceStrip& o) const {
        const auto exactly = [](const QPointF& a, const QPointF& b) {
            return a.x() == b.x() && a.y() == b.y();  // QPointF's own == is fuzzy
        };
        return x0 == o.x0 && x1 == o.x1 && runs == o.runs &&
               std::equal(points.begin(), points.end(), o.points.begin(), o.points.end(), exactly);
    }
};

// The runs of the strip (device pixels, `top` the layer's top in them), with the points of a
// line's reach either side so that its joins and ends there come out as in a trace drawn whole.
void CollectTrace(TraceStrip& out, const GraphScale& scale, qreal ratio, int top,
                  const TraceColumns& tc, int x0, int x1, const CReadingHistory& history,
                  HistorySeries s) {
    out.x0 = x0;
    out.x1 = x1;
    out.points.clear();
    out.runs.clear();
    const int reach = TraceReach(ratio);
    const int64_t last = tc.ColumnAt(x1 + reach);
    std::size_t runStart = 0;
    int64_t column = INT64_MIN;
    double colLo = 0, colHi = 0;
    int64_t previous = INT64_MIN;
    auto flushColumn = [&] {
        if (column == INT64_MIN) return;
        const double x = double(tc.X(column));
        out.points.emplace_back(x, colHi);
        if (colLo != colHi) out.points.emplace_back(x, colLo);
    };
    auto flushRun = [&] {
        flushColumn();
        if (out.points.size() > runStart) out.runs.push_back(int(out.points.size() - runStart));
        runStart = out.points.size();
        column = INT64_MIN;
    };
    const int64_t first = tc.ColumnAt(std::max(0, x0 - reach));
    for (std::size_t i = FirstInColumn(history, tc, first); i < history.Size(); ++i) {
        const int64_t ms = history.Millis(i);
        const int64_t c = tc.Column(ms);
        if (c > last) break;
        const float v = history.Value(i, s);
        if (std::isnan(v) || (previous != INT64_MIN && ms - previous > kGapMillis)) flushRun();
        previous = ms;
        if (std::isnan(v)) continue;
        const double y = scale.Y(v) * ratio - top;
        if (c != column) {
            flushColumn();
            column = c;
            colLo = colHi = y;
        } else {
            colLo = std::max(colLo, y);
            colHi = std::min(colHi, y);
        }
    }
    flushRun();
}

void DrawTrace(QPainter& p, const TraceStrip& strip) {
    const QPointF* run = strip.points.data();
    for (int n : strip.runs) {
        if (n == 1)
            p.drawPoint(*run);
        else
            p.drawPolyline(run, n);
        run += n;
    }
}

// The window's body, keys and texts in the default skin's colours.
void DressInTheSkin(QWidget& window, const HistoryColours& c) {
    QPalette pal = window.palette();
    QLinearGradient body(0, 0, 0, 1);
    body.setCoordinateMode(QGradient::ObjectMode);
    body.setColorAt(0, c.body);
    body.setColorAt(1, c.bodyBottom);
    pal.setBrush(QPalette::Window, body);
    pal.setColor(QPalette::WindowText, c.engraving);
    window.setPalette(pal);
    window.setAutoFillBackground(true);

    window.setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; font: bold 12px \"Liberation Sans\"; padding: 5px 10px;"
            " text-align: left; border: 1px solid #454b52; border-top-color: #e3e7eb;"
            " border-left-color: #e3e7eb; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
            " stop:0 %2, stop:1 %3); }"
            "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
            " stop:0 #cfd5db, stop:1 #a3abb3); }"
            "QPushButton:pressed { background: %3; }"
            "QPushButton:checked { color: %4; background: %5; border: 1px solid #04070a;"
            " border-bottom-color: #3a4048; border-right-color: #3a4048; }"
            "QPushButton:focus { outline: none; border: 1px solid %4; }"
            // The texts above and below the graph read as the readouts do.
            "QLabel#HistoryTitle, QLabel#HistoryLatest, QLabel#HistoryRange { color: %4; }")
            .arg(c.glyph.name(), c.keyTop.name(), c.keyBottom.name(), c.value.name(),
                 c.glass.name()));
}

}  // namespace

// The strips drawn last and the one being made.
struct CHistoryPicture::Strips {
    TraceStrip made, newest, oldest;
    std::vector<uint32_t> pixels;  // a strip's before it is drawn again
};

// What the kept images show: a new frame draws them whole.
struct CHistoryPicture::Frame {
    HistorySeries series = HistorySeries::kTemperature;
    QSize size;
    qreal ratio = 1;
    HistoryLimits limits;
    bool any = false;  // readings to draw; else the well says there are none
    GraphScale scale;
    // What the trace layer holds: the newest point, the first one on the layer.
    int64_t newest = 0, first = 0;
    TraceColumns columns;

    QRect layer;  // the trace's, in device pixels

    bool SameFrameAs(const Frame& o) const {
        const auto same = [](float a, float b) {
            return a == b || (std::isnan(a) && std::isnan(b));
        };
        return series == o.series && size == o.size && ratio == o.ratio &&
               columns.span == o.columns.span &&
               same(limits.low, o.limits.low) && same(limits.high, o.limits.high) && any == o.any &&
               (!any || scale == o.scale);
    }
};

CHistoryPicture::CHistoryPicture(const CReadingHistory& history)
    : history_(history),
      font_(FontByCellHeight(QStringLiteral("Arial"), 14, false)),
      labelRoom_(LabelRoom(QFontMetrics(font_))),
      strips_(std::make_unique<Strips>()) {}

CHistoryPicture::~CHistoryPicture() = default;

QRect CHistoryPicture::Update(HistorySeries series, QSize size, qreal ratio, HistorySpan shown) {
    const CReadingHistory& h = history_;
    Frame now;
    now.columns.span = shown == HistorySpan::kHour ? kHourMillis : kHourMillis / 6;
    now.series = series;
    now.size = size;
    now.ratio = ratio;
    now.limits = h.Limits(series);
    const Span span = DataSpan(h, series);
    now.any = span.any;
    const QRect all(QPoint(), size);
    if (span.any) {
        const QRect well = all.adjusted(1, 1, -1, -1);
        now.scale = ScaleFor(span, now.limits, PlotArea(well, labelRoom_));
        now.newest = h.Millis(h.Size() - 1);
        now.layer = TraceLayer(now.scale.plot, ratio);
        now.columns.width = std::max(1, now.layer.width() - 1);
        now.columns.newest = now.columns.Column(now.newest);
        now.first = h.Millis(FirstInColumn(h, now.columns, now.columns.ColumnAt(0)));
    }
    Frame* kept = frame_.get();
    if (!kept || !now.SameFrameAs(*kept)) {
        DrawWhole(now);
        return all;
    }
    if (!now.any || (now.newest == kept->newest && now.first == kept->first)) return {};
    const int64_t moved = now.columns.newest - kept->columns.newest;
    if (now.newest < kept->newest || now.first < kept->first || moved > now.columns.width) {
        DrawWhole(now);
        return all;
    }
    const Frame before = *kept;
    *kept = now;
    const TraceColumns& tc = now.columns;
    const int layerWidth = tc.width + 1;
    const int reach = TraceReach(ratio);
    if (moved > 0) {
        ScrollTrace(int(moved));
        strips_->newest.x1 = strips_->oldest.x1 = -1;  // their columns moved
    }
    int dirty0 = moved > 0 ? 0 : layerWidth, dirty1 = moved > 0 ? layerWidth : 0;
    if (now.newest != before.newest) {
        // The newest column of before and the line into it change with the points after it.
        std::size_t i = h.Size() - 1;
        while (i > 0 && h.Millis(i) > before.newest) --i;
        const int64_t oldColumn = tc.Column(before.newest);
        while (i > 0 && tc.Column(h.Millis(i)) == oldColumn) --i;
        const int x0 =
            int(std::clamp<int64_t>(tc.X(tc.Column(h.Millis(i))) - reach, 0, layerWidth));
        if (RedrawColumns(x0, layerWidth, Side::kNewest)) {
            dirty0 = std::min(dirty0, x0);
            dirty1 = layerWidth;
        }
    }
    if (now.first != before.first) {
        // The points that left were in the first column or before it; the column after it
        // is joined to it.
        const int64_t firstColumn = tc.Column(now.first);
        const std::size_t next = FirstInColumn(h, tc, firstColumn + 1);
        const int64_t nextColumn = next < h.Size() ? tc.Column(h.Millis(next)) : firstColumn;
        const int x1 = int(std::clamp<int64_t>(tc.X(nextColumn) + reach, 0, layerWidth));
        if (RedrawColumns(0, x1, Side::kOldest)) {
            dirty0 = 0;
            dirty1 = std::max(dirty1, x1);
        }
    }
    if (dirty0 >= dirty1) return {};
    const QRect& layer = now.layer;
    return Logical(QRect(layer.left() + dirty0, layer.top(), dirty1 - dirty0, layer.height()),
                   ratio);
}

void CHistoryPicture::DrawWhole(const Frame& frame) {
    ++fullRedraws_;
    frame_ = std::make_unique<Frame>(frame);
    const HistoryColours& c = colours_;
    const QSize pixels = (QSizeF(frame.size) * frame.ratio).toSize();
    if (still_.size() != pixels) still_ = QImage(pixels, QImage::Format_RGB32);
    still_.setDevicePixelRatio(frame.ratio);
    // Both images are painted in device pixels, so they are kept at a ratio of 1.
    const auto inDevicePixels = qScopeGuard([this] { still_.setDevicePixelRatio(1); });
    QPainter p(&still_);
    const QRect well = DrawWell(p, QRect(QPoint(), frame.size), c);
    p.setFont(font_);
    const QFontMetrics fm(font_);
    const HistorySeries s = frame.series;
    if (!frame.any) {
        trace_ = QImage();
        p.setPen(c.engraving);
        p.drawText(
            well, Qt::AlignCenter,
            QStringLiteral("No readings of %1 yet").arg(QString::fromUtf8(SeriesInfo(s).name)));
        return;
    }
    const int decimals = SeriesInfo(s).decimals;
    DrawValueLines(p, frame.scale, well, fm, decimals, c);
    DrawTimeLines(p, frame.scale, frame.columns.span, fm, c);
    p.setRenderHint(QPainter::Antialiasing, true);
    DrawLimits(p, frame.scale, frame.limits, fm, decimals, c);
    p.end();

    if (trace_.size() != frame.layer.size())
        trace_ = QImage(frame.layer.size(), QImage::Format_ARGB32_Premultiplied);
    trace_.fill(Qt::transparent);
    strips_->newest.x1 = strips_->oldest.x1 = -1;
    RedrawColumns(0, frame.columns.width + 1, Side::kAll);
}

void CHistoryPicture::ScrollTrace(int columns) {
    const int shift = columns * 4;  // bytes; 4 a pixel
    const int row = trace_.width() * 4;
    for (int y = 0; y < trace_.height(); ++y) {
        uchar* line = trace_.scanLine(y);
        std::memmove(line, line + shift, std::size_t(row - shift));
        std::memset(line + row - shift, 0, std::size_t(shift));
    }
}

bool CHistoryPicture::RedrawColumns(int x0, int x1, Side side) {
    if (x0 >= x1 || trace_.isNull()) return false;
    const Frame& f = *frame_;
    TraceStrip& made = strips_->made;
    CollectTrace(made, f.scale, f.ratio, f.layer.top(), f.columns, x0, x1, history_, f.series);
    TraceStrip* last = side == Side::kNewest   ? &strips_->newest
                       : side == Side::kOldest ? &strips_->oldest
                                               : nullptr;
    // The same runs through the same columns as last time: the same pixels.
    if (last && last->Same(made)) return false;
    const QRect strip(x0, 0, x1 - x0, trace_.height());
    // What the strip held, to tell whether the screen needs it again.
    const auto row = [&](int y) {
        return reinterpret_cast<const uint32_t*>(trace_.constScanLine(y)) + x0;
    };
    std::vector<uint32_t>& before = strips_->pixels;
    if (last) {
        before.resize(std::size_t(strip.width()) * std::size_t(strip.height()));
        for (int y = 0; y < strip.height(); ++y)
            std::copy_n(row(y), strip.width(), before.begin() + std::ptrdiff_t(y) * strip.width());
    }
    {
        QPainter p(&trace_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(strip, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipRect(strip);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(colours_.value, 1.5 * f.ratio));
        DrawTrace(p, made);
    }
    if (!last) return true;
    std::swap(*last, made);
    for (int y = 0; y < strip.height(); ++y)
        if (!std::equal(row(y), row(y) + strip.width(),
                        before.begin() + std::ptrdiff_t(y) * strip.width()))
            return true;
    return false;
}

void CHistoryPicture::Paint(QPainter& p, const QRect& part) const {
    if (!frame_) return;
    const qreal r = frame_->ratio;
    // Whole device pixels, from the kept images one to one.
    const QRect pixels =
        QRectF(part.x() * r, part.y() * r, part.width() * r, part.height() * r).toAlignedRect() &
        still_.rect();
    p.save();
    p.scale(1 / r, 1 / r);
    p.drawImage(pixels.topLeft(), still_, pixels);
    const QRect& layer = frame_->layer;
    const QRect over = pixels & layer;
    if (!trace_.isNull() && !over.isEmpty())
        p.drawImage(over.topLeft(), trace_, over.translated(-layer.topLeft()));
    p.restore();
}

CHistoryGraph::CHistoryGraph(const CReadingHistory& history, QWidget* parent)
    : QWidget(parent), history_(history), picture_(history) {
    setObjectName(QStringLiteral("HistoryGraph"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(360, 200);
}

void CHistoryGraph::SetSeries(HistorySeries series) {
    series_ = series;
    update();
}

void CHistoryGraph::SetSpan(HistorySpan span) {
    span_ = span;
    update();
}

void CHistoryGraph::Advance() {
    if (!isVisible()) return;  // the next paint brings the picture up to date
    const QRect changed = picture_.Update(series_, size(), devicePixelRatioF(), span_);
    if (!changed.isEmpty()) update(changed);
}

void CHistoryGraph::paintEvent(QPaintEvent* event) {
    const QRect changed = picture_.Update(series_, size(), devicePixelRatioF(), span_);
    QPainter p(this);
    picture_.Paint(p, event->rect());
    if (!changed.isEmpty() && !event->rect().contains(changed)) update(changed);
}

void CHistoryGraph::Draw(QPainter& p, const QRect& area) const {
    CHistoryPicture whole(history_);
    whole.Update(series_, area.size(), p.device() ? p.device()->devicePixelRatioF() : 1.0,
                 span_);
    p.save();
    p.translate(area.topLeft());
    whole.Paint(p, QRect(QPoint(), area.size()));
    p.restore();
}

CHistoryWindow::CHistoryWindow(const CReadingHistory& history, IClock* clock, QWidget* parent)
    : QWidget(parent, Qt::Window),
      history_(history),
      clock_(clock),
      graph_(new CHistoryGraph(history, this)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("Kestrone - History"));
    const HistoryColours c;
    DressInTheSkin(*this, c);

    auto* keys = new QVBoxLayout;
    keys->setSpacing(4);
    choices_ = new QButtonGroup(this);
    choices_->setExclusive(true);
    for (std::size_t k = 0; k < kHistorySeriesCount; ++k) {
        const auto s = static_cast<HistorySeries>(k);
        auto* b = new QPushButton(QString::fromUtf8(SeriesInfo(s).name), this);
        b->setObjectName(QStringLiteral("HistorySeries%1").arg(k));
        b->setCheckable(true);
        // One of a set, as the group keeps it: a screen reader then has radio buttons.
        b->setAutoExclusive(true);
        choices_->addButton(b, int(k));
        keys->addWidget(b);
        buttons_[k] = b;
    }
    keys->addStretch(1);
    export_ = new QPushButton(QStringLiteral("Export CSV..."), this);
    export_->setObjectName(QStringLiteral("HistoryExport"));
    export_->setToolTip(QStringLiteral("Save the shown hour of every reading as a CSV file"));
    keys->addWidget(export_);
    connect(export_, &QPushButton::clicked, this, &CHistoryWindow::OnExport);
    connect(choices_, &QButtonGroup::idClicked, this,
            [this](int id) { SetSeries(static_cast<HistorySeries>(id)); });

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("HistoryTitle"));
    title_->setFont(FontByCellHeight(QStringLiteral("Arial"), 16, true));
    latest_ = new QLabel(this);
    latest_->setObjectName(QStringLiteral("HistoryLatest"));
    latest_->setFont(ReadoutFont());
    QPalette green = latest_->palette();
    green.setColor(QPalette::WindowText, c.value);
    latest_->setPalette(green);
    range_ = new QLabel(this);
    range_->setObjectName(QStringLiteral("HistoryRange"));
    range_->setFont(FontByCellHeight(QStringLiteral("Arial"), 14, false));
    // A narrowed window wraps the line rather than cutting it off.
    range_->setWordWrap(true);

    // The hour whole, or its last ten minutes drawn six times wider.
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("HistorySpan"));
    span_->addItem(QStringLiteral("Last hour"));
    span_->addItem(QStringLiteral("Last 10 minutes"));
    span_->setAccessibleName(QStringLiteral("Time shown"));
    span_->setToolTip(QStringLiteral("How much of the last hour the graph shows"));
    // In the keys' brushed grey, not the desktop's white field.
    span_->setStyleSheet(QStringLiteral("QComboBox { background: qlineargradient(x1:0, y1:0, "
                                        "x2:0, y2:1, stop:0 %1, stop:1 %2); color: %3; "
                                        "border: 1px solid %4; border-radius: 2px; "
                                        "padding: 2px 6px; }")
                             .arg(c.keyTop.name(), c.keyBottom.name(), c.glyph.name(),
                                  c.glassRim.name()));
    connect(span_, &QComboBox::currentIndexChanged, this, [this](int index) {
        graph_->SetSpan(index == 1 ? HistorySpan::kTenMinutes : HistorySpan::kHour);
    });

    auto* header = new QHBoxLayout;
    header->addWidget(title_);
    header->addSpacing(12);
    header->addWidget(span_);
    header->addStretch(1);
    header->addWidget(latest_);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addLayout(header);
    right->addWidget(graph_, 1);
    right->addWidget(range_);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(12, 12, 12, 12);
    top->setSpacing(12);
    top->addLayout(keys);
    top->addLayout(right, 1);
    resize(640, 340);
    openSize_ = size();

    SetSeries(HistorySeries::kTemperature);
}

QRect PlaceBeside(const QRect& main, const QSize& size, int minimumWidth, const QRect& screen) {
    constexpr int kGap = 8;
    const int height = std::min(size.height(), screen.height());
    const int top = std::clamp(main.top(), screen.top(), screen.bottom() + 1 - height);
    const int right = screen.right() + 1 - (main.right() + 1 + kGap);  // room on each side
    const int left = main.left() - kGap - screen.left();
    const int least = std::min(minimumWidth, size.width());
    if (right >= least) {
        return QRect(main.right() + 1 + kGap, top, std::min(size.width(), right), height);
    }
    if (left >= least) {
        const int width = std::min(size.width(), left);
        return QRect(main.left() - kGap - width, top, width, height);
    }
    // Room on neither side (a 640 x 480 window on a 1024 x 768 screen): against the screen's
    // edge on the roomier side, as narrow as it may be, so that most of the main window, and
    // its readouts, stay in sight. Centred, it covered the main window whole.
    const bool toRight = right >= left;
    const int width =
        std::min({size.width(), std::max(least, toRight ? right : left), screen.width()});
    return QRect(toRight ? screen.right() + 1 - width : screen.left(), top, width, height);
}

void CHistoryWindow::OpenBeside(QWidget* main) {
    if (!isVisible() && main) {
        // The frame a window manager adds is known once a window is shown; until this one
        // has been, it is taken to be the main window's.
        const auto margins = [](const QWidget* w) {
            const QRect f = w->frameGeometry(), g = w->geometry();
            return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                            f.bottom() - g.bottom());
        };
        QMargins frame = margins(this);
        if (frame.isNull()) frame = margins(main);
        const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
        QScreen* screen = main->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), size() + extra);
        const QSize want = openSize_ + extra;
        QRect placed;
        if (main->isVisible()) {
            const int least = std::max(minimumSizeHint().width(), minimumWidth()) + extra.width();
            placed = PlaceBeside(main->frameGeometry(), want, least, area);
        } else {
            placed = QRect(QPoint(), want.boundedTo(area.size()));
            placed.moveCenter(area.center());
        }
        resize(placed.size() - extra);
        move(placed.topLeft());
        placedSize_ = size();
    }
    Refresh();
    show();
    raise();
    activateWindow();
}

void CHistoryWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CHistoryWindow::hideEvent(QHideEvent* event) {
    if (size() != placedSize_) openSize_ = size();
    QWidget::hideEvent(event);
}

void CHistoryWindow::SetSeries(HistorySeries series) {
    if (QAbstractButton* b = buttons_[static_cast<std::size_t>(series)]) b->setChecked(true);
    graph_->SetSeries(series);
    UpdateHeader();
}

void CHistoryWindow::Refresh() {
    for (std::size_t k = 0; k < kHistorySeriesCount; ++k) {
        const auto s = static_cast<HistorySeries>(k);
        // The chosen reading stays, so the choice never jumps away under the user.
        buttons_[k]->setVisible(s == Series() || history_.HasData(s));
    }
    UpdateHeader();
    graph_->Advance();
}

void CHistoryWindow::UpdateHeader() {
    const HistorySeries s = Series();
    title_->setText(QString::fromUtf8(SeriesInfo(s).name));
    const std::size_t n = history_.Size();
    const float last = n ? history_.Value(n - 1, s) : std::nanf("");
    latest_->setText(std::isnan(last) ? QStringLiteral("--") : WithUnit(last, s));
    const int decimals = SeriesInfo(s).decimals;
    const Span span = DataSpan(history_, s);
    QString text = span.any ? QStringLiteral("Last hour: %1 to %2")
                                  .arg(Number(span.lo, decimals), WithUnit(span.hi, s))
                            : QStringLiteral("Last hour: no readings");
    // What the hour no longer holds, as the peers keep it: the run's lowest and highest.
    const HistoryRange run = history_.SessionRange(s);
    if (run.any)
        text += QStringLiteral("    Since start: %1 to %2")
                    .arg(Number(run.lo, decimals), WithUnit(run.hi, s));
    const HistoryLimits l = history_.Limits(s);
    if (!std::isnan(l.low) && !std::isnan(l.high))
        text += QStringLiteral("    Limits: %1 to %2").arg(Number(l.low, decimals), WithUnit(l.high, s));
    else if (!std::isnan(l.low))
        text += QStringLiteral("    Lowest allowed: %1").arg(WithUnit(l.low, s));
    else if (!std::isnan(l.high))
        text += QStringLiteral("    Highest allowed: %1").arg(WithUnit(l.high, s));
    range_->setText(text);
}

bool CHistoryWindow::ExportCsv(const QString& file, QString* error) const {
    std::ostringstream out;
    history_.WriteCsv(out, CPeriodicUpdate::NowMillis(clock_),
                      clock_ ? clock_->GetLocalTime() : LocalTime{});
    const std::string text = out.str();
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

void CHistoryWindow::OnExport() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    QFileDialog dialog(this, QStringLiteral("Export history"),
                       folder + QStringLiteral("/kestrone-history.csv"),
                       QStringLiteral("CSV files (*.csv);;All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without one gets ".csv", before the dialog asks about replacing a file.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString file = dialog.selectedFiles().constFirst();
    // A desktop's own dialog may not add it.
    if (QFileInfo(file).suffix().isEmpty())
        file += file.endsWith(QLatin1Char('.')) ? QStringLiteral("csv") : QStringLiteral(".csv");
    QString error;
    if (!ExportCsv(file, &error))
        QMessageBox::warning(this, QStringLiteral("Export history"),
                             QStringLiteral("Could not write %1:\n%2").arg(file, error));
}

}  // namespace kestrone
