#pragma once
// The attendance book: one record per stretch an employee was checked in (open while clock_out_at is null),
// with the history of every change. Checking in and out from the Staff page, the staff's own check-ins and
// the attendance page's corrections all write through here, so no two of them can disagree about who is in.

#include "business_day.h"
#include "store.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavimo::devserver::attendance_book {

// The book's tables (attendance_records, attendance_changes).
std::string_view schema();

// The employee's open record, if any (deleted records do not count).
std::optional<std::int64_t> openRecord(Db& db, std::int64_t employeeId);

// Opens a record at `at` for the employee of that business and branch, noted as made by `byUserId` (none
// for the demo seed). The caller has checked that none is open.
std::int64_t checkIn(Db& db, std::int64_t businessId, std::int64_t branchId, std::int64_t employeeId,
                     std::int64_t at, std::optional<std::int64_t> byUserId);
// Closes the open record `recordId` at `at`.
void checkOut(Db& db, std::int64_t recordId, std::int64_t at);

// The time of a record spent on breaks between its check-in and `end` (its check-out, or now while open).
std::int64_t breakMs(Db& db, std::int64_t recordId, std::int64_t clockIn, std::int64_t end);

// The shift the employee was meant to work on a local day, as instants: their own hours, else the branch's
// opening hours; neither end for a day off. Attendance figures and payroll's leave days both count by it.
struct Planned {
    std::optional<std::int64_t> starts, ends;
};
Planned plannedShift(Db& db, std::int64_t employeeId, std::int64_t branchId, const LocalDay& day, const TimeZone& zone);

// A check-in more than this after the planned start is late.
inline constexpr int kLateGraceMinutes = 5;
bool isLate(const Planned& planned, std::int64_t clockIn);
// Where a record stands among the employee's records of its local day: only the day's first check-in can be
// late and only its last check-out early (a check-in again after a mistaken check-out is neither).
struct PlaceInDay {
    bool first = true, last = true;
};
PlaceInDay placeInDay(Db& db, std::int64_t employeeId, std::int64_t recordId, std::int64_t clockIn,
                      const LocalDay& day);
// The employee's days of the local days first to last whose first check-in was late.
int lateArrivals(Db& db, std::int64_t employeeId, const LocalDay& first, const LocalDay& last, const TimeZone& zone);

} // namespace tavimo::devserver::attendance_book
