// The charts library (tavimo_charts): the dashboard's Qt Charts widgets behind the one entry the app
// resolves when it first builds the dashboard's charts (manager/reports/dashboard_chart_factory.h).

#include "manager/reports/dashboard_chart_factory.h"
#include "manager/reports/dashboard_charts.h"

#include <type_traits>

namespace tavimo {
namespace {

class QtChartsFactory final : public DashboardChartFactory {
public:
    QWidget* moneyChart(const QList<DashboardDay>& series, const ThemeData& theme) const override {
        return new MoneyChart(series, theme);
    }
    QWidget* bookingsChart(const QList<DashboardDay>& series, const ThemeData& theme) const override {
        return new BookingsChart(series, theme);
    }
    QWidget* peakChart(const QList<qint64>& counts, const ThemeData& theme) const override {
        return new PeakChart(counts, theme);
    }
    QWidget* methodsPie(const QList<std::pair<QString, Money>>& methods, const ThemeData& theme) const override {
        return new MethodsPie(methods, theme);
    }
};

}  // namespace
}  // namespace tavimo

extern "C" Q_DECL_EXPORT const tavimo::DashboardChartFactory* tavimoDashboardCharts() {
    static tavimo::QtChartsFactory factory;
    return &factory;
}

// The entry's type is the one the app resolves it as.
static_assert(std::is_same_v<decltype(&tavimoDashboardCharts), tavimo::DashboardChartsEntry>);
