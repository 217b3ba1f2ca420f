/*
 * Converts between instants in milliseconds and calendar dates in a business's time zone. Both
 * directions pass through a count of days since 1970-01-01: civil turns the count into a date and
 * daysOf turns it back, while the zone offset is added on the way in and subtracted on the way
 * out.
 */
#include "billing_day.h"

#include <cstdio>

namespace tavimo::devserver {
namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Offsets of the zones the stand-in knows (none of them keeps summer time).
std::int64_t offsetMs(Db& db, std::int64_t businessId) {
    // An unknown business and an unlisted zone both get +5:30, which is 19,800,000 ms.
    auto row = db.query("SELECT time_zone FROM businesses WHERE id = ?", businessId);
    const std::string zone = row.step() ? row.text(0) : std::string("Asia/Kolkata");
    if (zone == "UTC" || zone == "Etc/UTC")
        return 0;
    if (zone == "Asia/Dubai")
        return 4LL * 3600 * 1000;
    if (zone == "Asia/Singapore")
        return 8LL * 3600 * 1000;
    return (5LL * 60 + 30) * 60 * 1000; // Asia/Kolkata
}

// Plain division rounds towards zero, which would put -1 ms on day 0; this gives day -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 ↔ civil date (proleptic Gregorian).
std::string civil(std::int64_t days) {
    // Moves day 0 to 1 March of year 0. Years then start in March, so the leap day comes last and
    // month lengths follow one formula. Day 0 gives year 1969, day-of-year 306 and month index 10,
    // which is 1970-01-01.
    days += 719468;
    const std::int64_t era = floorDiv(days, 146097);
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(y), int(m), int(d));
    return text;
}

std::int64_t daysOf(const std::string& date) {
    int y = 1970, m = 1, d = 1;
    std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d);
    // January and February belong to the previous March-based year, the reverse of the step in
    // civil.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

std::string businessDate(Db& db, std::int64_t businessId, std::int64_t ms) {
    // At +5:30, 1970-01-01 20:00 UTC is 91,800,000 ms local, so day 1: 1970-01-02.
    return civil(floorDiv(ms + offsetMs(db, businessId), kDayMs));
}

std::string addDays(const std::string& date, int days) {
    return civil(daysOf(date) + days);
}

std::int64_t businessDayStart(Db& db, std::int64_t businessId, const std::string& date) {
    // At +5:30, 1970-01-02 starts at 86,400,000 - 19,800,000 = 66,600,000 ms, or 18:30 UTC the day
    // before.
    return daysOf(date) * kDayMs - offsetMs(db, businessId);
}

} // namespace tavimo::devserver
