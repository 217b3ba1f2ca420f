#include "offer_coupons.h"

#include "routes/billing/billing_invoices.h"
#include "business_day.h"
#include "formats.h"
#include "offer_form.h"

#include <algorithm>

namespace tavimo::devserver::offers {
namespace {

// "2025-01-05" → "5 Jan 2025".
std::string longDate(const std::string& date) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (date.size() != 10)
        return date;
    const int month = std::stoi(date.substr(5, 2));
    const int day = std::stoi(date.substr(8, 2));
    if (month < 1 || month > 12)
        return date;
    return std::to_string(day) + " " + months[month - 1] + " " + date.substr(0, 4);
}

std::int64_t usesOf(Db& db, std::int64_t offerId, std::optional<std::int64_t> customerId) {
    return db
        .integer("SELECT COUNT(*) FROM offer_redemptions r JOIN invoices i ON i.id = r.invoice_id "
                 "WHERE r.offer_id = ? AND i.status <> 'cancelled' AND (? IS NULL OR r.customer_id = ?)",
                 offerId, customerId, customerId)
        .value_or(0);
}

} // namespace

CouponCheck checkCoupon(Db& db, std::int64_t businessId, std::optional<std::int64_t> customerId,
                        std::optional<std::int64_t> bookingId, const std::string& typed,
                        const std::vector<BillLine>& lines, std::int64_t now) {
    CouponCheck check;
    const std::string shown = trim(typed);
    const std::optional<Offer> found = byCode(db, businessId, shown);
    if (!found) {
        check.refusal = "No offer has the code " + shown + ".";
        return check;
    }
    const Offer& offer = *found;
    check.code = offer.code;
    const std::string code = "The code " + offer.code;
    auto refuse = [&](std::string why) {
        check.refusal = std::move(why);
        return check;
    };

    const auto zone = businessZone(db, businessId);
    const std::string state = stateOf(offer, zone->dayAt(now).date);
    if (state == "paused")
        return refuse(code + " is paused.");
    if (state == "upcoming")
        return refuse(code + " starts on " + longDate(offer.startsOn) + ".");
    if (state == "expired")
        return refuse(code + " ended on " + longDate(offer.endsOn) + ".");
    if (!offer.weekdays.empty() &&
        std::find(offer.weekdays.begin(), offer.weekdays.end(), zone->weekday(now)) == offer.weekdays.end()) {
        std::string days;
        for (int day : offer.weekdays)
            days += (days.empty() ? "" : ", ") + weekdayName(day);
        return refuse(code + " works only on " + days + ".");
    }

    if ((offer.audience != "all" || offer.perCustomerLimit) && !customerId)
        return refuse(code + " is for a customer's bill: add the customer first.");
    if (offer.audience == "first_visit") {
        const std::int64_t before =
            db.integer("SELECT (SELECT COUNT(*) FROM invoices WHERE customer_id = ? AND status <> 'cancelled') + "
                       "(SELECT COUNT(*) FROM bookings WHERE customer_id = ? AND status = 'completed' "
                       "AND id <> COALESCE(?, 0))",
                       customerId, customerId, bookingId)
                .value_or(0);
        if (before > 0)
            return refuse(code + " is for a customer's first visit only.");
    }
    if (offer.audience == "vip" && !db.integer("SELECT id FROM customers WHERE id = ? AND is_vip = 1", customerId))
        return refuse(code + " is for VIP customers only.");
    if (offer.usageLimit && usesOf(db, offer.id, std::nullopt) >= *offer.usageLimit)
        return refuse(code + " has been used up.");
    if (offer.perCustomerLimit && usesOf(db, offer.id, customerId) >= *offer.perCustomerLimit)
        return refuse(*offer.perCustomerLimit == 1
                          ? "This customer has already used the code " + offer.code + "."
                          : "This customer has already used the code " + offer.code + " " +
                                std::to_string(*offer.perCustomerLimit) + " times, as often as it allows.");

    std::int64_t goods = 0, applicable = 0;
    for (const BillLine& line : lines) {
        if (line.type == "charge")
            continue;
        goods += line.amountMinor;
        bool counts = offer.appliesTo == "all";
        if (!counts && line.type == "service" && line.refId) {
            std::int64_t target = *line.refId;
            if (offer.appliesTo == "categories")
                target = db.integer("SELECT category_id FROM services WHERE id = ?", *line.refId).value_or(0);
            counts = std::find(offer.targetIds.begin(), offer.targetIds.end(), target) != offer.targetIds.end();
        }
        if (counts)
            applicable += line.amountMinor;
    }
    if (goods < offer.minAmountMinor)
        return refuse(code + " needs a bill of at least \u20b9" + formatAmount(offer.minAmountMinor) + ".");
    if (applicable <= 0)
        return refuse(offer.appliesTo == "all" ? code + " needs something on the bill to take off."
                                               : code + " is for services that are not on this bill.");
    if (offer.type == "percent") {
        check.discountMinor = billing::mulDiv(applicable, offer.valueMinor, 10000);
        if (offer.maxDiscountMinor)
            check.discountMinor = std::min(check.discountMinor, *offer.maxDiscountMinor);
    } else {
        check.discountMinor = std::min(offer.valueMinor, applicable);
    }
    return check;
}

void recordUse(Db& db, std::int64_t businessId, const std::string& code, std::int64_t invoiceId,
               std::optional<std::int64_t> customerId, std::int64_t discountMinor, std::int64_t at) {
    const std::optional<Offer> offer = byCode(db, businessId, code);
    if (!offer)
        return;
    db.run("INSERT OR IGNORE INTO offer_redemptions (offer_id, invoice_id, customer_id, discount_minor, at) "
           "VALUES (?, ?, ?, ?, ?)",
           offer->id, invoiceId, customerId, discountMinor, at);
}

} // namespace tavimo::devserver::offers
