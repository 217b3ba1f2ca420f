#pragma once
// The dashboard's charts, painted by Qt Charts without animation in the theme's colours: the money by day
// (revenue with its area, and collections), the bookings by day, the busy hours of the day and the ring of
// payment methods. Each reserves the room of its axis labels itself (QChart::setPlotArea), so charts side
// by side line up. Qt Charts draws square bar ends, so the bar charts lay out their bars with a series of
// their own (left transparent) and paint them over it with 3 px rounded corners.

#include "manager/reports/dashboard_data.h"

#include <QChartView>
#include <QColor>
#include <QList>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>

class QAbstractSeries;
class QBarSeries;
class QLabel;
class QStackedBarSeries;

namespace tavimo {

struct ThemeData;

namespace dashboard_chart {

// The spacing of the value axis: about four steps up to the maximum, each 1, 2 or 5 times a power of ten
// (1 for a maximum of 0 or less).
double niceStep(double maximum);
// A value-axis label: lakhs ("1.5L") from 100000, thousands ("25k", "2.5k") from 1000, else the whole
// number; rounded to the nearest, halves away from zero.
QString compact(double value);
// Every how many days the day axis is labelled: max(1, min(1000, ⌈n / 6⌉)).
int dayLabelStep(int days);
// The hours the peak chart draws: one quiet hour either side of the first and last busy hour (within the
// day); none when no service started.
std::optional<std::pair<int, int>> peakSpan(const QList<qint64>& counts);
// The bar colour of `count` in a day whose busiest hour had `highest`.
QColor peakColour(qint64 count, qint64 highest);

}  // namespace dashboard_chart

// A chart view with fixed room for its axis labels on each side, a transparent background and no frame.
// It can paint bars itself: at category `at`, up to `value`, `width` px wide (narrower when the room of
// a category is), with rounded corners.
class ReservedChartView : public QChartView {
    Q_OBJECT
public:
    struct Bar {
        int at = 0;
        qreal value = 0;
        QColor colour;
    };
    static constexpr qreal barRadius = 3;

    ReservedChartView(QChart* chart, QMargins reserve, QWidget* parent = nullptr);

    // The bars painted over `series` (whose own bars should be transparent).
    void paintBars(QAbstractSeries* series, QList<Bar> bars, qreal width);
    // Where each bar is painted, in the view's coordinates (empty before the view is laid out).
    QList<QRectF> barRects() const;
    // The category labels painted under the plot, each centred under category `at` of `series`: Qt Charts
    // lays out its own axis labels apart from a plot area set by hand, and after a resize they no longer
    // stand under their bars (or end early) until the chart is built again.
    struct Label {
        qreal at = 0;
        QString text;
    };
    void paintLabels(QAbstractSeries* series, QList<Label> labels, const QColor& colour);
    // Where each label is painted, in the view's coordinates (empty before the view is laid out).
    QList<QRectF> labelRects() const;
    const QList<Label>& labels() const { return m_labels; }

signals:
    void plotResized(QRectF plot);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    QMargins m_reserve;
    QAbstractSeries* m_labelSeries = nullptr;
    QList<Label> m_labels;
    QColor m_labelColour;
    QAbstractSeries* m_barSeries = nullptr;
    QList<Bar> m_bars;
    qreal m_barWidth = 10;
};

// Revenue (primary, its area at 8 %) and collections (green) by day, with the legend row above.
class MoneyChart : public QWidget {
public:
    MoneyChart(const QList<DashboardDay>& series, const ThemeData& theme, QWidget* parent = nullptr);

    bool dots() const { return m_dots; }
    double step() const { return m_step; }
    QStringList valueLabels() const { return m_valueLabels; }
    QList<int> labelledDays() const { return m_labelledDays; }
    ReservedChartView* view() const { return m_view; }

private:
    bool m_dots = false;
    double m_step = 1;
    QStringList m_valueLabels;
    QList<int> m_labelledDays;
    ReservedChartView* m_view = nullptr;
};

// One bar per day, its height the day's bookings.
class BookingsChart : public ReservedChartView {
public:
    BookingsChart(const QList<DashboardDay>& series, const ThemeData& theme, QWidget* parent = nullptr);
    int bars() const { return m_bars; }

private:
    void fitBars(const QRectF& plot);
    // A stacked series of one set: it places its bars on the category labels, which the plain bar
    // series does not under a reserved plot area.
    QStackedBarSeries* m_series = nullptr;
    int m_bars = 0;
};

// Services started per hour of the day; a line of text when none did.
class PeakChart : public QWidget {
public:
    PeakChart(const QList<qint64>& counts, const ThemeData& theme, QWidget* parent = nullptr);
    // The hours drawn, first to last (empty when none).
    QList<int> hours() const { return m_hours; }
    QList<QColor> colours() const { return m_colours; }
    ReservedChartView* view() const { return m_view; }

private:
    void fitBars(const QRectF& plot);
    ReservedChartView* m_view = nullptr;
    QStackedBarSeries* m_series = nullptr;
    QList<int> m_hours;
    QList<QColor> m_colours;
};

// The payment methods as a ring beside their legend, or a line when nothing was paid.
class MethodsPie : public QWidget {
public:
    MethodsPie(const QList<std::pair<QString, Money>>& methods, const ThemeData& theme, QWidget* parent = nullptr);
    bool empty() const { return m_empty; }
    QStringList legend() const { return m_legend; }

private:
    bool m_empty = true;
    QStringList m_legend;
};

}  // namespace tavimo
