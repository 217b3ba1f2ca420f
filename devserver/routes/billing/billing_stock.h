#pragma once
// What a bill does to the stock of its branch: a product line takes its quantity out when the bill is made
// ("sale", carrying the bill's number) and a cancelled bill puts it back ("refund"). Both go through the one
// stock function of the catalogue, so the movements, the stock after them and the low-stock notice match a
// count or a purchase.

#include "store.h"

#include <cstdint>
#include <optional>

namespace tavimo::devserver::billing {

// Takes every product line of the bill out of its branch's stock.
void takeStock(Db& db, std::int64_t invoiceId, std::int64_t userId, std::int64_t at);
// Puts every product line of a bill back into its branch's stock (for a cancellation).
void returnStock(Db& db, std::int64_t invoiceId, std::int64_t userId, std::int64_t at);

} // namespace tavimo::devserver::billing
