#pragma once
// The part of the demo salon's 120 days that only the reports read and no other family writes: the retail
// products sold over the counter (walk-in bills of shelf products, paid by card or UPI), so "Products sold"
// has its rows. Written through the bills' own functions, dated from the service's business day.

#include "seed.h"
#include "store.h"

#include <cstdint>

namespace tavimo::devserver {

void seedDemoRetail(Db& db, const DemoSeed& seed, std::int64_t now);

} // namespace tavimo::devserver
