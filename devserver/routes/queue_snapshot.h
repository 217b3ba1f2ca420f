#pragma once
// What a branch's live queue shows: its entries of the business's day in display order (being served,
// then waiting by position), the forecast for each waiting entry, and the branch's employees with their
// work status.

#include "api_error.h"
#include "store.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tavimo::devserver::queue {

struct Estimate {
    std::optional<std::int64_t> employeeId;
    std::optional<std::int64_t> startAt; // ms; none when no one can be forecast
    std::optional<int> waitMinutes;
    std::optional<int> rangeLowMinutes;
    std::optional<int> rangeHighMinutes;
    std::optional<std::string> reason; // why there is no start
};

// The forecast of every waiting entry of the branch, by entry id: each goes, in queue order, to the
// employee who does all its services (only the pinned one when pinned; the preferred one when not much
// later) and is free first; busy employees are free when their service should end, breaks when they end;
// off-shift employees serve no one.
std::map<std::int64_t, Estimate> estimates(Db& db, std::int64_t branchId, std::int64_t now);

Json estimateJson(const Estimate& estimate);

// The whole snapshot {version, changed: true, serverTime, entries, employees}.
Json snapshot(Db& db, std::int64_t businessId, std::int64_t branchId, std::int64_t now);

} // namespace tavimo::devserver::queue
