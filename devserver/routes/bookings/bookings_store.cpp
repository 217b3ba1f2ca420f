/*
 * Stores bookings, their service lines and the live queue of each branch, and reads them back as
 * rows or JSON. A visit starts with create, which copies names, prices and durations from the
 * catalogue; enqueue may then give it a token and a place in the queue. The functions that write
 * end with touch, which raises the branch's version so that pollers can tell that something
 * changed. The rest turns dates and instants into the start of a business day, the value under
 * which enqueue numbers its tokens.
 */
#include "bookings_store.h"
#include "gcc_workarounds.h"

#include "api_error.h"
#include "business_refs.h"
#include "formats.h"

#include <cstdlib>

namespace tavimo::devserver::bookings {

// The text is built on the first call and kept in a static, so the returned view stays valid. The
// statements shown can run again on an existing database, but IF NOT EXISTS also means that a
// column added here does not reach a table that is already there.
std::string_view schema() {
    static const std::string text = R"sql(
-- A visit of one customer at one branch: an appointment, a walk-in or an online booking. ref is the short
-- text people read out ("BK-1042"); track_code the unguessable part of the customer's tracking link.
CREATE TABLE IF NOT EXISTS bookings (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  ref TEXT NOT NULL,
  type TEXT NOT NULL,
  status TEXT NOT NULL,
  payment_status TEXT NOT NULL DEFAULT 'unpaid',
  scheduled_start_at INTEGER,
  created_at INTEGER NOT NULL,
  created_by INTEGER,
  completed_at INTEGER,
  cancel_reason TEXT,
  package_id INTEGER,
  paid_online_minor INTEGER NOT NULL DEFAULT 0,
  invoice_id INTEGER,
  track_code TEXT UNIQUE,
  UNIQUE (business_id, ref)
);
CREATE INDEX IF NOT EXISTS bookings_by_branch_start ON bookings (branch_id, scheduled_start_at);
CREATE INDEX IF NOT EXISTS bookings_by_branch_created ON bookings (branch_id, created_at);
CREATE INDEX IF NOT EXISTS bookings_by_customer ON bookings (customer_id);

-- One line per service, with what it cost and who does it, copied when the booking was made.
CREATE TABLE IF NOT EXISTS booking_services (
  booking_id INTEGER NOT NULL REFERENCES bookings(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  service_id INTEGER NOT NULL REFERENCES services(id),
  name TEXT NOT NULL,
  employee_id INTEGER REFERENCES employees(id),
  price_minor INTEGER NOT NULL,
  duration_minutes INTEGER NOT NULL,
  PRIMARY KEY (booking_id, position)
);

-- A booking's place in its branch's live queue. state: 'waiting', 'in_service', then 'done' (completed)
-- or 'left' (no-show, cancelled). Waiting entries are shown by position. paused_at is set while paused;
-- paused_seconds holds the pauses already over.
CREATE TABLE IF NOT EXISTS queue_entries (
  id INTEGER PRIMARY KEY,
  booking_id INTEGER NOT NULL UNIQUE REFERENCES bookings(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  business_day_start INTEGER NOT NULL,
  token TEXT NOT NULL,
  kind TEXT NOT NULL,
  state TEXT NOT NULL DEFAULT 'waiting',
  position REAL NOT NULL,
  is_priority INTEGER NOT NULL DEFAULT 0,
  pinned_employee_id INTEGER REFERENCES employees(id),
  preferred_employee_id INTEGER REFERENCES employees(id),
  serving_employee_id INTEGER REFERENCES employees(id),
  started_at INTEGER,
  paused_at INTEGER,
  paused_seconds INTEGER NOT NULL DEFAULT 0,
  pause_reason TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS queue_entries_by_branch ON queue_entries (branch_id, state, position);
-- A new entry's token and place: the last of its day and the last position, without counting the queue.
CREATE INDEX IF NOT EXISTS queue_entries_by_day ON queue_entries (branch_id, business_day_start);
CREATE INDEX IF NOT EXISTS queue_entries_by_position ON queue_entries (branch_id, position);
-- Whom an employee is serving: read for each employee's status on every forecast and snapshot.
CREATE INDEX IF NOT EXISTS queue_entries_by_server ON queue_entries (serving_employee_id, state);

CREATE TABLE IF NOT EXISTS queue_assistants (
  entry_id INTEGER NOT NULL REFERENCES queue_entries(id) ON DELETE CASCADE,
  employee_id INTEGER NOT NULL REFERENCES employees(id),
  added_at INTEGER NOT NULL,
  PRIMARY KEY (entry_id, employee_id)
);

-- Raised on every change a branch's queue snapshot shows, so an unchanged poll is one read.
CREATE TABLE IF NOT EXISTS queue_versions (
  branch_id INTEGER PRIMARY KEY REFERENCES branches(id) ON DELETE CASCADE,
  version INTEGER NOT NULL
);
)sql" + countedPerBusiness("bookings");
    return text;
}

namespace {

// Any kind other than the two named, "walk_in" included, gets W. The prefix must stay one
// character: enqueue compares the first character of a token and reads the number from the second.
const char* prefixOf(std::string_view kind) {
    if (kind == "appointment")
        return "A";
    if (kind == "online")
        return "O";
    return "W";
}

} // namespace

// Writes the booking and one line per service and returns the new id. The price limit is checked
// before the first write, so a refused booking leaves nothing behind.
std::int64_t create(Db& db, const NewBooking& booking) {
    // What the booking asks stays within the bound of every kept total, as its bill will: a few services of
    // the largest price together must not make an amount the program cannot read.
    std::int64_t price = 0;
    // A service id that this business does not have adds 0 here, and the INSERT ... SELECT below
    // writes no line for it. The limit is tested after each line, so the sum stops growing at the
    // first one that passes it.
    for (const Line& line : booking.lines) {
        price += db.integer("SELECT COALESCE(discounted_price_minor, price_minor) FROM services WHERE id = ? AND "
                            "business_id = ?",
                            line.serviceId, booking.businessId)
                     .value_or(0);
        if (price > kMaxTotalMinor)
            throw ApiError(422, "validation_failed", "These services come to more than " + maxTotalText() + ".")
                .field("serviceIds", "These services come to more than " + maxTotalText() +
                                         ", the most a booking may come to.");
    }
    // The ref is fetched while the arguments are built, before the row exists; UNIQUE
    // (business_id, ref) refuses a ref used twice in a business.
    db.run("INSERT INTO bookings (business_id, branch_id, customer_id, ref, type, status, payment_status, "
           "scheduled_start_at, created_at, created_by, package_id, paid_online_minor) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           booking.businessId, booking.branchId, booking.customerId, nextRef(db, booking.businessId, "bookings", "BK-"),
           booking.type, booking.status, booking.paymentStatus, booking.scheduledStartAt, booking.createdAt,
           booking.createdBy, booking.packageId, booking.paidOnlineMinor);
    // Must be read before the lines are inserted, because each insert replaces the last id.
    const std::int64_t id = db.lastInsertId();
    // Numbers the lines from 0 in the order asked for; lines() sorts by it, so they come back in
    // that order.
    int position = 0;
    for (const Line& line : booking.lines)
        db.run("INSERT INTO booking_services (booking_id, position, service_id, name, employee_id, "
               "price_minor, duration_minutes) "
               "SELECT ?, ?, id, name, ?, COALESCE(discounted_price_minor, price_minor), duration_minutes "
               "FROM services WHERE id = ? AND business_id = ?",
               id, position++, line.employeeId, line.serviceId, booking.businessId);
    // Comes after the lines, so the version rises once the booking is complete.
    touch(db, booking.branchId);
    return id;
}

// Looks the booking up within one business: an id that belongs to another gives nullopt, just like
// an id that does not exist.
std::optional<Row> find(Db& db, std::int64_t businessId, std::int64_t bookingId) {
    // The fields below are read by column number, so a column added in the middle shifts all that
    // follow. Total and duration are sums over the copied lines, so later catalogue changes do not
    // alter them, and a booking without lines gives 0 for both.
    auto row = db.query(
        "SELECT b.id, b.business_id, b.branch_id, b.customer_id, b.ref, b.type, b.status, b.payment_status, "
        "b.scheduled_start_at, b.created_at, b.completed_at, b.invoice_id, b.paid_online_minor, "
        "(SELECT COALESCE(SUM(price_minor), 0) FROM booking_services WHERE booking_id = b.id), "
        "(SELECT COALESCE(SUM(duration_minutes), 0) FROM booking_services WHERE booking_id = b.id) "
        "FROM bookings b WHERE b.id = ? AND b.business_id = ?",
        bookingId, businessId);
    if (!row.step())
        return std::nullopt;
    Row out;
    out.id = row.integer(0);
    out.businessId = row.integer(1);
    out.branchId = row.integer(2);
    out.customerId = row.integer(3);
    out.ref = row.text(4);
    out.type = row.text(5);
    out.status = row.text(6);
    out.paymentStatus = row.text(7);
    out.scheduledStartAt = row.optInteger(8);
    out.createdAt = row.integer(9);
    out.completedAt = row.optInteger(10);
    out.invoiceId = row.optInteger(11);
    out.paidOnlineMinor = row.integer(12);
    out.totalMinor = row.integer(13);
    out.durationMinutes = static_cast<int>(row.integer(14));
    return out;
}

// The LEFT JOIN keeps lines nobody is assigned to, with no employee name. The service name is the
// copy made at booking time, while the employee's name is read as it is now. An unknown booking
// gives an empty list.
std::vector<LineRow> lines(Db& db, std::int64_t bookingId) {
    std::vector<LineRow> out;
    auto row = db.query("SELECT s.service_id, s.name, s.employee_id, e.name, s.price_minor, s.duration_minutes "
                        "FROM booking_services s LEFT JOIN employees e ON e.id = s.employee_id "
                        "WHERE s.booking_id = ? ORDER BY s.position",
                        bookingId);
    while (row.step())
        out.push_back(LineRow{row.integer(0), row.text(1), row.optInteger(2), row.optText(3), row.integer(4),
                              static_cast<int>(row.integer(5))});
    return out;
}

// Builds the JSON of one booking, or a JSON null when the id is unknown. It takes no business id
// and reads it from the booking itself, so a caller acting for one business has to settle first
// that the booking belongs to it, for instance with find.
Json bookingJson(Db& db, std::int64_t bookingId) {
    auto business = db.integer("SELECT business_id FROM bookings WHERE id = ?", bookingId);
    if (!business)
        return Json();
    // The optional can be dereferenced because the business id was just read from this same
    // booking.
    const Row row = *find(db, *business, bookingId);
    Json booking = Json::object();
    booking["id"] = row.id;
    booking["ref"] = row.ref;
    booking["type"] = row.type;
    booking["status"] = row.status;
    booking["paymentStatus"] = row.paymentStatus;
    booking["scheduledStartAt"] = row.scheduledStartAt ? Json(formatInstant(*row.scheduledStartAt)) : Json();
    booking["createdAt"] = formatInstant(row.createdAt);
    booking["durationMinutes"] = row.durationMinutes;
    auto customer = db.query("SELECT id, name FROM customers WHERE id = ?", row.customerId);
    // step() runs before the columns are read. Without a customer row the object keeps its shape,
    // with a null id and an empty name.
    booking["customer"] = customer.step() ? Json{{"id", customer.integer(0)}, {"name", customer.text(1)}}
                                          : Json{{"id", nullptr}, {"name", ""}};
    Json services = Json::array();
    for (const LineRow& line : lines(db, bookingId))
        services.push_back(Json{{"serviceId", line.serviceId},
                                {"name", line.name},
                                {"employeeId", line.employeeId ? Json(*line.employeeId) : Json()},
                                {"employeeName", line.employeeName ? Json(*line.employeeName) : Json()},
                                {"lineTotal", formatAmount(line.priceMinor)}});
    booking["services"] = std::move(services);
    // "paid" is only what was paid online with the booking; "total" is the sum of its lines.
    booking["money"] = Json{{"total", formatAmount(row.totalMinor)}, {"paid", formatAmount(row.paidOnlineMinor)}};
    booking["invoiceId"] = row.invoiceId ? Json(*row.invoiceId) : Json();
    return booking;
}

namespace {
// An unknown booking gives 0, which touch ignores, so the setters below change nothing for such an
// id.
std::int64_t branchOf(Db& db, std::int64_t bookingId) {
    return db.integer("SELECT branch_id FROM bookings WHERE id = ?", bookingId).value_or(0);
}
} // namespace

// Only "completed" also stamps completed_at; any other status leaves an earlier stamp as it is.
// The text is not checked here, and the state of the queue entry is not changed, so a caller must
// update that separately.
void setStatus(Db& db, std::int64_t bookingId, std::string_view status, std::int64_t now) {
    if (status == "completed")
        db.run("UPDATE bookings SET status = ?, completed_at = ? WHERE id = ?", status, now, bookingId);
    else
        db.run("UPDATE bookings SET status = ? WHERE id = ?", status, bookingId);
    touch(db, branchOf(db, bookingId));
}

// Passing nullopt clears the link to the bill.
void attachInvoice(Db& db, std::int64_t bookingId, std::optional<std::int64_t> invoiceId) {
    db.run("UPDATE bookings SET invoice_id = ? WHERE id = ?", invoiceId, bookingId);
    touch(db, branchOf(db, bookingId));
}

// Stores the status as given; it is neither checked nor compared with paid_online_minor.
void setPaymentStatus(Db& db, std::int64_t bookingId, std::string_view paymentStatus) {
    db.run("UPDATE bookings SET payment_status = ? WHERE id = ?", paymentStatus, bookingId);
    touch(db, branchOf(db, bookingId));
}

// Gives a booking its token and its place and returns the entry's id. The branch comes from the
// booking, which must therefore exist already, and the UNIQUE booking_id allows one entry per
// booking. The state is left to the column's default, 'waiting'.
std::int64_t enqueue(Db& db, const NewEntry& entry) {
    const std::int64_t branchId = branchOf(db, entry.bookingId);
    const char* prefix = prefixOf(entry.kind);
    // Tokens of a day run 1, 2, 3 … in the order entries are made (none is ever deleted): the next is one
    // past the last one's.
    std::int64_t number = 1;
    // The newest entry with the same prefix decides, so A, O and W each count on their own, per
    // branch and business day.
    auto last = db.query("SELECT token FROM queue_entries WHERE branch_id = ? AND business_day_start = ? "
                         "AND substr(token, 1, 1) = ? ORDER BY id DESC LIMIT 1",
                         branchId, entry.businessDayStart, std::string(prefix));
    if (last.step()) {
        const std::string token = last.text(0);
        // Skips the letter and reads base 10, so leading zeros do no harm: "W007" gives 7, and the
        // next number is 8.
        number = std::strtoll(token.c_str() + 1, nullptr, 10) + 1;
    }
    // Padded to three digits: 8 becomes "008", while 1000 keeps its four.
    std::string digits = std::to_string(number);
    // GCC 12 takes the copies inside std::string's operator+ for overlapping ones (GCC bug 105651).
    TAVIMO_GCC_IGNORE_BEGIN("-Wrestrict")
    const std::string token = prefix + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
    TAVIMO_GCC_IGNORE_END

    // Behind everyone waiting, or, for a priority customer, right behind the last waiting priority entry.
    auto highest = db.query("SELECT MAX(position) FROM queue_entries WHERE branch_id = ?", branchId);
    // The maximum covers all entries of the branch, whatever their state or day. Cutting off the
    // fraction before adding 1 gives a whole number that is still behind it: after 7.5 comes 8. An
    // empty branch starts at 1.
    double position =
        static_cast<double>((highest.step() && !highest.isNull(0) ? static_cast<std::int64_t>(highest.real(0)) : 0) + 1);
    // Looks for the first waiting customer without priority. If there is none, the place at the
    // end found above already is the right one.
    if (entry.priority) {
        auto row = db.query("SELECT position FROM queue_entries WHERE branch_id = ? AND state = 'waiting' "
                            "AND is_priority = 0 ORDER BY position LIMIT 1",
                            branchId);
        if (row.step()) {
            const double first = row.real(0);
            auto before = db.query("SELECT MAX(position) FROM queue_entries WHERE branch_id = ? AND "
                                   "state = 'waiting' AND position < ?",
                                   branchId, first);
            // Everyone waiting before that first ordinary customer has priority, so the new entry
            // goes halfway between the last of them and that customer. With priority at 3 and the
            // ordinary one at 4 it gets 3.5, the next one 3.75. With nobody before, first - 1
            // stands in for the lower bound, so 4 again gives 3.5. No other row has to be
            // renumbered.
            const double low = before.step() && !before.isNull(0) ? before.real(0) : first - 1;
            position = (low + first) / 2;
        }
    }
    db.run("INSERT INTO queue_entries (booking_id, branch_id, business_day_start, token, kind, position, "
           "is_priority, pinned_employee_id, preferred_employee_id, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           entry.bookingId, branchId, entry.businessDayStart, token, entry.kind, position, entry.priority,
           entry.pinnedEmployeeId, entry.preferredEmployeeId, entry.now);
    // Read before touch, which may insert a row of its own and so replace the last id.
    const std::int64_t id = db.lastInsertId();
    touch(db, branchId);
    return id;
}

// Finds the entry in whatever state, finished ones included; nullopt means the booking was never
// put in the queue.
std::optional<std::int64_t> entryOf(Db& db, std::int64_t bookingId) {
    return db.integer("SELECT id FROM queue_entries WHERE booking_id = ?", bookingId);
}

namespace {
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
// The salons served so far are all in India, which keeps no daylight saving.
std::int64_t zoneOffsetMs(Db& db, std::int64_t businessId) {
    // Only a zone stored as "UTC" gives 0. Every other zone, and a business that is not found,
    // gets 5 hours 30 minutes, which is 19,800,000 ms.
    auto zone = db.query("SELECT time_zone FROM businesses WHERE id = ?", businessId);
    return zone.step() && zone.text(0) == "UTC" ? 0 : 330LL * 60 * 1000;
}
} // namespace

// Gives the instant at which a local date begins, or nullopt if the text is not ten characters
// long or does not parse. Midnight is first read as if it were UTC and then moved back by the
// offset: at +5:30, "2024-06-11" begins at 18:30 UTC on 10 June.
std::optional<std::int64_t> businessDateStart(Db& db, std::int64_t businessId, std::string_view date) {
    if (date.size() != 10)
        return std::nullopt;
    const auto midnight = parseInstant(std::string(date) + "T00:00:00Z");
    if (!midnight)
        return std::nullopt;
    return *midnight - zoneOffsetMs(db, businessId);
}

// Shifts the instant to local time, cuts it down to a whole day and shifts back. At +5:30, 20:00
// UTC is already 1:30 of the next local day, so the result is 18:30 UTC, an hour and a half
// earlier.
std::int64_t businessDayStart(Db& db, std::int64_t businessId, std::int64_t at) {
    const std::int64_t offsetMs = zoneOffsetMs(db, businessId);
    const std::int64_t local = at + offsetMs;
    // Integer division rounds towards zero, which would put times before 1970 a day too late. The
    // second form rounds down: for local = -1 it gives -1, not 0.
    const std::int64_t day = local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs;
    return day * kDayMs - offsetMs;
}

// A branch without a row counts as version 1. touch inserts 2 the first time, so even the first
// change is seen as a new version.
std::int64_t version(Db& db, std::int64_t branchId) {
    return db.integer("SELECT version FROM queue_versions WHERE branch_id = ?", branchId).value_or(1);
}

// Inserts or raises the version in a single statement, so no separate read is needed. Ids of 0 or
// less are skipped, which covers the 0 that branchOf returns for an unknown booking.
void touch(Db& db, std::int64_t branchId) {
    if (branchId <= 0)
        return;
    db.run("INSERT INTO queue_versions (branch_id, version) VALUES (?, 2) "
           "ON CONFLICT (branch_id) DO UPDATE SET version = version + 1",
           branchId);
}

} // namespace tavimo::devserver::bookings
