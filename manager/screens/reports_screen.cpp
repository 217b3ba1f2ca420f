/*
 * Fills a reports page with the shared placeholder, under its title and icon.
 */
#include "manager/screens/reports_screen.h"

#include "manager/screens/placeholder_page.h"

namespace tavimo {

ReportsScreen::ReportsScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Reports"), QStringLiteral("monitoring")); }

}  // namespace tavimo
