#pragma once
// A report as a file: CSV (UTF-8 with a byte-order mark, RFC 4180 quoting, titles first, plain decimals) or
// an Excel workbook (one sheet, bold frozen header, amounts and minutes as numbers, dates as dates).

#include "business_day.h"
#include "json_body.h"

#include <string>
#include <vector>

namespace tavimo::devserver::reports {

// The column's title as the program shows it; a duration's title says it is in minutes.
std::string columnTitle(const std::string& column);
// A code of a label column ("status", "method", …) in the words the program shows: "upi" → "UPI",
// "partially_paid" → "Partially paid".
std::string codeLabel(const std::string& code);

// A text cell that would start a spreadsheet formula (=, +, -, @, tab, CR) gets a leading "'"; numbers and
// amounts are written as they are.
std::string guardedText(const std::string& text);

// Both files write what the screen shows, in a form a spreadsheet reads: instants as the salon's local date
// and time, durations as whole minutes, codes in their words, yes/no as "Yes"/"No".
std::string csvFile(const std::vector<std::string>& columns, const std::string& cells, const Json& rows,
                    const TimeZone& zone);
// Throws std::runtime_error when the workbook cannot be written.
std::string xlsxFile(const std::vector<std::string>& columns, const std::string& cells, const Json& rows,
                     const std::string& sheet, const TimeZone& zone);

} // namespace tavimo::devserver::reports
