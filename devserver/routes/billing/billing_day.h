#pragma once
// Business days for bills: the calendar date of an instant in the business's time zone.

#include "store.h"

#include <cstdint>
#include <string>

namespace tavimo::devserver {

// "yyyy-MM-dd" of `ms` in the business's zone.
std::string businessDate(Db& db, std::int64_t businessId, std::int64_t ms);
// The date `days` after (or before) a "yyyy-MM-dd" date.
std::string addDays(const std::string& date, int days);
// The instant that `date` starts at in the business's zone.
std::int64_t businessDayStart(Db& db, std::int64_t businessId, const std::string& date);

} // namespace tavimo::devserver
