#include "manager/customers/loyalty_settings.h"

#include "manager/settings/tab_placeholder.h"

namespace tavimo {

LoyaltySettings::LoyaltySettings(QWidget* parent) : QWidget(parent) {
    buildTabPlaceholder(this, QStringLiteral("Loyalty & memberships"), QStringLiteral("loyalty"));
}

}  // namespace tavimo
