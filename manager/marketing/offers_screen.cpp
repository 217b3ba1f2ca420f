#include "manager/marketing/offers_screen.h"

#include "manager/shell/placeholder_page.h"

namespace tavimo {

OffersScreen::OffersScreen(QWidget* parent) : QWidget(parent) { buildPlaceholderPage(this, QStringLiteral("Offers & coupons"), QStringLiteral("sell")); }

}  // namespace tavimo
