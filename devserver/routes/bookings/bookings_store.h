#pragma once
// The one store of bookings that the queue, the bookings pages and the bills share: a booking with its
// service lines, its place in a branch's live queue (an entry with a token), the helpers on it, and one
// version counter per branch that every change the queue shows raises.
//
// A walk-in is a booking of type "walk_in" with a queue entry; an appointment is a booking of type
// "scheduled" that may also get an entry (kind "appointment") on its day. Amounts are whole minor units.

#include "devserver/store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo::devserver::bookings {

using Json = nlohmann::ordered_json;

// CREATE TABLE … for bookings, booking_services, queue_entries, queue_assistants and queue_versions.
std::string_view schema();

// ---- bookings -------------------------------------------------------------------------------------------

struct Line {
    std::int64_t serviceId = 0;
    std::optional<std::int64_t> employeeId; // who does (or will do) it
};

struct NewBooking {
    std::int64_t businessId = 0;
    std::int64_t branchId = 0;
    std::int64_t customerId = 0;
    std::string type = "scheduled"; // "scheduled", "walk_in", "online"
    std::string status = "confirmed";
    std::optional<std::int64_t> scheduledStartAt; // ms; none for walk-ins
    std::int64_t createdAt = 0;                   // ms
    std::optional<std::int64_t> createdBy;        // user id
    std::vector<Line> lines;                      // in the chosen order; names and prices copied now
    std::optional<std::int64_t> packageId;
    std::int64_t paidOnlineMinor = 0;
    std::string paymentStatus = "unpaid";
};

// Inserts the booking and its lines (name, minutes and price after the offer price taken from the
// service now), gives it the next "BK-…" reference of the business and raises the branch's version.
std::int64_t create(Db& db, const NewBooking& booking);

struct Row {
    std::int64_t id = 0;
    std::int64_t businessId = 0;
    std::int64_t branchId = 0;
    std::int64_t customerId = 0;
    std::string ref;
    std::string type;
    std::string status;
    std::string paymentStatus;
    std::optional<std::int64_t> scheduledStartAt;
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> completedAt;
    std::optional<std::int64_t> invoiceId;
    std::int64_t totalMinor = 0;
    std::int64_t paidOnlineMinor = 0;
    int durationMinutes = 0;
};

// The booking when it belongs to the business; none otherwise (callers answer 404).
std::optional<Row> find(Db& db, std::int64_t businessId, std::int64_t bookingId);

struct LineRow {
    std::int64_t serviceId = 0;
    std::string name;
    std::optional<std::int64_t> employeeId;
    std::optional<std::string> employeeName;
    std::int64_t priceMinor = 0; // after the offer price
    int durationMinutes = 0;
};
std::vector<LineRow> lines(Db& db, std::int64_t bookingId);

// The Booking record: {id, ref, type, status, paymentStatus, scheduledStartAt, createdAt, durationMinutes,
// customer {id, name}, services [{name, employeeId, employeeName, lineTotal}], money {total, paid},
// invoiceId}.
Json bookingJson(Db& db, std::int64_t bookingId);

// Sets the booking's status (and its completion time for "completed"); raises the branch's version.
void setStatus(Db& db, std::int64_t bookingId, std::string_view status, std::int64_t now);

// For bills: the bill made from the booking, and what has been paid on it ("unpaid", "partially_paid",
// "paid"). Both raise the branch's version (the queue shows a "paid" pill).
void attachInvoice(Db& db, std::int64_t bookingId, std::optional<std::int64_t> invoiceId);
void setPaymentStatus(Db& db, std::int64_t bookingId, std::string_view paymentStatus);

// ---- queue entries --------------------------------------------------------------------------------------

struct NewEntry {
    std::int64_t bookingId = 0;
    std::string kind = "walk_in"; // "walk_in", "appointment", "online"
    bool priority = false;
    std::optional<std::int64_t> pinnedEmployeeId;    // the customer asked for only this employee
    std::optional<std::int64_t> preferredEmployeeId; // a wish the estimate follows when it can
    std::int64_t businessDayStart = 0;               // ms of local midnight of the business day
    std::int64_t now = 0;
};

// Puts the booking in its branch's queue as waiting, with the next token of the branch's day ("W001" for
// walk-ins, "A001" for appointments, "O001" for online bookings); priority entries go behind the other
// priority entries and ahead of the rest. Raises the version. Gives the entry id.
std::int64_t enqueue(Db& db, const NewEntry& entry);

// The entry of a booking, or none.
std::optional<std::int64_t> entryOf(Db& db, std::int64_t bookingId);

// Local midnight (ms) of the business's day that holds `at`, in the business's time zone.
std::int64_t businessDayStart(Db& db, std::int64_t businessId, std::int64_t at);

// Local midnight (ms) of the business's day "yyyy-MM-dd"; none for a text that is no date.
std::optional<std::int64_t> businessDateStart(Db& db, std::int64_t businessId, std::string_view date);

// ---- versions -------------------------------------------------------------------------------------------

// The branch's current queue version (1 before any change).
std::int64_t version(Db& db, std::int64_t branchId);
// Raises it: call after any change the queue snapshot shows.
void touch(Db& db, std::int64_t branchId);

} // namespace tavimo::devserver::bookings
