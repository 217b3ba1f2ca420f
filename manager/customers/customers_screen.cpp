#include "manager/customers/customers_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

CustomersScreen::CustomersScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Customers"), QStringLiteral("group")); }

}  // namespace tavimo
