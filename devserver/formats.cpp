#include "formats.h"

#include <cctype>

#include "json_body.h"

#include <cstdio>
#include <ctime>

namespace tavimo::devserver {

std::string formatInstant(std::int64_t msSinceEpoch) {
    std::int64_t seconds = msSinceEpoch / 1000;
    std::int64_t millis = msSinceEpoch % 1000;
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return out;
}

std::string formatAmount(std::int64_t minorUnits) {
    bool negative = minorUnits < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(minorUnits) : static_cast<std::uint64_t>(minorUnits);
    std::string out = (negative ? "-" : "") + std::to_string(magnitude / 100) + ".";
    unsigned cents = static_cast<unsigned>(magnitude % 100);
    out.push_back(static_cast<char>('0' + cents / 10));
    out.push_back(static_cast<char>('0' + cents % 10));
    return out;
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
    bool lastWasComma = false;
    for (; i < text.size() && text[i] != '.'; ++i) {
        char c = text[i];
        if (c == ',') {
            if (wholeDigits == 0 || lastWasComma)
                return std::nullopt;
            lastWasComma = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        lastWasComma = false;
        whole = whole * 10 + (c - '0');
        if (++wholeDigits > 10)
            return std::nullopt;
    }
    if (wholeDigits == 0 || lastWasComma)
        return std::nullopt;
    std::int64_t fraction = 0;
    if (i < text.size()) { // at the '.'
        ++i;
        int digits = 0;
        for (; i < text.size(); ++i) {
            char c = text[i];
            if (c < '0' || c > '9' || ++digits > 2)
                return std::nullopt;
            fraction = fraction * 10 + (c - '0');
        }
        if (digits == 0)
            return std::nullopt;
        if (digits == 1)
            fraction *= 10;
    }
    std::int64_t value = whole * 100 + fraction;
    return negative ? -value : value;
}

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

} // namespace tavimo::devserver
