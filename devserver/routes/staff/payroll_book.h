#pragma once
// The payroll records as the routes and the demo seed both write them: a month worked out for an employee,
// and a record paid (with its expense).

#include "routes/staff/payroll_figures.h"
#include "devserver/store.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavimo::devserver::payroll {

inline const char* const kPaidLock = "Paid through Payroll. Change it there.";

// A draft record of the month for the employee (who has none for it yet); returns its id.
std::int64_t addDraft(Db& db, std::int64_t businessId, std::int64_t employeeId, const LocalDay& first,
                      const LocalDay& last, const TimeZone& zone, std::int64_t now);

// Pays an approved record: paid now by `method`, its net pay booked as a locked "Salaries" expense of the
// employee's branch dated `date` (from the drawer when asked; the caller has checked that it is open).
void pay(Db& db, std::int64_t recordId, const std::string& method, bool fromDrawer, const std::string& date,
         std::optional<std::int64_t> byUserId, std::int64_t at);

// "November 2026" for "2026-11-01".
std::string monthName(const std::string& date);

} // namespace tavimo::devserver::payroll
