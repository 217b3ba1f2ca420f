/*
 * Works out the rows of two staff reports by walking the employees of a business and gathering
 * each one's figures from its own queries, payroll and the attendance book. Both reports start
 * from the same employee list, narrowed by the range's branch list, and both take commission from
 * payroll::commissionOf, so their amounts agree. Performance gives a row to each listed employee;
 * commission keeps the earners and ranks them. Cells leave here already formatted, with money as
 * text and times as numbers.
 */
#include "report_staff.h"

#include "business_day.h"
#include "routes/staff/attendance_book.h"
#include "routes/staff/payroll_figures.h"

#include <algorithm>

namespace tavimo::devserver::reports {
namespace {

struct Employee {
    std::int64_t id = 0;
    std::string name;
};

// A null branch list makes the first test true and keeps everyone. Otherwise json_each unpacks the
// array and the employee's own branch must be in it, so an employee without a branch drops out.
// The id settles the order of equal names.
std::vector<Employee> employeesOf(Db& db, const Range& range) {
    std::vector<Employee> out;
    auto rows = db.query("SELECT id, name FROM employees WHERE business_id = ? AND "
                         "(? IS NULL OR branch_id IN (SELECT value FROM json_each(?))) ORDER BY name COLLATE NOCASE, id",
                         range.businessId, range.branchList, range.branchList);
    while (rows.step())
        out.push_back({rows.integer(0), rows.text(1)});
    return out;
}

// AVG gives NULL when no row had a value. Passing it on as JSON null keeps "nothing measured"
// apart from a time of zero minutes.
Json realOrNull(Statement& row, int column) {
    return row.isNull(column) ? Json() : Json(row.real(column));
}

} // namespace

// An employee with no work in the range still gets a row. If either date cannot be turned into a
// local day, the answer is an empty array, not an error.
Json staffPerformanceRows(Db& db, const Range& range) {
    const auto zone = businessZone(db, range.businessId);
    const std::optional<LocalDay> first = zone->day(range.fromDate), last = zone->day(range.toDate);
    Json rows = Json::array();
    if (!first || !last)
        return rows;
    for (const Employee& employee : employeesOf(db, range)) {
        // Bills and what their lines of this employee sold for (after line discounts).
        auto billed = db.query("SELECT COUNT(DISTINCT i.id), COALESCE(SUM(t.line_total), 0) FROM invoices i JOIN "
                               "invoice_items t ON t.invoice_id = i.id WHERE t.employee_id = ? AND i.status <> "
                               "'cancelled' AND i.date >= ? AND i.date <= ?",
                               employee.id, range.fromDate, range.toDate);
        // An aggregate without GROUP BY gives exactly one row, so the step needs no check. One
        // bill with two lines of 50000 and 25000 for this employee counts once and sums to 75000,
        // shown as "750.00".
        billed.step();
        // The visits the employee worked on that were completed in the range: the customers, the time each
        // visit took from its start (the queue's, else the booked one) to its end less its pauses, the time
        // it was booked for, and the time serving (the employee's own services).
        auto visits = db.query(
            "SELECT COUNT(DISTINCT v.customer_id), AVG(v.taken), AVG(v.planned), "
            " (SELECT COALESCE(SUM(s.duration_minutes), 0) / 60.0 FROM bookings b JOIN booking_services s ON "
            "  s.booking_id = b.id WHERE s.employee_id = ?1 AND b.status = 'completed' AND b.completed_at >= ?2 AND "
            "  b.completed_at < ?3) "
            "FROM (SELECT b.customer_id, "
            "  CASE WHEN b.completed_at > COALESCE(q.started_at, b.scheduled_start_at) THEN "
            "   (b.completed_at - COALESCE(q.started_at, b.scheduled_start_at)) / 60000.0 - "
            "   COALESCE(q.paused_seconds, 0) / 60.0 END AS taken, "
            "  (SELECT SUM(x.duration_minutes) FROM booking_services x WHERE x.booking_id = b.id) AS planned "
            " FROM bookings b LEFT JOIN queue_entries q ON q.booking_id = b.id "
            " WHERE b.status = 'completed' AND b.completed_at >= ?2 AND b.completed_at < ?3 AND "
            " (q.serving_employee_id = ?1 OR EXISTS (SELECT 1 FROM booking_services s WHERE s.booking_id = b.id AND "
            " s.employee_id = ?1))) v",
            employee.id, range.fromMs, range.toMs);
        // A visit that ended no later than it started has a null time, which AVG skips, though its
        // customer still counts. Started at 10:00, ended at 10:50 with 300 seconds paused: 50 - 5
        // = 45 minutes.
        visits.step();
        const payroll::Commission commission =
            payroll::commissionOf(db, employee.id, range.fromDate, range.toDate);
        const payroll::Worked worked = payroll::workOut(db, employee.id, *first, *last, *zone, range.now);
        // The two averages may be null, hence realOrNull; the serving hours come through COALESCE
        // and are 0 at the least, so they are read directly.
        rows.push_back(Json::array({employee.name,
                                    visits.integer(0),
                                    billed.integer(0),
                                    amountText(billed.integer(1)),
                                    amountText(commission.amountMinor),
                                    realOrNull(visits, 1),
                                    realOrNull(visits, 2),
                                    visits.real(3),
                                    double(worked.minutesWorked) / 60.0,
                                    payroll::days(worked.daysWorkedHalves),
                                    attendance_book::lateArrivals(db, employee.id, *first, *last, *zone),
                                    payroll::days(worked.leaveDaysHalves)}));
    }
    return rows;
}

Json commissionRows(Db& db, const Range& range) {
    // Keeps the commission as a number until the sort is done, since its text would not order by
    // value: "900.00" comes after "1000.00".
    struct Row {
        std::string name;
        payroll::Commission commission;
    };
    std::vector<Row> earned;
    for (const Employee& employee : employeesOf(db, range)) {
        payroll::Commission commission = payroll::commissionOf(db, employee.id, range.fromDate, range.toDate);
        // Employees who earned nothing are left out here, so this table can be empty for a
        // business that has staff.
        if (commission.amountMinor > 0)
            earned.push_back({employee.name, std::move(commission)});
    }
    // Highest commission first. Being stable, the sort leaves equal earners in the name order of
    // employeesOf: 500, 900, 500 for A, B, C come out as B, A, C.
    std::stable_sort(earned.begin(), earned.end(), [](const Row& a, const Row& b) {
        return a.commission.amountMinor > b.commission.amountMinor;
    });
    Json rows = Json::array();
    for (const Row& row : earned)
        rows.push_back(Json::array({row.name, row.commission.invoices, amountText(row.commission.basisMinor),
                                    amountText(row.commission.amountMinor)}));
    return rows;
}

} // namespace tavimo::devserver::reports
