#pragma once
// How a way of paying is named and drawn everywhere a bill shows it (payments, refunds, the PDF): one
// table, so a refund of a UPI payment reads "UPI" as the payment does, and only cash has the cash icon.

#include <QString>

namespace tavimo::payment_method {

// "cash" → "Cash", "upi" → "UPI", "card" → "Card", "bank_transfer" → "Bank transfer", "online" → "Online";
// any other code as Fmt::label writes it.
QString label(const QString& code);
// The icon of a payment's kind: notes for cash, a QR code for UPI, a card for a card, a bank for a
// transfer, a globe for an online payment.
QString icon(const QString& kind);

}  // namespace tavimo::payment_method
