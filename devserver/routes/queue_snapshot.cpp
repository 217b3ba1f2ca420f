/*
 * Forecasts who will serve each waiting customer and when, and builds the live queue's JSON around
 * that forecast. staffOf works out when each active employee is next free; estimates then goes
 * through the waiting entries in queue order, gives each to one employee and moves that employee's
 * free time on by the length of the services. An entry's result therefore depends on those ahead
 * of it, and the walk must keep to the queue's order. snapshot runs the forecast first and
 * attaches it to the waiting entries by entry id.
 */
#include "queue_snapshot.h"

#include "formats.h"
#include "records.h"
#include "routes/bookings_store.h"
#include "routes/work_status.h"

#include <algorithm>
#include <set>
#include <vector>

namespace tavimo::devserver::queue {
namespace {

// Wide on purpose: durations in minutes are multiplied by this and added to instants in
// milliseconds, so the arithmetic has to stay in 64 bits.
constexpr std::int64_t kMinuteMs = 60 * 1000;
// A preferred employee keeps the customer when they are free at most this much later than the first.
constexpr std::int64_t kPreferenceSlackMs = 15 * kMinuteMs;

// One employee during a forecast. freeAt starts as the real next free moment and is moved on in
// memory as customers are handed out; nothing of it is stored.
struct Staff {
    std::int64_t id = 0;
    std::set<std::int64_t> services;
    std::optional<std::int64_t> freeAt; // none: off shift, serves no one today
};

// The sort order matters beyond display: when two employees are free at the same moment, the
// forecast takes the one who comes first in this list.
std::vector<Staff> staffOf(Db& db, std::int64_t branchId, std::int64_t now) {
    std::vector<Staff> staff;
    auto rows = db.query("SELECT id FROM employees WHERE branch_id = ? AND status = 'active' "
                         "ORDER BY position, id",
                         branchId);
    while (rows.step()) {
        Staff person;
        person.id = rows.integer(0);
        auto done = db.query("SELECT service_id FROM service_employees WHERE employee_id = ?", person.id);
        while (done.step())
            person.services.insert(done.integer(0));
        const work_status::Status status = work_status::current(db, person.id, now);
        // Kept in the list without a free time, not left out, so that the forecast can tell
        // "nobody here does this" from "those who do it are off shift".
        if (status.code == "off_shift") {
            person.freeAt = std::nullopt;
        } else if (status.code == "busy") {
            // Free when the service under way should end (pauses push the end back).
            auto serving = db.query(
                "SELECT q.started_at, q.paused_seconds, q.paused_at, "
                "(SELECT COALESCE(SUM(duration_minutes), 0) FROM booking_services WHERE booking_id = q.booking_id) "
                "FROM queue_entries q WHERE q.serving_employee_id = ? AND q.state = 'in_service' "
                "ORDER BY q.started_at LIMIT 1",
                person.id);
            // Stands when no service row is found, which makes the employee free at once.
            std::int64_t end = now;
            if (serving.step()) {
                const std::int64_t started = serving.optInteger(0).value_or(now);
                std::int64_t paused = serving.integer(1) * 1000;
                // paused_seconds is counted apart from the pause still running, so that one is
                // added up to now. Started at 10:00 with 45 minutes of services, 300 paused
                // seconds and a pause since 10:20, at 10:30 the pauses come to 5 + 10 minutes and
                // the end to 11:00.
                if (auto pausedAt = serving.optInteger(2))
                    paused += now - *pausedAt;
                end = started + serving.integer(3) * kMinuteMs + paused;
            }
            // A service that has run over its time has an end in the past; the employee then
            // counts as free now, never earlier.
            person.freeAt = std::max(now, end);
        } else {
            // Only a break or an unavailable spell carries an end; an available employee has none
            // and is free now.
            person.freeAt = status.untilMs ? std::max(now, *status.untilMs) : now;
        }
        staff.push_back(std::move(person));
    }
    return staff;
}

} // namespace

// A single pass without looking back: an entry once placed is not moved to make room for a later
// one.
std::map<std::int64_t, Estimate> estimates(Db& db, std::int64_t branchId, std::int64_t now) {
    std::vector<Staff> staff = staffOf(db, branchId, now);
    std::map<std::int64_t, Estimate> out;
    const std::int64_t dayStart = bookings::businessDayStart(
        db, db.integer("SELECT business_id FROM branches WHERE id = ?", branchId).value_or(0), now);
    // Every waiting booking's services in one query, not one query per booking ahead.
    std::map<std::int64_t, std::vector<bookings::LineRow>> linesOf;
    auto lineRows = db.query("SELECT s.booking_id, s.service_id, s.duration_minutes FROM queue_entries q "
                             "JOIN booking_services s ON s.booking_id = q.booking_id "
                             "WHERE q.branch_id = ? AND q.state = 'waiting' AND q.business_day_start = ? "
                             "ORDER BY s.booking_id, s.position",
                             branchId, dayStart);
    while (lineRows.step()) {
        // Only the service and its duration are filled in, as the matching below needs nothing
        // else of the line.
        bookings::LineRow line{};
        line.serviceId = lineRows.integer(1);
        line.durationMinutes = static_cast<int>(lineRows.integer(2));
        linesOf[lineRows.integer(0)].push_back(std::move(line));
    }
    auto rows = db.query("SELECT id, booking_id, pinned_employee_id, preferred_employee_id FROM queue_entries "
                         "WHERE branch_id = ? AND state = 'waiting' AND business_day_start = ? "
                         "ORDER BY position, id",
                         branchId, dayStart);
    while (rows.step()) {
        const std::int64_t entryId = rows.integer(0);
        // A booking without lines gets an empty list here. The check below then holds for any
        // employee, and the entry takes up 0 minutes.
        const auto& lines = linesOf[rows.integer(1)];
        const auto pinned = rows.optInteger(2);
        const auto preferred = rows.optInteger(3);
        std::int64_t minutes = 0;
        for (const auto& line : lines)
            minutes += line.durationMinutes;

        // These point into `staff` so that the free time can be changed in place below; the vector
        // must not grow or shrink during the walk.
        Staff* first = nullptr;
        Staff* wished = nullptr;
        bool anyDoes = false;
        for (Staff& person : staff) {
            if (pinned && person.id != *pinned)
                continue;
            // One employee has to do the whole booking; its services are not split between
            // several.
            const bool does = std::all_of(lines.begin(), lines.end(), [&](const bookings::LineRow& line) {
                return person.services.count(line.serviceId) > 0;
            });
            if (!does)
                continue;
            // Set before the free time is looked at, which is what separates the two reasons given
            // below.
            anyDoes = true;
            if (!person.freeAt)
                continue;
            // Strictly earlier, so on a tie the employee found first stays.
            if (!first || *person.freeAt < *first->freeAt)
                first = &person;
            if (preferred && person.id == *preferred)
                wished = &person;
        }
        // `wished` passed the same tests as `first`, so `first` is set whenever `wished` is. With
        // the first one free at 10:00, a preferred employee free at 10:15 still gets the customer,
        // and one free at 10:16 does not.
        if (wished && *wished->freeAt <= *first->freeAt + kPreferenceSlackMs)
            first = wished;

        Estimate estimate;
        // An entry that cannot be placed takes nobody's time, so those behind it are forecast as
        // if it were not there.
        if (!first) {
            estimate.reason = anyDoes ? "no_one_available" : "no_one_does_these_services";
        } else {
            const std::int64_t start = *first->freeAt;
            // Part minutes are dropped: 90 seconds is a wait of 1.
            const int wait = static_cast<int>((start - now) / kMinuteMs);
            estimate.employeeId = first->id;
            estimate.startAt = start;
            estimate.waitMinutes = wait;
            // The margin grows with the wait but has a floor, and is wider on the late side. A
            // wait of 40 gives 40 - 8 = 32 to 40 + 13 = 53; a wait of 3 gives 0 to 13, as the low
            // end is held at 0.
            estimate.rangeLowMinutes = std::max(0, wait - std::max(5, wait / 5));
            estimate.rangeHighMinutes = wait + std::max(10, wait / 3);
            // The next entry sees this employee as taken: a start at 10:00 with 45 minutes of
            // services makes them free again at 10:45.
            first->freeAt = start + minutes * kMinuteMs;
        }
        out.emplace(entryId, std::move(estimate));
    }
    return out;
}

Json estimateJson(const Estimate& estimate) {
    return Json{{"employeeId", nullable(estimate.employeeId)},
                {"startAt", estimate.startAt ? Json(formatInstant(*estimate.startAt)) : Json()},
                {"waitMinutes", estimate.waitMinutes ? Json(*estimate.waitMinutes) : Json()},
                {"rangeLowMinutes", estimate.rangeLowMinutes ? Json(*estimate.rangeLowMinutes) : Json()},
                {"rangeHighMinutes", estimate.rangeHighMinutes ? Json(*estimate.rangeHighMinutes) : Json()},
                {"reason", nullable(estimate.reason)}};
}

Json snapshot(Db& db, std::int64_t businessId, std::int64_t branchId, std::int64_t now) {
    const std::map<std::int64_t, Estimate> forecast = estimates(db, branchId, now);
    Json entries = Json::array();
    // The same states and day start as the forecast uses for waiting entries, plus those in
    // service. The CASE sorts each group by its own measure, position or start time.
    auto rows = db.query(
        "SELECT q.id, q.booking_id, q.state, q.token, q.kind, c.name, c.is_vip, q.is_priority, "
        "q.serving_employee_id, q.pinned_employee_id, q.started_at, q.paused_seconds, q.paused_at, "
        "q.pause_reason, b.scheduled_start_at, b.payment_status, b.type "
        "FROM queue_entries q JOIN bookings b ON b.id = q.booking_id JOIN customers c ON c.id = b.customer_id "
        "WHERE q.branch_id = ? AND q.business_day_start = ? AND q.state IN ('waiting', 'in_service') "
        "ORDER BY q.state = 'waiting', CASE WHEN q.state = 'waiting' THEN q.position ELSE q.started_at END, q.id",
        branchId, bookings::businessDayStart(db, businessId, now));
    while (rows.step()) {
        const std::int64_t id = rows.integer(0);
        const std::int64_t bookingId = rows.integer(1);
        const bool serving = rows.text(2) == "in_service";
        std::string services;
        int minutes = 0;
        // Names and minutes come from the same lines, so the text and the total agree.
        for (const auto& line : bookings::lines(db, bookingId)) {
            services += (services.empty() ? "" : ", ") + line.name;
            minutes += line.durationMinutes;
        }
        std::string assistants;
        auto helpers = db.query("SELECT e.name FROM queue_assistants a JOIN employees e ON e.id = a.employee_id "
                                "WHERE a.entry_id = ? ORDER BY a.added_at, e.id",
                                id);
        while (helpers.step())
            assistants += (assistants.empty() ? "" : ", ") + helpers.text(0);

        Json entry = Json::object();
        entry["id"] = id;
        entry["bookingId"] = bookingId;
        entry["state"] = rows.text(2);
        entry["token"] = rows.text(3);
        entry["kind"] = rows.text(4);
        entry["customerName"] = rows.text(5);
        entry["isVip"] = rows.flag(6);
        entry["isPriority"] = rows.flag(7);
        entry["services"] = services;
        entry["durationMinutes"] = minutes;
        entry["servingEmployeeId"] = nullable(rows.optInteger(8));
        entry["pinnedEmployeeId"] = nullable(rows.optInteger(9));
        auto estimate = forecast.find(id);
        // An entry in service already has its employee and start, so it carries no forecast.
        entry["estimate"] = !serving && estimate != forecast.end() ? estimateJson(estimate->second) : Json();
        const auto started = rows.optInteger(10);
        entry["startedAt"] = started ? Json(formatInstant(*started)) : Json();
        entry["pausedSeconds"] = serving ? Json(rows.integer(11)) : Json();
        entry["paused"] = serving && !rows.isNull(12);
        // A reason is given only while the pause lasts; one left in the row after it has ended is
        // not shown.
        entry["pauseReason"] = serving && !rows.isNull(12) ? nullable(rows.optText(13)) : Json();
        entry["assistants"] = assistants.empty() ? Json() : Json(assistants);
        const auto scheduled = rows.optInteger(14);
        entry["scheduledAt"] = scheduled ? Json(formatInstant(*scheduled)) : Json();
        entry["paymentStatus"] = rows.text(15);
        entries.push_back(std::move(entry));
    }

    Json employees = Json::array();
    auto staff = db.query("SELECT id, name FROM employees WHERE branch_id = ? AND status = 'active' "
                          "ORDER BY position, id",
                          branchId);
    while (staff.step())
        employees.push_back(Json{{"id", staff.integer(0)},
                                 {"name", staff.text(1)},
                                 {"workStatus", work_status::code(db, staff.integer(0), now)}});

    return Json{{"version", bookings::version(db, branchId)},
                {"changed", true},
                {"serverTime", formatInstant(now)},
                {"entries", std::move(entries)},
                {"employees", std::move(employees)}};
}

} // namespace tavimo::devserver::queue
