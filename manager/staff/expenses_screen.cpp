#include "manager/staff/expenses_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

ExpensesScreen::ExpensesScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Expenses"), QStringLiteral("account_balance_wallet")); }

}  // namespace tavimo
