#pragma once
// The dashboard's charts, painted on ChartCanvas in the theme's colours: the money by day (revenue with its
// area, and collections), the bookings by day, the busy hours of the day and the ring of payment methods.

#include "manager/reports/chart_canvas.h"
#include "manager/reports/dashboard_data.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>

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

// Revenue (primary, its area at 8 %) and collections (green) by day, with the legend row above.
class MoneyChart : public QWidget {
public:
    MoneyChart(const QList<DashboardDay>& series, const ThemeData& theme, QWidget* parent = nullptr);

    bool dots() const { return m_dots; }
    double step() const { return m_step; }
    QStringList valueLabels() const { return m_valueLabels; }
    QList<int> labelledDays() const { return m_labelledDays; }
    ChartCanvas* view() const { return m_view; }

private:
    bool m_dots = false;
    double m_step = 1;
    QStringList m_valueLabels;
    QList<int> m_labelledDays;
    ChartCanvas* m_view = nullptr;
};

// One bar per day, its height the day's bookings.
class BookingsChart : public ChartCanvas {
public:
    BookingsChart(const QList<DashboardDay>& series, const ThemeData& theme, QWidget* parent = nullptr);
    int bars() const { return m_bars; }
    QStringList valueLabels() const { return m_valueLabels; }

private:
    int m_bars = 0;
    QStringList m_valueLabels;
};

// Services started per hour of the day; a line of text when none did.
class PeakChart : public QWidget {
public:
    PeakChart(const QList<qint64>& counts, const ThemeData& theme, QWidget* parent = nullptr);
    // The hours drawn, first to last (empty when none).
    QList<int> hours() const { return m_hours; }
    QList<QColor> colours() const { return m_colours; }
    ChartCanvas* view() const { return m_view; }

private:
    ChartCanvas* m_view = nullptr;
    QList<int> m_hours;
    QList<QColor> m_colours;
};

// The payment methods as a ring beside their legend, or a line when nothing was paid.
class MethodsPie : public QWidget {
public:
    MethodsPie(const QList<std::pair<QString, Money>>& methods, const ThemeData& theme, QWidget* parent = nullptr);
    bool empty() const { return m_empty; }
    QStringList legend() const { return m_legend; }
    // The ring (none when empty), 140 px square.
    ChartCanvas* ring() const { return m_ring; }

private:
    bool m_empty = true;
    QStringList m_legend;
    ChartCanvas* m_ring = nullptr;
};

}  // namespace tavimo
