#include "manager/staff/staff_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

StaffScreen::StaffScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Staff"), QStringLiteral("badge")); }

}  // namespace tavimo
