#include "manager/reports/dashboard_charts.h"

#include "format/format.h"
#include "manager/reports/dashboard_legend.h"
#include "manager/reports/report_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/tokens.h"

#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>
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

QChart* plainChart() {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    return chart;
}

void styleAxis(QAbstractAxis* axis, const ThemeData& theme, bool grid) {
    axis->setLabelsFont(ThemeData::font(TextRole::LabelSmall));
    axis->setLabelsColor(theme.colors.onSurfaceVariant);
    axis->setLineVisible(false);
    axis->setGridLineVisible(grid);
    axis->setMinorGridLineVisible(false);
    if (grid)
        axis->setGridLinePen(QPen(theme.colors.outlineVariant, 1));
    axis->setTitleVisible(false);
    axis->setTruncateLabels(false);  // an hour or a day label is short: shown whole rather than as "…"
}

// Category-axis labels must differ from each other; an invisible mark keeps two equal texts apart.
QString unique(QString label, QStringList& seen) {
    while (seen.contains(label))
        label += QChar(0x200B);
    seen << label;
    return label;
}

}  // namespace

ReservedChartView::ReservedChartView(QChart* chart, QMargins reserve, QWidget* parent)
    : QChartView(chart, parent), m_reserve(reserve) {
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::NoBrush);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ReservedChartView::paintBars(QAbstractSeries* series, QList<Bar> bars, qreal width) {
    m_barSeries = series;
    m_bars = std::move(bars);
    m_barWidth = width;
    viewport()->update();
}

QList<QRectF> ReservedChartView::barRects() const {
    QList<QRectF> out;
    if (!m_barSeries || m_bars.isEmpty())
        return out;
    QChart* c = chart();
    const QRectF plot = c->plotArea();
    if (plot.width() <= 0)
        return out;
    // A category's room: the distance between the first two categories, else the plot's width.
    const qreal room = std::abs(c->mapToPosition(QPointF(1, 0), m_barSeries).x() -
                                c->mapToPosition(QPointF(0, 0), m_barSeries).x());
    const qreal width = std::min(m_barWidth, room > 0 ? room * 0.9 : plot.width());
    for (const Bar& bar : m_bars) {
        const QPointF top = c->mapToScene(c->mapToPosition(QPointF(bar.at, bar.value), m_barSeries));
        const QPointF base = c->mapToScene(c->mapToPosition(QPointF(bar.at, 0), m_barSeries));
        out << QRectF(QPointF(top.x() - width / 2, std::min(top.y(), base.y())), QPointF(top.x() + width / 2, base.y()));
    }
    return out;
}

void ReservedChartView::paintLabels(QAbstractSeries* series, QList<Label> labels, const QColor& colour) {
    m_labelSeries = series;
    m_labels = std::move(labels);
    m_labelColour = colour;
    viewport()->update();
}

QList<QRectF> ReservedChartView::labelRects() const {
    QList<QRectF> out;
    if (!m_labelSeries || m_labels.isEmpty())
        return out;
    QChart* c = chart();
    const QRectF plot = c->mapRectToScene(c->plotArea());
    if (plot.width() <= 0)
        return out;
    const QFontMetricsF metrics(ThemeData::font(TextRole::LabelSmall));
    for (const Label& label : m_labels) {
        const qreal x = c->mapToScene(c->mapToPosition(QPointF(label.at, 0), m_labelSeries)).x();
        const qreal width = metrics.horizontalAdvance(label.text) + 2;
        out << QRectF(x - width / 2, plot.bottom() + 4, width, metrics.height());
    }
    return out;
}

void ReservedChartView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (const QList<QRectF> labels = labelRects(); !labels.isEmpty()) {
        painter->save();
        painter->setFont(ThemeData::font(TextRole::LabelSmall));
        painter->setPen(m_labelColour);
        for (int i = 0; i < int(labels.size()); ++i)
            painter->drawText(labels.at(i), Qt::AlignCenter, m_labels.at(i).text);
        painter->restore();
    }
    const QList<QRectF> rects = barRects();
    if (rects.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < int(rects.size()); ++i) {
        const QRectF r = rects.at(i);
        if (r.height() <= 0)
            continue;  // a day of 0 shows nothing, as an empty bar would
        const qreal radius = std::min({barRadius, r.width() / 2, r.height() / 2});
        painter->setBrush(m_bars.at(i).colour);
        painter->drawRoundedRect(r, radius, radius);
    }
    painter->restore();
}

void ReservedChartView::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    const QRectF plot = QRectF(QPointF(0, 0), QSizeF(size())).adjusted(m_reserve.left(), m_reserve.top(), -m_reserve.right(),
                                                                     -m_reserve.bottom());
    if (plot.width() > 0 && plot.height() > 0) {
        chart()->setPlotArea(plot);
        emit plotResized(plot);
    }
}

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

    QChart* chart = plainChart();
    auto* revenue = new QLineSeries;
    auto* edge = new QLineSeries;  // the upper edge of the area, under the revenue line
    auto* collected = new QLineSeries;
    double highest = 0;
    double lowest = 0;
    for (int i = 0; i < n; ++i) {
        const double r = double(series.at(i).revenue.minor()) / 100.0;
        const double c = double(series.at(i).collected.minor()) / 100.0;
        revenue->append(i, r);
        edge->append(i, r);
        collected->append(i, c);
        highest = std::max({highest, r, c});
        lowest = std::min({lowest, r, c});
    }
    m_dots = n <= 14;
    auto* area = new QAreaSeries(edge);
    area->setPen(Qt::NoPen);
    area->setBrush(tokens::withOpacity(theme.colors.primary, 0.08));
    QPen revenuePen(theme.colors.primary, 2.5);
    revenuePen.setCapStyle(Qt::RoundCap);
    revenue->setPen(revenuePen);
    QPen collectedPen(report_colors::collected(), 2.5);
    collectedPen.setCapStyle(Qt::RoundCap);
    collected->setPen(collectedPen);
    for (QLineSeries* line : {revenue, collected}) {
        line->setPointsVisible(m_dots);
        line->setMarkerSize(6);
    }
    chart->addSeries(area);
    chart->addSeries(revenue);
    chart->addSeries(collected);

    m_step = dashboard_chart::niceStep(highest);
    auto* values = new QCategoryAxis;
    values->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const double top = std::max(m_step, std::ceil(highest / m_step - 1e-9) * m_step);
    const double bottom = std::min(0.0, std::floor(lowest / m_step + 1e-9) * m_step);
    QStringList seen;
    for (double at = bottom; at <= top + m_step / 1000; at += m_step) {
        const double position = std::abs(at) < m_step / 1000 ? 0 : at;
        const QString label = dashboard_chart::compact(position);
        m_valueLabels << label;
        values->append(unique(label, seen), position);
    }
    // A little room over the top label: Qt Charts cuts a label that sits on the end of its axis.
    values->setRange(bottom, top + m_step * 0.08);
    values->setStartValue(bottom);
    styleAxis(values, theme, true);

    auto* days = new QCategoryAxis;
    days->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int every = dashboard_chart::dayLabelStep(n);
    seen.clear();
    for (int i = 0; i < n; i += every) {
        m_labelledDays << i;
        days->append(unique(series.at(i).date.mid(5), seen), i);
    }
    days->setRange(0, std::max(1, n - 1));
    days->setStartValue(0);
    styleAxis(days, theme, false);
    days->setLabelsVisible(false);  // painted by the view, at their days at any width
    chart->addAxis(values, Qt::AlignLeft);
    chart->addAxis(days, Qt::AlignBottom);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(values);
        s->attachAxis(days);
    }
    m_view = new ReservedChartView(chart, QMargins(56, 20, 12, 22), this);
    m_view->setObjectName(QStringLiteral("moneyChartView"));
    QList<ReservedChartView::Label> dayLabels;
    for (int i : m_labelledDays)
        dayLabels.append({qreal(i), series.at(i).date.mid(5)});
    m_view->paintLabels(revenue, dayLabels, theme.colors.onSurfaceVariant);
    column->addWidget(m_view, 1);
    setFixedHeight(260);
}

BookingsChart::BookingsChart(const QList<DashboardDay>& series, const ThemeData& theme, QWidget* parent)
    : ReservedChartView(plainChart(), QMargins(44, 14, 12, 30), parent) {
    setObjectName(QStringLiteral("bookingsChart"));
    m_bars = int(series.size());
    auto* set = new QBarSet(QStringLiteral("Bookings"));
    set->setColor(Qt::transparent);  // painted over it, with rounded corners
    set->setBorderColor(Qt::transparent);
    qint64 highest = 0;
    QList<Bar> painted;
    for (const DashboardDay& day : series) {
        *set << qreal(day.bookings);
        painted.append({int(painted.size()), qreal(day.bookings), theme.colors.primary});
        highest = std::max(highest, day.bookings);
    }
    m_series = new QStackedBarSeries;
    m_series->append(set);
    chart()->addSeries(m_series);
    auto* counts = new QValueAxis;
    counts->setRange(0, std::max<qint64>(1, highest));
    counts->applyNiceNumbers();
    counts->setLabelFormat(QStringLiteral("%d"));
    styleAxis(counts, theme, false);
    // One category per day, without an axis: Qt Charts places category labels half a day off the bars under
    // a reserved plot area, so the view paints the day labels itself, under the bars they name
    // (drawForeground); the series' own range already runs from day -0.5 to the last + 0.5.
    chart()->addAxis(counts, Qt::AlignLeft);
    m_series->attachAxis(counts);
    connect(this, &ReservedChartView::plotResized, this, [this](QRectF plot) { fitBars(plot); });
    paintBars(m_series, painted, 10);
    QList<Label> dayLabels;
    for (int i = 0; i < m_bars; i += dashboard_chart::dayLabelStep(m_bars))
        dayLabels.append({qreal(i), QString::number(i)});
    paintLabels(m_series, dayLabels, theme.colors.onSurfaceVariant);
    setFixedHeight(260);
}

void BookingsChart::fitBars(const QRectF& plot) {
    // 10 px bars whatever the width: the series measures them as a share of one day's room.
    const qreal perDay = plot.width() / std::max(1, m_bars);
    m_series->setBarWidth(std::min<qreal>(1.0, 10.0 / std::max<qreal>(perDay, 1)));
}

PeakChart::PeakChart(const QList<qint64>& counts, const ThemeData& theme, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("peakChart"));
    setFixedHeight(260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::optional<std::pair<int, int>> span = dashboard_chart::peakSpan(counts);
    if (!span) {
        auto* none = new QLabel(QStringLiteral("No services started in this period yet."), this);
        none->setObjectName(QStringLiteral("noPeak"));
        none->setProperty("tone", QStringLiteral("muted"));
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        layout->addWidget(none);
        return;
    }
    const qint64 highest = *std::max_element(counts.begin(), counts.end());
    QChart* chart = plainChart();
    m_series = new QStackedBarSeries;
    // One set for all hours: the view paints each bar in its own colour, so the series only places them. A
    // set per hour would make Qt Charts keep hours × hours invisible bar items and a legend marker each.
    auto* set = new QBarSet(QStringLiteral("Services started"));
    set->setColor(Qt::transparent);  // painted by the view, with rounded corners
    set->setBorderColor(Qt::transparent);
    QStringList labels;
    QList<ReservedChartView::Bar> bars;
    for (int hour = span->first; hour <= span->second; ++hour) {
        const qint64 count = counts.value(hour);
        const QColor colour = dashboard_chart::peakColour(count, highest);
        bars.append({hour - span->first, qreal(count), colour});
        *set << qreal(count);
        m_hours << hour;
        m_colours << colour;
        labels << QString::number(hour);
    }
    m_series->append(set);
    // No axes: neither would show anything (the view paints the hour labels under their bars at any width),
    // and the series' own range is the one they gave, hours -0.5 to the last + 0.5 and 0 to the busiest;
    // Qt Charts would keep a text document for every hidden label.
    chart->addSeries(m_series);
    auto* view = new ReservedChartView(chart, QMargins(4, 8, 4, 22), this);
    view->setObjectName(QStringLiteral("peakChartView"));
    connect(view, &ReservedChartView::plotResized, this, [this](QRectF plot) { fitBars(plot); });
    view->paintBars(m_series, bars, 12);
    QList<ReservedChartView::Label> hourLabels;
    for (int i = 0; i < int(labels.size()); ++i)
        hourLabels.append({qreal(i), labels.at(i)});
    view->paintLabels(m_series, hourLabels, theme.colors.onSurfaceVariant);
    layout->addWidget(view);
    m_view = view;
}

void PeakChart::fitBars(const QRectF& plot) {
    const qreal perHour = plot.width() / std::max<qsizetype>(1, m_hours.size());
    m_series->setBarWidth(std::min<qreal>(1.0, 12.0 / std::max<qreal>(perHour, 1)));
}

MethodsPie::MethodsPie(const QList<std::pair<QString, Money>>& methods, const ThemeData& theme, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("methodsPie"));
    qint64 total = 0;
    for (const auto& method : methods)
        total += method.second.minor();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_empty = total == 0;
    if (m_empty) {
        auto* none = new QLabel(QStringLiteral("No payments in this period."), this);
        none->setObjectName(QStringLiteral("noPayments"));
        none->setProperty("tone", QStringLiteral("muted"));
        row->addWidget(none);
        return;
    }
    QChart* chart = plainChart();
    auto* ring = new QPieSeries;
    // The ring is 140 px across: 62 px out, a hole of 36, slices set apart by 2 px of the card's colour.
    ring->setPieSize(124.0 / 140.0);
    ring->setHoleSize(72.0 / 140.0);
    auto* legend = new QVBoxLayout;
    legend->setSpacing(4);
    legend->addStretch(1);
    for (int i = 0; i < int(methods.size()); ++i) {
        const QColor colour = report_colors::method(i);
        QPieSlice* slice = ring->append(methods.at(i).first, qreal(std::max<qint64>(0, methods.at(i).second.minor())));
        slice->setColor(colour);
        slice->setBorderColor(theme.colors.surface);
        slice->setBorderWidth(2);
        slice->setLabelVisible(false);
        auto* entry = new Legend(colour, Fmt::label(methods.at(i).first), methods.at(i).second.format());
        m_legend << entry->text();
        legend->addWidget(entry);
    }
    legend->addStretch(1);
    chart->addSeries(ring);
    auto* view = new ReservedChartView(chart, QMargins(0, 0, 0, 0), this);
    view->setObjectName(QStringLiteral("methodsRing"));
    view->setFixedSize(140, 140);
    row->addWidget(view, 0, Qt::AlignVCenter);
    row->addLayout(legend, 1);
}

}  // namespace tavimo
