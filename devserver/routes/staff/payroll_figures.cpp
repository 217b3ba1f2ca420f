/*
 * Computes a month's pay without storing anything. workOut sums the attendance minutes per local
 * day, and that one map then decides the days worked, the days that cannot be leave and the pay of
 * a daily salary, so it has to be filled first. Commission follows the bill dates instead of
 * attendance and comes from commissionOf. Every division of money goes through mulDivRound, which
 * keeps the rounding the same throughout.
 */
#include "payroll_figures.h"

#include "formats.h"
#include "routes/staff/attendance_book.h"

#include <algorithm>
#include <map>
#include <set>

namespace tavimo::devserver::payroll {
namespace {

constexpr std::int64_t kMinute = 60LL * 1000;
// A day with less work than this counts as half a day.
constexpr std::int64_t kFullDayMinutes = 4 * 60;

// The local days of [first, last], one after another by the calendar.
std::vector<LocalDay> daysOf(const LocalDay& first, const LocalDay& last, const TimeZone& zone) {
    std::vector<LocalDay> out;
    // An hour past a day's end lies in the next day, so the loop follows the calendar even when a
    // clock change makes a day shorter or longer than 24 hours.
    for (LocalDay day = first; day.startMs <= last.startMs; day = zone.dayAt(day.endMs + 60 * kMinute))
        out.push_back(day);
    return out;
}

} // namespace

// The product is held in 128 bits, so two large 64-bit factors do not overflow before the
// division. Rounding works on the magnitude and puts the sign back after: 5 × 1 / 2 gives (5 + 1)
// / 2 = 3, and -5 gives -3.
std::int64_t mulDivRound(std::int64_t a, std::int64_t b, std::int64_t d) {
    const __int128 product = static_cast<__int128>(a) * b;
    const bool negative = product < 0;
    const __int128 magnitude = negative ? -product : product;
    const __int128 rounded = (magnitude + d / 2) / d;
    return static_cast<std::int64_t>(negative ? -rounded : rounded);
}

std::optional<std::int64_t> percentHundredths(const std::string& text) {
    const std::optional<std::int64_t> amount = parseAmount(text); // the same shape: digits, up to two decimals
    // 10000 hundredths is 100%, so "100.00" is still accepted and "100.01" is not.
    if (!amount || *amount < 0 || *amount > 10000)
        return std::nullopt;
    return amount;
}

double days(int halves) {
    return halves / 2.0;
}

Worked workOut(Db& db, std::int64_t employeeId, const LocalDay& first, const LocalDay& last, const TimeZone& zone,
               std::int64_t now) {
    Worked worked;
    std::int64_t branchId = 0, salary = 0;
    bool hasSalary = false;
    std::string period;
    {
        auto row = db.query("SELECT branch_id, salary_minor, salary_period FROM employees WHERE id = ?", employeeId);
        if (!row.step())
            return worked;
        branchId = row.integer(0);
        hasSalary = !row.isNull(1);
        salary = row.optInteger(1).value_or(0);
        period = row.text(2);
    }

    // Minutes worked per local day of the month; an open record counts to now.
    std::map<std::string, std::int64_t> minutesByDay;
    auto records = db.query("SELECT id, clock_in_at, clock_out_at FROM attendance_records WHERE employee_id = ? AND "
                            "deleted_at IS NULL AND clock_in_at >= ? AND clock_in_at < ?",
                            employeeId, first.startMs, last.endMs);
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> stretches;
    while (records.step()) {
        const std::int64_t in = records.integer(1);
        // An open record whose check-in lies after `now` gets a length of zero instead of a
        // negative one.
        const std::int64_t out = records.optInteger(2).value_or(std::max(now, in));
        stretches.emplace_back(records.integer(0), in, out);
    }
    // A stretch counts wholly for the day it began, even past midnight. 09:00 to 13:00 with a 15
    // minute break adds 225 minutes, which is under 240 and so half a day. A stretch shorter than
    // a minute adds 0 but still creates the day's entry, which makes it half a day and keeps it
    // from being leave.
    for (const auto& [id, in, out] : stretches)
        minutesByDay[zone.dayAt(in).date] +=
            std::max<std::int64_t>(0, out - in - attendance_book::breakMs(db, id, in, out)) / kMinute;
    for (const auto& [day, minutes] : minutesByDay)
        worked.daysWorkedHalves += minutes >= kFullDayMinutes ? 2 : 1;

    // Leave: a planned working day gone by without a check-in. Days before the book knew the employee at
    // all are not leave.
    const std::optional<std::int64_t> firstSeen =
        db.integer("SELECT MIN(clock_in_at) FROM attendance_records WHERE employee_id = ? AND deleted_at IS NULL",
                   employeeId);
    const LocalDay today = zone.dayAt(now);
    if (firstSeen) {
        const std::string known = zone.dayAt(*firstSeen).date;
        for (const LocalDay& day : daysOf(first, last, zone)) {
            // Today is left out because it is not over yet. Comparing the dates as text works
            // because yyyy-MM-dd sorts by time.
            if (day.startMs >= today.startMs || day.date < known || minutesByDay.count(day.date))
                continue;
            if (attendance_book::plannedShift(db, employeeId, branchId, day, zone).starts)
                worked.leaveDaysHalves += 2;
        }
    }

    if (hasSalary) {
        // A weekly salary is spread over the calendar days, worked or not: 700000 for 30 days
        // gives 3000000. A daily one pays the half days worked: 80000 with 43 halves gives
        // 1720000. Any other period pays the full salary, also for a month still running.
        if (period == "weekly")
            worked.baseSalaryMinor = mulDivRound(salary, std::int64_t(daysOf(first, last, zone).size()), 7);
        else if (period == "daily")
            worked.baseSalaryMinor = mulDivRound(salary, worked.daysWorkedHalves, 2);
        else
            worked.baseSalaryMinor = salary;
    }

    Commission commission = commissionOf(db, employeeId, first.date, last.date);
    worked.commissionMinor = commission.amountMinor;
    worked.invoices = commission.invoices;
    worked.lines = std::move(commission.lines);
    for (const auto& [day, minutes] : minutesByDay)
        worked.minutesWorked += minutes;
    return worked;
}

Commission commissionOf(Db& db, std::int64_t employeeId, const std::string& firstDate, const std::string& lastDate) {
    Commission commission;
    std::string percent;
    {
        auto row = db.query("SELECT commission_percent FROM employees WHERE id = ?", employeeId);
        if (row.step())
            percent = row.optText(0).value_or("");
    }
    // A missing or unreadable percentage counts as 0 and ends the work here with an empty result.
    const std::int64_t rate = percentHundredths(percent).value_or(0);
    if (rate == 0)
        return commission;
    // One line per service the employee did.
    auto lines = db.query("SELECT t.description, SUM(t.quantity_milli), SUM(t.line_total) "
                          "FROM invoice_items t JOIN invoices i ON i.id = t.invoice_id "
                          "WHERE t.employee_id = ? AND t.type = 'service' AND i.status <> 'cancelled' AND "
                          "i.date >= ? AND i.date <= ? GROUP BY t.description ORDER BY SUM(t.line_total) DESC, "
                          "t.description",
                          employeeId, firstDate, lastDate);
    while (lines.step()) {
        CommissionLine line;
        line.description = lines.text(0);
        // Quantities are in thousandths, so 1500 is one and a half and is shown as 2.
        line.count = mulDivRound(lines.integer(1), 1, 1000);
        line.basisMinor = lines.integer(2);
        // The rate is in hundredths of a percent: 45000 at 1250 (12.5%) gives 5625. Rounding each
        // line before adding makes the total equal the sum of the lines on the payslip.
        line.amountMinor = mulDivRound(line.basisMinor, rate, 10000);
        if (line.basisMinor <= 0)
            continue;
        commission.amountMinor += line.amountMinor;
        commission.basisMinor += line.basisMinor;
        commission.lines.push_back(std::move(line));
    }
    // One bill can feed several lines, so bills are counted apart from them, each once.
    if (!commission.lines.empty())
        commission.invoices = db.integer("SELECT COUNT(DISTINCT i.id) FROM invoice_items t JOIN invoices i ON "
                                         "i.id = t.invoice_id WHERE t.employee_id = ? AND t.type = 'service' AND "
                                         "i.status <> 'cancelled' AND i.date >= ? AND i.date <= ?",
                                         employeeId, firstDate, lastDate)
                                  .value_or(0);
    return commission;
}

} // namespace tavimo::devserver::payroll
