/*
 * Converts between UTC instants and a business's local days and months. The helpers at the end
 * read the zone name from the database, get a shared TimeZone from a process-wide cache and ask it
 * for bounds. A zone is a sorted list of transitions with one offset each, loaded from the
 * system's files on first use and not changed afterwards. Day and month bounds both come from
 * startOfLocalDay, so neighbouring periods meet without gap or overlap.
 */
#include "business_day.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace tavimo::devserver {
namespace {

constexpr const char* kDefaultZone = "Asia/Kolkata";
// Used only when the default zone's own file cannot be read either: 19800 seconds, +05:30.
constexpr int kDefaultOffset = 5 * 3600 + 30 * 60;
constexpr std::int64_t kDaySeconds = 24 * 3600;

// Rounds down where C++ division rounds toward zero: floorDiv(-1, 86400) is -1, so an instant just
// before 1970 falls on the day before, not on day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Zone names are paths below the zone folder: letters, digits, "_", "-", "+" and single "/" between parts.
bool plausibleName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/')
        return false;
    // Starting as if after a slash applies the rule for the start of a part to the first character
    // too.
    char previous = '/';
    for (char c : name) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+' ||
                        c == '/';
        if (!ok || (c == '/' && previous == '/'))
            return false;
        // No part may begin with "-": "Etc/GMT-5" passes, "Etc/-5" does not.
        if (previous == '/' && c == '-')
            return false;
        previous = c;
    }
    return true;
}

std::int64_t bigEndian(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    // Four-byte values pass through a signed 32-bit type to keep their sign: FF FF B9 B0 becomes
    // -18000, five hours west.
    if (bytes == 4)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
}

// Reads the 64-bit part of a TZif file (version 2 or later). Times past its last transition keep the last
// offset, which holds for the zones without daylight saving and, with the full tables the system ships,
// for the others until 2037.
std::shared_ptr<const TimeZone> readZone(const std::string& name) {
    std::ifstream file("/usr/share/zoneinfo/" + name, std::ios::binary);
    if (!file)
        return nullptr;
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    auto header = [&](size_t at, std::int64_t counts[6]) {
        if (data.size() < at + 44 || data.compare(at, 4, "TZif") != 0)
            return false;
        for (int i = 0; i < 6; ++i)
            counts[i] = bigEndian(bytes + at + 20 + 4 * i, 4);
        return true;
    };
    // Counts: isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt.
    std::int64_t c[6];
    // Version 1 files have no 64-bit part and are refused.
    if (!header(0, c) || data[4] < '2')
        return nullptr;
    // Size of the 32-bit block to skip. With 2 transitions, 2 types, 8 name characters and the
    // other counts zero it is 8 + 2 + 12 + 8 = 30, so the second header starts at byte 74.
    const size_t v1 = static_cast<size_t>(c[3] * 4 + c[3] + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0]);
    const size_t at = 44 + v1;
    if (!header(at, c))
        return nullptr;
    const size_t timecnt = static_cast<size_t>(c[3]), typecnt = static_cast<size_t>(c[4]);
    size_t p = at + 44;
    // Each transition takes eight bytes of time and one of type index, each type six bytes. At
    // least one type is needed because typeOffsets[0] is read below.
    if (typecnt == 0 || data.size() < p + timecnt * 9 + typecnt * 6)
        return nullptr;
    std::vector<std::int64_t> transitions(timecnt);
    for (size_t i = 0; i < timecnt; ++i)
        transitions[i] = bigEndian(bytes + p + 8 * i, 8);
    p += timecnt * 8;
    std::vector<size_t> typeOf(timecnt);
    for (size_t i = 0; i < timecnt; ++i)
        typeOf[i] = bytes[p + i];
    p += timecnt;
    std::vector<int> typeOffsets(typecnt);
    std::vector<bool> typeDst(typecnt);
    for (size_t i = 0; i < typecnt; ++i) {
        // A type entry holds a four-byte offset, then the daylight saving flag; its sixth byte is
        // not used here.
        typeOffsets[i] = static_cast<int>(bigEndian(bytes + p + 6 * i, 4));
        typeDst[i] = bytes[p + 6 * i + 4] != 0;
    }
    std::vector<int> offsets(timecnt);
    for (size_t i = 0; i < timecnt; ++i) {
        // One index outside the type table rejects the whole file, and named() then falls back to
        // the default zone.
        if (typeOf[i] >= typecnt)
            return nullptr;
        offsets[i] = typeOffsets[typeOf[i]];
    }
    // Before the first transition: the first standard-time type.
    int initial = typeOffsets[0];
    // If all types are daylight saving, the first type's offset stays.
    for (size_t i = 0; i < typecnt; ++i)
        if (!typeDst[i]) {
            initial = typeOffsets[i];
            break;
        }
    return std::make_shared<TimeZone>(name, std::move(transitions), std::move(offsets), initial);
}

std::optional<std::chrono::year_month_day> parseDate(std::string_view text, bool withDay) {
    const size_t length = withDay ? 10 : 7;
    if (text.size() != length || text[4] != '-' || (withDay && text[7] != '-'))
        return std::nullopt;
    auto number = [&](size_t from, size_t count) -> int {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            // The -1 for a non-digit fails the range checks below, whichever part it came from.
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = withDay ? number(8, 2) : 1;
    if (year < 1970 || month < 1 || day < 1)
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))};
    // Catches what the range checks let through, such as month 13 or "2025-02-30".
    if (!date.ok())
        return std::nullopt;
    return date;
}

std::int64_t daysOf(const std::chrono::year_month_day& date) {
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::string dateText(std::int64_t days, bool withDay) {
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
    char text[16];
    if (withDay)
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    else
        std::snprintf(text, sizeof text, "%04d-%02u", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()));
    return text;
}

} // namespace

TimeZone::TimeZone(std::string name, std::vector<std::int64_t> transitions, std::vector<int> offsets,
                   int initialOffset)
    : m_name(std::move(name)), m_transitions(std::move(transitions)), m_offsets(std::move(offsets)),
      m_initialOffset(initialOffset) {}

std::shared_ptr<const TimeZone> TimeZone::named(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const TimeZone>, std::less<>> zones;
    // Held during the file read as well, so threads asking for the same new zone load it once.
    std::lock_guard<std::mutex> guard(mutex);
    if (auto it = zones.find(name); it != zones.end())
        return it->second;
    std::shared_ptr<const TimeZone> zone = plausibleName(name) ? readZone(std::string(name)) : nullptr;
    if (!zone) {
        // The fallback object is shared, so name() on it gives the default zone's name, not the
        // one asked for.
        if (auto it = zones.find(kDefaultZone); it != zones.end())
            zone = it->second;
        else if (!(zone = readZone(kDefaultZone)))
            zone = std::make_shared<TimeZone>(kDefaultZone, std::vector<std::int64_t>{}, std::vector<int>{},
                                              kDefaultOffset);
        zones.emplace(kDefaultZone, zone);
    }
    // Remember misses too (bounded: names come from the database, which only takes known zones).
    if (zones.size() < 512)
        zones.emplace(std::string(name), zone);
    return zone;
}

int TimeZone::offsetSeconds(std::int64_t ms) const {
    const std::int64_t seconds = floorDiv(ms, 1000);
    // Finds the first transition after the instant; the one before it applies. An instant exactly
    // on a transition already has the new offset.
    auto it = std::upper_bound(m_transitions.begin(), m_transitions.end(), seconds);
    if (it == m_transitions.begin())
        return m_initialOffset;
    return m_offsets[static_cast<size_t>(std::distance(m_transitions.begin(), it) - 1)];
}

// For 2025-01-05 in Asia/Kolkata, days is 20093: UTC midnight 1736035200 less 19800 gives
// 1736015400, which is 18:30 UTC on 4 January.
std::int64_t TimeZone::startOfLocalDay(std::int64_t days) const {
    // Local midnight in UTC; the offset at that instant may differ from the one a moment before it.
    std::int64_t start = days * kDaySeconds - offsetSeconds(days * kDaySeconds * 1000);
    // The first estimate used the offset at UTC midnight, which can be hours away from local
    // midnight; this one uses the offset at the estimate.
    start = days * kDaySeconds - offsetSeconds(start * 1000);
    // Where midnight itself was skipped, the day starts at the first instant that is on it.
    while (floorDiv(start + offsetSeconds(start * 1000), kDaySeconds) < days)
        start += 60;
    return start * 1000;
}

LocalDay TimeZone::dayAt(std::int64_t ms) const {
    const std::int64_t local = floorDiv(ms, 1000) + offsetSeconds(ms);
    const std::int64_t days = floorDiv(local, kDaySeconds);
    // The end is the next day's start rather than 24 hours on, so a day with a clock change comes
    // out shorter or longer.
    return LocalDay{dateText(days, true), startOfLocalDay(days), startOfLocalDay(days + 1)};
}

std::optional<LocalDay> TimeZone::day(std::string_view text) const {
    const auto date = parseDate(text, true);
    if (!date)
        return std::nullopt;
    const std::int64_t days = daysOf(*date);
    return LocalDay{std::string(text), startOfLocalDay(days), startOfLocalDay(days + 1)};
}

std::optional<LocalDay> TimeZone::month(std::string_view text) const {
    const auto first = parseDate(text, false);
    if (!first)
        return std::nullopt;
    // December rolls into January of the next year, and day 1 exists in every month, so the sum is
    // a valid date.
    const std::chrono::year_month_day next = std::chrono::year_month_day(*first) + std::chrono::months(1);
    return LocalDay{std::string(text), startOfLocalDay(daysOf(*first)), startOfLocalDay(daysOf(next))};
}

int TimeZone::minuteOfDay(std::int64_t ms) const {
    const std::int64_t local = floorDiv(ms, 1000) + offsetSeconds(ms);
    // 23:45 UTC in Asia/Kolkata is 05:15 local, giving 315. Rounding down keeps the result from
    // going negative before 1970.
    return static_cast<int>((local - floorDiv(local, kDaySeconds) * kDaySeconds) / 60);
}

int TimeZone::weekday(std::int64_t ms) const {
    const std::int64_t local = floorDiv(ms, 1000) + offsetSeconds(ms);
    const std::chrono::weekday day{std::chrono::sys_days(std::chrono::days(floorDiv(local, kDaySeconds)))};
    // Sunday is 7 in this encoding, not 0. Day 0, 1 January 1970, gives 4 for Thursday.
    return static_cast<int>(day.iso_encoding());
}

std::shared_ptr<const TimeZone> businessZone(Db& db, std::int64_t businessId) {
    auto row = db.query("SELECT time_zone FROM businesses WHERE id = ?", businessId);
    // An unknown business gets the default zone, not an error. named() does not return null, so
    // the helpers below use the result unchecked.
    return TimeZone::named(row.step() ? row.text(0) : std::string(kDefaultZone));
}

LocalDay businessDay(Db& db, std::int64_t businessId, std::int64_t atMs) {
    return businessZone(db, businessId)->dayAt(atMs);
}

std::optional<LocalDay> businessDate(Db& db, std::int64_t businessId, std::string_view date) {
    return businessZone(db, businessId)->day(date);
}

std::optional<LocalDay> businessMonth(Db& db, std::int64_t businessId, std::string_view yearMonth) {
    return businessZone(db, businessId)->month(yearMonth);
}

} // namespace tavimo::devserver
