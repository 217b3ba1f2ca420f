/*
 * Converts between the server's integers and the text it sends or accepts: instants as
 * milliseconds since 1970, money in hundredths, other decimals in thousandths, plus phone numbers
 * reduced to a comparable key. Formatting goes through the append functions, which add to a
 * caller's string, and the format functions only wrap them. The parsers take the whole text or
 * return nullopt, so a caller never gets a half-read value. The phone key exists once in C++ and
 * once as SQL, and both must give the same result for the same number. Nothing here keeps state
 * between calls.
 */
#include "formats.h"

#include <cctype>

#include "api_error.h"
#include "json_body.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace tavimo::devserver {

namespace {

// Fills the field from its last digit, so short values get leading zeros. The width may be at most
// 10, and a value too wide loses its high digits (1234 at width 2 gives "34"), so callers check
// the range first.
void appendDigits(std::string& out, unsigned value, int width) {
    char digits[10];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<size_t>(width));
}

} // namespace

std::string formatInstant(std::int64_t msSinceEpoch) {
    std::string out;
    appendInstant(out, msSinceEpoch);
    return out;
}

void appendInstant(std::string& out, std::int64_t msSinceEpoch) {
    std::int64_t seconds = msSinceEpoch / 1000;
    std::int64_t millis = msSinceEpoch % 1000;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. For -1 ms
    // this turns 0 s and -1 ms into -1 s and 999 ms, which ends as 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    std::int64_t days = seconds / 86400;
    std::int64_t inDay = seconds % 86400;
    if (inDay < 0) {
        inDay += 86400;
        days -= 1;
    }
    // The civil date of a day count (days from 1970-01-01, proleptic Gregorian), as gmtime gives it.
    const std::int64_t z = days + 719468;
    // Years are counted from 1 March here, so a leap day comes last and shifts no other month. An
    // era is 400 years, always 146097 days; subtracting 146096 first makes the division round down
    // for negative z. Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: 1
    // January, and the year moves up to 1970.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0 || year > 9999) {
        // Outside four digits: as printf writes them.
        char text[64];
        std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<long long>(year),
                      static_cast<int>(month), static_cast<int>(day), static_cast<int>(inDay / 3600),
                      static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60), static_cast<int>(millis));
        out += text;
        return;
    }
    appendDigits(out, static_cast<unsigned>(year), 4);
    out.push_back('-');
    appendDigits(out, static_cast<unsigned>(month), 2);
    out.push_back('-');
    appendDigits(out, static_cast<unsigned>(day), 2);
    out.push_back('T');
    appendDigits(out, static_cast<unsigned>(inDay / 3600), 2);
    out.push_back(':');
    appendDigits(out, static_cast<unsigned>(inDay / 60 % 60), 2);
    out.push_back(':');
    appendDigits(out, static_cast<unsigned>(inDay % 60), 2);
    out.push_back('.');
    appendDigits(out, static_cast<unsigned>(millis), 3);
    out.push_back('Z');
}

// Takes a full date and time with a zone, and returns UTC milliseconds. The shortest form, whole
// seconds plus "Z", has 20 characters, which also makes the fixed positions below readable.
std::optional<std::int64_t> parseInstant(std::string_view text) {
    auto digits = [&](size_t at, size_t count) -> std::optional<int> {
        if (at + count > text.size())
            return std::nullopt;
        int value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
               minute = digits(14, 2), second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 ||
        *day > 31 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    size_t at = 19;
    int millis = 0;
    if (text[at] == '.') {
        size_t end = ++at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        // One to nine decimals are allowed, but only the first three count, cut off rather than
        // rounded: ".5" is 500 ms and ".123999" is 123 ms.
        if (end == at || end - at > 9)
            return std::nullopt;
        millis = *digits(at, std::min<size_t>(3, end - at));
        for (size_t n = end - at; n < 3; ++n)
            millis *= 10;
        at = end;
    }
    int offsetMinutes = 0;
    // A zone is required and must end the text. "Z" leaves the offset at 0; for a numeric one, the
    // length test comes first so that text[at + 3] is within bounds.
    if (at < text.size() && text[at] == 'Z' && at + 1 == text.size()) {
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        const auto h = digits(at + 1, 2), m = digits(at + 4, 2);
        if (!h || !m || *h > 23 || *m > 59)
            return std::nullopt;
        offsetMinutes = (text[at] == '-' ? -1 : 1) * (*h * 60 + *m);
    } else {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = *year - 1900;
    parts.tm_mon = *month - 1;
    parts.tm_mday = *day;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    parts.tm_sec = *second;
    // timegm reads the fields as UTC, whatever the machine's time zone, and normalises them in
    // place. The day check therefore has to follow it.
    const std::time_t seconds = timegm(&parts);
    if (parts.tm_mday != *day) // 31 February and the like roll over
        return std::nullopt;
    // Local time minus its offset is UTC: 10:00+05:30 becomes 04:30Z.
    return (static_cast<std::int64_t>(seconds) - offsetMinutes * 60LL) * 1000 + millis;
}

std::string formatAmount(std::int64_t minorUnits) {
    std::string out;
    appendAmount(out, minorUnits);
    return out;
}

// The range check comes before anything is appended, so a throw leaves `out` as it was. Digits are
// not grouped: 123456 gives "1234.56" and -5 gives "-0.05".
void appendAmount(std::string& out, std::int64_t minorUnits) {
    if (minorUnits > kMaxReadableMinor || minorUnits < -kMaxReadableMinor)
        throw ApiError(422, kTooLarge,
                       "These figures come to more than " + maxReadableText() + ", the most the program shows.");
    bool negative = minorUnits < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(minorUnits) : static_cast<std::uint64_t>(minorUnits);
    if (negative)
        out.push_back('-');
    // The whole units' digits, written backwards into a buffer.
    char whole[24];
    int at = sizeof whole;
    std::uint64_t units = magnitude / 100;
    // Runs at least once, so amounts below one unit still get their "0" before the point.
    do {
        whole[--at] = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    out.append(whole + at, sizeof whole - static_cast<size_t>(at));
    out.push_back('.');
    unsigned cents = static_cast<unsigned>(magnitude % 100);
    out.push_back(static_cast<char>('0' + cents / 10));
    out.push_back(static_cast<char>('0' + cents % 10));
}

std::string maxTotalText() {
    return "\u20b999,99,99,999.99";
}

std::string maxReadableText() {
    return "\u20b99,99,99,99,999.99";
}

// Reads "1.5" as 1500 and, where a sign is allowed, "-0.25" as -250. Digits are needed on both
// sides of a point, so ".5" and "5." fail. Leading zeros count toward wholeDigits, which must stay
// at 15 or below for the result to fit 64 bits.
std::optional<std::int64_t> parseThousandths(std::string_view input, int wholeDigits, bool signed_) {
    const std::string text = trim(input);
    size_t i = 0;
    bool negative = false;
    if (signed_ && !text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    std::int64_t whole = 0, fraction = 0;
    int digits = 0, decimals = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        whole = whole * 10 + (text[i] - '0');
        if (++digits > wholeDigits)
            return std::nullopt;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            if (++decimals > 3)
                return std::nullopt;
            fraction = fraction * 10 + (text[i] - '0');
        }
        if (decimals == 0)
            return std::nullopt;
    }
    if (i != text.size() || digits == 0)
        return std::nullopt;
    // Scales up for the decimals not given: "1.5" has one, so 5 becomes 500.
    while (decimals++ < 3)
        fraction *= 10;
    const std::int64_t milli = whole * 1000 + fraction;
    return negative ? -milli : milli;
}

std::optional<std::int64_t> parseAmount(std::string_view input) {
    std::string text = trim(input);
    bool negative = false;
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    std::int64_t whole = 0;
    int wholeDigits = 0;
    // Commas only where grouping puts them (1,250 and 1,23,456 and 1,234,567): a first group of one to three
    // digits, then groups of two or three, the last of three. "1,5" is a decimal comma, not fifteen.
    int groups = 0;     // commas seen
    int groupDigits = 0; // digits since the last comma (or the start)
    for (; i < text.size() && text[i] != '.'; ++i) {
        char c = text[i];
        if (c == ',') {
            // Judges the group this comma closes: "1234,567" fails for four digits at the start,
            // "1,5,000" for a single digit in the middle.
            if (groupDigits == 0 || groupDigits > 3 || (groups > 0 && groupDigits < 2))
                return std::nullopt;
            ++groups;
            groupDigits = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        ++groupDigits;
        whole = whole * 10 + (c - '0');
        // Ten whole digits at most, leading zeros included, which keeps the later multiplication
        // by 100 far from overflow.
        if (++wholeDigits > 10)
            return std::nullopt;
    }
    if (wholeDigits == 0 || (groups > 0 && groupDigits != 3))
        return std::nullopt;
    std::int64_t fraction = 0;
    if (i < text.size()) { // at the '.'
        ++i;
        int digits = 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            // A third decimal is refused, not rounded, and so is a comma after the point.
            if (c < '0' || c > '9' || ++digits > 2)
                return std::nullopt;
            fraction = fraction * 10 + (c - '0');
        }
        if (digits == 0)
            return std::nullopt;
        // "2.5" means 50 hundredths, not 5.
        if (digits == 1)
            fraction *= 10;
    }
    std::int64_t value = whole * 100 + fraction;
    return negative ? -value : value;
}

// Spaces, hyphens and brackets may stand anywhere, a plus only as the very first character. An
// empty string fails for lack of digits.
bool validPhone(const std::string& phone) {
    int digits = 0;
    for (size_t i = 0; i < phone.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(phone[i]);
        if (std::isdigit(c))
            ++digits;
        else if (!(c == ' ' || c == '-' || (c == '+' && i == 0) || c == '(' || c == ')'))
            return false;
    }
    return digits >= 10 && digits <= 15;
}

// Keeps the last ten digits, so a number with a country code or leading zero matches the same
// number without it. Shorter input keeps all its digits, possibly none.
std::string phoneKey(std::string_view phone) {
    std::string digits;
    for (char c : phone)
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    return digits.size() > 10 ? digits.substr(digits.size() - 10) : digits;
}

// Must stay in step with phoneKey and with the marks validPhone accepts; a new mark there needs a
// replace here. The column text goes into the SQL as it stands, so pass a column name, never
// request data. A NULL column yields an empty key.
std::string phoneKeySql(std::string_view column) {
    // Every character validPhone lets through besides the digits, removed.
    std::string digits = "coalesce(" + std::string(column) + ", '')";
    for (const char* mark : {" ", "-", "+", "(", ")"})
        digits = "replace(" + digits + ", '" + mark + "', '')";
    // A negative start counts from the end, giving the last ten characters.
    return "substr(" + digits + ", -10)";
}

} // namespace tavimo::devserver
