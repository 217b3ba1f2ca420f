/*
 * Serves payroll over HTTP and owns its two tables. A record moves from draft to approved to paid:
 * generating creates drafts, only a draft can be edited or approved, only an approved record can
 * be paid, and a paid one can no longer be deleted. Routes for a single record first go through
 * recordOf, which checks business and branch, and the changing ones then check the status. The
 * figures come from the payroll book when a draft is made and are read from the tables afterwards,
 * so later attendance or bills do not alter an existing record.
 */
#include "payroll_routes.h"

#include "business_day.h"
#include "formats.h"
#include "routes/cash/cash_drawer.h"
#include "routes/staff/payroll_book.h"
#include "seed.h"

#include <cmath>

namespace tavimo::devserver {
namespace {

constexpr std::int64_t kMinute = 60LL * 1000;

struct Month {
    LocalDay first, last;
};

// One calendar month of the business: `from` its first day, `to` its last.
Month monthOf(Db& db, std::int64_t businessId, const std::optional<std::string>& from,
              const std::optional<std::string>& to) {
    const auto first = businessDate(db, businessId, from.value_or(""));
    const auto last = businessDate(db, businessId, to.value_or(""));
    const auto zone = businessZone(db, businessId);
    // The day an hour after `to` ends must fall in another month, which proves that `to` is the
    // last day without a table of month lengths. For 2026-02-28 that is 2026-03-01 and passes; for
    // 2026-02-27 it is 2026-02-28 and is refused. Since `from` must be day 01, period_start can
    // stand for the whole month in the queries below.
    if (!first || !last || first->date.substr(8) != "01" || first->date.substr(0, 7) != last->date.substr(0, 7) ||
        zone->dayAt(last->endMs + 60 * kMinute).date.substr(0, 7) == last->date.substr(0, 7))
        throw ApiError::badRequest("Give the first and the last day of one month as yyyy-MM-dd.");
    return {*first, *last};
}

// Whole days are written as integers and only odd counts as decimals: 44 gives 22, 43 gives 21.5.
Json dayCount(std::int64_t halves) {
    if (halves % 2 == 0)
        return Json(halves / 2);
    return Json(payroll::days(int(halves)));
}

// recordJson and the totals of the list read these columns by position, so a new column belongs at
// the end, or the indexes there must change with it.
const char* const kColumns = "p.id, e.name, e.designation, p.status, p.period_start, p.period_end, "
                             "p.days_worked_halves, p.leave_days_halves, p.base_salary, p.commission, p.incentives, "
                             "p.deductions, p.net_pay, p.note, p.paid_at, p.payment_method, p.branch_id";

// Expects a row of kColumns that has already been stepped to. Name and designation come from the
// employee as they are now, while the amounts are those stored with the record.
Json recordJson(Statement& row, bool full) {
    Json record{{"id", row.integer(0)},
                {"employee", row.text(1)},
                {"status", row.text(3)},
                {"periodStart", row.text(4)},
                {"periodEnd", row.text(5)},
                {"daysWorked", dayCount(row.integer(6))},
                {"leaveDays", dayCount(row.integer(7))},
                {"baseSalary", formatAmount(row.integer(8))},
                {"commission", formatAmount(row.integer(9))},
                {"incentives", formatAmount(row.integer(10))},
                {"deductions", formatAmount(row.integer(11))},
                {"netPay", formatAmount(row.integer(12))},
                {"note", row.isNull(13) ? Json() : Json(row.text(13))},
                {"paidAt", row.isNull(14) ? Json() : Json(formatInstant(row.integer(14)))},
                {"paymentMethod", row.isNull(15) ? Json() : Json(row.text(15))}};
    if (full && !row.isNull(2))
        record["designation"] = row.text(2);
    return record;
}

// The few fields the routes need to decide whether an action is allowed, copied out so that they
// outlive the query.
struct Found {
    std::int64_t id = 0;
    std::string status;
    std::int64_t branchId = 0;
};

// The record of the path: 404 outside the business, 403 for a branch the caller may not use.
Found recordOf(Call& call) {
    // The business is part of the condition, so a record of another business gets the same answer
    // as one that does not exist.
    auto row = call.db.query("SELECT id, status, branch_id FROM payroll_records WHERE id = ? AND business_id = ?",
                             call.id("payrollId"), call.business().businessId);
    if (!row.step())
        throw ApiError::notFound("This payroll record was not found.");
    Found found{row.integer(0), row.text(1), row.integer(2)};
    // Uses the branch stored with the record, which can differ from the employee's present branch
    // after a move.
    if (!call.business().mayUseBranch(found.branchId))
        throw ApiError::forbidden("You don't have access to this branch.");
    return found;
}

void requireStatus(const Found& record, const char* status, const char* message) {
    if (record.status != status)
        throw ApiError::conflict("invalid_state", message);
}

// Shared by each route below: the caller must be signed in and hold payroll.manage. Paying from
// the drawer asks for one more permission in its handler.
const RouteOptions kManage{Access::Signed, {"payroll.manage"}, std::nullopt};

} // namespace

// The UNIQUE pair allows one record per employee and month, as monthOf accepts only the first of a
// month as a start. Deleting a record takes its commission lines along through the cascade, on
// which the delete route relies. IF NOT EXISTS leaves an existing table as it is, so a column
// added here does not reach a database that already has the table.
std::string PayrollRoutes::schema() const {
    return R"sql(
-- One employee's pay for one month. Amounts in paise; day counts in half days. branch_id is the employee's
-- branch when it was worked out (its expense is booked there). commission_invoices: bills that earned it.
CREATE TABLE IF NOT EXISTS payroll_records (
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  branch_id INTEGER NOT NULL REFERENCES branches(id),
  employee_id INTEGER NOT NULL REFERENCES employees(id) ON DELETE CASCADE,
  period_start TEXT NOT NULL,
  period_end TEXT NOT NULL,
  status TEXT NOT NULL,
  days_worked_halves INTEGER NOT NULL DEFAULT 0,
  leave_days_halves INTEGER NOT NULL DEFAULT 0,
  base_salary INTEGER NOT NULL,
  commission INTEGER NOT NULL,
  commission_invoices INTEGER NOT NULL DEFAULT 0,
  incentives INTEGER NOT NULL DEFAULT 0,
  deductions INTEGER NOT NULL DEFAULT 0,
  net_pay INTEGER NOT NULL,
  note TEXT,
  paid_at INTEGER,
  payment_method TEXT,
  from_drawer INTEGER NOT NULL DEFAULT 0,
  expense_id INTEGER,
  created_at INTEGER NOT NULL,
  UNIQUE (employee_id, period_start)
);
CREATE INDEX IF NOT EXISTS payroll_by_month ON payroll_records (business_id, period_start);

-- What the commission of a record was earned on, kept with it so a paid payslip never changes.
CREATE TABLE IF NOT EXISTS payroll_commission_lines (
  payroll_id INTEGER NOT NULL REFERENCES payroll_records(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  description TEXT NOT NULL,
  count INTEGER NOT NULL,
  basis INTEGER NOT NULL,
  amount INTEGER NOT NULL,
  PRIMARY KEY (payroll_id, position)
);
)sql";
}

void PayrollRoutes::addRoutes(Router& router) {
    // The handlers that need the clock keep a reference to the server context, so it must outlive
    // the router.
    ServerContext& server = m_server;

    router.get(
        "/businesses/{businessId}/payroll",
        [](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            const Month month = monthOf(call.db, businessId, call.queryValue("from"), call.queryValue("to"));
            const BranchScope scope = call.branchScope();
            Json records = Json::array();
            std::int64_t salaries = 0, commission = 0, net = 0, toPay = 0;
            // The scope is bound twice: NULL switches the branch filter off, otherwise json_each
            // unfolds it into the allowed branch ids. The sort ignores case, and the id keeps
            // employees of the same name in a stable order.
            auto rows = call.db.query(std::string("SELECT ") + kColumns +
                                          " FROM payroll_records p JOIN employees e ON e.id = p.employee_id "
                                          "WHERE p.business_id = ? AND p.period_start = ? AND "
                                          "(? IS NULL OR p.branch_id IN (SELECT value FROM json_each(?))) "
                                          "ORDER BY e.name COLLATE NOCASE, p.id",
                                      businessId, month.first.date, scope.sql(), scope.sql());
            while (rows.step()) {
                salaries += rows.integer(8);
                commission += rows.integer(9);
                net += rows.integer(12);
                // Drafts and approved records both still have to be paid. With net pays of 2000000
                // paid and 1500000 approved, netPay shows 3500000 and toPay 1500000, before
                // formatting.
                if (rows.text(3) != "paid")
                    toPay += rows.integer(12);
                records.push_back(recordJson(rows, false));
            }
            // Counts the employees for whom generate would make a draft, so its conditions must
            // stay the same as in that query. The branch here is the employee's present one, as
            // there is no record yet to take it from.
            const std::int64_t without =
                call.db
                    .integer("SELECT COUNT(*) FROM employees e WHERE e.business_id = ? AND e.status = 'active' AND "
                             "(? IS NULL OR e.branch_id IN (SELECT value FROM json_each(?))) AND NOT EXISTS "
                             "(SELECT 1 FROM payroll_records p WHERE p.employee_id = e.id AND p.period_start = ?)",
                             businessId, scope.sql(), scope.sql(), month.first.date)
                    .value_or(0);
            return Reply{200, Json{{"records", std::move(records)},
                                   {"totals",
                                    {{"baseSalary", formatAmount(salaries)},
                                     {"commission", formatAmount(commission)},
                                     {"netPay", formatAmount(net)},
                                     {"toPay", formatAmount(toPay)}}},
                                   {"employeesWithoutRecord", without}}};
        },
        kManage);

    router.post(
        "/businesses/{businessId}/payroll/generate",
        [&server](Call& call) -> Reply {
            const std::int64_t businessId = call.business().businessId;
            const Month month = monthOf(call.db, businessId, call.body.text("from"), call.body.text("to"));
            // The current month is allowed even though it is not over; its drafts then hold the
            // work up to now and are not updated by generating again.
            if (month.first.startMs > call.today().startMs)
                throw ApiError(422, "validation_failed", "This month has not begun yet.")
                    .field("from", "This month has not begun yet.");
            const BranchScope scope = call.branchScope();
            const auto zone = businessZone(call.db, businessId);
            std::vector<std::int64_t> employees;
            // Employees who already have a record for the month are skipped whatever its status.
            // Generating twice is therefore harmless: the second call finds nobody new and answers
            // 0.
            auto rows = call.db.query("SELECT e.id FROM employees e WHERE e.business_id = ? AND e.status = 'active' AND "
                                      "(? IS NULL OR e.branch_id IN (SELECT value FROM json_each(?))) AND NOT EXISTS "
                                      "(SELECT 1 FROM payroll_records p WHERE p.employee_id = e.id AND "
                                      "p.period_start = ?) ORDER BY e.id",
                                      businessId, scope.sql(), scope.sql(), month.first.date);
            // The ids are collected before any draft is written, because the query reads
            // payroll_records and inserting into that table while stepping through it could change
            // what it returns.
            while (rows.step())
                employees.push_back(rows.integer(0));
            for (std::int64_t employeeId : employees)
                payroll::addDraft(call.db, businessId, employeeId, month.first, month.last, *zone, server.now());
            return Reply{200, Json{{"generated", employees.size()}}};
        },
        kManage);

    router.get(
        "/businesses/{businessId}/payroll/{payrollId}",
        [](Call& call) -> Reply {
            const Found found = recordOf(call);
            auto row = call.db.query(std::string("SELECT ") + kColumns +
                                         " FROM payroll_records p JOIN employees e ON e.id = p.employee_id "
                                         "WHERE p.id = ?",
                                     found.id);
            // The result needs no check, since recordOf has just found this record and it cannot
            // exist without its employee.
            row.step();
            Json record = recordJson(row, true);
            Json lines = Json::array();
            // The lines are those saved with the draft, in the order of their positions, which
            // addDraft gave them from the largest sales amount down.
            auto rows = call.db.query("SELECT description, count, amount FROM payroll_commission_lines WHERE "
                                      "payroll_id = ? ORDER BY position",
                                      found.id);
            while (rows.step())
                lines.push_back(
                    Json{{"description", rows.text(0)}, {"count", rows.integer(1)}, {"amount", formatAmount(rows.integer(2))}});
            return Reply{200, Json{{"record", std::move(record)}, {"commissionLines", std::move(lines)}}};
        },
        kManage);

    router.patch(
        "/businesses/{businessId}/payroll/{payrollId}",
        [](Call& call) -> Reply {
            const Found found = recordOf(call);
            requireStatus(found, "draft", "Only a draft can be changed. This record is approved or paid.");
            // The stored values stand in for fields the request leaves out, and the commission,
            // which cannot be edited, is needed for the new net pay.
            auto stored = call.db.query("SELECT base_salary, commission, incentives, deductions, note FROM "
                                        "payroll_records WHERE id = ?",
                                        found.id);
            stored.step();
            FieldErrors errors;
            // A field that is absent keeps its stored value. A bad one is noted and also returns
            // the stored value, so that the remaining fields are still checked and the caller gets
            // every error at once; throwIfAny then stops before the numbers are used.
            auto amount = [&](const char* key, std::int64_t kept, const char* message) {
                const std::optional<std::string> text = call.body.text(key);
                if (!text)
                    return kept;
                const std::optional<std::int64_t> value = parseAmount(*text);
                if (!value || *value < 0) {
                    errors.add(key, message);
                    return kept;
                }
                if (*value > kMaxTotalMinor) {
                    errors.add(key, "Enter at most " + maxTotalText() + ".");
                    return kept;
                }
                return *value;
            };
            const std::int64_t base = amount("baseSalary", stored.integer(0), "Enter the salary, 0 or more.");
            const std::int64_t incentives = amount("incentives", stored.integer(2), "Enter incentives of 0 or more.");
            const std::int64_t deductions = amount("deductions", stored.integer(3), "Enter deductions of 0 or more.");
            errors.throwIfAny();
            // Net pay is worked out afresh from its parts instead of adjusted: 2500000 base +
            // 56250 commission + 100000 incentives - 50000 deductions gives 2606250. Exactly 0 is
            // allowed, and paying such a record books no expense.
            const std::int64_t net = base + stored.integer(1) + incentives - deductions;
            if (net < 0)
                throw ApiError(422, "validation_failed", "The deductions are more than the pay.")
                    .field("deductions", "The deductions are more than the pay.");
            // The pay kept stays within the bound of every kept total.
            if (net > kMaxTotalMinor)
                throw ApiError(422, "validation_failed", "The pay comes to more than " + maxTotalText() + ".")
                    .field("incentives", "With the salary and commission this comes to more than " + maxTotalText() + ".");
            // Without a note in the request the stored one stays, while a note that is blank after
            // trimming clears it.
            std::optional<std::string> note = stored.isNull(4) ? std::nullopt : std::optional(stored.text(4));
            if (call.body.has("note")) {
                const std::string text = call.body.trimmed("note");
                note = text.empty() ? std::nullopt : std::optional(text);
            }
            call.db.run("UPDATE payroll_records SET base_salary = ?, incentives = ?, deductions = ?, net_pay = ?, "
                        "note = ? WHERE id = ?",
                        base, incentives, deductions, net, note, found.id);
            return Reply{200, Json::object()};
        },
        kManage);

    router.del(
        "/businesses/{businessId}/payroll/{payrollId}",
        [](Call& call) -> Reply {
            const Found found = recordOf(call);
            // Drafts and approved records may go, as neither has an expense yet. The employee then
            // has no record for the month, so generating again works it out from the current
            // attendance and bills.
            if (found.status == "paid")
                throw ApiError::conflict("invalid_state", "A paid record stays: its payment is in Expenses.");
            call.db.run("DELETE FROM payroll_records WHERE id = ?", found.id);
            return Reply{200, Json::object()};
        },
        kManage);

    router.post(
        "/businesses/{businessId}/payroll/{payrollId}/approve",
        [](Call& call) -> Reply {
            const Found found = recordOf(call);
            requireStatus(found, "draft", "Only a draft can be approved. This record is approved or paid already.");
            // From here on the amounts are fixed, because PATCH accepts only drafts. No route
            // turns an approved record back into a draft; it has to be deleted and generated
            // again.
            call.db.run("UPDATE payroll_records SET status = 'approved' WHERE id = ?", found.id);
            return Reply{200, Json::object()};
        },
        kManage);

    router.post(
        "/businesses/{businessId}/payroll/{payrollId}/pay",
        [&server](Call& call) -> Reply {
            const Found found = recordOf(call);
            const std::string method = call.body.trimmed("paymentMethod");
            // A request that does not mention the register pays without it.
            const bool fromDrawer = call.body.flag("fromCashRegister").value_or(false);
            if (method != "bank_transfer" && method != "upi" && method != "cash")
                throw ApiError(422, "validation_failed", "Choose bank transfer, UPI or cash.")
                    .field("paymentMethod", "Choose bank transfer, UPI or cash.");
            if (fromDrawer && method != "cash")
                throw ApiError(422, "validation_failed", "Only cash can come from the cash register.")
                    .field("fromCashRegister", "Only cash can come from the cash register.");
            // Managing payroll alone does not allow taking cash out of the drawer.
            if (fromDrawer && !call.business().can("cash.manage"))
                throw ApiError::forbidden("You don't have permission to take cash from the register.");
            // The message depends on the actual status: a paid record is reported as paid already,
            // and a draft is told to be approved first.
            requireStatus(found, "approved",
                          found.status == "paid" ? "This record is paid already." : "Approve this record before paying it.");
            // Has to come before pay, which does not check the register itself. It looks at the
            // record's stored branch, the same one the expense is booked to.
            if (fromDrawer)
                cash::requireOpenRegister(call.db, found.branchId);
            // The expense carries today's business date, not the month's: a November salary paid
            // on 3 December is an expense of December, with November named in its description.
            payroll::pay(call.db, found.id, method, fromDrawer, call.today().date, call.signedIn().userId, server.now());
            return Reply{200, Json::object()};
        },
        kManage);
}

} // namespace tavimo::devserver
