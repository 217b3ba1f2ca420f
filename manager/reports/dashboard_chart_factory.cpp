/*
 * Resolves the charts library's entry by name, calls it for its factory and keeps the answer for
 * the process, with a plain label to show when there is none.
 */
#include "manager/reports/dashboard_chart_factory.h"

#include "platform/program_library.h"

#include <QLabel>
#include <QtDebug>

namespace tavimo {

const DashboardChartFactory* loadDashboardCharts(const QString& name) {
    QString error;
    const auto entry = programLibraryEntry<DashboardChartsEntry>(name, dashboardChartsSymbol, &error);
    const DashboardChartFactory* factory = entry ? entry() : nullptr;
    if (!factory)
        qWarning().noquote() << "The dashboard's charts could not be loaded:" << error;
    return factory;
}

const DashboardChartFactory* dashboardCharts() {
    // Initialised once, even with several threads calling; a null is kept too, so a failed load
    // isn't tried again before the program restarts.
    static const DashboardChartFactory* const factory = loadDashboardCharts(QString::fromLatin1(dashboardChartsLibrary));
    return factory;
}

QString chartUnavailableText() { return QStringLiteral("Charts are not available on this computer."); }

QWidget* chartUnavailable(int height) {
    auto* label = new QLabel(chartUnavailableText());
    label->setObjectName(QStringLiteral("chartUnavailable"));
    label->setProperty("tone", QStringLiteral("muted"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Zero or less leaves the label its natural height.
    if (height > 0)
        label->setFixedHeight(height);
    return label;
}

}  // namespace tavimo
