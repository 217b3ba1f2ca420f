/*
 * Fills the settings tab with the shared tab placeholder, given its title and icon name.
 */
#include "manager/front_desk/online_payment_settings.h"

#include "manager/settings/tab_placeholder.h"

namespace tavimo {

OnlinePaymentSettings::OnlinePaymentSettings(QWidget* parent) : QWidget(parent) {
    buildTabPlaceholder(this, QStringLiteral("Online payments"), QStringLiteral("payments"));
}

}  // namespace tavimo
