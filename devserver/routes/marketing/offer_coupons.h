#pragma once
// A code typed on a new bill: which offer it is, whether it may be used on this bill by this customer
// today, and what it takes off; and the record of its use once the bill exists, from which the offer's
// use count and discount given are read.

#include "store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver::offers {

// One line of the bill as the coupon sees it: what it is and what it comes to after its own discounts.
struct BillLine {
    std::string type; // "service", "product", "package", "charge"
    std::optional<std::int64_t> refId;
    std::int64_t amountMinor = 0;
};

struct CouponCheck {
    std::string code;              // the offer's code as kept (upper case)
    std::int64_t discountMinor = 0;
    std::string refusal;           // why the code gives nothing on this bill; empty when it may be used
};

// Checks `typed` (any case, blanks around) against the offers of the business: the offer must be live
// today, on its weekdays, for this customer (first visit, VIP, limits), on a bill of at least its minimum
// with lines it applies to. The discount is its percent of those lines (capped by its maximum) or its
// fixed amount (at most those lines' total). `bookingId` is the visit being billed, which does not count
// against a first-visit offer.
CouponCheck checkCoupon(Db& db, std::int64_t businessId, std::optional<std::int64_t> customerId,
                        std::optional<std::int64_t> bookingId, const std::string& typed,
                        const std::vector<BillLine>& lines, std::int64_t now);

// Records that the bill used the code (the offer not ended that holds it).
void recordUse(Db& db, std::int64_t businessId, const std::string& code, std::int64_t invoiceId,
               std::optional<std::int64_t> customerId, std::int64_t discountMinor, std::int64_t at);

} // namespace tavimo::devserver::offers
