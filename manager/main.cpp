// The entry of the app library: the host calls it once, after it registered the plug-ins.

#include "manager/app_start.h"
#include "manager/front_desk/payments/terminal_charge_dialog.h"
#include "manager/front_desk/payments/terminal_charge_launch.h"
#include "platform/host_api.h"

extern "C" Q_DECL_EXPORT int tavimoAppStart(const tavimo::TavimoHost* host) {
    if (!host || !host->window)
        return 1;
    // The bill views reach the card machine dialog only through this seam.
    tavimo::setTerminalChargeOpener(&tavimo::TerminalChargeDialog::open);
    return tavimo::startApp(*host) ? 0 : 1;
}
