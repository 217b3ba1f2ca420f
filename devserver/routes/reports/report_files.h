#pragma once
// A report as a file: CSV (UTF-8 with a byte-order mark, RFC 4180 quoting, titles first, plain decimals) or
// an Excel workbook (one sheet, bold frozen header, amounts as numbers, dates as dates).

#include "json_body.h"

#include <string>
#include <vector>

namespace tavimo::devserver::reports {

// The column's title as the program shows it.
std::string columnTitle(const std::string& column);

// A text cell that would start a spreadsheet formula (=, +, -, @, tab, CR) gets a leading "'"; numbers and
// amounts are written as they are.
std::string guardedText(const std::string& text);

std::string csvFile(const std::vector<std::string>& columns, const std::string& cells, const Json& rows);
// Throws std::runtime_error when the workbook cannot be written.
std::string xlsxFile(const std::vector<std::string>& columns, const std::string& cells, const Json& rows,
                     const std::string& sheet);

} // namespace tavimo::devserver::reports
