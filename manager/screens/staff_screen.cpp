/*
 * Fills the staff page with the shared placeholder, under its title and icon.
 */
#include "manager/screens/staff_screen.h"

#include "manager/screens/placeholder_page.h"

namespace tavimo {

StaffScreen::StaffScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Staff"), QStringLiteral("badge")); }

}  // namespace tavimo
