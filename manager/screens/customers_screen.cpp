/*
 * Fills the customers page with the shared placeholder, under its title and icon.
 */
#include "manager/screens/customers_screen.h"

#include "manager/screens/placeholder_page.h"

namespace tavimo {

CustomersScreen::CustomersScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Customers"), QStringLiteral("group")); }

}  // namespace tavimo
