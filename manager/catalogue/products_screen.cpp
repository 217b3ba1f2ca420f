#include "manager/catalogue/products_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

ProductsScreen::ProductsScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Products & stock"), QStringLiteral("inventory_2")); }

}  // namespace tavimo
