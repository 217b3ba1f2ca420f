#include "manager/reports/dashboard_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

DashboardScreen::DashboardScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Dashboard"), QStringLiteral("dashboard")); }

}  // namespace tavimo
