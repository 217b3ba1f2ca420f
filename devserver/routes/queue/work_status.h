#pragma once
// An employee's work status as the queue and its estimates see it: "busy" while serving a customer (never
// stored), else the stored status — "available", "on_break", "unavailable" or "off_shift" — which may end
// by itself at a set time (a break of 15 minutes), going back to "available".

#include "devserver/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimo::devserver::work_status {

// Nothing of its own: the status is kept on the employee.
std::string_view schema();

struct Status {
    std::string code = "available";
    std::optional<std::int64_t> untilMs; // when it ends by itself
};

// The status now (a status whose end has passed reads "available"; serving reads "busy").
Status current(Db& db, std::int64_t employeeId, std::int64_t now);
std::string code(Db& db, std::int64_t employeeId, std::int64_t now);
// The same from what was read already: whether they serve someone, and the stored status and its end.
Status of(bool serving, const std::string& status, std::optional<std::int64_t> until, std::int64_t now);

// Stores a status ("busy" only when a service starts), ending after `untilMinutes` when given; raises the queue version of the
// employee's branch.
void set(Db& db, std::int64_t employeeId, std::string_view status, std::optional<int> untilMinutes,
         std::int64_t now);

// Ends the statuses of the branch whose time has come; raises the branch's version when one did. Run
// before a snapshot is read, so a break running out is a change like any other.
void settle(Db& db, std::int64_t branchId, std::int64_t now);

} // namespace tavimo::devserver::work_status
