/*
 * Answers billing's three questions about bookings without using the database: the lookup throws
 * not found for every id, and the two marking calls return with nothing changed.
 */
#include "billing_bookings.h"

namespace tavimo::devserver::billing {

BillableBooking billableBooking(Db& db, std::int64_t businessId, std::int64_t branchId, std::int64_t bookingId) {
    (void)db;
    (void)businessId;
    (void)branchId;
    (void)bookingId;
    throw ApiError::notFound("This booking was not found.");
}

void markBilled(Db& db, std::int64_t bookingId, std::int64_t invoiceId) {
    (void)db;
    (void)bookingId;
    (void)invoiceId;
}

void markPaid(Db& db, std::int64_t bookingId) {
    (void)db;
    (void)bookingId;
}

} // namespace tavimo::devserver::billing
