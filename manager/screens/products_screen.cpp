/*
 * Fills the products and stock page with the shared placeholder, under its title and icon.
 */
#include "manager/screens/products_screen.h"

#include "manager/screens/placeholder_page.h"

namespace tavimo {

ProductsScreen::ProductsScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Products & stock"), QStringLiteral("inventory_2")); }

}  // namespace tavimo
