/*
 * Assembles the JSON that a branch's live queue is drawn from. The forecast is taken first, then
 * service lines and helper names are gathered into two maps with one query apiece, and then the
 * open entries are walked and matched with these by booking or entry id. The queue queries share
 * one day start, so the maps cover the same entries as the walk, and one `now` serves the
 * forecast, the work statuses and serverTime. Statuses that have run out are to be settled before
 * the call, so that the version returned counts them as a change.
 */
#include "queue_snapshot.h"

#include "formats.h"
#include "records.h"
#include "routes/bookings/bookings_store.h"
#include "routes/queue/work_status.h"

#include <map>
#include <string>

namespace tavimo::devserver::queue {

// The tests ask whether the optional is filled, not whether its value is non-zero: a wait of 0
// minutes goes out as 0, and only a missing value as null.
Json estimateJson(const Estimate& estimate) {
    return Json{{"employeeId", nullable(estimate.employeeId)},
                {"startAt", estimate.startAt ? Json(formatInstant(*estimate.startAt)) : Json()},
                {"waitMinutes", estimate.waitMinutes ? Json(*estimate.waitMinutes) : Json()},
                {"rangeLowMinutes", estimate.rangeLowMinutes ? Json(*estimate.rangeLowMinutes) : Json()},
                {"rangeHighMinutes", estimate.rangeHighMinutes ? Json(*estimate.rangeHighMinutes) : Json()},
                {"reason", nullable(estimate.reason)}};
}

Json snapshot(Db& db, Forecasts& forecasts, std::int64_t businessId, std::int64_t branchId, std::int64_t now) {
    const std::map<std::int64_t, Estimate> forecast = forecasts.estimates(db, branchId, now);
    const std::int64_t dayStart = bookings::businessDayStart(db, businessId, now);
    // The services and the helpers of every open entry of the day, one query each for the whole list (a
    // query per entry costs more than the rest of the snapshot on a busy day).
    constexpr const char* kOpenEntries =
        "SELECT id, booking_id FROM queue_entries WHERE branch_id = ?1 AND business_day_start = ?2 AND "
        "state IN ('waiting', 'in_service')";
    // Running totals of one booking; the map's operator[] creates them empty when the booking's
    // first line is read.
    struct Lines {
        std::string names;
        int minutes = 0;
    };
    std::map<std::int64_t, Lines> servicesOf;  // by booking
    // kOpenEntries yields two columns while IN takes one, so it is wrapped in a further SELECT.
    // Its numbered ?1 and ?2 keep meaning the branch and the day start wherever the text is
    // placed. Sorting by position joins the names in the booking's own order.
    auto lines = db.query(std::string("SELECT s.booking_id, s.name, s.duration_minutes FROM booking_services s "
                                      "WHERE s.booking_id IN (SELECT booking_id FROM (") +
                              kOpenEntries + ")) ORDER BY s.booking_id, s.position",
                          branchId, dayStart);
    while (lines.step()) {
        Lines& of = servicesOf[lines.integer(0)];
        // The separator goes in only from the second name on: "Cut" of 30 minutes and "Wash" of 10
        // end as "Cut, Wash" and 40.
        of.names += (of.names.empty() ? "" : ", ") + lines.text(1);
        of.minutes += static_cast<int>(lines.integer(2));
    }
    // Helpers belong to the queue entry and not to its booking, so this map has another key than
    // servicesOf; mixing up the two ids would show the wrong names.
    std::map<std::int64_t, std::string> assistantsOf;  // by entry
    auto helpers = db.query(std::string("SELECT a.entry_id, e.name FROM queue_assistants a "
                                        "JOIN employees e ON e.id = a.employee_id "
                                        "WHERE a.entry_id IN (SELECT id FROM (") +
                                kOpenEntries + ")) ORDER BY a.entry_id, a.added_at, e.id",
                            branchId, dayStart);
    while (helpers.step()) {
        std::string& names = assistantsOf[helpers.integer(0)];
        names += (names.empty() ? "" : ", ") + helpers.text(1);
    }

    Json entries = Json::array();
    // `q.state = 'waiting'` is 0 for an entry in service and 1 for a waiting one, which puts those
    // in service first. They are then sorted by start time, the waiting ones by position, and the
    // id settles ties so that the order stays the same between polls.
    auto rows = db.query(
        "SELECT q.id, q.booking_id, q.state, q.token, q.kind, c.name, c.is_vip, q.is_priority, "
        "q.serving_employee_id, q.pinned_employee_id, q.started_at, q.paused_seconds, q.paused_at, "
        "q.pause_reason, b.scheduled_start_at, b.payment_status, b.type "
        "FROM queue_entries q JOIN bookings b ON b.id = q.booking_id JOIN customers c ON c.id = b.customer_id "
        "WHERE q.branch_id = ? AND q.business_day_start = ? AND q.state IN ('waiting', 'in_service') "
        "ORDER BY q.state = 'waiting', CASE WHEN q.state = 'waiting' THEN q.position ELSE q.started_at END, q.id",
        branchId, dayStart);
    while (rows.step()) {
        const std::int64_t id = rows.integer(0);
        const std::int64_t bookingId = rows.integer(1);
        const bool serving = rows.text(2) == "in_service";
        // Looked up with find because a booking without service lines has no key; it goes out
        // below with an empty text and 0 minutes.
        const auto services = servicesOf.find(bookingId);
        const auto assistants = assistantsOf.find(id);

        Json entry = Json::object();
        entry["id"] = id;
        entry["bookingId"] = bookingId;
        entry["state"] = rows.text(2);
        entry["token"] = rows.text(3);
        entry["kind"] = rows.text(4);
        entry["customerName"] = rows.text(5);
        entry["isVip"] = rows.flag(6);
        entry["isPriority"] = rows.flag(7);
        entry["services"] = services != servicesOf.end() ? services->second.names : std::string();
        entry["durationMinutes"] = services != servicesOf.end() ? services->second.minutes : 0;
        entry["servingEmployeeId"] = nullable(rows.optInteger(8));
        entry["pinnedEmployeeId"] = nullable(rows.optInteger(9));
        auto estimate = forecast.find(id);
        // Null for an entry in service, and also for a waiting one that the forecast does not
        // hold.
        entry["estimate"] = !serving && estimate != forecast.end() ? estimateJson(estimate->second) : Json();
        const auto started = rows.optInteger(10);
        entry["startedAt"] = started ? Json(formatInstant(*started)) : Json();
        // The stored seconds go out as they are; a pause still running is told by "paused" beside
        // them.
        entry["pausedSeconds"] = serving ? Json(rows.integer(11)) : Json();
        entry["paused"] = serving && !rows.isNull(12);
        entry["pauseReason"] = serving && !rows.isNull(12) ? nullable(rows.optText(13)) : Json();
        // No helpers is null here, whereas no services is an empty text above.
        entry["assistants"] = assistants != assistantsOf.end() && !assistants->second.empty()
                                  ? Json(assistants->second)
                                  : Json();
        const auto scheduled = rows.optInteger(14);
        entry["scheduledAt"] = scheduled ? Json(formatInstant(*scheduled)) : Json();
        entry["paymentStatus"] = rows.text(15);
        entries.push_back(std::move(entry));
    }

    Json employees = Json::array();
    auto staff = db.query("SELECT id, name FROM employees WHERE branch_id = ? AND status = 'active' "
                          "ORDER BY position, id",
                          branchId);
    // The status is worked out for each employee at `now`, so someone with an entry in service
    // reads "busy" whatever status is stored for them.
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
