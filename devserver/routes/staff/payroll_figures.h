#pragma once
// Working out one employee's pay for one month: the salary for the month from the staff profile, the days
// worked and on leave from the attendance book, and the commission earned on the month's bills. Amounts in
// paise, rounded half away from zero; day counts in half days.

#include "devserver/business_day.h"
#include "devserver/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver::payroll {

struct CommissionLine {
    std::string description;
    std::int64_t count = 0;       // items sold
    std::int64_t basisMinor = 0;  // what they sold for
    std::int64_t amountMinor = 0; // the commission on them
};

struct Commission {
    std::int64_t amountMinor = 0;
    std::int64_t basisMinor = 0; // what the lines that earned it sold for
    std::int64_t invoices = 0;   // bills that earned it
    std::vector<CommissionLine> lines;
};

// The commission the employee earned at their commission rate on the services they did on the bills dated
// firstDate to lastDate (yyyy-MM-dd, both included; cancelled bills earn none). Payroll and the reports
// both count it here.
Commission commissionOf(Db& db, std::int64_t employeeId, const std::string& firstDate, const std::string& lastDate);

struct Worked {
    std::int64_t baseSalaryMinor = 0;
    std::int64_t commissionMinor = 0;
    std::int64_t invoices = 0; // bills that earned commission
    int daysWorkedHalves = 0;
    int leaveDaysHalves = 0;
    std::int64_t minutesWorked = 0; // checked in, less breaks
    std::vector<CommissionLine> lines;
};

// The month [first, last] (both local days of the business) for the employee, as of `now`.
Worked workOut(Db& db, std::int64_t employeeId, const LocalDay& first, const LocalDay& last, const TimeZone& zone,
               std::int64_t now);

// a × b / d rounded half away from zero (d > 0).
std::int64_t mulDivRound(std::int64_t a, std::int64_t b, std::int64_t d);
// "12", "12.5", "12.50" as hundredths of a percent (1250); none for anything else.
std::optional<std::int64_t> percentHundredths(const std::string& text);
// Half days as the reply writes them: 44 → 22, 43 → 21.5.
double days(int halves);

} // namespace tavimo::devserver::payroll
