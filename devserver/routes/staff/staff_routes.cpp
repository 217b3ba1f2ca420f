/*
 * Keeps the table of employees and their weekly hours, answers the list of active employees, and
 * fills the demo salon with staff. The list is cut to the caller's branches, and its fields grow
 * with the caller's permissions. The stored work status goes through workStatus(), which lets a
 * timed break or unavailable spell run out at reading time, so nothing has to write the row when
 * it ends. The seeding needs the salon's branches and services to be there already, and it leaves
 * the new employees' ids in the shared seed for the payroll seeding.
 */
#include "staff_routes.h"

#include "business_day.h"
#include "formats.h"
#include "records.h"
#include "routes/staff/attendance_book.h"
#include "routes/staff/employee_writes.h"
#include "seed.h"

namespace tavimo::devserver {
namespace {

// Gives one object for each stored weekday, Monday (1) first. An employee without rows of their
// own gets an empty list, not the branch's hours, so the reader has to tell that case apart.
Json shiftsJson(Db& db, std::int64_t employeeId) {
    Json shifts = Json::array();
    auto rows = db.query("SELECT weekday, starts, ends FROM employee_shifts WHERE employee_id = ? "
                         "ORDER BY weekday",
                         employeeId);
    while (rows.step())
        shifts.push_back(Json{{"weekday", rows.integer(0)}, {"starts", rows.text(1)}, {"ends", rows.text(2)}});
    return shifts;
}

Json employeesJson(Db& db, const Member& member, const BranchScope& scope, std::int64_t now) {
    // Every member sees who serves which service (the walk-in, the bookings); the rest of the record is for
    // those who look after the staff, and what people earn for those who run the payroll.
    const bool full = member.can("employees.view");
    // Asked apart from employees.view: a caller with only payroll.manage gets the salary fields
    // but no phone, shifts or commission. A field the caller may not see is left out altogether,
    // while a field that is merely empty is sent as null.
    const bool pay = member.can("payroll.manage");
    Json list = Json::array();
    // The branch clause is pasted into the text and the scope is bound twice after the business
    // id, so the three values must keep this order. Only active employees are listed, by their
    // position, with the id settling ties.
    auto rows = db.query(std::string("SELECT id, name, designation, phone, user_id, commission_percent, "
                                     "home_service, salary_minor, salary_period FROM employees "
                                     "WHERE business_id = ? AND status = 'active' AND ") +
                             kBranchClause + " ORDER BY position, id",
                         member.businessId, scope.sql(), scope.sql());
    while (rows.step()) {
        Json employee = Json::object();
        const std::int64_t id = rows.integer(0);
        employee["id"] = id;
        employee["name"] = rows.text(1);
        if (full) {
            employee["designation"] = nullable(rows.optText(2));
            employee["phone"] = nullable(rows.optText(3));
            employee["hasLogin"] = !rows.isNull(4);
        }
        // Worked out through the shared function and not read from this row, so an ended break
        // shows as available here as well. The status, the services and the shifts each take a
        // further query per employee.
        employee["workStatus"] = workStatus(db, id, now);
        Json services = Json::array();
        auto done = db.query(
            "SELECT service_id FROM service_employees WHERE employee_id = ? ORDER BY service_id", id);
        while (done.step())
            services.push_back(Json{{"serviceId", done.integer(0)}});
        employee["services"] = std::move(services);
        if (full) {
            employee["shifts"] = shiftsJson(db, id);
            employee["commissionPercent"] = rows.text(5);
            employee["homeService"] = rows.flag(6);
        }
        if (pay) {
            // A null salary means commission only and is sent as null, so it is not mistaken for a
            // salary of zero. The amount is stored in minor units: 3200000 stands for Rs 32,000.
            const auto salary = rows.optInteger(7);
            employee["salaryAmount"] = salary ? Json(formatAmount(*salary)) : Json();
            employee["salaryPeriod"] = rows.text(8);
        }
        list.push_back(std::move(employee));
    }
    return list;
}

} // namespace

// Reads the stored status and corrects it for the time given, without writing anything back. An id
// without a row counts as off_shift. Code that reads work_status straight from the table can
// therefore still see on_break after the break has ended.
std::string workStatus(Db& db, std::int64_t employeeId, std::int64_t now) {
    auto row = db.query("SELECT work_status, status_until FROM employees WHERE id = ?", employeeId);
    if (!row.step())
        return "off_shift";
    const std::string status = row.text(0);
    // The end itself already counts as over: with status_until equal to now, the employee is
    // available. The time matters only for on_break and unavailable; a busy or off_shift employee
    // keeps that status even if an old end time is still stored.
    if (const auto until = row.optInteger(1); until && *until <= now &&
                                              (status == "on_break" || status == "unavailable"))
        return "available";
    return status;
}

// The index on service_employees is made here but its table is not, so that table must exist
// before this text runs. The attendance book's own tables are added at the end, after the
// employees table.
std::string StaffRoutes::schema() const {
    return R"sql(
-- The people who serve customers; user_id links the ones with a sign-in of their own (staff profiles).
-- work_status: available, busy (set while serving), on_break, unavailable, off_shift; status_until ends a
-- break or an unavailable spell by itself. salary_minor null = commission only.
CREATE TABLE IF NOT EXISTS employees (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  designation TEXT,
  phone TEXT,
  commission_percent TEXT NOT NULL DEFAULT '0',
  home_service INTEGER NOT NULL DEFAULT 0,
  salary_minor INTEGER,
  salary_period TEXT NOT NULL DEFAULT 'monthly',
  work_status TEXT NOT NULL DEFAULT 'off_shift',
  status_until INTEGER,
  status TEXT NOT NULL DEFAULT 'active',
  position INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS employees_by_branch ON employees (business_id, branch_id, position);
CREATE INDEX IF NOT EXISTS employees_by_user ON employees (user_id);
CREATE INDEX IF NOT EXISTS service_employees_by_employee ON service_employees (employee_id);

-- An employee's own working hours; none = the branch's opening hours. One row per weekday (1 = Monday).
CREATE TABLE IF NOT EXISTS employee_shifts (
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  weekday INTEGER NOT NULL,
  starts TEXT NOT NULL,
  ends TEXT NOT NULL,
  PRIMARY KEY (employee_id, weekday)
);
)sql" + std::string(attendance_book::schema());
}

void StaffRoutes::addRoutes(Router& router) {
    // A local reference, so that the handlers hold the server context itself and not this object.
    ServerContext& server = m_server;
    router.get("/businesses/{businessId}/employees", [&server](Call& call) -> Reply {
        return Reply{200, Json{{"employees", employeesJson(call.db, call.business(), call.branchScope(),
                                                           server.now())}}};
    });
    // The routes that change employees are registered by their own helper; this function adds just
    // the list, which needs no named permission because employeesJson drops the fields a caller
    // may not see.
    addEmployeeWrites(router, server);
}

void StaffRoutes::seedDemo(Db& db, DemoSeed& seed) {
    // Two branches are needed because the rows below are spread over the first two; with fewer, no
    // employee is added, and the payroll seeding then stops as well because it wants nine.
    if (seed.branchIds.size() < 2)
        return;
    const std::int64_t indiranagar = seed.branchIds[0], koramangala = seed.branchIds[1];
    const std::int64_t now = m_server.now();
    struct Shift {
        int from, to; // weekdays, 1 = Monday
        const char* starts;
        const char* ends;
    };
    // The rows are filled by position, so a new field must be added at the same place in all of
    // them. An empty designation, salary, user or shift is stored as null or, for the shift, as no
    // rows at all.
    struct StaffRow {
        std::int64_t branch;
        const char* name;
        std::optional<std::string> designation;
        const char* phone;
        const char* commission;
        std::optional<std::int64_t> salaryMinor;
        const char* period;
        bool homeVisits;
        const char* status;
        int statusMinutes; // how long the status lasts, 0 = until changed
        std::optional<std::int64_t> user;
        std::vector<const char*> services; // by name, so the catalogue may grow around them
        std::optional<Shift> shift;
    };
    // "Bridal makeup at home" is left to no one: the demo's service without staff.
    const StaffRow staff[] = {
        {indiranagar, "Neha Kapoor", "Senior stylist", "9845011122", "12", 3200000, "monthly", false, "busy", 0,
         seed.staffUserId, {"Haircut (women)", "Haircut (men)", "Global hair colour", "Blow-dry", "Keratin treatment"},
         Shift{2, 7, "10:00", "19:00"}},
        {indiranagar, "Meera Iyer", "Stylist", "9845033344", "10", 700000, "weekly", false, "busy", 0,
         seed.temporaryUserId, {"Haircut (women)", "Haircut (men)", "Blow-dry", "Head massage"}, std::nullopt},
        {indiranagar, "Sana Khan", "Beautician", "9845055566", "8", 2800000, "monthly", true, "busy", 0,
         std::nullopt, {"Classic facial", "Threading (eyebrows)", "Party makeup", "Head massage", "Foot reflexology"},
         std::nullopt},
        {indiranagar, "Lakshmi Pillai", "Nail technician", "9845066677", "10", 120000, "daily", true,
         "available", 0, std::nullopt, {"Manicure", "Pedicure", "Threading (eyebrows)", "Gel nail extensions"},
         std::nullopt},
        {indiranagar, "Farhan Ali", std::nullopt, "9845088899", "15", std::nullopt, "monthly", false, "on_break",
         15, std::nullopt, {"Haircut (men)", "Beard trim"}, std::nullopt},
        {koramangala, "Vikram Rao", "Barber", "9845077788", "10", 3000000, "monthly", false, "busy", 0,
         std::nullopt, {"Haircut (men)", "Beard trim", "Head massage", "Foot reflexology"}, std::nullopt},
        {koramangala, "Anjali Nair", "Nail technician", "9845099900", "20", std::nullopt, "monthly", false,
         "busy", 0, std::nullopt, {"Manicure", "Pedicure", "Gel nail extensions"}, Shift{1, 5, "12:00", "20:00"}},
        {koramangala, "Tanvi Desai", "Stylist", "9845010203", "10", 2600000, "monthly", false, "unavailable", 60,
         std::nullopt, {"Haircut (women)", "Blow-dry", "Global hair colour", "Classic facial", "Keratin treatment"},
         std::nullopt},
        {koramangala, "Manoj Kumar", "Beautician", "9845040506", "8", 2500000, "monthly", false, "off_shift", 0,
         std::nullopt,
         {"Classic facial", "Threading (eyebrows)", "Party makeup", "Manicure", "Pedicure"},
         Shift{3, 7, "09:00", "17:00"}},
    };
    // 09:30 on the salon's clocks today, or just now when the day is younger than that.
    const std::int64_t openedToday =
        std::min<std::int64_t>(now, businessDay(db, seed.salonId, now).startMs + (9 * 60 + 30) * 60LL * 1000);
    // Counts on across both branches, so the nine employees get positions 0 to 8 in the order of
    // the table.
    int position = 0;
    for (const StaffRow& row : staff) {
        // A status with a length gets an end counted from now: 15 minutes makes now + 900,000 ms.
        // A length of 0 stores null, so workStatus() leaves that status standing until someone
        // changes it.
        db.run("INSERT INTO employees (business_id, branch_id, user_id, name, designation, phone, "
               "commission_percent, home_service, salary_minor, salary_period, work_status, status_until, "
               "position, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               seed.salonId, row.branch, row.user, row.name, row.designation, row.phone, row.commission,
               row.homeVisits, row.salaryMinor, row.period, row.status,
               row.statusMinutes ? std::optional<std::int64_t>(now + row.statusMinutes * 60LL * 1000)
                                 : std::nullopt,
               position++, now - 60LL * 24 * 3600 * 1000);
        const std::int64_t employeeId = db.lastInsertId();
        // The order of this list matters: the payroll seeding picks people by index. Index 4, for
        // one, is paid from the first branch's drawer, so that row has to stay an employee of the
        // first branch.
        seed.employeeIds.push_back(employeeId);
        // The services are found by name within the salon. A name that matches no service adds no
        // row and raises no error, so a renamed service quietly loses its staff here.
        for (const char* service : row.services)
            db.run("INSERT OR IGNORE INTO service_employees (service_id, employee_id) "
                   "SELECT id, ? FROM services WHERE business_id = ? AND name = ?",
                   employeeId, seed.salonId, service);
        // Both ends are included: from 2 to 7 writes six rows, Tuesday to Sunday. Without a shift
        // no row is written, which stands for the branch's opening hours.
        if (row.shift)
            for (int weekday = row.shift->from; weekday <= row.shift->to; ++weekday)
                db.run("INSERT INTO employee_shifts (employee_id, weekday, starts, ends) VALUES (?, ?, ?, ?)",
                       employeeId, weekday, row.shift->starts, row.shift->ends);
        // Everyone on shift today checked in at opening time.
        if (std::string_view(row.status) != "off_shift")
            attendance_book::checkIn(db, seed.salonId, row.branch, employeeId, openedToday, std::nullopt);
    }
}

} // namespace tavimo::devserver
