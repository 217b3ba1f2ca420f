#pragma once
// Bills as the service keeps them: the lines of a new bill and the arithmetic that turns them into its
// totals (offer prices, membership, coupon, bill discount, points, taxes), the bill's number, its
// payments and refunds, its paid amount, balance and status, and the Invoice record the program reads.
// Amounts are whole paise; quantities whole thousandths.

#include "devserver/api_error.h"
#include "devserver/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver::billing {

struct LineDraft {
    std::string type; // "service", "product", "package", "charge"
    std::optional<std::int64_t> refId;
    std::string description;
    std::optional<std::int64_t> employeeId;
    std::optional<std::string> employeeName;
    std::int64_t quantityMilli = 1000;
    std::int64_t unitMinor = 0;
    std::optional<std::int64_t> offerUnitMinor; // a service's offer price
    std::optional<std::int64_t> taxRateId;      // none: untaxed
};

struct InvoiceDraft {
    std::int64_t businessId = 0;
    std::int64_t branchId = 0;
    std::optional<std::int64_t> customerId;
    std::optional<std::int64_t> bookingId;
    std::optional<std::string> bookingRef;
    std::string date; // the business day
    std::vector<LineDraft> lines;
    std::optional<std::string> couponCode;
    std::int64_t couponMinor = 0;
    std::int64_t billDiscountMinor = 0;
    std::int64_t redeemPoints = 0;
    std::int64_t pointsMinor = 0;
    std::int64_t membershipBasisPoints = 0; // off the service lines
    std::optional<std::string> notes;
    std::int64_t createdBy = 0;
    std::int64_t createdAt = 0;
};

struct TaxLine {
    std::int64_t rateId = 0;
    std::string name;
    bool inclusive = false;
    std::int64_t amountMinor = 0;
};

struct Totals {
    std::vector<std::int64_t> lineDiscounts; // per line, 0 = none
    std::vector<std::int64_t> lineTotals;
    std::int64_t subtotal = 0;      // service, product and package lines before discounts
    std::int64_t lineDiscountSum = 0;
    std::int64_t discountTotal = 0; // line discounts + bill discount + points
    std::int64_t charges = 0;
    std::vector<TaxLine> taxes;
    std::int64_t total = 0;
    // What points may be spent on at most: the bill after line discounts, coupon and bill discount.
    std::int64_t beforePoints = 0;
};

// a × b / c rounded half away from zero (a, b, c ≥ 0 and c > 0).
std::int64_t mulDiv(std::int64_t a, std::int64_t b, std::int64_t c);

// The totals of a draft. Throws 422 when the discounts come to more than the bill.
Totals compute(Db& db, const InvoiceDraft& draft);

// The salon's default tax rate, which lines without a rate of their own (products, packages, memberships)
// are taxed at; none when the salon has no rates.
std::optional<std::int64_t> defaultTaxRate(Db& db, std::int64_t businessId);

// "INV/B1/25-26/0042": per business, branch and financial year (April to March).
std::string nextNumber(Db& db, std::int64_t businessId, std::int64_t branchId, const std::string& date);

// Writes the bill and its lines; returns its id. Payments follow with addPayment, then settle.
std::int64_t insertInvoice(Db& db, const InvoiceDraft& draft, const Totals& totals);

struct PaymentDraft {
    std::string method; // cash, upi, card, bank_transfer
    std::string kind;   // as method, or "online"
    std::string methodName;
    std::int64_t amountMinor = 0;
    std::optional<std::string> reference;
    bool online = false;
    std::int64_t receivedAt = 0;
    std::int64_t createdBy = 0;
};
std::int64_t addPayment(Db& db, std::int64_t invoiceId, const PaymentDraft& payment);
// "Cash", "UPI", "Card", "Bank transfer".
std::string methodName(const std::string& method);

// Works out the bill's paid amount, balance and status again after a change of its payments or refunds.
// The first time the bill is fully paid its customer earns loyalty points.
void settle(Db& db, std::int64_t invoiceId, std::int64_t now);

// The whole Invoice record.
Json invoiceJson(Db& db, std::int64_t invoiceId);

// The card machine charges of a bill that wait or need attention (filled by the card machine family).
Json terminalChargesJson(Db& db, std::int64_t invoiceId);

} // namespace tavimo::devserver::billing
