#include "manager/reports/dashboard_charts.h"

#include "format/format.h"
#include "manager/reports/dashboard_legend.h"
#include "manager/reports/report_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tavimo {
namespace dashboard_chart {

double niceStep(double maximum) {
    if (!(maximum > 0))
        return 1;
    const double quarter = maximum / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(quarter)));
    const double r = quarter / magnitude;
    const double factor = r <= 1 ? 1 : r <= 2 ? 2 : r <= 5 ? 5 : 10;
    return factor * magnitude;
}

QString compact(double value) {
    // std::round takes halves away from zero, as the labels want (printf would take them to even).
    const auto fixed = [](double v, int decimals) {
        const double scale = std::pow(10.0, decimals);
        return QString::number(std::round(v * scale) / scale, 'f', decimals);
    };
    if (value >= 100000)
        return fixed(value / 100000, 1) + QLatin1Char('L');
    if (value >= 10000)
        return fixed(value / 1000, 0) + QLatin1Char('k');
    if (value >= 1000)
        return fixed(value / 1000, 1) + QLatin1Char('k');
    return fixed(value, 0);
}

int dayLabelStep(int days) {
    return std::max(1, std::min(1000, (days + 5) / 6));
}

std::optional<std::pair<int, int>> peakSpan(const QList<qint64>& counts) {
    int first = -1;
    int last = -1;
    for (int hour = 0; hour < int(counts.size()); ++hour)
        if (counts.at(hour) > 0) {
            if (first < 0)
                first = hour;
            last = hour;
        }
    if (first < 0)
        return std::nullopt;
    return std::pair{std::max(first - 1, 0), std::min(last + 1, 23)};
}

QColor peakColour(qint64 count, qint64 highest) {
    const qreal t = highest > 0 ? qBound<qreal>(0, qreal(count) / qreal(highest), 1) : 0;
    return tokens::mix(report_colors::peakLow(), report_colors::peakHigh(), t);
}

}  // namespace dashboard_chart

namespace {

// A value axis from `lowest` (0 or less) to `highest` (0 or more) in steps of niceStep(the span): its
// labels from the first step at or under `lowest` to the first at or over `highest`, `whole` rounding the
// step up to a whole number for counts.
struct ValueAxis {
    double step = 1;
    double bottom = 0;
    double top = 1;
    QList<ChartCanvas::Tick> ticks;
};

ValueAxis valueAxis(double lowest, double highest, bool whole, QString (*text)(double)) {
    ValueAxis axis;
    axis.step = dashboard_chart::niceStep(highest - lowest);
    if (whole)
        axis.step = std::max(1.0, std::ceil(axis.step));
    axis.top = std::max(axis.step, std::ceil(highest / axis.step - 1e-9) * axis.step);
    axis.bottom = std::min(0.0, std::floor(lowest / axis.step + 1e-9) * axis.step);
    // A step of a quarter of the span leaves about six labels; the bound keeps a freak of rounding short.
    const int steps = std::min(100, int(std::lround((axis.top - axis.bottom) / axis.step)));
    for (int k = 0; k <= steps; ++k) {
        const double at = axis.bottom + k * axis.step;
        const double value = std::abs(at) < axis.step / 1000 ? 0 : at;
        axis.ticks.append({value, text(value)});
    }
    return axis;
}

QString wholeNumber(double value) { return QString::number(qint64(std::llround(value))); }

// The category labels every `every` categories from the first, each the text `text` gives its index.
template <typename Text>
QList<ChartCanvas::Label> everyNth(int count, int every, Text text) {
    QList<ChartCanvas::Label> labels;
    for (int i = 0; i < count; i += std::max(1, every))
        labels.append({qreal(i), text(i)});
    return labels;
}

// The money by day: the revenue's area and line, the collections' line over it, and a dot on each day of
// both when the days are few.
//
// A year's days zigzag, and Qt's raster painter is slow on the shapes that makes (measured on 366 such days,
// 800 px wide): a round-capped 2.5 px line takes its general stroker, 4.5 ms a line (one polyline with
// round joins 42 ms), and the area's antialiased fill 16-25 ms. So a line is its segments with flat ends,
// which the painter rasterises directly, and a disc of the line's width on every day, which makes the
// round caps and joins (1.5 ms together); the area is filled without antialiasing (4.6 ms), its edge under
// the line and its 8 % tint too faint for a step to show.
class MoneyCanvas final : public ChartCanvas {
public:
    struct Line {
        QList<double> values;
        QColor colour;
        QList<QLineF> segments;
        QList<QPointF> points;
    };

    MoneyCanvas(QList<Line> lines, QColor areaColour, bool dots, QWidget* parent)
        : ChartCanvas(QMargins(56, 20, 12, 22), parent), m_lines(std::move(lines)), m_areaColour(areaColour),
          m_dots(dots) {}

    static constexpr qreal lineWidth = 2.5;
    static constexpr qreal dotRadius = 3;  // 6 px across

protected:
    void layoutPlot() override {
        for (Line& line : m_lines) {
            line.segments.clear();
            line.points.clear();
            for (int i = 0; i < int(line.values.size()); ++i) {
                line.points << position(i, line.values.at(i));
                if (i > 0)
                    line.segments << QLineF(line.points.at(i - 1), line.points.at(i));
            }
        }
        // The revenue's area runs to the value 0, down from a good day and up to a loss's.
        m_area.clear();
        const QList<QPointF>& revenue = m_lines.first().points;
        if (revenue.size() > 1)
            m_area << position(0, 0) << revenue << position(qreal(revenue.size() - 1), 0);
    }

    void paintPlot(QPainter& painter) const override {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_areaColour);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawPolygon(m_area);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const qreal radius = m_dots ? dotRadius : lineWidth / 2;
        for (const Line& line : m_lines) {
            painter.setPen(QPen(line.colour, lineWidth, Qt::SolidLine, Qt::FlatCap));
            painter.drawLines(line.segments);
            painter.setPen(Qt::NoPen);
            painter.setBrush(line.colour);
            for (const QPointF& point : line.points)
                painter.drawEllipse(point, radius, radius);
        }
    }

private:
    QList<Line> m_lines;  // the revenue first
    QColor m_areaColour;
    bool m_dots = false;
    QPolygonF m_area;
};

// The payment methods' ring: slices clockwise from the top, set apart by 2 px of the card's colour.
class RingCanvas final : public ChartCanvas {
public:
    struct Slice {
        double value = 0;
        QColor colour;
    };

    RingCanvas(QList<Slice> slices, QColor separator, QWidget* parent)
        : ChartCanvas(QMargins(0, 0, 0, 0), parent), m_slices(std::move(slices)), m_separator(separator) {}

protected:
    void layoutPlot() override {
        m_paths.clear();
        double total = 0;
        for (const Slice& slice : m_slices)
            total += slice.value;
        if (!(total > 0))
            return;
        // 140 px across: 62 px out and a hole of 36, in proportion at any other size.
        const QRectF square = plot();
        const qreal across = std::min(square.width(), square.height());
        const qreal outer = across * 62 / 140;
        const qreal inner = across * 36 / 140;
        const QPointF centre = square.center();
        const QRectF out(centre - QPointF(outer, outer), QSizeF(2 * outer, 2 * outer));
        const QRectF in(centre - QPointF(inner, inner), QSizeF(2 * inner, 2 * inner));
        qreal start = 90;  // degrees counter-clockwise from three o'clock: the top
        for (const Slice& slice : m_slices) {
            const qreal sweep = 360 * slice.value / total;
            QPainterPath path;
            path.arcMoveTo(out, start);
            path.arcTo(out, start, -sweep);
            path.arcTo(in, start - sweep, sweep);
            path.closeSubpath();
            m_paths << path;
            start -= sweep;
        }
    }

    void paintPlot(QPainter& painter) const override {
        painter.setPen(QPen(m_separator, 2));
        for (int i = 0; i < int(m_paths.size()); ++i) {
            if (m_slices.at(i).value <= 0)
                continue;
            painter.setBrush(m_slices.at(i).colour);
            painter.drawPath(m_paths.at(i));
        }
    }

private:
    QList<Slice> m_slices;
    QColor m_separator;
    QList<QPainterPath> m_paths;
};

QLabel* emptyLine(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setProperty("tone", QStringLiteral("muted"));
    return label;
}

}  // namespace

MoneyChart::MoneyChart(const QList<DashboardDay>& series, const ThemeData& theme, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("moneyChart"));
    const int n = int(series.size());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* legend = new QHBoxLayout;
    legend->setSpacing(16);
    legend->addWidget(new Legend(theme.colors.primary, QStringLiteral("Revenue (invoiced, net)")));
    legend->addWidget(new Legend(report_colors::collected(), QStringLiteral("Collected")));
    legend->addStretch(1);
    column->addLayout(legend);

    MoneyCanvas::Line revenue{{}, theme.colors.primary, {}, {}};
    MoneyCanvas::Line collected{{}, report_colors::collected(), {}, {}};
    double highest = 0;
    double lowest = 0;
    for (const DashboardDay& day : series) {
        const double r = double(day.revenue.minor()) / 100.0;
        const double c = double(day.collected.minor()) / 100.0;
        revenue.values << r;
        collected.values << c;
        highest = std::max({highest, r, c});
        lowest = std::min({lowest, r, c});
    }
    m_dots = n <= 14;
    const ValueAxis axis = valueAxis(lowest, highest, false, &dashboard_chart::compact);
    m_step = axis.step;
    for (const ChartCanvas::Tick& tick : axis.ticks)
        m_valueLabels << tick.text;
    const int every = dashboard_chart::dayLabelStep(n);
    for (int i = 0; i < n; i += every)
        m_labelledDays << i;

    auto* canvas = new MoneyCanvas({revenue, collected}, tokens::withOpacity(theme.colors.primary, 0.08), m_dots, this);
    canvas->setObjectName(QStringLiteral("moneyChartView"));
    canvas->setCategories(n, ChartCanvas::Categories::Points);
    // A little room over the top line, so the highest day's line and dot stay clear of the plot's edge.
    canvas->setValueRange(axis.bottom, axis.top + axis.step * 0.08);
    canvas->setValueAxis(axis.ticks, true, theme.colors.onSurfaceVariant, theme.colors.outlineVariant);
    canvas->setLabels(everyNth(n, every, [&](int i) { return series.at(i).date.mid(5); }), theme.colors.onSurfaceVariant);
    column->addWidget(canvas, 1);
    m_view = canvas;
    setFixedHeight(260);
}

BookingsChart::BookingsChart(const QList<DashboardDay>& series, const ThemeData& theme, QWidget* parent)
    : ChartCanvas(QMargins(44, 14, 12, 30), parent) {
    setObjectName(QStringLiteral("bookingsChart"));
    m_bars = int(series.size());
    qint64 highest = 0;
    QList<Bar> bars;
    for (const DashboardDay& day : series) {
        bars.append({int(bars.size()), qreal(day.bookings), theme.colors.primary});
        highest = std::max(highest, day.bookings);
    }
    const ValueAxis axis = valueAxis(0, double(highest), true, &wholeNumber);
    for (const Tick& tick : axis.ticks)
        m_valueLabels << tick.text;
    setCategories(m_bars, Categories::Bands);
    setValueRange(axis.bottom, axis.top);
    setValueAxis(axis.ticks, false, theme.colors.onSurfaceVariant, theme.colors.outlineVariant);
    setBars(bars, 10);
    setLabels(everyNth(m_bars, dashboard_chart::dayLabelStep(m_bars), [](int i) { return QString::number(i); }),
              theme.colors.onSurfaceVariant);
    setFixedHeight(260);
}

PeakChart::PeakChart(const QList<qint64>& counts, const ThemeData& theme, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("peakChart"));
    setFixedHeight(260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::optional<std::pair<int, int>> span = dashboard_chart::peakSpan(counts);
    if (!span) {
        QLabel* none = emptyLine(QStringLiteral("No services started in this period yet."), "noPeak", this);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        layout->addWidget(none);
        return;
    }
    const qint64 highest = *std::max_element(counts.begin(), counts.end());
    QList<ChartCanvas::Bar> bars;
    for (int hour = span->first; hour <= span->second; ++hour) {
        const qint64 count = counts.value(hour);
        const QColor colour = dashboard_chart::peakColour(count, highest);
        bars.append({hour - span->first, qreal(count), colour});
        m_hours << hour;
        m_colours << colour;
    }
    // No value axis: the bars run from 0 to the busiest hour at the plot's top, the hours under them.
    auto* view = new ChartCanvas(QMargins(4, 8, 4, 22), this);
    view->setObjectName(QStringLiteral("peakChartView"));
    view->setCategories(int(m_hours.size()), ChartCanvas::Categories::Bands);
    view->setValueRange(0, qreal(highest));
    view->setBars(bars, 12);
    view->setLabels(everyNth(int(m_hours.size()), 1, [this](int i) { return QString::number(m_hours.at(i)); }),
                    theme.colors.onSurfaceVariant);
    layout->addWidget(view);
    m_view = view;
}

MethodsPie::MethodsPie(const QList<std::pair<QString, Money>>& methods, const ThemeData& theme, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("methodsPie"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // A refund's negative amount has no slice; in doubles, so no sum of amounts can overflow.
    QList<RingCanvas::Slice> slices;
    double paid = 0;
    for (int i = 0; i < int(methods.size()); ++i) {
        const double value = std::max(0.0, double(methods.at(i).second.minor()));
        slices.append({value, report_colors::method(i)});
        paid += value;
    }
    m_empty = !(paid > 0);
    if (m_empty) {
        row->addWidget(emptyLine(QStringLiteral("No payments in this period."), "noPayments", this));
        return;
    }
    auto* legend = new QVBoxLayout;
    legend->setSpacing(4);
    legend->addStretch(1);
    for (int i = 0; i < int(methods.size()); ++i) {
        auto* entry = new Legend(slices.at(i).colour, Fmt::label(methods.at(i).first), methods.at(i).second.format());
        m_legend << entry->text();
        legend->addWidget(entry);
    }
    legend->addStretch(1);
    auto* ring = new RingCanvas(slices, theme.colors.surface, this);
    ring->setObjectName(QStringLiteral("methodsRing"));
    ring->setFixedSize(140, 140);
    row->addWidget(ring, 0, Qt::AlignVCenter);
    row->addLayout(legend, 1);
    m_ring = ring;
}

}  // namespace tavimo
