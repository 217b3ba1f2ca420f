#include "work_status.h"

#include "routes/bookings/bookings_store.h"

namespace tavimo::devserver::work_status {

std::string_view schema() {
    // The status lives on the employee (work_status, status_until of the staff family's table).
    return {};
}

Status current(Db& db, std::int64_t employeeId, std::int64_t now) {
    if (db.integer("SELECT id FROM queue_entries WHERE serving_employee_id = ? AND state = 'in_service'",
                   employeeId))
        return Status{"busy", std::nullopt};
    auto row = db.query("SELECT work_status, status_until FROM employees WHERE id = ?", employeeId);
    if (!row.step())
        return Status{"off_shift", std::nullopt};
    return of(false, row.text(0), row.optInteger(1), now);
}

Status of(bool serving, const std::string& status, std::optional<std::int64_t> until, std::int64_t now) {
    if (serving)
        return Status{"busy", std::nullopt};
    // Busy only while serving; a break or an unavailable spell ends at its time.
    if (status == "busy" || ((status == "on_break" || status == "unavailable") && until && *until <= now))
        return Status{};
    return Status{status, status == "on_break" || status == "unavailable" ? until : std::nullopt};
}

std::string code(Db& db, std::int64_t employeeId, std::int64_t now) {
    return current(db, employeeId, now).code;
}

void set(Db& db, std::int64_t employeeId, std::string_view status, std::optional<int> untilMinutes,
         std::int64_t now) {
    const std::optional<std::int64_t> until =
        untilMinutes ? std::optional<std::int64_t>(now + std::int64_t(*untilMinutes) * 60 * 1000) : std::nullopt;
    db.run("UPDATE employees SET work_status = ?, status_until = ? WHERE id = ?", status, until, employeeId);
    bookings::touch(db, db.integer("SELECT branch_id FROM employees WHERE id = ?", employeeId).value_or(0));
}

void settle(Db& db, std::int64_t branchId, std::int64_t now) {
    // Looked for first: a poll runs on a read-only connection, and any UPDATE there (even one that would
    // change nothing) sends the whole request again to the write connection, behind every write under way.
    if (!db.integer("SELECT 1 FROM employees WHERE branch_id = ? AND work_status IN ('on_break', 'unavailable') "
                    "AND status_until IS NOT NULL AND status_until <= ? LIMIT 1",
                    branchId, now))
        return;
    const int ended = db.run("UPDATE employees SET work_status = 'available', status_until = NULL "
                             "WHERE branch_id = ? AND work_status IN ('on_break', 'unavailable') AND "
                             "status_until IS NOT NULL AND status_until <= ?",
                             branchId, now);
    if (ended > 0)
        bookings::touch(db, branchId);
}

} // namespace tavimo::devserver::work_status
