#pragma once
// One customer as the detail panel reads it: who they are, their figures and consent, their favourite
// services, their statement of account (bills as charges, payments as credits, a running balance) and their
// recent bookings.

#include "devserver/api_error.h"
#include "devserver/store.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavimo::devserver::customers {

// The `customer` record of the detail call; the caller has checked that it belongs to the business. The
// statement and the bookings are those of `branchIds` (none = every branch); the figures (visits, balance
// due, favourite services) are the customer's across the business.
Json detailJson(Db& db, std::int64_t customerId, const std::optional<std::vector<std::int64_t>>& branchIds);

} // namespace tavimo::devserver::customers
