/*
 * Fills the billing page with the shared placeholder, under its title and icon.
 */
#include "manager/screens/billing_screen.h"

#include "manager/screens/placeholder_page.h"

namespace tavimo {

BillingScreen::BillingScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Billing"), QStringLiteral("receipt_long")); }

}  // namespace tavimo
