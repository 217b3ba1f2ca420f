/*
 * Turns one employee's month into a stored draft and later settles that record. addDraft takes its
 * figures from workOut and writes the record with its commission lines; pay reads the stored net
 * pay, books it as an expense and then marks the record paid with that expense's id. pay does not
 * look at the record's status, so its caller must let only an approved one through.
 */
#include "payroll_book.h"

#include "routes/cash/cash_drawer.h"
#include "routes/expenses/expense_book.h"

namespace tavimo::devserver::payroll {

std::int64_t addDraft(Db& db, std::int64_t businessId, std::int64_t employeeId, const LocalDay& first,
                      const LocalDay& last, const TimeZone& zone, std::int64_t now) {
    const Worked worked = workOut(db, employeeId, first, last, zone, now);
    const std::int64_t branchId = db.integer("SELECT branch_id FROM employees WHERE id = ?", employeeId).value_or(0);
    // Incentives and deductions start at 0, so the net pay of a new draft is base salary plus
    // commission. The table takes one record per employee and period start, so a second draft for
    // the same month fails here.
    db.run("INSERT INTO payroll_records (business_id, branch_id, employee_id, period_start, period_end, status, "
           "days_worked_halves, leave_days_halves, base_salary, commission, commission_invoices, incentives, "
           "deductions, net_pay, created_at) VALUES (?, ?, ?, ?, ?, 'draft', ?, ?, ?, ?, ?, 0, 0, ?, ?)",
           businessId, branchId, employeeId, first.date, last.date, worked.daysWorkedHalves, worked.leaveDaysHalves,
           worked.baseSalaryMinor, worked.commissionMinor, worked.invoices,
           worked.baseSalaryMinor + worked.commissionMinor, now);
    // Must be read before the commission lines go in, since each of those inserts changes the last
    // insert id.
    const std::int64_t id = db.lastInsertId();
    int position = 0;
    for (const CommissionLine& line : worked.lines)
        db.run("INSERT INTO payroll_commission_lines (payroll_id, position, description, count, basis, amount) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               id, position++, line.description, line.count, line.basisMinor, line.amountMinor);
    return id;
}

// "2026-11-01" has the month digits 1 and 1, so month 11 and names[10], giving "November 2026".
// Text that is too short, or whose month is not 1 to 12, comes back unchanged.
std::string monthName(const std::string& date) {
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    if (date.size() < 7)
        return date;
    const int month = (date[5] - '0') * 10 + (date[6] - '0');
    if (month < 1 || month > 12)
        return date;
    return std::string(names[month - 1]) + " " + date.substr(0, 4);
}

void pay(Db& db, std::int64_t recordId, const std::string& method, bool fromDrawer, const std::string& date,
         std::optional<std::int64_t> byUserId, std::int64_t at) {
    auto row = db.query("SELECT p.business_id, p.branch_id, p.net_pay, p.period_start, e.name FROM payroll_records p "
                        "JOIN employees e ON e.id = p.employee_id WHERE p.id = ?",
                        recordId);
    if (!row.step())
        return;
    const std::int64_t netPay = row.integer(2);
    std::optional<std::int64_t> expenseId;
    // Nothing to pay books nothing.
    if (netPay > 0) {
        expenses::NewExpense expense;
        expense.businessId = row.integer(0);
        expense.branchId = row.integer(1);
        expense.category = "Salaries";
        expense.amountMinor = netPay;
        expense.description = "Salary " + row.text(4) + " " + monthName(row.text(3));
        expense.date = date;
        expense.paymentMethod = method;
        expense.fromDrawer = fromDrawer;
        expense.lockedReason = kPaidLock;
        expense.createdBy = byUserId;
        expense.at = at;
        expenseId = expenses::book(db, expense);
        // Also when no family has handed the drawer to the expenses yet (the demo seed).
        if (fromDrawer)
            cash::setExpense(db, expense.branchId, *expenseId, netPay, at);
    }
    // Runs for a net pay of 0 too: such a record becomes paid without an expense id.
    db.run("UPDATE payroll_records SET status = 'paid', paid_at = ?, payment_method = ?, from_drawer = ?, "
           "expense_id = ? WHERE id = ?",
           at, method, fromDrawer, expenseId, recordId);
}

} // namespace tavimo::devserver::payroll
