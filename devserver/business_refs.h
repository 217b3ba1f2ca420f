#pragma once
// The short references people read out: a business's customers are TAV-1001, TAV-1002 …, its bookings
// BK-1001 … The next is 1001 past the number of the business's rows, moved on past any already taken
// (the demo rows bring their own). The number of rows is kept per business by triggers on each table, so a
// new reference is two indexed look-ups, not a count of every row.

#include "store.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavimo::devserver {

// Schema text that keeps `table`'s rows counted per business_id (the table must have that column).
std::string countedPerBusiness(std::string_view table);

// The next reference of `table` (counted with countedPerBusiness, with a unique or indexed
// (business_id, ref)): `prefix` and the number.
std::string nextRef(Db& db, std::int64_t businessId, std::string_view table, std::string_view prefix);

} // namespace tavimo::devserver
