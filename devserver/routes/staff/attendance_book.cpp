/*
 * Keeps employees' working time in SQL tables and works out from it who is in, how long breaks
 * took and who came late. checkIn writes a record together with its 'created' history entry, and
 * checkOut later completes both. Lateness takes two steps: plannedShift turns stored hours into
 * instants of one local day, and isLate compares a check-in with them; lateArrivals runs both over
 * a range of days. Nothing is held between calls, so each answer is read afresh from the database.
 * Instants are milliseconds, and a record belongs to the local day of its check-in.
 */
#include "attendance_book.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tavimo::devserver::attendance_book {
namespace {

constexpr std::int64_t kMinute = 60LL * 1000;

// Minutes past midnight: "09:30" gives 9 * 60 + 30 = 570. Text that is not five characters with a
// colon in the middle gives nothing.
std::optional<int> hhmm(const std::string& text) {
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    return std::stoi(text.substr(0, 2)) * 60 + std::stoi(text.substr(3, 2));
}

} // namespace

std::string_view schema() {
    return R"sql(
-- One stretch of work: open while clock_out_at is null. A deleted record stays (with its history) but no
-- longer counts. corrected = changed by hand after it was made.
CREATE TABLE IF NOT EXISTS attendance_records (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  clock_in_at INTEGER NOT NULL,
  clock_out_at INTEGER,
  corrected INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS attendance_by_employee ON attendance_records (employee_id, clock_in_at);
CREATE INDEX IF NOT EXISTS attendance_by_business ON attendance_records (business_id, clock_in_at);

-- Every change of a record: action created, corrected or deleted; old and new times; who, when, why.
CREATE TABLE IF NOT EXISTS attendance_changes (
  id INTEGER PRIMARY KEY,
  record_id INTEGER NOT NULL REFERENCES attendance_records(id) ON DELETE CASCADE,
  action TEXT NOT NULL,
  by_user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  at INTEGER NOT NULL,
  old_clock_in_at INTEGER,
  old_clock_out_at INTEGER,
  new_clock_in_at INTEGER,
  new_clock_out_at INTEGER,
  reason TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS attendance_changes_by_record ON attendance_changes (record_id, at);

-- Time on a break within a record (ends_at null while the break runs).
CREATE TABLE IF NOT EXISTS attendance_breaks (
  record_id INTEGER NOT NULL REFERENCES attendance_records(id) ON DELETE CASCADE,
  starts_at INTEGER NOT NULL,
  ends_at INTEGER
);
CREATE INDEX IF NOT EXISTS attendance_breaks_by_record ON attendance_breaks (record_id);
)sql";
}

std::optional<std::int64_t> openRecord(Db& db, std::int64_t employeeId) {
    // Should more than one record be open, the one with the latest check-in is returned.
    return db.integer("SELECT id FROM attendance_records WHERE employee_id = ? AND clock_out_at IS NULL "
                      "AND deleted_at IS NULL ORDER BY clock_in_at DESC LIMIT 1",
                      employeeId);
}

std::int64_t checkIn(Db& db, std::int64_t businessId, std::int64_t branchId, std::int64_t employeeId,
                     std::int64_t at, std::optional<std::int64_t> byUserId) {
    db.run("INSERT INTO attendance_records (business_id, branch_id, employee_id, clock_in_at, created_at) "
           "VALUES (?, ?, ?, ?, ?)",
           businessId, branchId, employeeId, at, at);
    // Read before the history insert below, which would replace the last id with its own.
    const std::int64_t id = db.lastInsertId();
    db.run("INSERT INTO attendance_changes (record_id, action, by_user_id, at, new_clock_in_at) "
           "VALUES (?, 'created', ?, ?, ?)",
           id, byUserId, at, at);
    return id;
}

void checkOut(Db& db, std::int64_t recordId, std::int64_t at) {
    db.run("UPDATE attendance_records SET clock_out_at = ? WHERE id = ?", at, recordId);
    // Checking out completes the record the check-in made; it is not a correction.
    db.run("UPDATE attendance_changes SET new_clock_out_at = ? WHERE record_id = ? AND action = 'created'", at,
           recordId);
}

std::int64_t breakMs(Db& db, std::int64_t recordId, std::int64_t clockIn, std::int64_t end) {
    std::int64_t total = 0;
    auto breaks = db.query("SELECT starts_at, ends_at FROM attendance_breaks WHERE record_id = ?", recordId);
    while (breaks.step()) {
        // Only the part of a break inside clockIn to end counts: with a check-in at 09:00, a break
        // from 08:50 to 09:10 adds 10 minutes. A break still running is taken to last until end.
        const std::int64_t a = std::max(breaks.integer(0), clockIn);
        const std::int64_t b = std::min(breaks.optInteger(1).value_or(end), end);
        if (b > a)
            total += b - a;
    }
    return total;
}

Planned plannedShift(Db& db, std::int64_t employeeId, std::int64_t branchId, const LocalDay& day, const TimeZone& zone) {
    // Noon lies within the local day even when the clocks change, so the weekday is read there and
    // not at the day's edge.
    const int weekday = zone.weekday(day.startMs + 12 * 60 * kMinute);
    std::optional<std::string> from, to;
    // One row of own hours for whatever weekday switches the branch hours off for the whole week.
    // An employee with only a Monday row is therefore off on Tuesday, even if the branch is open.
    const bool ownHours = db.integer("SELECT COUNT(*) FROM employee_shifts WHERE employee_id = ?", employeeId).value_or(0) > 0;
    auto row = ownHours ? db.query("SELECT starts, ends FROM employee_shifts WHERE employee_id = ? AND weekday = ?",
                                   employeeId, weekday)
                        : db.query("SELECT opens, closes FROM branch_hours WHERE branch_id = ? AND weekday = ?", branchId,
                                   weekday);
    if (!row.step())
        return {};
    // Both times must have the hh:mm shape, so the result carries either both ends or neither;
    // callers test one and then read the other.
    const auto a = hhmm(row.text(0)), b = hhmm(row.text(1));
    if (!a || !b)
        return {};
    // Minutes past local midnight, measured on the day's own clock (a day of 23 or 25 hours stays right
    // enough for a salon that is not open across the change).
    return {day.startMs + *a * kMinute, day.startMs + *b * kMinute};
}

bool isLate(const Planned& planned, std::int64_t clockIn) {
    // Strictly more than the grace: planned for 09:00, a check-in at exactly 09:05 is on time and
    // one second later is late. Without a planned start nothing is late.
    return planned.starts && clockIn > *planned.starts + kLateGraceMinutes * 60LL * 1000;
}

PlaceInDay placeInDay(Db& db, std::int64_t employeeId, std::int64_t recordId, std::int64_t clockIn,
                      const LocalDay& day) {
    // Counts the day's records before and after this one, with the id deciding between equal
    // check-in times; the record itself falls in neither sum. For check-ins at 09:00 and 13:00,
    // the second has one before and none after, so it is last but not first.
    auto row = db.query("SELECT COALESCE(SUM(clock_in_at < ?2 OR (clock_in_at = ?2 AND id < ?3)), 0), "
                        "COALESCE(SUM(clock_in_at > ?2 OR (clock_in_at = ?2 AND id > ?3)), 0) "
                        "FROM attendance_records WHERE employee_id = ?1 AND deleted_at IS NULL AND "
                        "clock_in_at >= ?4 AND clock_in_at < ?5",
                        employeeId, clockIn, recordId, day.startMs, day.endMs);
    if (!row.step())
        return {};
    return PlaceInDay{row.integer(0) == 0, row.integer(1) == 0};
}

int lateArrivals(Db& db, std::int64_t employeeId, const LocalDay& first, const LocalDay& last, const TimeZone& zone) {
    // The first check-in of each day: a second one the same day is never a second late arrival.
    std::vector<std::pair<std::int64_t, std::int64_t>> checkIns; // at, branch
    {
        auto rows = db.query("SELECT clock_in_at, branch_id FROM attendance_records WHERE employee_id = ? AND "
                             "deleted_at IS NULL AND clock_in_at >= ? AND clock_in_at < ? ORDER BY clock_in_at, id",
                             employeeId, first.startMs, last.endMs);
        while (rows.step())
            checkIns.emplace_back(rows.integer(0), rows.integer(1));
    }
    int late = 0;
    std::string counted;
    for (const auto& [at, branchId] : checkIns) {
        const LocalDay day = zone.dayAt(at);
        // The rows come in time order, so a day's check-ins are adjacent and remembering the last
        // date is enough to skip repeats.
        if (day.date == counted)
            continue;
        counted = day.date;
        late += isLate(plannedShift(db, employeeId, branchId, day, zone), at);
    }
    return late;
}

} // namespace tavimo::devserver::attendance_book
