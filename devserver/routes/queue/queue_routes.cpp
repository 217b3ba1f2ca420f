/*
 * Serves the branch queue over HTTP: reading it, reordering it, and moving a booking's entry from
 * waiting to in service and on to done or left, plus the employees' work statuses and shifts. A
 * handler first resolves the path and checks what the caller may reach, then loads the entry in
 * the state its action needs, and only then writes. The front desk and the staff routes share the
 * same start, pause, resume and complete steps; they differ in how the employee is found and
 * checked. An action spans several rows that must agree: the queue entry, the booking's status and
 * service lines, and the employee's work status. The forecasts are shared by the queue read and
 * the staff start, which asks them who a customer is expected for.
 */
#include "queue_routes.h"

#include "routes/bookings/bookings_store.h"
#include "routes/queue/queue_snapshot.h"
#include "routes/queue/work_status.h"

#include <algorithm>
#include <set>

namespace tavimo::devserver {
namespace {

// One queue entry as the actions see it.
struct Entry {
    // The values are a copy taken when the row was read. Updates made later in the same action do
    // not show in it, and some steps count on still seeing the old values.
    std::int64_t id = 0;
    std::int64_t branchId = 0;
    // The code here uses "waiting", "in_service", "done" and "left"; start takes only the first,
    // and pause, resume and complete only the second.
    std::string state;
    // Set by start and still there after complete, so it tells who gave the service, not whether
    // it is under way.
    std::optional<std::int64_t> serving;
    // None means anyone may serve; the assign route writes it.
    std::optional<std::int64_t> pinned;
    // In milliseconds. A value means a pause is open and its length is not yet in paused_seconds.
    std::optional<std::int64_t> pausedAt;
    std::optional<std::int64_t> preferred;
};

// Refusals over an entry's, a booking's or an employee's state share this one code, so a client
// tells them apart only by the message.
ApiError invalidState(std::string message) {
    return ApiError::conflict("invalid_state", std::move(message));
}

// Branch routes take their branch through here, so the access check runs before any queue row is
// read or changed.
std::int64_t branchOfPath(Call& call) {
    const std::int64_t branchId = call.id("branchId");
    requireBranch(call.db, call.business(), branchId);
    return branchId;
}

// The booking of the path: 404 for another business's, 403 for a branch the member may not use.
bookings::Row bookingOfPath(Call& call) {
    // The lookup is bound to the caller's business, so another business's booking id gives the
    // same answer as one that does not exist.
    auto booking = bookings::find(call.db, call.business().businessId, call.id("bookingId"));
    if (!booking)
        throw ApiError::notFound("This booking was not found.");
    // The path names no branch, so the check uses the one stored on the booking.
    requireBranch(call.db, call.business(), booking->branchId);
    return *booking;
}

// None means the booking has no queue entry, which is not always an error: cancel accepts such a
// booking.
std::optional<Entry> entryOf(Db& db, std::int64_t bookingId) {
    auto row = db.query("SELECT id, branch_id, state, serving_employee_id, pinned_employee_id, paused_at, "
                        "preferred_employee_id FROM queue_entries WHERE booking_id = ?",
                        bookingId);
    if (!row.step())
        return std::nullopt;
    // The fields are filled by position, so the column order of the SELECT must stay the field
    // order of Entry. Swapping serving, pinned and preferred would still compile, as they share a
    // type.
    return Entry{row.integer(0),     row.integer(1),     row.text(2),      row.optInteger(3),
                 row.optInteger(4), row.optInteger(5), row.optInteger(6)};
}

// The lines of the entry's booking that follow the entry's choice of employee (none, its pinned or its
// preferred one; walk-ins made before a preference stopped binding carry it) go to `employeeId`, or to
// nobody. A line booked with someone else keeps them.
void moveEntryLines(Db& db, std::int64_t bookingId, const Entry& entry, std::optional<std::int64_t> employeeId) {
    // In SQL a comparison with NULL is never true, so an unset pin or preference matches no line
    // and only the IS NULL test finds unassigned ones. With pin 5, no preference and a move to 7,
    // lines of nobody or of 5 become 7's, while a line of 9 stays.
    db.run("UPDATE booking_services SET employee_id = ? WHERE booking_id = ? AND (employee_id IS NULL OR "
           "employee_id = ? OR employee_id = ?)",
           employeeId, bookingId, entry.pinned, entry.preferred);
}

// The entry of the booking in the state the action needs; 409 otherwise (and no second effect).
Entry entryIn(Db& db, const bookings::Row& booking, std::string_view state) {
    // A missing entry and one in another state are refused alike. Callers pass "waiting" or
    // "in_service", and the message is chosen between just those two.
    auto entry = entryOf(db, booking.id);
    if (!entry || entry->state != state)
        throw invalidState(state == "waiting" ? "This customer is not waiting in the queue any more."
                                              : "This service is not under way.");
    return *entry;
}

// The caller's own employee in the business (their staff profile); 403 without one.
std::int64_t ownEmployee(Call& call) {
    // Only an active profile counts, so a signed-in user whose employee row is not active gets the
    // same 403 as one without a row.
    auto id = call.db.integer("SELECT id FROM employees WHERE business_id = ? AND user_id = ? AND "
                              "status = 'active'",
                              call.business().businessId, call.signedIn().userId);
    if (!id)
        throw ApiError::forbidden("You have no staff profile in this salon.");
    return *id;
}

// "employeeId" of the body: an active employee of the branch, else a field error.
std::int64_t employeeOfBody(Call& call, std::int64_t branchId) {
    const auto id = call.body.integer("employeeId");
    // The id is tested first, so it is read only when the body gave one. Asking for the branch in
    // the query keeps an employee of another branch from being assigned to this one's customers.
    if (!id || !call.db.integer("SELECT id FROM employees WHERE id = ? AND branch_id = ? AND status = 'active'",
                                *id, branchId)) {
        // The return below reads the id without a check, so this block must always end in a throw;
        // the error added here makes sure of it.
        FieldErrors errors;
        errors.add("employeeId", id ? "This employee does not work at this branch." : "Choose an employee.");
        errors.throwIfAny();
    }
    return *id;
}

// "reason": text or null, trimmed; at most 200 characters.
std::optional<std::string> reasonOfBody(Call& call) {
    auto reason = call.body.text("reason");
    if (!reason)
        return std::nullopt;
    // Trimming comes before the length check, so spaces around the text do not count towards the
    // 200. Text of only spaces comes back as an empty string, not as none.
    std::string text = trim(*reason);
    if (characterCount(text) > 200) {
        FieldErrors errors;
        errors.add("reason", "At most 200 characters.");
        errors.throwIfAny();
    }
    return text;
}

// Used for error messages only; the fallback keeps a missing row from replacing the refusal with
// another failure.
std::string nameOf(Db& db, std::int64_t employeeId) {
    auto row = db.query("SELECT name FROM employees WHERE id = ?", employeeId);
    return row.step() ? row.text(0) : std::string("This employee");
}

// Needs an entry that is still waiting, which the callers get from entryIn. Both status checks
// come before the first write, so a refusal leaves the entry, the lines and the statuses as they
// were.
void start(Db& db, const bookings::Row& booking, const Entry& entry, std::int64_t employeeId, std::int64_t now) {
    // Only busy and off shift stop a start. An employee on a break or unavailable may start, and
    // the start makes them busy.
    if (work_status::code(db, employeeId, now) == "busy")
        throw invalidState(nameOf(db, employeeId) + " is already with a customer.");
    if (work_status::code(db, employeeId, now) == "off_shift")
        throw invalidState(nameOf(db, employeeId) + " is not on shift.");
    // The pause fields are cleared so that this service's paused time counts from zero.
    db.run("UPDATE queue_entries SET state = 'in_service', serving_employee_id = ?, started_at = ?, "
           "paused_seconds = 0, paused_at = NULL, pause_reason = NULL WHERE id = ?",
           employeeId, now, entry.id);
    // The bill, its commission and the staff figures follow whoever serves; a break or unavailability
    // ends with the start.
    moveEntryLines(db, booking.id, entry, employeeId);
    // This status is what the busy check at the top reads when another customer is started with
    // the same employee.
    work_status::set(db, employeeId, "busy", std::nullopt, now);
    bookings::setStatus(db, booking.id, "in_progress", now);
}

// Stores only when the pause began; resume or complete later turns that into seconds.
void pause(Db& db, const bookings::Row& booking, const Entry& entry, const std::optional<std::string>& reason,
           std::int64_t now) {
    // A second pause would overwrite paused_at and lose the time already passed in the first.
    if (entry.pausedAt)
        throw invalidState("This service is already paused.");
    db.run("UPDATE queue_entries SET paused_at = ?, pause_reason = ? WHERE id = ?", now, reason, entry.id);
    bookings::setStatus(db, booking.id, "paused", now);
}

void resume(Db& db, const bookings::Row& booking, const Entry& entry, std::int64_t now) {
    // Without an open pause there is no start time to count from, and the division below reads it
    // unchecked.
    if (!entry.pausedAt)
        throw invalidState("This service is not paused.");
    // Added to the earlier total, so several pauses sum up. The times are in milliseconds and the
    // division drops the part second: paused at 10000 and resumed at 75500 adds 65500 / 1000 = 65
    // seconds.
    db.run("UPDATE queue_entries SET paused_seconds = paused_seconds + ?, paused_at = NULL, pause_reason = NULL "
           "WHERE id = ?",
           (now - *entry.pausedAt) / 1000, entry.id);
    bookings::setStatus(db, booking.id, "in_progress", now);
}

// The caller must have checked that the entry is in service; nothing here looks at its state
// again.
void complete(Db& db, const bookings::Row& booking, const Entry& entry, std::int64_t now) {
    // A service may be completed while paused. The open pause is closed first, or its time would
    // be missing from paused_seconds.
    if (entry.pausedAt)
        db.run("UPDATE queue_entries SET paused_seconds = paused_seconds + ?, paused_at = NULL WHERE id = ?",
               (now - *entry.pausedAt) / 1000, entry.id);
    db.run("UPDATE queue_entries SET state = 'done' WHERE id = ?", entry.id);
    bookings::setStatus(db, booking.id, "completed", now);
    // Frees the employee who served, not the caller: the front desk may complete someone else's
    // service. Assistants' statuses are not changed here.
    if (entry.serving)
        work_status::set(db, *entry.serving, "available", std::nullopt, now);
}

// The expected employee of a waiting entry: the pinned one, else the forecast's.
std::optional<std::int64_t> expectedEmployee(Db& db, queue::Forecasts& forecasts, const Entry& entry,
                                             std::int64_t now) {
    // A pin settles it without running the forecast.
    if (entry.pinned)
        return entry.pinned;
    // None when the entry is no longer waiting or no one can be forecast. The answer depends on
    // the time and the employees' statuses, so it can change between two calls.
    const auto estimate = forecasts.estimateOf(db, entry.branchId, entry.id, now);
    return estimate ? estimate->employeeId : std::nullopt;
}

// "status" and "untilMinutes" of a status change; `allowed` lists the codes this path takes.
std::pair<std::string, std::optional<int>> statusOfBody(Call& call, const std::set<std::string>& allowed) {
    // Both fields are checked before anything is thrown, so the caller gets the errors of both at
    // once.
    FieldErrors errors;
    const std::string status = call.body.trimmed("status");
    // The special message for "off_shift" shows only on the path whose list leaves it out; the
    // front desk's list has it.
    if (!allowed.count(status))
        errors.add("status", status == "off_shift" ? "End the shift instead." : "Choose a work status.");
    const auto minutes = call.body.integer("untilMinutes");
    // The range is tested first and the kind of status only after it, so the field gets at most
    // one error: 500 minutes with "available" reports the range alone.
    if (minutes && (*minutes < 1 || *minutes > 480))
        errors.add("untilMinutes", "Between 1 and 480 minutes.");
    else if (minutes && status != "on_break" && status != "unavailable")
        errors.add("untilMinutes", "Only a break or unavailability has an end.");
    errors.throwIfAny();
    // Reached only with no errors, so the minutes are within 1 to 480 and the narrowing to int
    // loses nothing.
    return {status, minutes ? std::optional<int>(static_cast<int>(*minutes)) : std::nullopt};
}

// Changes a status by hand. It never takes an employee out of busy; in this code complete does
// that.
void setStatus(Call& call, std::int64_t employeeId, const std::string& status, std::optional<int> minutes) {
    const std::int64_t now = call.now();
    const std::string current = work_status::code(call.db, employeeId, now);
    if (current == "busy" && status != "available")
        throw invalidState(nameOf(call.db, employeeId) + " is with a customer. Complete or pause the service first.");
    // Asking for "available" while busy succeeds without a change, so the service under way keeps
    // its employee.
    if (current == "busy")
        return;
    work_status::set(call.db, employeeId, status, minutes, now);
}

// For the front desk's actions on any entry of a branch the caller may use.
const RouteOptions kManage{Access::Signed, {"queue.manage"}, std::nullopt};
// Holding this permission is not enough: the handlers under it also look up the caller's own
// employee and act only as that one.
const RouteOptions kSelf{Access::Signed, {"staff.self"}, std::nullopt};

} // namespace

std::string QueueRoutes::schema() const {
    return std::string(work_status::schema());
}

void QueueRoutes::addRoutes(Router& router) {
    // Handlers keep a reference to the object m_forecasts points to, not to this local, so that
    // object must live as long as the router may call them.
    queue::Forecasts& forecasts = *m_forecasts;
    router.get(
        "/businesses/{businessId}/branches/{branchId}/queue",
        [&forecasts](Call& call) -> Reply {
            const std::int64_t branchId = branchOfPath(call);
            const std::int64_t now = call.now();
            // Runs before the version is read, so the comparison and the snapshot both come after
            // anything it writes.
            work_status::settle(call.db, branchId, now);
            const std::int64_t version = bookings::version(call.db, branchId);
            // Lets a polling client skip the snapshot when it already has this version. The
            // comparison is of text, so anything but the exact digits gets the full queue.
            if (call.queryValue("since") == std::to_string(version))
                return Reply{200, Json{{"changed", false}, {"version", version}}};
            return Reply{200, queue::snapshot(call.db, forecasts, call.business().businessId, branchId, now)};
        },
        {Access::Signed, {"bookings.view"}, std::nullopt});

    router.post(
        "/businesses/{businessId}/branches/{branchId}/queue/recalculate",
        [](Call& call) -> Reply {
            // Changes no entry or position itself; the path is resolved first, so access is
            // checked before the touch.
            bookings::touch(call.db, branchOfPath(call));
            return Reply{};
        },
        kManage);

    router.post(
        "/businesses/{businessId}/branches/{branchId}/queue/reorder",
        [](Call& call) -> Reply {
            const std::int64_t branchId = branchOfPath(call);
            // A missing key becomes a null value, which the array test below refuses with the same
            // 400 as a wrong type.
            const Json& ids = call.body.json().contains("entryIds") ? call.body.json()["entryIds"] : Json();
            if (!ids.is_array() || ids.size() > 1000 ||
                !std::all_of(ids.begin(), ids.end(), [](const Json& id) { return id.is_number_integer(); }))
                throw ApiError::badRequest("The value of \"entryIds\" must be a list of ids.");
            std::vector<std::int64_t> given;
            for (const Json& id : ids)
                given.push_back(id.get<std::int64_t>());
            // Read in id order so it can be compared with the sorted copy of the given ids; only
            // entries of the current business day take part.
            std::vector<std::int64_t> waiting;
            auto rows = call.db.query("SELECT id FROM queue_entries WHERE branch_id = ? AND state = 'waiting' "
                                      "AND business_day_start = ? ORDER BY id",
                                      branchId,
                                      bookings::businessDayStart(call.db, call.business().businessId, call.now()));
            while (rows.step())
                waiting.push_back(rows.integer(0));
            // Sorting a copy keeps `given` in the order the client wants, which the positions
            // below need.
            std::vector<std::int64_t> sorted = given;
            std::sort(sorted.begin(), sorted.end());
            // The list must name each waiting entry exactly once. With 4, 7 and 9 waiting, [9, 4]
            // and [9, 4, 4] are both refused, so an entry that joined or left since the client's
            // last read cannot be missed.
            if (sorted != waiting)
                throw ApiError::conflict("queue_changed", "The queue changed. Try again.");
            // Positions restart from 1 in the given order: [9, 4, 7] gives entry 9 position 1,
            // entry 4 position 2 and entry 7 position 3.
            double position = 1;
            for (std::int64_t id : given)
                call.db.run("UPDATE queue_entries SET position = ? WHERE id = ?", position++, id);
            bookings::touch(call.db, branchId);
            return Reply{};
        },
        kManage);

    // ---- the front desk on any entry's booking ----
    router.post(
        "/businesses/{businessId}/bookings/{bookingId}/start",
        [](Call& call) -> Reply {
            const auto booking = bookingOfPath(call);
            const Entry entry = entryIn(call.db, booking, "waiting");
            start(call.db, booking, entry, employeeOfBody(call, booking.branchId), call.now());
            return Reply{};
        },
        kManage);
    router.post(
        "/businesses/{businessId}/bookings/{bookingId}/assign",
        [](Call& call) -> Reply {
            const auto booking = bookingOfPath(call);
            // A missing key is refused rather than read as null, since null has a meaning of its
            // own here: it removes the pin.
            if (!call.body.json().contains("employeeId"))
                throw ApiError::badRequest("Give \"employeeId\": an employee's id, or null for anyone.");
            const std::optional<std::int64_t> employee =
                call.body.has("employeeId") ? std::optional<std::int64_t>(employeeOfBody(call, booking.branchId))
                                            : std::nullopt;
            const Entry entry = entryIn(call.db, booking, "waiting");
            // The lines are found by the pin the entry had when it was read. An entry read again
            // after the update below would no longer match the lines of the previous employee.
            moveEntryLines(call.db, booking.id, entry, employee);
            call.db.run("UPDATE queue_entries SET pinned_employee_id = ? WHERE id = ?", employee, entry.id);
            bookings::touch(call.db, booking.branchId);
            return Reply{};
        },
        kManage);
    router.patch(
        "/businesses/{businessId}/bookings/{bookingId}",
        [](Call& call) -> Reply {
            const auto booking = bookingOfPath(call);
            // Kept optional so that a missing flag is an error and not taken as false.
            const auto priority = call.body.flag("priority");
            if (!priority) {
                FieldErrors errors;
                errors.add("priority", "Say whether this customer has priority.");
                errors.throwIfAny();
            }
            const Entry entry = entryIn(call.db, booking, "waiting");
            // Both searches below leave this entry out by id, so writing its new flag first does
            // not affect them. Taking priority away changes the flag only; the entry keeps its
            // position.
            call.db.run("UPDATE queue_entries SET is_priority = ? WHERE id = ?", *priority, entry.id);
            if (*priority) {
                // Ahead of everyone waiting without priority, behind those with it.
                auto first = call.db.query("SELECT MIN(position) FROM queue_entries WHERE branch_id = ? AND "
                                           "state = 'waiting' AND is_priority = 0 AND id <> ?",
                                           booking.branchId, entry.id);
                auto last = call.db.query("SELECT MAX(position) FROM queue_entries WHERE branch_id = ? AND "
                                          "state = 'waiting' AND is_priority = 1 AND id <> ?",
                                          booking.branchId, entry.id);
                // MIN over no rows still gives one row, holding NULL, so the null test is what
                // tells that no one else without priority is waiting. The entry then stays where
                // it is.
                if (first.step() && !first.isNull(0)) {
                    const double high = first.real(0);
                    // With no other priority entry, a point one below the first ordinary entry
                    // serves as the lower bound.
                    const double low = last.step() && !last.isNull(0) ? last.real(0) : high - 1;
                    // The entry goes halfway into the gap, so no other row needs a new position:
                    // priority entries up to 2 and the first ordinary one at 3 give 2.5. The
                    // position test moves it only forward, so an entry already ahead of the
                    // ordinary ones is not pushed back.
                    if (low < high)
                        call.db.run("UPDATE queue_entries SET position = ? WHERE id = ? AND position > ?",
                                    (low + high) / 2, entry.id, high);
                }
            }
            bookings::touch(call.db, booking.branchId);
            return Reply{};
        },
        kManage);
    router.post(
        "/businesses/{businessId}/bookings/{bookingId}/no-show",
        [](Call& call) -> Reply {
            const auto booking = bookingOfPath(call);
            const Entry entry = entryIn(call.db, booking, "waiting");
            // "left" takes the entry out of the waiting reads; the booking's status records why it
            // left.
            call.db.run("UPDATE queue_entries SET state = 'left' WHERE id = ?", entry.id);
            bookings::setStatus(call.db, booking.id, "no_show", call.now());
            return Reply{};
        },
        kManage);
    router.post(
        "/businesses/{businessId}/bookings/{bookingId}/cancel",
        [](Call& call) -> Reply {
            const auto booking = bookingOfPath(call);
            // A cancellation needs no reason; without one an empty string is stored.
            const std::string reason = reasonOfBody(call).value_or(std::string());
            // When there is an entry, its state alone decides whether the booking can be
            // cancelled. Only a booking without one is judged by its own status.
            if (auto entry = entryOf(call.db, booking.id)) {
                if (entry->state != "waiting")
                    throw invalidState(entry->state == "in_service"
                                           ? "This service is under way. Complete it instead."
                                           : "This customer is not waiting in the queue any more.");
                call.db.run("UPDATE queue_entries SET state = 'left' WHERE id = ?", entry->id);
            } else if (booking.status == "completed" || booking.status == "cancelled" ||
                       booking.status == "no_show") {
                throw invalidState("This booking is already closed.");
            }
            call.db.run("UPDATE bookings SET cancel_reason = ? WHERE id = ?", reason, booking.id);
            bookings::setStatus(call.db, booking.id, "cancelled", call.now());
            return Reply{};
        },
        kManage);
    router.post(
        "/businesses/{businessId}/bookings/{bookingId}/pause",
        [](Call& call) -> Reply {
            const auto booking = bookingOfPath(call);
            // Read before the entry is looked up, so a reason that is too long is reported even
            // when the service is not under way.
            const auto reason = reasonOfBody(call);
            pause(call.db, booking, entryIn(call.db, booking, "in_service"), reason, call.now());
            return Reply{};
        },
        kManage);
    router.post(
        "/businesses/{businessId}/bookings/{bookingId}/resume",
        [](Call& call) -> Reply {
            const auto booking = bookingOfPath(call);
            resume(call.db, booking, entryIn(call.db, booking, "in_service"), call.now());
            return Reply{};
        },
        kManage);
    for (const char* action : {"assist", "unassist"}) {
        // Captured by value in the handler, as the loop is long over when a request arrives.
        const bool adding = std::string_view(action) == "assist";
        router.post(
            std::string("/businesses/{businessId}/bookings/{bookingId}/") + action,
            [adding](Call& call) -> Reply {
                const auto booking = bookingOfPath(call);
                const std::int64_t employee = employeeOfBody(call, booking.branchId);
                const Entry entry = entryIn(call.db, booking, "in_service");
                // Only whether a row exists matters; the id it returns is the one asked for.
                const bool helping = call.db.integer("SELECT employee_id FROM queue_assistants WHERE entry_id = ? "
                                                     "AND employee_id = ?",
                                                     entry.id, employee)
                                         .has_value();
                // The serving employee has no assistant row, so they need a test of their own to
                // keep them from being added as their own helper.
                if (adding && (helping || entry.serving == employee))
                    throw invalidState(nameOf(call.db, employee) + " is already on this service.");
                if (!adding && !helping)
                    throw invalidState(nameOf(call.db, employee) + " is not helping on this service.");
                if (adding)
                    call.db.run("INSERT INTO queue_assistants (entry_id, employee_id, added_at) VALUES (?, ?, ?)",
                                entry.id, employee, call.now());
                else
                    call.db.run("DELETE FROM queue_assistants WHERE entry_id = ? AND employee_id = ?", entry.id,
                                employee);
                bookings::touch(call.db, booking.branchId);
                return Reply{};
            },
            kManage);
    }
    router.post(
        "/businesses/{businessId}/bookings/{bookingId}/complete",
        [](Call& call) -> Reply {
            const auto booking = bookingOfPath(call);
            complete(call.db, booking, entryIn(call.db, booking, "in_service"), call.now());
            return Reply{};
        },
        kManage);

    // ---- a staff member on their own entries ----
    router.post(
        "/staff/{businessId}/bookings/{bookingId}/start",
        [&forecasts](Call& call) -> Reply {
            const std::int64_t self = ownEmployee(call);
            const auto booking = bookingOfPath(call);
            const Entry entry = entryIn(call.db, booking, "waiting");
            // An empty expectation never equals an id, so a customer no one can be forecast for is
            // refused here; the front desk can still start them, as its route does not ask the
            // forecast.
            if (expectedEmployee(call.db, forecasts, entry, call.now()) != self)
                throw ApiError::forbidden("This customer is expected for someone else.");
            start(call.db, booking, entry, self, call.now());
            return Reply{};
        },
        kSelf);
    // Pause, resume and complete: only a service the caller gives.
    auto served = [](Call& call) {
        const std::int64_t self = ownEmployee(call);
        const auto booking = bookingOfPath(call);
        const Entry entry = entryIn(call.db, booking, "in_service");
        // Only the serving employee passes. An assistant on the same service is refused, and so is
        // anyone when no one is recorded as serving.
        if (entry.serving != self)
            throw ApiError::forbidden("This service is someone else's.");
        // Both are returned by value, so the handler acts on the very rows that were checked,
        // without reading them again.
        return std::make_pair(booking, entry);
    };
    router.post(
        "/staff/{businessId}/bookings/{bookingId}/pause",
        [served](Call& call) -> Reply {
            // The handlers hold a copy of `served`, which captures nothing, so it still works
            // after addRoutes has returned.
            const auto reason = reasonOfBody(call);
            const auto [booking, entry] = served(call);
            pause(call.db, booking, entry, reason, call.now());
            return Reply{};
        },
        kSelf);
    router.post(
        "/staff/{businessId}/bookings/{bookingId}/resume",
        [served](Call& call) -> Reply {
            const auto [booking, entry] = served(call);
            resume(call.db, booking, entry, call.now());
            return Reply{};
        },
        kSelf);
    router.post(
        "/staff/{businessId}/bookings/{bookingId}/complete",
        [served](Call& call) -> Reply {
            const auto [booking, entry] = served(call);
            complete(call.db, booking, entry, call.now());
            return Reply{};
        },
        kSelf);

    // ---- work statuses ----
    router.post(
        "/businesses/{businessId}/employees/{employeeId}/status",
        [](Call& call) -> Reply {
            const std::int64_t employeeId = call.id("employeeId");
            // The business is part of the lookup, so the branch check below runs only for an
            // employee of the caller's business.
            auto branch = call.db.integer("SELECT branch_id FROM employees WHERE id = ? AND business_id = ? AND "
                                          "status = 'active'",
                                          employeeId, call.business().businessId);
            if (!branch)
                throw ApiError::notFound("This employee was not found.");
            requireBranch(call.db, call.business(), *branch);
            const auto [status, minutes] =
                statusOfBody(call, {"available", "on_break", "unavailable", "off_shift"});
            // This route may set "off_shift", and may bring someone back from it with any other
            // status it takes; only a busy employee is refused or left as they are.
            setStatus(call, employeeId, status, minutes);
            return Reply{};
        },
        {Access::Signed, {"employees.status_override"}, std::nullopt});
    router.post(
        "/staff/{businessId}/status",
        [](Call& call) -> Reply {
            const std::int64_t self = ownEmployee(call);
            const auto [status, minutes] = statusOfBody(call, {"available", "on_break", "unavailable"});
            // Staff cannot leave off shift by choosing a status; that goes through the shift start
            // route, which always begins with "available".
            if (work_status::code(call.db, self, call.now()) == "off_shift")
                throw invalidState("Start your shift first.");
            setStatus(call, self, status, minutes);
            return Reply{};
        },
        kSelf);
    router.post(
        "/staff/{businessId}/shift/start",
        [](Call& call) -> Reply {
            const std::int64_t self = ownEmployee(call);
            // Without this check a repeated start would reset a break or a service under way to
            // "available".
            if (work_status::code(call.db, self, call.now()) != "off_shift")
                throw invalidState("Your shift has already started.");
            work_status::set(call.db, self, "available", std::nullopt, call.now());
            return Reply{};
        },
        kSelf);
    router.post(
        "/staff/{businessId}/shift/end",
        [](Call& call) -> Reply {
            const std::int64_t self = ownEmployee(call);
            const std::string current = work_status::code(call.db, self, call.now());
            if (current == "off_shift")
                throw invalidState("Your shift has already ended.");
            // Ending now would leave the service under way with an employee who is off shift.
            if (current == "busy")
                throw invalidState("Complete the service under way before you end your shift.");
            work_status::set(call.db, self, "off_shift", std::nullopt, call.now());
            return Reply{};
        },
        kSelf);
}

} // namespace tavimo::devserver
