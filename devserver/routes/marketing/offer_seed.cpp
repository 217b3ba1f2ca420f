// The demo salon's offers: one of every state the Offers page shows, dated from the business day, and
// the seeded bills that carry a code counted as its uses.

#include "routes/billing/billing_day.h"
#include "offer_form.h"
#include "offer_routes.h"
#include "seed.h"

namespace tavimo::devserver::offers {

// Writes the offers straight through insert, without the checks in read, so the values below must
// keep those rules themselves, such as upper-case codes. All dates are offsets from the salon's
// business day, which keeps each offer in its intended state whenever the seed runs.
void seedDemo(Db& db, const ServerContext& server, const DemoSeed& seed) {
    const std::int64_t now = server.now();
    const std::string today = businessDate(db, seed.salonId, now);
    // Up to three services for the weekday offer to target; fewer, or none, when the salon has
    // fewer.
    std::vector<std::int64_t> chosen;
    for (size_t i = 0; i < seed.serviceIds.size() && chosen.size() < 3; ++i)
        chosen.push_back(seed.serviceIds[i]);

    // Takes the offer by value, so the caller's copy keeps id 0 and the returned id is the one to
    // use.
    auto make = [&](Offer offer, int fromDays, int untilDays) {
        offer.businessId = seed.salonId;
        offer.startsOn = addDays(today, fromDays);
        offer.endsOn = addDays(today, untilDays);
        if (offer.appliesTo.empty())
            offer.appliesTo = "all";
        if (offer.audience.empty())
            offer.audience = "all";
        insert(db, offer, now);
        return offer.id;
    };

    Offer diwali;
    diwali.name = "Diwali special";
    diwali.code = "DIWALI20";
    diwali.type = "percent";
    // 2000 basis points are 20 %, and the cap of 50000 paise is 500 rupees, which a bill of 2,500
    // rupees reaches.
    diwali.valueMinor = 2000;
    diwali.maxDiscountMinor = 50000;
    diwali.usageLimit = 500;
    // The id is kept for the redemption rows written at the end.
    const std::int64_t diwaliId = make(diwali, -60, 20);

    Offer first;
    first.name = "First visit";
    first.code = "FIRSTVISIT";
    first.type = "fixed";
    // For a fixed offer the value is an amount: 200 rupees off, from a bill of 1,000 rupees.
    first.valueMinor = 20000;
    first.minAmountMinor = 100000;
    first.audience = "first_visit";
    first.perCustomerLimit = 1;
    make(first, -90, 275);

    Offer weekday;
    weekday.name = "Weekday treat";
    weekday.code = "WEEKDAY15";
    weekday.type = "percent";
    weekday.valueMinor = 1500;
    // Monday to Thursday.
    weekday.weekdays = {1, 2, 3, 4};
    // Without services the offer stays open to all, rather than being limited to an empty list.
    if (!chosen.empty()) {
        weekday.appliesTo = "services";
        weekday.targetIds = chosen;
    }
    make(weekday, -30, 60);

    Offer monsoon;
    monsoon.name = "Monsoon hair spa";
    monsoon.code = "MONSOON";
    monsoon.type = "percent";
    monsoon.valueMinor = 2500;
    monsoon.maxDiscountMinor = 30000;
    // Today lies inside its dates, so the pause is what sets its state.
    monsoon.status = "paused";
    monsoon.showInMarketplace = false;
    make(monsoon, -45, 45);

    Offer newYear;
    newYear.name = "New Year glow";
    newYear.code = "NEWYEAR25";
    newYear.type = "percent";
    newYear.valueMinor = 2500;
    newYear.maxDiscountMinor = 75000;
    newYear.minAmountMinor = 200000;
    newYear.audience = "vip";
    newYear.perCustomerLimit = 2;
    // Starts ten days from now, which makes it upcoming.
    make(newYear, 10, 24);

    Offer summer;
    summer.name = "Summer cool-down";
    summer.code = "SUMMER10";
    summer.type = "percent";
    summer.valueMinor = 1000;
    summer.status = "ended";
    const std::int64_t summerId = make(summer, -200, -110);
    // Offer has no field for ended_at, so it is set afterwards, 110 days back to match the end
    // date. The LL matters: 110 days are 9,504,000,000 ms, too many for a 32-bit int.
    db.run("UPDATE offers SET ended_at = ? WHERE id = ?", now - 110LL * 24 * 3600 * 1000, summerId);

    // The bills seeded with the Diwali code are its uses so far.
    db.run("INSERT OR IGNORE INTO offer_redemptions (offer_id, invoice_id, customer_id, discount_minor, at) "
           "SELECT ?, id, customer_id, coupon_discount, created_at FROM invoices "
           "WHERE business_id = ? AND upper(coupon_code) = 'DIWALI20'",
           diwaliId, seed.salonId);
}

} // namespace tavimo::devserver::offers
