/*
 * Prices a draft bill, stores it under a running number, keeps its balance in step with its
 * payments, and renders it as JSON. compute works out the totals without writing anything, and
 * insertInvoice stores them together with the same draft. addPayment only adds a row, so settle
 * has to run after it to refresh the paid amount, balance, status and loyalty points. Amounts are
 * integers in minor units, quantities are thousandths and percentages are basis points, which
 * leaves rounding to mulDiv.
 */
#include "billing_invoices.h"

#include "formats.h"
#include "routes/customers/loyalty_routes.h"
#include "records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace tavimo::devserver::billing {

// Rounds to the nearest unit, halves up, for amounts that are not negative: 333 * 1500 / 1000 is
// 499.5 and gives 500. The 128-bit product keeps a large price times a quantity from overflowing
// before the division.
std::int64_t mulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    const __int128 product = static_cast<__int128>(a) * b;
    return static_cast<std::int64_t>((product + c / 2) / c);
}

namespace {

struct Rate {
    std::string name;
    std::int64_t basisPoints = 0;
    bool inclusive = false;
};

// A missing rate, or a percent that does not parse, counts as 0 basis points, so its lines are
// billed without tax.
Rate rateOf(Db& db, std::int64_t rateId) {
    auto row = db.query("SELECT name, percent, inclusive FROM tax_rates WHERE id = ?", rateId);
    if (!row.step())
        return {};
    return Rate{row.text(0), loyalty::percentBasisPoints(row.text(1)).value_or(0), row.flag(2)};
}

// 1500 becomes "1.500"; the three decimals are padded with zeros, so 1005 is "1.005".
std::string quantityText(std::int64_t milli) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(milli / 1000),
                  static_cast<long long>(milli % 1000));
    return text;
}

} // namespace

// The rate marked as default comes first. Without a mark the lowest id wins, and a business with
// no rates gets an empty result.
std::optional<std::int64_t> defaultTaxRate(Db& db, std::int64_t businessId) {
    return db.integer("SELECT id FROM tax_rates WHERE business_id = ? ORDER BY is_default DESC, id LIMIT 1",
                      businessId);
}

// The loop settles each line by itself; the bill's own deductions and the taxes follow, because
// they need the sum of all lines. lineDiscounts and lineTotals keep the order of draft.lines, and
// insertInvoice relies on matching indexes.
Totals compute(Db& db, const InvoiceDraft& draft) {
    Totals totals;
    std::int64_t goods = 0; // line totals of every line but the charges
    for (const LineDraft& line : draft.lines) {
        // A price of 50,000 at quantity 1.5 (1500) gives a gross of 75,000.
        const std::int64_t gross = mulDiv(line.unitMinor, line.quantityMilli, 1000);
        // Checked before the line is added, so the sums grow only by bounded amounts.
        if (gross > kMaxTotalMinor)
            throw ApiError(422, "validation_failed", "A line of the bill comes to more than the most a bill may.")
                .field("items", "A line comes to more than " + maxTotalText() + ", the most a bill may come to.");
        std::int64_t discount = 0;
        // Charges stay out of the subtotal and the goods, so no discount touches them and the tax
        // step skips them.
        if (line.type == "charge") {
            totals.charges += gross;
        } else {
            totals.subtotal += gross;
            // An offer counts only when it is below the normal price. With an offer of 40,000 on
            // the line above, the discount is 10,000 * 1.5 = 15,000.
            if (line.offerUnitMinor && *line.offerUnitMinor < line.unitMinor)
                discount += mulDiv(line.unitMinor - *line.offerUnitMinor, line.quantityMilli, 1000);
            // The membership percentage applies to services only, and to what the offer has left:
            // 10% of 75,000 - 15,000 is 6,000, so the discount comes to 21,000 and the line to
            // 54,000.
            if (line.type == "service" && draft.membershipBasisPoints > 0)
                discount += mulDiv(gross - discount, draft.membershipBasisPoints, 10000);
            goods += gross - discount;
        }
        totals.lineDiscounts.push_back(discount);
        totals.lineTotals.push_back(gross - discount);
        totals.lineDiscountSum += discount;
    }
    totals.beforePoints = goods - draft.couponMinor - draft.billDiscountMinor;
    // Compared with the goods alone, so deductions can bring the goods down to zero but cannot eat
    // into the charges.
    const std::int64_t deductions = draft.couponMinor + draft.billDiscountMinor + draft.pointsMinor;
    if (deductions > goods)
        throw ApiError(422, "validation_failed", "The discounts come to more than the bill.")
            .field("discount", "The discounts come to more than the bill.");
    // The coupon is left out because it has a column of its own; the total subtracts both.
    totals.discountTotal = totals.lineDiscountSum + draft.billDiscountMinor + draft.pointsMinor;

    // Tax per rate on what is left of its lines once the bill's own deductions are shared out by value.
    std::map<std::int64_t, std::int64_t> bases;
    // Remembers the order in which rates first appear, which the map would lose. It becomes the
    // order of the tax lines on the bill.
    std::vector<std::int64_t> order;
    for (size_t i = 0; i < draft.lines.size(); ++i) {
        const LineDraft& line = draft.lines[i];
        // A line without a rate adds to no tax base but still counts in the goods, so it carries
        // its share of the deductions.
        if (line.type == "charge" || !line.taxRateId)
            continue;
        if (!bases.count(*line.taxRateId))
            order.push_back(*line.taxRateId);
        bases[*line.taxRateId] += totals.lineTotals[i];
    }
    std::int64_t exclusive = 0;
    for (std::int64_t rateId : order) {
        const std::int64_t base = bases[rateId];
        // With goods of 54,000, a base of 36,000 and deductions of 5,400, this rate bears 3,600
        // and is taxed on 32,400. The test for zero goods avoids a division by zero when the whole
        // bill is free or holds only charges.
        const std::int64_t taxable = base - (goods > 0 ? mulDiv(deductions, base, goods) : 0);
        const Rate rate = rateOf(db, rateId);
        TaxLine tax{rateId, rate.name, rate.inclusive, 0};
        // An inclusive tax is already inside the price and is only taken out for display: at 18%,
        // 32,400 holds 32,400 - 27,458 = 4,942. An exclusive tax comes on top: 5,832, which is
        // also added to the total.
        if (rate.inclusive)
            tax.amountMinor = taxable - mulDiv(taxable, 10000, 10000 + rate.basisPoints);
        else
            exclusive += tax.amountMinor = mulDiv(taxable, rate.basisPoints, 10000);
        // Rates that come to nothing are not listed.
        if (tax.amountMinor > 0)
            totals.taxes.push_back(tax);
    }
    // The subtotal less the line discounts equals the goods, so this is the goods after deductions
    // plus exclusive tax and charges. Inclusive tax must not be added, or it would be charged
    // twice.
    totals.total = totals.subtotal - draft.couponMinor - totals.discountTotal + exclusive + totals.charges;
    std::int64_t taxed = 0;
    for (const TaxLine& tax : totals.taxes)
        taxed += tax.amountMinor;
    // Measured before discounts and with inclusive taxes counted as well, so it is stricter than
    // testing the total. A bill with a huge subtotal is refused even when discounts would make it
    // small.
    if (totals.subtotal + totals.charges + taxed > kMaxTotalMinor)
        throw ApiError(422, "validation_failed", "The bill comes to more than the most a bill may.")
            .field("items", "The bill comes to more than " + maxTotalText() + ", the most a bill may come to.");
    return totals;
}

std::string nextNumber(Db& db, std::int64_t businessId, std::int64_t branchId, const std::string& date) {
    const int year = std::stoi(date.substr(0, 4));
    const int month = std::stoi(date.substr(5, 2));
    // The fiscal year starts in April: a bill of 2025-03-31 belongs to "24-25", one of 2025-04-01
    // to "25-26". The date must be "yyyy-MM-dd", since year and month are cut out by position.
    const int start = month >= 4 ? year : year - 1;
    char fy[16];
    std::snprintf(fy, sizeof fy, "%02d-%02d", start % 100, (start + 1) % 100);
    // A branch without a code is named by its place, so position 0 gives "B1".
    auto code = db.query("SELECT COALESCE(code, 'B' || (position + 1)) FROM branches WHERE id = ?", branchId);
    const std::string branchCode = code.step() ? code.text(0) : std::string("B");
    // Each branch counts from 1 again in each fiscal year. Cancelled bills are included in the
    // maximum, so their numbers are not given out again.
    const std::int64_t seq = db.integer("SELECT COALESCE(MAX(seq), 0) + 1 FROM invoices WHERE business_id = ? "
                                        "AND branch_id = ? AND fiscal_year = ?",
                                        businessId, branchId, std::string(fy))
                                 .value_or(1);
    char number[64];
    std::snprintf(number, sizeof number, "INV/%s/%s/%04lld", branchCode.c_str(), fy, static_cast<long long>(seq));
    return number;
}

// The totals must come from compute for this same draft. The bill starts as unpaid with its whole
// total as balance, so even a bill of zero becomes paid only when settle runs.
std::int64_t insertInvoice(Db& db, const InvoiceDraft& draft, const Totals& totals) {
    const std::string number = nextNumber(db, draft.businessId, draft.branchId, draft.date);
    // number is "INV/<branch>/<fy>/<seq>"
    const size_t last = number.rfind('/');
    // Searching from the end works even if the branch code contains a slash. "INV/B1/24-25/0007"
    // gives the fiscal year "24-25" and the sequence 7.
    const size_t fyAt = number.rfind('/', last - 1) + 1;
    db.run("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, customer_id, "
           "booking_id, booking_ref, status, subtotal, coupon_code, coupon_discount, bill_discount, "
           "redeem_points, points_discount, discount_total, charges_total, total, paid, balance, notes, "
           "created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'unpaid', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, "
           "?, ?, ?)",
           draft.businessId, draft.branchId, number, number.substr(fyAt, last - fyAt),
           std::stoll(number.substr(last + 1)), draft.date, draft.customerId, draft.bookingId, draft.bookingRef,
           totals.subtotal, draft.couponCode, draft.couponMinor, draft.billDiscountMinor, draft.redeemPoints,
           draft.pointsMinor, totals.discountTotal, totals.charges, totals.total, totals.total, draft.notes,
           draft.createdBy, draft.createdAt);
    const std::int64_t invoiceId = db.lastInsertId();
    for (size_t i = 0; i < draft.lines.size(); ++i) {
        const LineDraft& line = draft.lines[i];
        // A discount of zero is stored as NULL, which invoiceJson passes on as null. Names and
        // prices are copied into the line, so later changes to an employee or service do not alter
        // the bill.
        db.run("INSERT INTO invoice_items (invoice_id, position, type, ref_id, description, employee_id, "
               "employee_name, quantity_milli, unit_price, discount, line_total, tax_rate_id) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               invoiceId, static_cast<std::int64_t>(i), line.type, line.refId, line.description, line.employeeId,
               line.employeeName, line.quantityMilli, line.unitMinor,
               totals.lineDiscounts[i] > 0 ? std::optional<std::int64_t>(totals.lineDiscounts[i]) : std::nullopt,
               totals.lineTotals[i], line.taxRateId);
    }
    std::int64_t position = 0;
    for (const TaxLine& tax : totals.taxes)
        db.run("INSERT INTO invoice_taxes (invoice_id, position, name, inclusive, amount) VALUES (?, ?, ?, ?, ?)",
               invoiceId, position++, tax.name, tax.inclusive, tax.amountMinor);
    return invoiceId;
}

// An unlisted method is shown under its own identifier.
std::string methodName(const std::string& method) {
    if (method == "cash")
        return "Cash";
    if (method == "upi")
        return "UPI";
    if (method == "card")
        return "Card";
    if (method == "bank_transfer")
        return "Bank transfer";
    return method;
}

// The business id is copied from the invoice, so the two cannot disagree. The row is completed at
// once, which makes settle count it.
std::int64_t addPayment(Db& db, std::int64_t invoiceId, const PaymentDraft& payment) {
    db.run("INSERT INTO payments (invoice_id, business_id, kind, method, method_name, amount, status, "
           "received_at, reference, online, created_by) SELECT id, business_id, ?, ?, ?, ?, 'completed', ?, ?, ?, ? "
           "FROM invoices WHERE id = ?",
           payment.kind, payment.method, payment.methodName, payment.amountMinor, payment.receivedAt,
           payment.reference, payment.online, payment.createdBy, invoiceId);
    return db.lastInsertId();
}

// Works everything out again from the stored payments and refunds instead of adding to old
// figures, so it can be run again after any change to them. An unknown invoice is left alone.
void settle(Db& db, std::int64_t invoiceId, std::int64_t now) {
    auto row = db.query("SELECT business_id, customer_id, status, total, points_earned FROM invoices WHERE id = ?",
                        invoiceId);
    if (!row.step())
        return;
    const std::int64_t businessId = row.integer(0);
    const std::optional<std::int64_t> customerId = row.optInteger(1);
    const bool cancelled = row.text(2) == "cancelled";
    const std::int64_t total = row.integer(3);
    const bool earned = row.flag(4);
    const std::int64_t payments =
        db.integer("SELECT COALESCE(SUM(amount), 0) FROM payments WHERE invoice_id = ? AND status = 'completed'",
                   invoiceId)
            .value_or(0);
    const std::int64_t refunds =
        db.integer("SELECT COALESCE(SUM(amount), 0) FROM refunds WHERE invoice_id = ? AND status = 'completed'",
                   invoiceId)
            .value_or(0);
    // A refund gives money back; it never makes the customer owe it again. So `paid` is the net collected,
    // while the balance and the status follow the payments alone.
    const std::int64_t paid = payments - refunds;
    // With a total of 1,000, payments of 1,000 and a refund of 300, paid is 700 but the balance
    // stays 0 and the status "paid". An overpayment does not make the balance negative, and a
    // cancelled bill owes nothing.
    const std::int64_t balance = cancelled ? 0 : std::max<std::int64_t>(0, total - payments);
    std::string status = "cancelled";
    if (!cancelled)
        status = balance == 0 ? "paid" : (payments > 0 ? "partially_paid" : "unpaid");
    db.run("UPDATE invoices SET paid = ?, balance = ?, status = ? WHERE id = ?", paid, balance, status, invoiceId);
    // Points need a customer and are given once per bill. The flag tested here was read before the
    // update above.
    if (status == "paid" && !earned && customerId) {
        const loyalty::Config config = loyalty::config(db, businessId);
        if (config.enabled) {
            // Points follow the net amount collected, in whole currency units, rounded down:
            // 123,450 at 0.1 points per unit gives 123.
            long double points = std::floor(static_cast<long double>(paid) / 100.0L * config.pointsPerUnit);
            // A programme generous past sense earns no more than keeps the balance's worth within the bound.
            if (config.pointValue > 0) {
                const long double held = static_cast<long double>(
                    db.integer("SELECT COALESCE(SUM(points), 0) FROM loyalty_points WHERE customer_id = ?", *customerId)
                        .value_or(0));
                // How many more points fit before the customer's balance is worth the bound. A
                // point value of 0.5 is 50 minor units, so the bound is divided by 50 and the
                // points already held are taken off. A negative room is treated as zero, which
                // also keeps the limits of the clamp in order.
                const long double room = std::floor(kMaxTotalMinor / (config.pointValue * 100.0L)) - held;
                points = std::clamp<long double>(points, 0, std::max<long double>(room, 0));
            }
            // Covers points without a value, which skip the limit above, and keeps the conversion
            // to an integer in range.
            points = std::min<long double>(points, static_cast<long double>(kMaxTotalMinor));
            loyalty::addPoints(db, businessId, *customerId, static_cast<std::int64_t>(points), "earned", invoiceId, now);
        }
        // Set even when the programme is off, so switching it on later gives no points for this
        // bill. It also stops a bill that leaves the paid state and returns to it from earning
        // twice.
        db.run("UPDATE invoices SET points_earned = 1 WHERE id = ?", invoiceId);
    }
}

Json invoiceJson(Db& db, std::int64_t invoiceId) {
    auto row = db.query(
        "SELECT i.id, i.number, i.status, i.date, c.name, c.phone, i.booking_ref, i.branch_id, br.name, "
        "br.address_line1, br.address_line2, br.area, br.city, br.postcode, br.phone, b.name, b.legal_name, "
        "b.tax_id, i.subtotal, i.coupon_discount, i.discount_total, i.charges_total, i.total, i.paid, i.balance, "
        "i.notes, i.customer_id FROM invoices i JOIN branches br ON br.id = i.branch_id "
        "JOIN businesses b ON b.id = i.business_id LEFT JOIN customers c ON c.id = i.customer_id WHERE i.id = ?",
        invoiceId);
    // Null tells the caller that there is no such invoice.
    if (!row.step())
        return Json();
    Json invoice = Json::object();
    invoice["id"] = row.integer(0);
    invoice["number"] = row.text(1);
    invoice["status"] = row.text(2);
    invoice["date"] = row.text(3);
    // Decided by the invoice's customer id, because a bill can be made without a customer.
    invoice["customer"] =
        row.isNull(26) ? Json() : Json{{"name", row.text(4)}, {"phone", nullable(row.optText(5))}};
    invoice["bookingRef"] = nullable(row.optText(6));
    std::string address;
    // Columns 9 to 13 are the address parts; empty ones are skipped so that no stray commas
    // appear.
    for (int column = 9; column <= 13; ++column)
        if (auto part = row.optText(column); part && !part->empty())
            address += (address.empty() ? "" : ", ") + *part;
    invoice["branch"] = Json{{"id", row.integer(7)},
                             {"name", row.text(8)},
                             {"address", address},
                             {"phone", row.optText(14).value_or("")}};
    invoice["business"] =
        Json{{"name", row.text(15)}, {"legalName", nullable(row.optText(16))}, {"taxId", nullable(row.optText(17))}};

    Json items = Json::array();
    auto lines = db.query("SELECT description, quantity_milli, unit_price, discount, line_total, employee_name "
                          "FROM invoice_items WHERE invoice_id = ? ORDER BY position",
                          invoiceId);
    while (lines.step()) {
        const std::optional<std::int64_t> discount = lines.optInteger(3);
        items.push_back(Json{{"description", lines.text(0)},
                             {"quantity", quantityText(lines.integer(1))},
                             {"unitPrice", formatAmount(lines.integer(2))},
                             {"discount", discount ? Json(formatAmount(*discount)) : Json()},
                             {"lineTotal", formatAmount(lines.integer(4))},
                             {"employeeName", nullable(lines.optText(5))}});
    }
    invoice["items"] = std::move(items);
    // The names must stay in the order of columns 18 to 24 of the query, since they are paired by
    // index.
    const char* amounts[] = {"subtotal", "couponDiscount", "discountTotal", "chargesTotal", "total", "paid", "balance"};
    for (int i = 0; i < 7; ++i)
        invoice[amounts[i]] = formatAmount(row.integer(18 + i));
    Json taxes = Json::array();
    auto tax = db.query("SELECT name, amount FROM invoice_taxes WHERE invoice_id = ? ORDER BY position", invoiceId);
    while (tax.step())
        taxes.push_back(Json{{"name", tax.text(0)}, {"amount", formatAmount(tax.integer(1))}});
    invoice["taxBreakdown"] = std::move(taxes);
    invoice["notes"] = nullable(row.optText(25));

    Json payments = Json::array();
    // Payments of every status are listed, although settle counts only the completed ones. The id
    // decides the order between payments received at the same instant.
    auto pay = db.query("SELECT id, kind, method, method_name, amount, status, received_at, reference, "
                        "void_reason, online FROM payments WHERE invoice_id = ? ORDER BY received_at, id",
                        invoiceId);
    while (pay.step()) {
        const std::optional<std::int64_t> at = pay.optInteger(6);
        payments.push_back(Json{{"id", pay.integer(0)},
                                {"kind", pay.text(1)},
                                {"method", pay.text(2)},
                                {"methodName", pay.text(3)},
                                {"amount", formatAmount(pay.integer(4))},
                                {"status", pay.text(5)},
                                {"receivedAt", at ? Json(formatInstant(*at)) : Json()},
                                {"reference", nullable(pay.optText(7))},
                                {"voidReason", nullable(pay.optText(8))},
                                {"online", pay.flag(9)}});
    }
    invoice["payments"] = std::move(payments);
    Json refunds = Json::array();
    auto back = db.query("SELECT amount, method, reason, status FROM refunds WHERE invoice_id = ? ORDER BY "
                         "created_at, id",
                         invoiceId);
    while (back.step())
        refunds.push_back(Json{{"amount", formatAmount(back.integer(0))},
                               {"method", back.text(1)},
                               {"reason", back.text(2)},
                               {"status", back.text(3)}});
    invoice["refunds"] = std::move(refunds);
    invoice["terminalCharges"] = terminalChargesJson(db, invoiceId);
    return invoice;
}

} // namespace tavimo::devserver::billing
