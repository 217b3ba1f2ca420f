#pragma once
// The one way the bill views start a charge on a card machine. The card-machine charge dialog registers
// itself here at start-up; the invoice panel only calls openTerminalCharge, so neither knows the other.
//
//     setTerminalChargeOpener(&TerminalChargeDialog::open);              // once, in the app's entry
//     std::optional<QJsonObject> bill =
//         co_await openTerminalCharge(this, invoiceId, balance, branchId, std::nullopt);
//
// Without an opener (or without a bill from the dialog) the answer is none.

#include "money/money.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QtGlobal>
#include <functional>
#include <optional>

class QWidget;

namespace tavimo {

// Opens the charge dialog over `context` for the bill `invoiceId` with `balanceDue` to take at branch
// `branchId`; `chargeId` follows a charge that is already running. Completes, when the dialog closes, with
// the bill as the charge left it (none when the dialog gave none).
using TerminalChargeOpener = std::function<QCoro::Task<std::optional<QJsonObject>>(
    QWidget* context, qint64 invoiceId, Money balanceDue, qint64 branchId, std::optional<qint64> chargeId)>;

// Replaces the opener (an empty function removes it).
void setTerminalChargeOpener(TerminalChargeOpener opener);
bool hasTerminalChargeOpener();

QCoro::Task<std::optional<QJsonObject>> openTerminalCharge(QWidget* context, qint64 invoiceId, Money balanceDue,
                                                           qint64 branchId, std::optional<qint64> chargeId);

}  // namespace tavimo
