#pragma once
// The ten reports: each kind's columns and the one query (bound parameters only) that answers its rows
// from the tables of the families that keep them. A kind whose rows no family keeps yet answers its columns
// with no rows.

#include "store.h"
#include "json_body.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavimo::devserver::reports {

struct Range {
    std::int64_t businessId = 0;
    std::string fromDate, toDate; // yyyy-MM-dd, both included
    std::int64_t fromMs = 0, toMs = 0; // [fromMs, toMs)
    std::optional<std::string> branchList; // JSON array of covered branch ids; none = all
    std::int64_t now = 0;
};

// How a query's column becomes a cell: m amount (minor units) → "12.50", i integer, r real, t text,
// d date text, I instant (ms) → ISO-8601, b flag → true/false, q thousandths → a number.
struct Source {
    std::vector<std::string> columns;
    std::string cells; // one letter per column
    std::string sql;   // empty: no family keeps these rows yet
    bool financial = true;
    // Rows worked out in code rather than by one query (cells already as the letters say).
    Json (*rows)(Db& db, const Range& range) = nullptr;
};

// The kind's source; none for an unknown kind.
const Source* sourceOf(const std::string& kind);

// The rows as JSON arrays of cells, in the source's order.
Json rowsOf(Db& db, const Source& source, const Range& range);

// "12.50", "-0.05": an amount in minor units as the service writes it.
std::string amountText(std::int64_t minor);

} // namespace tavimo::devserver::reports
