#include "manager/reports/reports_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

ReportsScreen::ReportsScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Reports"), QStringLiteral("monitoring")); }

}  // namespace tavimo
