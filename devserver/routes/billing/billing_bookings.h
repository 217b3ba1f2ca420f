#pragma once
// What a bill takes from the booking it is made for: its customer, reference and services (with their
// employees and offer prices) and what was paid for it online; and what the bill changes on the booking.

#include "billing_invoices.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver::billing {

struct BillableBooking {
    std::optional<std::int64_t> customerId;
    std::string ref;
    std::vector<LineDraft> lines;
    std::int64_t paidOnlineMinor = 0;
};

// The booking as a bill's first lines. Throws 404 for a booking of another business or branch and 409 for
// one that is not completed or already has a bill.
BillableBooking billableBooking(Db& db, std::int64_t businessId, std::int64_t branchId, std::int64_t bookingId);
void markBilled(Db& db, std::int64_t bookingId, std::int64_t invoiceId);
void markPaid(Db& db, std::int64_t bookingId);

} // namespace tavimo::devserver::billing
