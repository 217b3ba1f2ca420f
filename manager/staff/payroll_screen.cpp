#include "manager/staff/payroll_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

PayrollScreen::PayrollScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Payroll"), QStringLiteral("payments")); }

}  // namespace tavimo
