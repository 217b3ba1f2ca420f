#pragma once
// The business's own days. Instants stay UTC; a "day" (today, a date filter, a drawer day, a queue token's
// day, a payroll month) is a day on the wall clocks of the business's time zone, so a walk-in at 23:45 UTC
// belongs to the next Indian day.

#include "store.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavimo::devserver {

// A stretch of local time: [startMs, endMs) in UTC milliseconds, and its name ("2025-01-05" for a day,
// "2025-01" for a month).
struct LocalDay {
    std::string date;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    bool contains(std::int64_t ms) const { return ms >= startMs && ms < endMs; }
};

// A zone read from the system's time zone files. Unknown or unreadable names are the stand-in's default,
// Asia/Kolkata (+05:30).
class TimeZone {
  public:
    static std::shared_ptr<const TimeZone> named(std::string_view name);

    const std::string& name() const { return m_name; }
    // Seconds east of UTC at the instant.
    int offsetSeconds(std::int64_t ms) const;
    LocalDay dayAt(std::int64_t ms) const;
    // "yyyy-MM-dd" → that local day; none for anything else.
    std::optional<LocalDay> day(std::string_view date) const;
    // "yyyy-MM" → that local month; none for anything else.
    std::optional<LocalDay> month(std::string_view yearMonth) const;
    // Minutes since local midnight (0–1439) at the instant.
    int minuteOfDay(std::int64_t ms) const;
    // 1 = Monday … 7 = Sunday of the local day at the instant.
    int weekday(std::int64_t ms) const;

    TimeZone(std::string name, std::vector<std::int64_t> transitions, std::vector<int> offsets,
             int initialOffset);

  private:
    std::int64_t startOfLocalDay(std::int64_t daysSinceEpoch) const;

    std::string m_name;
    std::vector<std::int64_t> m_transitions; // UTC seconds, ascending
    std::vector<int> m_offsets;              // offset from each transition on
    int m_initialOffset = 0;                 // before the first transition
};

// The zone of a business (its time_zone column).
std::shared_ptr<const TimeZone> businessZone(Db& db, std::int64_t businessId);
// The business's local day holding the instant: businessDay(db, id, call.now()) is "today".
LocalDay businessDay(Db& db, std::int64_t businessId, std::int64_t atMs);
// A "yyyy-MM-dd" filter of that business as bounds; none when the text is not a date.
std::optional<LocalDay> businessDate(Db& db, std::int64_t businessId, std::string_view date);
// A "yyyy-MM" month of that business as bounds; none when the text is not a month.
std::optional<LocalDay> businessMonth(Db& db, std::int64_t businessId, std::string_view yearMonth);

} // namespace tavimo::devserver
