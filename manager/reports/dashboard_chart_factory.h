#pragma once
// The dashboard's charts live in a library of their own, tavimo_charts (libtavimo_charts.so on Linux,
// tavimo_charts.dll on Windows, in the data folder), with Qt Charts and the OpenGL libraries it pulls in behind it: the app library maps
// none of them, and the dashboard loads the library the first time it builds its charts. This header is
// all the app knows of it, and names no Qt Charts type.

#include "manager/reports/dashboard_data.h"

#include <QList>
#include <QString>
#include <utility>

class QWidget;

namespace tavimo {

struct ThemeData;

// Makes each chart of the dashboard as a plain widget (the caller takes it into a layout).
class DashboardChartFactory {
public:
    virtual ~DashboardChartFactory() = default;
    // Revenue and collections by day, with its legend.
    virtual QWidget* moneyChart(const QList<DashboardDay>& series, const ThemeData& theme) const = 0;
    // Bookings per day.
    virtual QWidget* bookingsChart(const QList<DashboardDay>& series, const ThemeData& theme) const = 0;
    // Services started per hour of the day (24 counts).
    virtual QWidget* peakChart(const QList<qint64>& counts, const ThemeData& theme) const = 0;
    // The payment methods' ring beside their legend.
    virtual QWidget* methodsPie(const QList<std::pair<QString, Money>>& methods, const ThemeData& theme) const = 0;
};

// The charts library's one entry: its factory, which lives as long as the process.
using DashboardChartsEntry = const DashboardChartFactory* (*)();
inline constexpr char dashboardChartsSymbol[] = "tavimoDashboardCharts";
inline constexpr char dashboardChartsLibrary[] = "tavimo_charts";

// The charts library's factory, loaded on the first call (later calls give the same answer); null when the
// library cannot be loaded (the reason goes to the log once).
const DashboardChartFactory* dashboardCharts();
// The same from the library `name` of the data folder, loaded now (tests name one that is not there).
const DashboardChartFactory* loadDashboardCharts(const QString& name);

// What stands in a chart's place when there are no charts: a short line, as tall as the chart would be.
QWidget* chartUnavailable(int height);
QString chartUnavailableText();

}  // namespace tavimo
