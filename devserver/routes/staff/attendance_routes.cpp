/*
 * Serves the attendance pages: lists records with their figures as JSON or CSV, sums them per
 * employee, shows a record's history, and lets a manager add, correct or delete records. Reading
 * goes from rangeOf to recordsIn to figuresOf, which computes worked, late and early minutes on
 * each request, since none of them is stored. Adding and correcting run in a fixed order:
 * readTimes, refuseOverlap, the write, logChange, then followRecords, which has to see the
 * finished write. Deleting only marks the row and then takes the same last two steps. seedDemo
 * fills the same tables with 45 days of repeatable sample records.
 */
#include "attendance_routes.h"

#include "business_day.h"
#include "formats.h"
#include "routes/staff/attendance_book.h"
#include "routes/queue/work_status.h"
#include "seed.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace tavimo::devserver {
namespace {

constexpr std::int64_t kMinute = 60LL * 1000;

using attendance_book::Planned;
using attendance_book::plannedShift;

// recordsIn and recordOf fill this by position, so the order of the members must match the columns
// of their SELECT lists.
struct Record {
    std::int64_t id = 0, employeeId = 0, branchId = 0, clockIn = 0;
    std::optional<std::int64_t> clockOut;
    bool corrected = false;
    std::string employeeName, branchName;
};

// What is derived from one record. The minute fields are whole minutes with the rest cut off, and
// lateMinutes and earlyMinutes stay 0 unless their flag is set.
struct Figures {
    std::string date;
    int worked = 0, breaks = 0, lateMinutes = 0, earlyMinutes = 0;
    bool late = false, leftEarly = false;
    Planned planned;
};

Figures figuresOf(Db& db, const Record& record, const TimeZone& zone, std::int64_t now) {
    Figures f;
    const LocalDay day = zone.dayAt(record.clockIn);
    f.date = day.date;
    // An open record is measured up to now. A check-in entered by hand may lie up to five minutes
    // ahead, so the later of the two is taken and the length never goes below zero.
    const std::int64_t end = record.clockOut.value_or(std::max(now, record.clockIn));
    const std::int64_t breakMs = attendance_book::breakMs(db, record.id, record.clockIn, end);
    f.breaks = int(breakMs / kMinute);
    // Breaks are taken off in milliseconds before rounding down: 09:00 to 17:00 with a 30 minute
    // break gives 480 - 30 = 450 minutes.
    f.worked = int(std::max<std::int64_t>(0, end - record.clockIn - breakMs) / kMinute);
    f.planned = plannedShift(db, record.employeeId, record.branchId, day, zone);
    const attendance_book::PlaceInDay place =
        attendance_book::placeInDay(db, record.employeeId, record.id, record.clockIn, day);
    // The flag needs more than the grace, but the minutes run from the planned start: 09:07
    // against 09:00 is 7 minutes late, not 2. isLate is true only when a start exists, so reading
    // planned.starts below is sound.
    if (place.first && attendance_book::isLate(f.planned, record.clockIn)) {
        f.late = true;
        f.lateMinutes = int((record.clockIn - *f.planned.starts) / kMinute);
    }
    // Leaving early has no grace, so a check-out ten seconds before the planned end sets the flag
    // with 0 minutes. An open record has no check-out yet and cannot count as early.
    if (place.last && f.planned.ends && record.clockOut && *record.clockOut < *f.planned.ends) {
        f.leftEarly = true;
        f.earlyMinutes = int((*f.planned.ends - *record.clockOut) / kMinute);
    }
    return f;
}

Json instantOrNull(const std::optional<std::int64_t>& ms) {
    return ms ? Json(formatInstant(*ms)) : Json();
}

// The range of a list: both days required and readable, at most a year apart.
std::pair<LocalDay, LocalDay> rangeOf(Call& call) {
    const std::int64_t businessId = call.business().businessId;
    const auto from = businessDate(call.db, businessId, call.queryValue("from").value_or(""));
    const auto to = businessDate(call.db, businessId, call.queryValue("to").value_or(""));
    if (!from || !to)
        throw ApiError::badRequest("Give the first and last day as yyyy-MM-dd.");
    // The second test measures from the start of the first day to the start of the last, and lets
    // through up to 400 days.
    if (to->endMs < from->startMs || to->startMs - from->startMs > 400LL * 24 * 60 * kMinute)
        throw ApiError::badRequest("Choose a range of at most a year, the first day first.");
    return {*from, *to};
}

std::vector<Record> recordsIn(Call& call, const LocalDay& from, const LocalDay& to, const BranchScope& scope) {
    std::vector<Record> list;
    // A record is picked by its check-in alone, so one that runs past midnight belongs to the day
    // it began. The end bound is exclusive, being the end of the last day. A null scope switches
    // the branch test off, and otherwise json_each unpacks the scope's list of branch ids; the
    // scope is bound twice because the condition names it twice.
    auto rows = call.db.query(
        "SELECT a.id, a.employee_id, a.branch_id, a.clock_in_at, a.clock_out_at, a.corrected, e.name, b.name "
        "FROM attendance_records a JOIN employees e ON e.id = a.employee_id JOIN branches b ON b.id = a.branch_id "
        "WHERE a.business_id = ? AND a.deleted_at IS NULL AND a.clock_in_at >= ? AND a.clock_in_at < ? AND "
        "(? IS NULL OR a.branch_id IN (SELECT value FROM json_each(?))) ORDER BY a.clock_in_at DESC, a.id DESC",
        call.business().businessId, from.startMs, to.endMs, scope.sql(), scope.sql());
    while (rows.step())
        list.push_back({rows.integer(0), rows.integer(1), rows.integer(2), rows.integer(3), rows.optInteger(4),
                        rows.flag(5), rows.text(6), rows.text(7)});
    return list;
}

std::string csvField(const std::string& text) {
    // Text without separators, quotes, line breaks or a leading formula character goes out
    // unquoted.
    if (text.find_first_of(",\"\n\r") == std::string::npos && (text.empty() || (text[0] != '=' && text[0] != '+' &&
                                                                                  text[0] != '-' && text[0] != '@')))
        return text;
    std::string out = "\"";
    // A leading formula character is defused, so a name never runs as a spreadsheet formula.
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
        out += '\'';
    // Quotes inside a quoted field are doubled, so Ann "Jo" Lee, Jr becomes "Ann ""Jo"" Lee, Jr".
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The record of the path, in the business (404) and a branch the caller may use (403).
Record recordOf(Call& call) {
    // A deleted record counts as not found here, so it can be neither corrected nor deleted a
    // second time.
    auto rows = call.db.query(
        "SELECT a.id, a.employee_id, a.branch_id, a.clock_in_at, a.clock_out_at, a.corrected, e.name "
        "FROM attendance_records a JOIN employees e ON e.id = a.employee_id "
        "WHERE a.id = ? AND a.business_id = ? AND a.deleted_at IS NULL",
        call.id("recordId"), call.business().businessId);
    if (!rows.step())
        throw ApiError::notFound("This record was not found.");
    // The query does not join the branch, so branchName stays empty; the callers do not read it.
    Record record{rows.integer(0), rows.integer(1), rows.integer(2), rows.integer(3), rows.optInteger(4), rows.flag(5),
                  rows.text(6), {}};
    if (!call.business().mayUseBranch(record.branchId))
        throw ApiError::forbidden("You don't have access to this branch.");
    return record;
}

struct Times {
    std::int64_t clockIn = 0;
    std::optional<std::int64_t> clockOut;
    std::string reason;
};

// Collects problems in errors instead of throwing. After an unreadable check-in clockIn is still
// 0, so the caller must call throwIfAny before using the result.
Times readTimes(Call& call, FieldErrors& errors, bool mustHaveOut) {
    Times times;
    const auto in = call.body.text("clockInAt");
    const auto out = call.body.text("clockOutAt");
    times.reason = call.body.trimmed("reason");
    const auto clockIn = in ? parseInstant(*in) : std::nullopt;
    if (!clockIn)
        errors.add("clockInAt", "Choose the check-in time.");
    else
        times.clockIn = *clockIn;
    // The check-out may be left out unless mustHaveOut is set. Corrections set it for closed
    // records, so a correction cannot reopen one, while an open record may be given a check-out or
    // stay open.
    if (out) {
        times.clockOut = parseInstant(*out);
        if (!times.clockOut)
            errors.add("clockOutAt", "Choose the check-out time.");
        else if (clockIn && *times.clockOut <= *clockIn)
            errors.add("clockOutAt", "The check-out must be after the check-in.");
    } else if (mustHaveOut) {
        errors.add("clockOutAt", "This record has a check-out: give its time.");
    }
    // Five minutes of leeway allow for a client clock that runs a little ahead of the server's.
    if (clockIn && *clockIn > call.now() + 5 * kMinute)
        errors.add("clockInAt", "The check-in cannot be in the future.");
    // Skipped when the check-out already has an error, so the field gets one message.
    if (times.clockOut && *times.clockOut > call.now() + 5 * kMinute && !errors.has("clockOutAt"))
        errors.add("clockOutAt", "The check-out cannot be in the future.");
    return times;
}

void refuseOverlap(Db& db, std::int64_t employeeId, const Times& times, std::int64_t except, const std::string& name,
                   std::int64_t now) {
    // An open entry is taken to reach to now. The extra millisecond makes the strict comparison
    // below also catch a record that begins exactly at that instant.
    const std::int64_t end = times.clockOut.value_or(std::max(now, times.clockIn) + 1);
    // Stretches that merely touch are allowed: a record ending at 12:00 does not clash with one
    // starting at 12:00. A stored record that is still open counts as endless, so it clashes with
    // whatever ends after its check-in. The record being corrected is left out through except, and
    // new records pass 0, which is no row's id.
    if (db.integer("SELECT id FROM attendance_records WHERE employee_id = ? AND deleted_at IS NULL AND id != ? AND "
                   "clock_in_at < ? AND IFNULL(clock_out_at, ?) > ?",
                   employeeId, except, end, std::numeric_limits<std::int64_t>::max(), times.clockIn))
        throw ApiError::conflict("overlap", "This overlaps another record of " + name + ".");
}

// A created entry has no old times and a deleted one no new times. Callers pass the old values
// from a copy read before their update, since the row no longer holds them afterwards.
void logChange(Db& db, std::int64_t recordId, const char* action, std::int64_t by, std::int64_t at,
               std::optional<std::int64_t> oldIn, std::optional<std::int64_t> oldOut, std::optional<std::int64_t> newIn,
               std::optional<std::int64_t> newOut, const std::string& reason) {
    db.run("INSERT INTO attendance_changes (record_id, action, by_user_id, at, old_clock_in_at, old_clock_out_at, "
           "new_clock_in_at, new_clock_out_at, reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           recordId, action, by, at, oldIn, oldOut, newIn, newOut, reason);
}

// After a record was added, corrected or deleted by hand: the employee's work status follows whether a
// record is open now (checked in: no longer off shift; none open: off shift unless serving someone), so the
// card's check-in or check-out is the one that works.
void followRecords(Db& db, std::int64_t employeeId, std::int64_t now) {
    // Looks the open record up again, so this must run after the change has been written.
    const bool open = attendance_book::openRecord(db, employeeId).has_value();
    const std::string status = work_status::code(db, employeeId, now);
    if (open && status == "off_shift")
        work_status::set(db, employeeId, "available", std::nullopt, now);
    else if (!open && status != "off_shift" && status != "busy")
        work_status::set(db, employeeId, "off_shift", std::nullopt, now);
}

// The three reading routes use kView, and the three that change records use kManage.
const RouteOptions kView{Access::Signed, {"employees.view"}, std::nullopt};
const RouteOptions kManage{Access::Signed, {"attendance.manage"}, std::nullopt};

} // namespace

void AttendanceRoutes::addRoutes(Router& router) {
    // The handlers run long after this function has returned. Capturing this reference binds them
    // to the context itself and not to the local name, so the context must outlive the router.
    ServerContext& server = m_server;

    router.get(
        "/businesses/{businessId}/attendance",
        [&server](Call& call) -> Reply {
            const auto [from, to] = rangeOf(call);
            const auto zone = businessZone(call.db, call.business().businessId);
            const bool csv = call.queryValue("format").value_or("") == "csv";
            // The export covers the caller's branches only (not the whole business).
            BranchScope scope;
            // The JSON list takes its scope from the request. The export builds its own: a member
            // limited to branches 3 and 5 gets "[3,5]", the form that recordsIn unpacks, and a
            // member without a list keeps the default scope.
            if (!csv)
                scope = call.branchScope();
            else if (call.business().branchIds)
                scope.branchList = Json(*call.business().branchIds).dump();
            const std::vector<Record> records = recordsIn(call, from, to, scope);
            // Taken once, so that open records in one answer are all measured up to the same
            // instant.
            const std::int64_t now = server.now();
            if (csv) {
                std::string out = "date,employee,branch,check_in,check_out,worked_minutes,break_minutes,late_minutes,"
                                  "left_early_minutes,corrected\r\n";
                for (const Record& r : records) {
                    const Figures f = figuresOf(call.db, r, *zone, now);
                    // The fields follow the header's order. Only the names are free text and need
                    // csvField; the rest are dates, numbers and fixed words. An open record leaves
                    // check_out empty.
                    out += f.date + "," + csvField(r.employeeName) + "," + csvField(r.branchName) + "," +
                           formatInstant(r.clockIn) + "," + (r.clockOut ? formatInstant(*r.clockOut) : "") + "," +
                           std::to_string(f.worked) + "," + std::to_string(f.breaks) + "," +
                           std::to_string(f.late ? f.lateMinutes : 0) + "," +
                           std::to_string(f.leftEarly ? f.earlyMinutes : 0) + "," + (r.corrected ? "yes" : "no") +
                           "\r\n";
                }
                return rawReply("text/csv; charset=utf-8", std::move(out));
            }
            Json list = Json::array();
            for (const Record& r : records) {
                const Figures f = figuresOf(call.db, r, *zone, now);
                list.push_back(Json{{"id", r.id},
                                    {"date", f.date},
                                    {"employeeName", r.employeeName},
                                    {"clockInAt", formatInstant(r.clockIn)},
                                    {"clockOutAt", instantOrNull(r.clockOut)},
                                    {"open", !r.clockOut.has_value()},
                                    {"workedMinutes", f.worked},
                                    {"breakMinutes", f.breaks},
                                    {"plannedStart", instantOrNull(f.planned.starts)},
                                    {"plannedEnd", instantOrNull(f.planned.ends)},
                                    {"late", f.late},
                                    {"lateMinutes", f.lateMinutes},
                                    {"leftEarly", f.leftEarly},
                                    {"earlyMinutes", f.earlyMinutes},
                                    {"corrected", r.corrected}});
            }
            return Reply{200, Json{{"records", std::move(list)}}};
        },
        kView);

    router.get(
        "/businesses/{businessId}/attendance/summary",
        [&server](Call& call) -> Reply {
            const auto [from, to] = rangeOf(call);
            const auto zone = businessZone(call.db, call.business().businessId);
            struct Row {
                std::string name;
                // A set of dates, so two records on one day count as one day worked.
                std::set<std::string> days;
                int worked = 0, breaks = 0, late = 0, early = 0, corrected = 0;
            };
            // One row per employee, even of two who share a name; listed by name.
            std::map<std::pair<std::string, std::int64_t>, Row> rows;
            // Every record in range adds to its employee's row, so an employee without records in
            // the range does not appear.
            for (const Record& r : recordsIn(call, from, to, call.branchScope())) {
                const Figures f = figuresOf(call.db, r, *zone, server.now());
                Row& row = rows[{r.employeeName, r.employeeId}];
                row.name = r.employeeName;
                row.days.insert(f.date);
                row.worked += f.worked;
                row.breaks += f.breaks;
                // Only a day's first record can be late and only its last can leave early, so
                // these sums count days even when a day has several records. The corrected sum
                // below counts records.
                row.late += f.late;
                row.early += f.leftEarly;
                row.corrected += r.corrected;
            }
            Json list = Json::array();
            for (const auto& [key, row] : rows)
                list.push_back(Json{{"name", row.name},
                                    {"daysWorked", int(row.days.size())},
                                    {"workedMinutes", row.worked},
                                    {"breakMinutes", row.breaks},
                                    {"late", row.late},
                                    {"leftEarly", row.early},
                                    {"corrected", row.corrected}});
            return Reply{200, Json{{"employees", std::move(list)}}};
        },
        kView);

    router.get(
        "/businesses/{businessId}/attendance/{recordId}/history",
        [](Call& call) -> Reply {
            // Deleted records are not filtered out, unlike in recordOf, so their history can still
            // be read.
            auto row = call.db.query("SELECT branch_id FROM attendance_records WHERE id = ? AND business_id = ?",
                                     call.id("recordId"), call.business().businessId);
            if (!row.step())
                throw ApiError::notFound("This record was not found.");
            if (!call.business().mayUseBranch(row.integer(0)))
                throw ApiError::forbidden("You don't have access to this branch.");
            Json list = Json::array();
            // The left join keeps entries without a user, such as those whose user was removed
            // since, and shows them under a fixed name. Entries come oldest first, with the id
            // settling equal times.
            auto changes = call.db.query(
                "SELECT c.action, IFNULL(u.name, 'Tavimo'), c.at, c.old_clock_in_at, c.old_clock_out_at, "
                "c.new_clock_in_at, c.new_clock_out_at, c.reason FROM attendance_changes c "
                "JOIN attendance_records r ON r.id = c.record_id LEFT JOIN users u ON u.id = c.by_user_id "
                // A check-in is not a change; a record someone added by hand is.
                "WHERE c.record_id = ? AND (c.action != 'created' OR (r.corrected = 1 AND c.by_user_id IS NOT NULL)) "
                "ORDER BY c.at, c.id",
                call.id("recordId"));
            while (changes.step())
                list.push_back(Json{{"action", changes.text(0)},
                                    {"by", changes.text(1)},
                                    {"at", formatInstant(changes.integer(2))},
                                    {"old", {{"clockInAt", instantOrNull(changes.optInteger(3))},
                                             {"clockOutAt", instantOrNull(changes.optInteger(4))}}},
                                    {"new", {{"clockInAt", instantOrNull(changes.optInteger(5))},
                                             {"clockOutAt", instantOrNull(changes.optInteger(6))}}},
                                    {"reason", changes.text(7)}});
            return Reply{200, Json{{"history", std::move(list)}}};
        },
        kView);

    router.post(
        "/businesses/{businessId}/attendance",
        [&server](Call& call) -> Reply {
            const Member& member = call.business();
            FieldErrors errors;
            // A missing employee is gathered with the problems in the times, so the form gets all
            // of them in one answer.
            const auto employeeId = call.body.integer("employeeId");
            if (!employeeId)
                errors.add("employeeId", "Choose the employee.");
            const Times times = readTimes(call, errors, false);
            errors.throwIfAny();
            // The branch comes from the employee's own row and not from the request, and the
            // caller's access is checked against it. An employee who is not active gives the same
            // 404 as an unknown one.
            auto row = call.db.query("SELECT branch_id, name FROM employees WHERE id = ? AND business_id = ? AND "
                                     "status = 'active'",
                                     *employeeId, member.businessId);
            if (!row.step())
                throw ApiError::notFound("This employee was not found.");
            const std::int64_t branchId = row.integer(0);
            if (!member.mayUseBranch(branchId))
                throw ApiError::forbidden("You don't have access to this branch.");
            const std::int64_t now = server.now();
            refuseOverlap(call.db, *employeeId, times, 0, row.text(1), now);
            // The record is stored as corrected from the start. Together with the user id in its
            // 'created' entry, that is what makes the history route show it as added by hand.
            call.db.run("INSERT INTO attendance_records (business_id, branch_id, employee_id, clock_in_at, clock_out_at, "
                        "corrected, created_at) VALUES (?, ?, ?, ?, ?, 1, ?)",
                        member.businessId, branchId, *employeeId, times.clockIn, times.clockOut, now);
            const std::int64_t id = call.db.lastInsertId();
            logChange(call.db, id, "created", call.signedIn().userId, now, std::nullopt, std::nullopt, times.clockIn,
                      times.clockOut, times.reason);
            followRecords(call.db, *employeeId, now);
            return Reply{201, Json{{"record", {{"id", id}}}}};
        },
        kManage);

    router.patch(
        "/businesses/{businessId}/attendance/{recordId}",
        [&server](Call& call) -> Reply {
            const Record record = recordOf(call);
            FieldErrors errors;
            // Passing whether the record is closed is what obliges the caller to send a check-out
            // for it.
            const Times times = readTimes(call, errors, record.clockOut.has_value());
            errors.throwIfAny();
            const std::int64_t now = server.now();
            refuseOverlap(call.db, record.employeeId, times, record.id, record.employeeName, now);
            // Both times are replaced as a pair. The previous ones survive in record, which was
            // read before this update and supplies the old values of the history entry.
            call.db.run("UPDATE attendance_records SET clock_in_at = ?, clock_out_at = ?, corrected = 1 WHERE id = ?",
                        times.clockIn, times.clockOut, record.id);
            logChange(call.db, record.id, "corrected", call.signedIn().userId, now, record.clockIn, record.clockOut,
                      times.clockIn, times.clockOut, times.reason);
            followRecords(call.db, record.employeeId, now);
            return Reply{200, Json::object()};
        },
        kManage);

    router.post(
        "/businesses/{businessId}/attendance/{recordId}/delete",
        [&server](Call& call) -> Reply {
            const Record record = recordOf(call);
            const std::string reason = call.body.trimmed("reason");
            // Deleting requires a reason, whereas adding and correcting accept an empty one.
            if (reason.size() < 3)
                throw ApiError(422, "validation_failed", "Give a reason of at least 3 characters.")
                    .field("reason", "Give a reason of at least 3 characters.");
            const std::int64_t now = server.now();
            // Only the mark is set; the row and its times stay, so the history keeps a record to
            // refer to.
            call.db.run("UPDATE attendance_records SET deleted_at = ? WHERE id = ?", now, record.id);
            logChange(call.db, record.id, "deleted", call.signedIn().userId, now, record.clockIn, record.clockOut,
                      std::nullopt, std::nullopt, reason);
            // If the deleted record was the open one, the employee goes off shift here unless
            // busy.
            followRecords(call.db, record.employeeId, now);
            return Reply{200, Json::object()};
        },
        kManage);
}

void AttendanceRoutes::seedDemo(Db& db, DemoSeed& seed) {
    if (seed.employeeIds.empty())
        return;
    const std::int64_t now = m_server.now();
    const auto zone = businessZone(db, seed.salonId);
    const LocalDay today = zone->dayAt(now);
    int made = 0, corrected = 0;
    bool deleted = false;
    // Runs from the oldest day to yesterday; today is left without sample records.
    for (int back = 45; back >= 1; --back) {
        // Days by the calendar, never by 24-hour steps: one local day after another.
        const LocalDay day = zone->dayAt(today.startMs - std::int64_t(back) * 24 * 60 * kMinute + 12 * 60 * kMinute);
        for (size_t i = 0; i < seed.employeeIds.size(); ++i) {
            const std::int64_t employeeId = seed.employeeIds[i];
            const std::int64_t branchId =
                db.integer("SELECT branch_id FROM employees WHERE id = ?", employeeId).value_or(0);
            const Planned planned = plannedShift(db, employeeId, branchId, day, *zone);
            // A day off gives no record. plannedShift returns both ends or neither, so this test
            // also covers the use of planned.ends below.
            if (!planned.starts)
                continue;
            // Stands in for chance, so the same employee ids give the same pattern on every run.
            // Employee 1 at 45 days back gets (37 + 495) % 100 = 32: in 2 minutes after the start,
            // out 4 minutes after the end, with no break.
            const int roll = int((employeeId * 37 + back * 11) % 100);
            if (roll < 6)
                continue; // a day away
            // Rolls 6 to 13 come 14 to 21 minutes late; the others are at most 4 minutes behind,
            // within the grace, and count as on time.
            const int lateBy = roll < 14 ? 8 + roll : (roll % 5); // about 8 % late
            const int earlyBy = roll > 94 ? 25 + roll % 20 : 0;   // about 5 % early
            const std::int64_t in = *planned.starts + lateBy * kMinute;
            // The few minutes added shorten an early leave: roll 95 gives 40 early less 4, so 36
            // minutes before the planned end.
            const std::int64_t out = *planned.ends - earlyBy * kMinute + (roll % 7) * kMinute;
            // No user is given, so the 'created' entry stays out of the history even for a record
            // marked corrected below.
            const std::int64_t id = attendance_book::checkIn(db, seed.salonId, branchId, employeeId, in, std::nullopt);
            attendance_book::checkOut(db, id, out);
            // The break starts three hours after the check-in and lasts 15 to 34 minutes.
            if (roll % 3 == 0)
                db.run("INSERT INTO attendance_breaks (record_id, starts_at, ends_at) VALUES (?, ?, ?)", id,
                       in + 3 * 60 * kMinute, in + (3 * 60 + 15 + roll % 20) * kMinute);
            ++made;
            // Up to six records of the last two weeks become corrections. The row keeps its times
            // and only the history entry claims an older check-in, 20 minutes before.
            if (back <= 14 && corrected < 6 && roll % 17 == 0) {
                db.run("UPDATE attendance_records SET corrected = 1 WHERE id = ?", id);
                logChange(db, id, "corrected", seed.managerUserId, out + 60 * kMinute, in - 20 * kMinute, out, in, out,
                          "Forgot to check in at the desk");
                ++corrected;
            } else if (back <= 14 && !deleted && roll % 19 == 0) {
                // At most one record is deleted, and only one that was not just turned into a
                // correction.
                db.run("UPDATE attendance_records SET deleted_at = ? WHERE id = ?", out + 30 * kMinute, id);
                logChange(db, id, "deleted", seed.ownerUserId, out + 30 * kMinute, in, out, std::nullopt, std::nullopt,
                          "Checked in twice by mistake");
                deleted = true;
            }
        }
    }
    (void)made;
}

} // namespace tavimo::devserver
