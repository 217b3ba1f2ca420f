/*
 * Fills the widget with the shared placeholder page, given its title and icon name.
 */
#include "manager/front_desk/cash_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

CashScreen::CashScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Cash register"), QStringLiteral("point_of_sale")); }

}  // namespace tavimo
