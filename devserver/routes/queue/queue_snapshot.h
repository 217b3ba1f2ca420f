#pragma once
// What a branch's live queue shows: its entries of the business's day in display order (being served,
// then waiting by position), the forecast for each waiting entry, and the branch's employees with their
// work status.

#include "devserver/api_error.h"
#include "devserver/routes/queue/queue_forecast.h"
#include "devserver/store.h"

#include <cstdint>

namespace tavimo::devserver::queue {

Json estimateJson(const Estimate& estimate);

// The whole snapshot {version, changed: true, serverTime, entries, employees}; the forecast from
// `forecasts`.
Json snapshot(Db& db, Forecasts& forecasts, std::int64_t businessId, std::int64_t branchId, std::int64_t now);

} // namespace tavimo::devserver::queue
