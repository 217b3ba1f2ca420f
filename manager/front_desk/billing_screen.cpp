/*
 * Fills the "Billing" page with the shared placeholder, giving it a title and an icon name.
 */
#include "manager/front_desk/billing_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

BillingScreen::BillingScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Billing"), QStringLiteral("receipt_long")); }

}  // namespace tavimo
