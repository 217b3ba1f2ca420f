/*
 * Serves the billing endpoints and defines their tables. A new bill runs through readNewBill,
 * which turns the request into a draft, then billing::compute for the totals and insertInvoice for
 * the row, after which stock, payments, points, coupon use and the booking are tied to the new id.
 * Later payments, refunds, voids and cancellations first load the bill or payment with an access
 * check, then write their change. The stored paid amount, balance and status follow from the
 * payment and refund rows, so handlers that write call billing::settle after their changes and
 * before they build the reply.
 */
#include "billing_routes.h"

#include "billing_bookings.h"
#include "billing_day.h"
#include "billing_invoices.h"
#include "billing_stock.h"
#include "formats.h"
#include "routes/customers/loyalty_routes.h"
#include "routes/marketing/offer_coupons.h"
#include "records.h"

#include <cctype>

namespace tavimo::devserver {
namespace {

using billing::invoiceJson;

// Reads the bill from the database again rather than from what the handler holds, so after a write
// it must come after settle to show the new balance and status.
Reply invoiceReply(Db& db, std::int64_t invoiceId, int status = 200) {
    return Reply{status, Json{{"invoice", invoiceJson(db, invoiceId)}}};
}

// A snapshot for the checks a handler makes before it writes. It is not refreshed: after
// addPayment or settle its status and balance are out of date.
struct InvoiceRef {
    std::int64_t id = 0;
    std::int64_t branchId = 0;
    std::string status;
    std::int64_t balance = 0;
};

// A bill of the caller's business (404 otherwise) at a branch the caller may use (403 otherwise).
InvoiceRef invoiceOf(Call& call, std::int64_t invoiceId) {
    // The business id is part of the lookup, so a bill of another business gives the same 404 as
    // one that does not exist.
    auto row = call.db.query("SELECT id, branch_id, status, balance FROM invoices WHERE id = ? AND business_id = ?",
                             invoiceId, call.business().businessId);
    if (!row.step())
        throw ApiError::notFound("This bill was not found.");
    InvoiceRef ref{row.integer(0), row.integer(1), row.text(2), row.integer(3)};
    // The branch is known only from the row, so this check has to follow the read.
    if (!call.business().mayUseBranch(ref.branchId))
        throw ApiError::forbidden("You don't have access to this branch.");
    return ref;
}

// What the refund and void handlers need to decide whether a payment may still change. The amount
// is the original one; refunds are not taken off it.
struct PaymentRef {
    std::int64_t id = 0;
    std::int64_t invoiceId = 0;
    std::string method;
    std::string status;
    std::int64_t amount = 0;
    bool online = false;
};

// Finds a payment within the caller's business, then applies the access rules of the bill it
// belongs to.
PaymentRef paymentOf(Call& call, std::int64_t paymentId) {
    auto row = call.db.query("SELECT id, invoice_id, method, status, amount, online FROM payments "
                             "WHERE id = ? AND business_id = ?",
                             paymentId, call.business().businessId);
    if (!row.step())
        throw ApiError::notFound("This payment was not found.");
    PaymentRef ref{row.integer(0), row.integer(1), row.text(2), row.text(3), row.integer(4), row.flag(5)};
    // Called for its exceptions, the result is not needed. A payment row has no branch of its own,
    // so the branch of its bill decides whether the caller may touch it.
    invoiceOf(call, ref.invoiceId);
    return ref;
}

// Counts UTF-8 characters instead of bytes: continuation bytes have the form 10xxxxxx and are
// skipped. "₹5" is four bytes long but counts as 2, so the length limits treat all scripts alike.
size_t characters(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// The trimmed reason of a void, refund or cancellation; 422 under fields.reason when it is too short.
std::string reasonOf(const Body& body, FieldErrors& errors) {
    // Trimmed before it is measured, so spaces cannot make up the minimum length.
    const std::string reason = body.trimmed("reason");
    if (characters(reason) < 3)
        errors.add("reason", "Give a short reason (at least 3 letters).");
    else if (characters(reason) > 500)
        errors.add("reason", "At most 500 characters.");
    // The text comes back even when it was refused. Callers must run errors.throwIfAny() before
    // they store it.
    return reason;
}

// A positive amount under `key`, or a field error.
std::int64_t positiveAmount(const Body& body, const std::string& key, FieldErrors& errors,
                            const std::string& fieldKey) {
    // A missing value and one that cannot be parsed end in the same field error.
    const std::optional<std::string> text = body.text(key);
    const std::optional<std::int64_t> minor = text ? parseAmount(*text) : std::nullopt;
    if (!minor) {
        errors.add(fieldKey, "Enter an amount, for example 500.");
        // The 0 only lets the caller go on collecting errors. It stays below the upper limits
        // checked next, so one bad amount does not get a second message.
        return 0;
    }
    if (*minor <= 0) {
        errors.add(fieldKey, "Enter an amount above 0.");
        return 0;
    }
    return *minor;
}

// For messages to people. The amounts in JSON replies go through formatAmount alone and carry no
// currency sign.
std::string money(std::int64_t minor) {
    return "\u20b9" + formatAmount(minor);
}

// "a_b%" → "%a\_b\%%": the search text as a LIKE pattern that matches it anywhere, wildcards taken literally.
std::string likePattern(const std::string& text) {
    std::string pattern = "%";
    for (char c : text) {
        // The backslash needs escaping too, because the list query names it as its ESCAPE
        // character. Left alone, one at the end of the search text would turn the closing % into a
        // literal percent sign.
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

std::int64_t branchQueryOf(Call& call) {
    const std::optional<std::int64_t> id = call.queryBranch();
    if (!id)
        throw ApiError::badRequest("Choose a branch.");
    return *id;
}

// Gives a reference, not a copy: either into the request body, which must outlive it, or to the
// shared empty array. A missing key and null both count as an empty list. A wrong type or more
// than 200 entries ends the request at once instead of becoming a field error.
const Json& listOf(const Json& body, const char* key) {
    // Static, so that the reference returned for a missing list stays valid after the function
    // ends.
    static const Json empty = Json::array();
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return empty;
    if (!it->is_array())
        throw ApiError::badRequest(std::string("The value of \"") + key + "\" must be a list.");
    if (it->size() > 200)
        throw ApiError::badRequest(std::string("Too many entries in \"") + key + "\".");
    return *it;
}

// "2", " 1.5 ", "0.250" → thousandths; none for anything else or for 0 and less.
std::optional<std::int64_t> quantityMilli(const std::string& input) {
    const std::optional<std::int64_t> milli = parseThousandths(input, 6, false);
    return milli && *milli > 0 ? milli : std::nullopt;
}

// A payment sent along with a new bill. It waits here because a payment row needs the id of a bill
// that has not been inserted yet.
struct NewPayment {
    std::string method;
    std::int64_t amount = 0;
};

// Reads and checks the body of a new bill into a draft; every problem is a field error.
billing::InvoiceDraft readNewBill(Call& call, std::int64_t branchId, std::vector<NewPayment>& payments,
                                  std::int64_t& onlinePaid) {
    // The steps build on each other and their order matters: lines first, then membership, then
    // the coupon, which is weighed against the discounted lines, then points, whose cap depends on
    // all the discounts before them. Nothing is written here. Besides the draft, the caller gets
    // the payments to record and the sum already paid online.
    Db& db = call.db;
    const Member& member = call.business();
    const Body& body = call.body;
    billing::InvoiceDraft draft;
    draft.businessId = member.businessId;
    draft.branchId = branchId;
    // The bill's day comes from the service's clock and not from the request. The membership check
    // below uses the same day.
    draft.date = businessDate(db, member.businessId, call.now());
    draft.createdBy = call.signedIn().userId;
    draft.createdAt = call.now();
    FieldErrors errors;

    draft.bookingId = body.integer("bookingId");
    if (draft.bookingId) {
        // The customer is taken from the booking and set nowhere else in this function, so without
        // a booking the membership discount is skipped and points are refused.
        billing::BillableBooking booking = billing::billableBooking(db, member.businessId, branchId, *draft.bookingId);
        draft.customerId = booking.customerId;
        draft.bookingRef = booking.ref;
        draft.lines = std::move(booking.lines);
        // Money already received. The create handler counts it towards the bill and records it as
        // a payment of its own.
        onlinePaid = booking.paidOnlineMinor;
    }

    // A service keeps the rate it carries (inclusive or exclusive); a line without one takes the default.
    const std::optional<std::int64_t> taxRate = billing::defaultTaxRate(db, member.businessId);
    // Runs before the request's items are added, so it touches booking lines only. Product and
    // package lines get the default rate further down, while charge lines are left without one and
    // so stay untaxed.
    for (billing::LineDraft& line : draft.lines) // the booking's services
        if (!line.taxRateId)
            line.taxRateId = taxRate;
    const Json& items = listOf(body.json(), "items");
    for (size_t i = 0; i < items.size(); ++i) {
        // The prefix leads a field error back to its entry: a bad quantity in the second item is
        // reported as "items.1.quantity".
        const std::string at = "items." + std::to_string(i) + ".";
        if (!items[i].is_object())
            throw ApiError::badRequest("Every entry of \"items\" must be an object.");
        const Body item(items[i], at);
        const std::string type = item.trimmed("type");
        billing::LineDraft line;
        line.type = type;
        if (type == "charge") {
            line.description = item.trimmed("description");
            const std::optional<std::int64_t> price = parseAmount(item.text("unitPrice").value_or(""));
            if (line.description.empty())
                errors.add(at + "description", "Describe the extra item.");
            if (!price)
                errors.add(at + "unitPrice", "Enter a price, for example 500.");
            else if (*price < 0)
                errors.add(at + "unitPrice", "A price cannot be below 0.");
            // An unreadable price becomes 0 so that the line is still usable: the coupon step runs
            // compute on these lines before the collected errors are thrown.
            line.unitMinor = price.value_or(0);
        } else if (type == "product") {
            line.refId = item.integer("productId");
            // Name and price come from the product's own row, never from the request. The 0 for a
            // missing id merely lets the query be bound; the test of refId below refuses that
            // case.
            auto product = db.query("SELECT name, selling_price_minor FROM products WHERE id = ? AND business_id = ? "
                                    "AND status = 'active'",
                                    line.refId.value_or(0), member.businessId);
            if (!line.refId || !product.step()) {
                errors.add(at + "productId", "This product is not on sale.");
            } else {
                line.description = product.text(0);
                line.unitMinor = product.integer(1);
            }
            // A missing or empty quantity means one piece. Only text that is present and
            // unreadable, or not above 0, is an error.
            const std::string quantity = item.text("quantity").value_or("1");
            const std::optional<std::int64_t> milli = quantityMilli(quantity.empty() ? "1" : quantity);
            if (!milli)
                errors.add(at + "quantity", "Enter a quantity, for example 2.");
            // 1000 thousandths, one piece, stands in after an error to keep the line computable.
            line.quantityMilli = milli.value_or(1000);
            line.taxRateId = taxRate;
        } else if (type == "package") {
            // No quantity is read for a package, nor for a charge, so both keep the LineDraft
            // default of 1000, exactly one.
            line.refId = item.integer("packageId");
            auto package = db.query("SELECT name, price_minor FROM packages WHERE id = ? AND business_id = ? AND "
                                    "status = 'active'",
                                    line.refId.value_or(0), member.businessId);
            if (!line.refId || !package.step()) {
                errors.add(at + "packageId", "This package is no longer sold.");
            } else {
                line.description = package.text(0);
                line.unitMinor = package.integer(1);
            }
            line.taxRateId = taxRate;
        } else {
            // "service" ends up here as well: services reach a bill through its booking, not as
            // items of the request.
            errors.add(at + "type", "Choose a charge, product or package line.");
        }
        // A refused line is added too. That does no harm, since throwIfAny below stops the draft
        // from being returned.
        draft.lines.push_back(std::move(line));
    }
    if (draft.lines.empty() && errors.empty())
        errors.add("items", "Add something to the bill: a booking, a product, a package or a charge.");

    // Leaving the discount out means none, but an explicit null is refused as an unreadable
    // amount.
    if (body.has("discount") || body.json().contains("discount")) {
        const auto it = body.json().find("discount");
        if (it->is_null()) {
            errors.add("discount", "Enter the discount as an amount, for example 100.");
        } else {
            // Only the form and the sign are checked here, and 0 is accepted. Whether the discount
            // is larger than the bill is found out by compute, which knows the totals.
            const std::optional<std::int64_t> discount = parseAmount(body.text("discount").value_or(""));
            if (!discount)
                errors.add("discount", "Enter the discount as an amount, for example 100.");
            else if (*discount < 0)
                errors.add("discount", "A discount cannot be below 0.");
            else
                draft.billDiscountMinor = *discount;
        }
    }

    // Has to be set before the coupon step, because the membership lowers the service lines that
    // the coupon is weighed against. The rate is in basis points: 10 percent is 1000.
    if (draft.customerId) {
        const std::string today = draft.date;
        if (auto membership = loyalty::membershipDiscount(db, *draft.customerId, today))
            draft.membershipBasisPoints = membership->basisPoints;
    }

    const std::string coupon = body.trimmed("couponCode");
    if (!coupon.empty()) {
        // The code is weighed against the lines as they stand after their own discounts (offer prices,
        // membership), before the bill's discount and points.
        billing::InvoiceDraft lines = draft;
        // Cleared on the copy only, so the draft keeps the bill discount it was given.
        lines.billDiscountMinor = lines.pointsMinor = lines.couponMinor = 0;
        const billing::Totals before = billing::compute(db, lines);
        std::vector<offers::BillLine> bill;
        // lineTotals runs parallel to the draft's lines, so the same index pairs each line with
        // its discounted total.
        for (size_t i = 0; i < draft.lines.size(); ++i)
            bill.push_back({draft.lines[i].type, draft.lines[i].refId, before.lineTotals[i]});
        // An empty refusal means the coupon was accepted. Its use is not recorded yet: recordUse
        // needs the bill's id and is called by the create handler.
        const offers::CouponCheck check = offers::checkCoupon(db, member.businessId, draft.customerId,
                                                              draft.bookingId, coupon, bill, call.now());
        if (!check.refusal.empty()) {
            errors.add("couponCode", check.refusal);
        } else {
            // The code is stored as the check returned it, not as it was typed.
            draft.couponCode = check.code;
            draft.couponMinor = check.discountMinor;
        }
    }

    const std::optional<std::int64_t> points = body.integer("redeemPoints");
    const loyalty::Config config = loyalty::config(db, member.businessId);
    // Redeeming 0 points is the same as not asking, so it passes even without a customer or with
    // the programme switched off.
    if (points && *points != 0) {
        if (*points < 0)
            errors.add("redeemPoints", "Enter the points as a whole number above 0.");
        else if (!draft.customerId)
            errors.add("redeemPoints", "Points can only be used on a customer's bill.");
        else if (!config.enabled)
            errors.add("redeemPoints", "The loyalty programme is switched off.");
        else {
            const std::int64_t held = loyalty::points(db, *draft.customerId, draft.createdAt);
            if (*points > held)
                errors.add("redeemPoints", "The customer has only " + std::to_string(held) + " points.");
            else if (*points < config.minRedeemPoints)
                errors.add("redeemPoints",
                           "At least " + std::to_string(config.minRedeemPoints) + " points must be used at once.");
            // Also filled in after one of the two refusals above. The draft is then thrown away by
            // throwIfAny, so these values are used only when the points passed.
            draft.redeemPoints = *points;
            draft.pointsMinor = loyalty::worthMinor(config, *points);
        }
    }

    const Json& paid = listOf(body.json(), "payments");
    for (size_t i = 0; i < paid.size(); ++i) {
        const std::string at = "payments." + std::to_string(i) + ".";
        if (!paid[i].is_object())
            throw ApiError::badRequest("Every entry of \"payments\" must be an object.");
        const Body entry(paid[i], at);
        NewPayment payment{entry.trimmed("method"), 0};
        // A new bill takes these three methods. Bank transfers are accepted by the separate
        // payments route.
        if (payment.method != "cash" && payment.method != "upi" && payment.method != "card")
            errors.add(at + "method", "Choose cash, UPI or card.");
        const std::optional<std::int64_t> amount = parseAmount(entry.text("amount").value_or(""));
        if (!amount)
            errors.add(at + "amount", "Enter an amount, for example 500.");
        else if (*amount < 0)
            errors.add(at + "amount", "A payment cannot be below 0.");
        payment.amount = amount.value_or(0);
        // Entries of 0 are checked like the others and then dropped, so they leave no payment row
        // behind.
        if (payment.amount > 0)
            payments.push_back(payment);
    }
    // Everything wrong so far is reported together. The points cap comes after this line because
    // it needs a draft whose amounts are all valid.
    errors.throwIfAny();

    if (draft.redeemPoints > 0) {
        // The programme caps what points may pay of the bill once its discounts are taken off.
        const billing::Totals before = billing::compute(db, draft);
        // The percentage becomes basis points, so fractions of a percent down to hundredths count.
        // With a limit of 20 percent and 50000 paise before points, 50000 × 2000 / 10000 gives a
        // cap of 10000 paise. The lower bound of 0 keeps mulDiv within its range.
        const std::int64_t cap = billing::mulDiv(std::max<std::int64_t>(0, before.beforePoints),
                                                 std::llround(config.maxRedeemPercent * 100), 10000);
        if (draft.pointsMinor > cap) {
            // Turns the cap back into points for the message. With a point worth 0.5 rupees, a cap
            // of 10000 paise gives 10000 / 50 = 200 points. The cast drops any fraction, so a part
            // of a point is not offered, and a point value of 0 avoids the division.
            const std::int64_t most = config.pointValue > 0
                                          ? static_cast<std::int64_t>(double(cap) / (config.pointValue * 100.0))
                                          : 0;
            errors.add("redeemPoints", "At most " + std::to_string(most) + " points can be used on this bill.");
            errors.throwIfAny();
        }
    }
    return draft;
}

} // namespace

// Each statement has IF NOT EXISTS, so running the schema on a filled database leaves the data
// alone. For the same reason a column added here does not appear in a table that already exists.
std::string BillingRoutes::schema() const {
    // Some rules rest on the tables themselves. A bill number is unique within its business, and a
    // booking can be on one bill at most, while bills without a booking are not limited by that
    // index. Items, taxes, payments and refunds are deleted with their bill. The balance and
    // status are stored, not derived on reading, so a change to payments or refunds without settle
    // leaves them wrong.
    return R"sql(
-- A bill. Amounts in paise; paid, balance and status follow its payments and refunds (billing::settle).
CREATE TABLE IF NOT EXISTS invoices (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  number TEXT NOT NULL,
  fiscal_year TEXT NOT NULL,
  seq INTEGER NOT NULL,
  date TEXT NOT NULL,
  customer_id INTEGER REFERENCES customers(id),
  booking_id INTEGER,
  booking_ref TEXT,
  status TEXT NOT NULL,
  subtotal INTEGER NOT NULL,
  coupon_code TEXT,
  coupon_discount INTEGER NOT NULL DEFAULT 0,
  bill_discount INTEGER NOT NULL DEFAULT 0,
  redeem_points INTEGER NOT NULL DEFAULT 0,
  points_discount INTEGER NOT NULL DEFAULT 0,
  discount_total INTEGER NOT NULL,
  charges_total INTEGER NOT NULL,
  total INTEGER NOT NULL,
  paid INTEGER NOT NULL,
  balance INTEGER NOT NULL,
  points_earned INTEGER NOT NULL DEFAULT 0,
  notes TEXT,
  cancel_reason TEXT,
  created_by INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (business_id, number)
);
CREATE INDEX IF NOT EXISTS invoices_by_branch ON invoices (branch_id, date DESC, id DESC);
CREATE INDEX IF NOT EXISTS invoices_by_number ON invoices (business_id, branch_id, fiscal_year, seq);
CREATE INDEX IF NOT EXISTS invoices_by_business_date ON invoices (business_id, date);
CREATE INDEX IF NOT EXISTS invoices_by_customer ON invoices (customer_id);
CREATE UNIQUE INDEX IF NOT EXISTS invoices_by_booking ON invoices (booking_id) WHERE booking_id IS NOT NULL;

CREATE TABLE IF NOT EXISTS invoice_items (
  invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  type TEXT NOT NULL,
  ref_id INTEGER,
  description TEXT NOT NULL,
  employee_id INTEGER,
  employee_name TEXT,
  quantity_milli INTEGER NOT NULL,
  unit_price INTEGER NOT NULL,
  discount INTEGER,
  line_total INTEGER NOT NULL,
  tax_rate_id INTEGER,
  PRIMARY KEY (invoice_id, position)
);

CREATE TABLE IF NOT EXISTS invoice_taxes (
  invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  inclusive INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (invoice_id, position)
);

CREATE TABLE IF NOT EXISTS payments (
  id INTEGER PRIMARY KEY,
  invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  business_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  method TEXT NOT NULL,
  method_name TEXT NOT NULL,
  amount INTEGER NOT NULL,
  status TEXT NOT NULL,
  received_at INTEGER,
  reference TEXT,
  void_reason TEXT,
  online INTEGER NOT NULL DEFAULT 0,
  created_by INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS payments_by_invoice ON payments (invoice_id);

CREATE TABLE IF NOT EXISTS refunds (
  id INTEGER PRIMARY KEY,
  payment_id INTEGER NOT NULL REFERENCES payments(id),
  invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  amount INTEGER NOT NULL,
  method TEXT NOT NULL,
  reason TEXT NOT NULL,
  status TEXT NOT NULL,
  created_by INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS refunds_by_invoice ON refunds (invoice_id);
CREATE INDEX IF NOT EXISTS refunds_by_payment ON refunds (payment_id);
)sql";
}

void BillingRoutes::addRoutes(Router& router) {
    // Listing and reading bills also require this permission, as does taking payments. Refunds,
    // voids and cancellations need the separate one below.
    const RouteOptions create{Access::Signed, {"billing.create"}, std::nullopt};
    const RouteOptions voids{Access::Signed, {"billing.void"}, std::nullopt};

    router.get(
        "/businesses/{businessId}/invoices",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchQueryOf(call);
            // Only the exact value "1" switches the filter on; other values count as off.
            const bool outstanding = call.queryValue("outstanding").value_or("") == "1";
            const std::optional<std::string> status = call.queryValue("status");
            const std::string q = trim(call.queryValue("q").value_or(""));
            const std::optional<std::string> pattern = q.empty() ? std::nullopt : std::optional(likePattern(q));
            // A search typed as a phone number ("98800 12345", "+91-98800-12345") looks in the one form phones
            // are compared in.
            const bool phoneLike = q.find_first_not_of("0123456789 -+()") == std::string::npos && !phoneKey(q).empty();
            // Other text is matched against the phone as typed. An empty search leaves both
            // patterns null, which turns the search off in the query.
            const std::optional<std::string> phonePattern = phoneLike ? std::optional(likePattern(phoneKey(q))) : pattern;
            // Each filter carries its own off switch, a 0 or a NULL, so one statement serves all
            // combinations; that is why values are bound more than once and must keep the order of
            // the placeholders. The LEFT JOIN keeps bills without a customer, whose name is then
            // null. The id settles the order of bills from the same day.
            auto rows = call.db.query(
                "SELECT i.id, i.number, i.date, c.name, i.total, i.balance, i.status FROM invoices i "
                "LEFT JOIN customers c ON c.id = i.customer_id WHERE i.branch_id = ? "
                "AND (? = 0 OR (i.balance > 0 AND i.status <> 'cancelled')) AND (? IS NULL OR i.status = ?) "
                "AND (? IS NULL OR i.number LIKE ? ESCAPE '\\' OR c.name LIKE ? ESCAPE '\\' "
                "OR c.phone_key LIKE ? ESCAPE '\\') ORDER BY i.date DESC, i.id DESC",
                branchId, outstanding, status, status, pattern, pattern, pattern, phonePattern);
            Json list = Json::array();
            while (rows.step())
                list.push_back(Json{{"id", rows.integer(0)},
                                    {"number", rows.text(1)},
                                    {"date", rows.text(2)},
                                    {"customerName", nullable(rows.optText(3))},
                                    {"total", formatAmount(rows.integer(4))},
                                    {"balance", formatAmount(rows.integer(5))},
                                    {"status", rows.text(6)}});
            return Reply{200, Json{{"invoices", std::move(list)}}};
        },
        create);

    // invoiceOf runs before the record is built, so a bill the caller may not see is refused
    // before its contents are read.
    router.get(
        "/businesses/{businessId}/invoices/{invoiceId}",
        [](Call& call) -> Reply { return invoiceReply(call.db, invoiceOf(call, call.id("invoiceId")).id); }, create);

    router.post(
        "/businesses/{businessId}/branches/{branchId}/invoices",
        [](Call& call) -> Reply {
            const std::int64_t branchId = call.id("branchId");
            // There is no bill yet whose branch could be checked, so the branch in the path is
            // checked directly.
            requireBranch(call.db, call.business(), branchId);
            std::vector<NewPayment> payments;
            std::int64_t onlinePaid = 0;
            const billing::InvoiceDraft draft = readNewBill(call, branchId, payments, onlinePaid);
            // Computed once more on the finished draft, now with coupon, bill discount and points
            // together. It can still refuse the bill, which is why it comes before the first
            // write.
            const billing::Totals totals = billing::compute(call.db, draft);
            // Online money and the payments in the request share one limit. For a total of 100000
            // paise with 40000 paid online, 60000 in cash is accepted and 70000 is refused. Less
            // than the total is fine and leaves a balance.
            std::int64_t paying = onlinePaid;
            for (const NewPayment& payment : payments)
                paying += payment.amount;
            if (paying > totals.total)
                throw ApiError(422, "validation_failed", "The payments come to more than the bill.")
                    .field("payments", "The payments come to more than the bill total of " + money(totals.total) + ".");
            // The row goes in first because all the steps below refer to the bill by this id.
            const std::int64_t invoiceId = billing::insertInvoice(call.db, draft, totals);
            billing::takeStock(call.db, invoiceId, call.signedIn().userId, call.now());
            // The online flag set here is what later makes the void route refuse this payment and
            // leave a refund as the way back.
            if (onlinePaid > 0)
                billing::addPayment(call.db, invoiceId,
                                    {"upi", "online", "Online (Razorpay)", onlinePaid, std::nullopt, true, call.now(),
                                     call.signedIn().userId});
            for (const NewPayment& payment : payments)
                billing::addPayment(call.db, invoiceId,
                                    {payment.method, payment.method, billing::methodName(payment.method),
                                     payment.amount, std::nullopt, false, call.now(), call.signedIn().userId});
            // A negative entry takes the redeemed points off the customer's balance; readNewBill
            // has already checked that they were held.
            if (draft.redeemPoints > 0 && draft.customerId)
                loyalty::addPoints(call.db, draft.businessId, *draft.customerId, -draft.redeemPoints, "redeemed",
                                   invoiceId, call.now());
            if (draft.couponCode)
                offers::recordUse(call.db, draft.businessId, *draft.couponCode, invoiceId, draft.customerId,
                                  draft.couponMinor, call.now());
            if (draft.bookingId)
                billing::markBilled(call.db, *draft.bookingId, invoiceId);
            // After the payments, since it works out the paid amount from them, and before the
            // reply, which reads the result.
            billing::settle(call.db, invoiceId, call.now());
            return invoiceReply(call.db, invoiceId, 201);
        },
        create);

    router.post(
        "/businesses/{businessId}/invoices/{invoiceId}/payments",
        [](Call& call) -> Reply {
            const InvoiceRef invoice = invoiceOf(call, call.id("invoiceId"));
            // Checked before the body is looked at, so a cancelled bill answers with a conflict
            // whatever was sent.
            if (invoice.status == "cancelled")
                throw ApiError::conflict("invalid_state", "This bill is cancelled and takes no payments.");
            FieldErrors errors;
            const std::string method = call.body.trimmed("method");
            if (method != "cash" && method != "upi" && method != "card" && method != "bank_transfer")
                errors.add("method", "Choose cash, UPI, card or bank transfer.");
            const std::int64_t amount = positiveAmount(call.body, "amount", errors, "amount");
            // Part payments are allowed, overpayment is not. On a bill with a balance of 0 any
            // positive amount is refused here.
            if (amount > invoice.balance)
                errors.add("amount", "More than the balance due.");
            const std::optional<std::string> reference = call.body.text("reference");
            if (reference && characterCount(*reference) > 200)
                errors.add("reference", "At most 200 characters.");
            errors.throwIfAny();
            // A reference of nothing but spaces is stored as none.
            const std::string kept = reference ? trim(*reference) : std::string();
            billing::addPayment(call.db, invoice.id,
                                {method, method, billing::methodName(method), amount,
                                 kept.empty() ? std::nullopt : std::optional(kept), false, call.now(),
                                 call.signedIn().userId});
            billing::settle(call.db, invoice.id, call.now());
            // Must follow settle, as it looks for the 'paid' status settle has just worked out.
            // While a balance remains no row matches and the booking is left as it is.
            if (auto booking = call.db.integer("SELECT booking_id FROM invoices WHERE id = ? AND status = 'paid'",
                                               invoice.id))
                billing::markPaid(call.db, *booking);
            return invoiceReply(call.db, invoice.id);
        },
        create);

    router.post(
        "/businesses/{businessId}/payments/{paymentId}/refund",
        [](Call& call) -> Reply {
            const PaymentRef payment = paymentOf(call, call.id("paymentId"));
            if (payment.status != "completed")
                throw ApiError::conflict("invalid_state", "Only a completed payment can be refunded.");
            FieldErrors errors;
            const std::int64_t amount = positiveAmount(call.body, "amount", errors, "amount");
            // Earlier refunds add up, except failed ones, which returned no money. A payment of
            // 50000 paise with refunds of 20000 and 10000 has 20000 left.
            const std::int64_t refunded =
                call.db
                    .integer("SELECT COALESCE(SUM(amount), 0) FROM refunds WHERE payment_id = ? AND status <> 'failed'",
                             payment.id)
                    .value_or(0);
            const std::int64_t left = payment.amount - refunded;
            if (amount > left)
                errors.add("amount", "At most " + money(left) + " can be refunded on this payment.");
            const std::string reason = reasonOf(call.body, errors);
            errors.throwIfAny();
            // The payment row stays 'completed' and keeps its full amount; the refund is a row of
            // its own. That is what allows several part refunds until nothing is left.
            call.db.run("INSERT INTO refunds (payment_id, invoice_id, amount, method, reason, status, created_by, "
                        "created_at) VALUES (?, ?, ?, ?, ?, 'completed', ?, ?)",
                        payment.id, payment.invoiceId, amount, payment.method, reason, call.signedIn().userId,
                        call.now());
            billing::settle(call.db, payment.invoiceId, call.now());
            return invoiceReply(call.db, payment.invoiceId);
        },
        voids);

    router.post(
        "/businesses/{businessId}/payments/{paymentId}/void",
        [](Call& call) -> Reply {
            const PaymentRef payment = paymentOf(call, call.id("paymentId"));
            FieldErrors errors;
            // The reason is judged before the payment's state, so a reason that is too short gives
            // a field error even on a payment that could not be voided anyway.
            const std::string reason = reasonOf(call.body, errors);
            errors.throwIfAny();
            if (payment.online)
                throw ApiError::conflict("invalid_state", "Online payments can only be refunded.");
            if (payment.status == "voided")
                throw ApiError::conflict("invalid_state", "This payment is already voided.");
            if (payment.status != "completed")
                throw ApiError::conflict("invalid_state", "Only a completed payment can be voided.");
            // A refund of any status blocks the void, a failed one included, unlike the sum in the
            // refund route. Voiding cancels the whole payment, which would contradict money
            // already given back.
            if (call.db.integer("SELECT id FROM refunds WHERE payment_id = ? LIMIT 1", payment.id))
                throw ApiError::conflict("invalid_state", "This payment has refunds and cannot be voided.");
            // The row is kept and marked, so the bill still shows that the payment once existed
            // and why it was withdrawn.
            call.db.run("UPDATE payments SET status = 'voided', void_reason = ? WHERE id = ?", reason, payment.id);
            billing::settle(call.db, payment.invoiceId, call.now());
            return invoiceReply(call.db, payment.invoiceId);
        },
        voids);

    router.post(
        "/businesses/{businessId}/invoices/{invoiceId}/cancel",
        [](Call& call) -> Reply {
            const InvoiceRef invoice = invoiceOf(call, call.id("invoiceId"));
            FieldErrors errors;
            const std::string reason = reasonOf(call.body, errors);
            errors.throwIfAny();
            // Besides giving a clear answer, this stops a repeated request from returning the same
            // stock a second time.
            if (invoice.status == "cancelled")
                throw ApiError::conflict("invalid_state", "This bill is already cancelled.");
            // The bill keeps its row and number. The outstanding filter of the list leaves
            // cancelled bills out by this status, even if a balance remains.
            call.db.run("UPDATE invoices SET status = 'cancelled', cancel_reason = ? WHERE id = ?", reason, invoice.id);
            // The counterpart of takeStock in the create handler, given the same bill id.
            billing::returnStock(call.db, invoice.id, call.signedIn().userId, call.now());
            billing::settle(call.db, invoice.id, call.now());
            return invoiceReply(call.db, invoice.id);
        },
        voids);
}

} // namespace tavimo::devserver
