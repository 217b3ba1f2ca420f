#pragma once
// The forecast of a branch's waiting queue: each waiting entry goes, in queue order, to the employee who
// does all its services (only the pinned one when pinned; the preferred one when not much later) and is
// free first; busy employees are free when their service should end, breaks when they end; off-shift
// employees serve no one.
//
// A busy day has a thousand entries waiting, and every walk-in asks for its own wait. `Forecasts` keeps
// each branch's waiting entries (their order, services and pins) between writes, so a walk-in reads its own
// row and the employees, not the whole queue; the employees' statuses and the time are read anew on every
// call, and the same assignment runs over the kept entries, so the answer is the full forecast's.

#include "devserver/store.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavimo::devserver {
struct ServerContext;
}

namespace tavimo::devserver::queue {

struct Estimate {
    std::optional<std::int64_t> employeeId;
    std::optional<std::int64_t> startAt; // ms; none when no one can be forecast
    std::optional<int> waitMinutes;
    std::optional<int> rangeLowMinutes;
    std::optional<int> rangeHighMinutes;
    std::optional<std::string> reason; // why there is no start
};

// A waiting entry as the forecast reads it.
struct Waiting {
    std::int64_t id = 0;
    double position = 0;
    std::vector<std::int64_t> services;
    std::int64_t minutes = 0;
    std::optional<std::int64_t> pinned;
    std::optional<std::int64_t> preferred;
};

// An employee of the branch as the forecast books them.
struct Staff {
    std::int64_t id = 0;
    std::set<std::int64_t> services;
    std::optional<std::int64_t> freeAt; // none: off shift, serves no one today
};

// The branch's active employees in their order, each free from when their status allows.
std::vector<Staff> staffOf(Db& db, std::int64_t branchId, std::int64_t now);

// The branch's waiting entries of the day that starts at `dayStart` (ms), in queue order.
std::vector<Waiting> waitingOf(Db& db, std::int64_t branchId, std::int64_t dayStart);

// The estimate of `entry` when `staff` are free as they are now; the employee it goes to is then booked
// for its minutes. Entries are assigned in queue order.
Estimate assign(std::vector<Staff>& staff, const Waiting& entry, std::int64_t now);

// Local midnight (ms) of the branch's business day that holds `now`.
std::int64_t dayStartOf(Db& db, std::int64_t branchId, std::int64_t now);

// The forecast of every waiting entry of the branch, by entry id, read entirely from the rows.
std::map<std::int64_t, Estimate> estimates(Db& db, std::int64_t branchId, std::int64_t now);

class Forecasts {
  public:
    explicit Forecasts(const ServerContext& server) : m_server(server) {}

    // As queue::estimates, from the kept entries when the branch's queue has not changed.
    std::map<std::int64_t, Estimate> estimates(Db& db, std::int64_t branchId, std::int64_t now);
    // The estimate of one waiting entry (none when it is not waiting), assigning only the entries ahead.
    std::optional<Estimate> estimateOf(Db& db, std::int64_t branchId, std::int64_t entryId, std::int64_t now);

    // After a write that changed the branch's queue only by putting `entryId` in it: when the kept entries
    // were those of `versionBefore` (read right before the write), the new one joins them in its place, and
    // they stand for the branch's version now.
    void enqueued(Db& db, std::int64_t branchId, std::int64_t versionBefore, std::int64_t entryId);

    // How many times a branch's waiting entries were read from the rows (tests see a walk-in read none).
    std::uint64_t reads() const;

  private:
    struct Kept {
        std::int64_t version = 0;
        std::int64_t dayStart = 0;
        std::uint64_t rollbacks = 0; // the store's count when kept: an undone write may reuse a version
        std::vector<Waiting> queue;
    };
    // Runs `use` over the branch's waiting entries of now, kept or read (and kept when newer).
    template <typename Use> auto withQueue(Db& db, std::int64_t branchId, std::int64_t now, Use use);
    bool current(const Kept& kept, std::int64_t version, std::int64_t dayStart) const;

    const ServerContext& m_server;
    mutable std::mutex m_mutex;
    std::map<std::int64_t, Kept> m_kept; // by branch
    std::uint64_t m_reads = 0;
};

} // namespace tavimo::devserver::queue
