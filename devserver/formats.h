#pragma once
// The value formats of replies: instants in UTC with milliseconds, money as decimal text with two places.
// Money is kept in the database as whole minor units (paise), so sums are exact.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavimo::devserver {

// "2025-01-05T08:33:22.512Z"
std::string formatInstant(std::int64_t msSinceEpoch);
// The same written at the end of `out` (a long list's replies write thousands without a string each).
void appendInstant(std::string& out, std::int64_t msSinceEpoch);

// The other way: "2025-01-05T08:33:22.512Z" (milliseconds optional; "Z" or an offset such as "+05:30");
// none for anything else.
std::optional<std::int64_t> parseInstant(std::string_view text);

// 150000 → "1500.00", -5 → "-0.05"
std::string formatAmount(std::int64_t minorUnits);
// The same written at the end of `out`.
void appendAmount(std::string& out, std::int64_t minorUnits);

// Reads "1500", "1500.5", " 1,250 ", "1,23,456", "-0.05" (blanks around and commas where grouping puts them
// allowed, never "1,5"; at most two decimals and ten whole digits); none for anything else.
std::optional<std::int64_t> parseAmount(std::string_view text);

// The most one write may create, ₹99,99,99,999.99: a line, a bill, a purchase, an expense, a salary, a
// drawer's float, count and pay-ins of a day. A tenth of what the program reads, so a few of them added up
// still are an amount; a write is never refused for what the salon wrote before.
constexpr std::int64_t kMaxTotalMinor = 99'999'999'999;
// "₹99,99,99,999.99"
std::string maxTotalText();

// The most an amount in an answer may be, ₹9,99,99,99,999.99: the ten whole digits the program reads.
// formatAmount and appendAmount refuse a sum past it (422 "too_large", code kTooLarge) rather than write a
// figure nobody can read; an answer over a range names the range in its own refusal.
constexpr std::int64_t kMaxReadableMinor = 999'999'999'999;
inline constexpr const char* kTooLarge = "too_large";
// "₹9,99,99,99,999.99"
std::string maxReadableText();

// A quantity as thousandths: "2", "0.5", " -1.250 " (blanks around, a sign only when `signed_`, at most three
// decimals and `wholeDigits` digits before the point); none for anything else.
std::optional<std::int64_t> parseThousandths(std::string_view text, int wholeDigits, bool signed_);

// A phone number as people type it: 10 to 15 digits, with blanks, "-", brackets and a leading "+".
bool validPhone(const std::string& phone);

// The one form phone numbers are stored for comparing and compared in: the digits, the last ten of them, so
// "+91 98450 12345", "098450-12345" and "(98450) 12345" are one number. "" for a text without digits.
std::string phoneKey(std::string_view phone);
// The same in SQL for a column holding a phone number as typed (valid per validPhone), e.g. for an index
// or a generated column: phoneKeySql("c.phone").
std::string phoneKeySql(std::string_view column);

} // namespace tavimo::devserver
