/*
 * Turns a completed, not yet billed booking into the opening lines of a bill, and writes the
 * bill's effects back to the booking. billableBooking only reads and checks; once the invoice
 * exists, markBilled links it to the booking, which makes a later billableBooking call fail with a
 * conflict. markPaid records the payment separately. Both writes go through the bookings store.
 */
#include "billing_bookings.h"

#include "api_error.h"
#include "routes/bookings/bookings_store.h"
#include "store.h"

namespace tavimo::devserver::billing {

BillableBooking billableBooking(Db& db, std::int64_t businessId, std::int64_t branchId, std::int64_t bookingId) {
    auto row = db.query("SELECT branch_id, customer_id, ref, status, invoice_id, paid_online_minor FROM bookings "
                        "WHERE id = ? AND business_id = ?",
                        bookingId, businessId);
    // A booking of another branch gets the same answer as a missing one, so its existence is not
    // revealed.
    if (!row.step() || row.integer(0) != branchId)
        throw ApiError::notFound("This booking was not found.");
    // Tested before the status, so a booking with a bill reports that whatever state it is in.
    if (!row.isNull(4))
        throw ApiError::conflict("already_billed", "This booking already has a bill.");
    if (row.text(3) != "completed")
        throw ApiError::conflict("invalid_state", "Only a completed booking can be billed.");
    BillableBooking booking;
    booking.customerId = row.optInteger(1);
    booking.ref = row.text(2);
    booking.paidOnlineMinor = row.integer(5);

    // The services at the prices they were booked for, each with who did it and the tax rate the service
    // carries (none: the line takes the salon's default rate).
    auto services = db.query("SELECT s.service_id, s.name, s.employee_id, e.name, s.price_minor, sv.tax_rate_id "
                             "FROM booking_services s LEFT JOIN employees e ON e.id = s.employee_id "
                             "LEFT JOIN services sv ON sv.id = s.service_id AND sv.business_id = ? "
                             "WHERE s.booking_id = ? ORDER BY s.position",
                             businessId, bookingId);
    while (services.step()) {
        LineDraft line;
        line.type = "service";
        line.refId = services.integer(0);
        line.description = services.text(1);
        line.employeeId = services.optInteger(2);
        line.employeeName = services.optText(3);
        line.unitMinor = services.integer(4);
        line.taxRateId = services.optInteger(5);
        booking.lines.push_back(std::move(line));
    }
    return booking;
}

void markBilled(Db& db, std::int64_t bookingId, std::int64_t invoiceId) {
    bookings::attachInvoice(db, bookingId, invoiceId);
}

void markPaid(Db& db, std::int64_t bookingId) {
    bookings::setPaymentStatus(db, bookingId, "paid");
}

} // namespace tavimo::devserver::billing
