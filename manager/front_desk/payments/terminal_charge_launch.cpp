#include "manager/front_desk/payments/terminal_charge_launch.h"

#include <utility>

namespace tavimo {

namespace {

TerminalChargeOpener& opener() {
    static TerminalChargeOpener registered;
    return registered;
}

}  // namespace

void setTerminalChargeOpener(TerminalChargeOpener fn) { opener() = std::move(fn); }

bool hasTerminalChargeOpener() { return bool(opener()); }

QCoro::Task<std::optional<QJsonObject>> openTerminalCharge(QWidget* context, qint64 invoiceId, Money balanceDue,
                                                           qint64 branchId, std::optional<qint64> chargeId) {
    // A copy: the dialog may run for minutes, and an opener replaced meanwhile must not be destroyed under it.
    const TerminalChargeOpener open = opener();
    if (!open)
        co_return std::nullopt;
    co_return co_await open(context, invoiceId, std::move(balanceDue), branchId, chargeId);
}

}  // namespace tavimo
