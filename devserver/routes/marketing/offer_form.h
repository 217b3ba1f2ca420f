#pragma once
// An offer (a discount code) as the service keeps it: the record read from and written to its table, the
// checks on a body from the offer dialog (one plain message for the first rule broken), and the Offer record
// the program reads, with its state worked out from the business's day.

#include "router.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver::offers {

struct Offer {
    std::int64_t id = 0;
    std::int64_t businessId = 0;
    std::string name;
    std::string code;  // upper case
    std::string type;  // "percent" or "fixed"
    // Hundredths: a percentage in basis points (20 % = 2000) or an amount in paise.
    std::int64_t valueMinor = 0;
    std::optional<std::int64_t> maxDiscountMinor; // percent only; none = no cap
    std::int64_t minAmountMinor = 0;
    std::string startsOn;  // yyyy-MM-dd
    std::string endsOn;
    std::vector<int> weekdays; // 1 = Monday … 7 = Sunday, ascending; empty = every day
    std::string audience;      // "all", "first_visit", "vip"
    std::string appliesTo;     // "all", "services", "categories"
    std::vector<std::int64_t> targetIds;
    std::optional<std::int64_t> perCustomerLimit;
    std::optional<std::int64_t> usageLimit;
    bool showInMarketplace = true;
    std::string status = "active"; // "active", "paused", "ended"
};

// The offer of the business (404 otherwise).
Offer load(Db& db, std::int64_t businessId, std::int64_t offerId);
// The offer that holds this code (any case) and has not ended; none when there is none.
std::optional<Offer> byCode(Db& db, std::int64_t businessId, const std::string& code);

// Reads the keys present in `body` over `offer` (a new offer starts from the defaults) and checks the
// whole: the first rule broken is answered 422 with its own message under its key. `type` is taken only
// when `isNew` (an offer keeps its type).
Offer read(Db& db, const Body& body, Offer offer, bool isNew);

void insert(Db& db, Offer& offer, std::int64_t now);
void update(Db& db, const Offer& offer);

// "live", "upcoming", "paused", "expired" or "ended" on the business day `today`.
std::string stateOf(const Offer& offer, const std::string& today);

// Every offer of the business as the program reads them, newest first, with their use on bills that
// were not cancelled.
Json listJson(Db& db, const ServerContext& server, std::int64_t businessId, const std::string& today);

// "Mon", … "Sun".
std::string weekdayName(int weekday);

} // namespace tavimo::devserver::offers
