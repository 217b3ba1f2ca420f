/*
 * Turns report rows, held as JSON arrays, into the bytes of a CSV file or an Excel workbook. Both
 * writers send each value through one converter, which picks the cell's kind from the column's key
 * and its type letter and fills in a text and, where there is one, a number or date. The CSV takes
 * the text and the workbook prefers the number or date, so a change made in the converter reaches
 * both formats. Column keys, type letters and row values are matched by position.
 */
#include "report_files.h"
#include "gcc_workarounds.h"

#include "formats.h"

#include <xlsxwriter.h>

#include <cmath>
#include <ctime>
#include <initializer_list>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace tavimo::devserver::reports {
namespace {

// Works on ASCII alone: "leave_days" gives "Leave days". Bytes of other scripts and an empty key
// pass through unchanged.
std::string label(const std::string& key) {
    std::string out = key;
    for (char& c : out)
        if (c == '_')
            c = ' ';
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = char(out[0] - 'a' + 'A');
    return out;
}

// A double holds fifteen significant digits reliably, so 0.1 + 0.2 prints as 0.3 without its
// binary tail.
std::string numberText(double value) {
    std::ostringstream out;
    out.precision(15);
    out << value;
    return out.str();
}

// A field with no comma, quote or line break goes out bare. Otherwise it is wrapped in quotes and
// inner quotes are doubled, so 5" clip becomes "5"" clip".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

bool isOneOf(const std::string& column, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (column == key)
            return true;
    return false;
}

// Durations: the program shows minutes and hours as times; a file holds them as whole minutes.
bool isMinutes(const std::string& column) {
    return isOneOf(column, {"avg_actual_min", "avg_expected_min"});
}
// These values arrive as fractional hours, so exported multiplies them by 60; the minute columns
// keep their scale.
bool isHours(const std::string& column) {
    return isOneOf(column, {"service_hours", "hours_worked"});
}
// Columns whose text is a stored code: exported words their values through codeLabel and leaves
// other text as written.
bool isLabel(const std::string& column) {
    return isOneOf(column, {"status", "type", "source", "kind", "method", "payment"});
}

// One cell as a file writes it.
struct Cell {
    // Tells the workbook which field below to read; the CSV writer ignores it and takes the text.
    enum Kind { Empty, Text, Number, Money, Date, DateTime } kind = Empty;
    std::string text; // what the CSV holds
    double number = 0;
    lxw_datetime when{};
};

// The order of the tests matters: null first, then yes/no values, then the type letter, then the
// column's name. Durations must be caught before the general number branch, which would write
// hours unconverted.
Cell exported(const std::string& column, char letter, const Json& value, const TimeZone& zone) {
    Cell cell;
    if (value.is_null())
        return cell;
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    if (value.is_boolean() || column == "online") {
        // The online column may hold a boolean, a number or the text "1"; any other value counts
        // as No.
        const bool yes = value.is_boolean() ? value.get<bool>() : (value.is_number() ? value.get<double>() != 0 : text == "1");
        cell.kind = Cell::Text;
        cell.text = yes ? "Yes" : "No";
    } else if (letter == 'm') {
        cell.kind = Cell::Money;
        cell.text = text;
        // The CSV keeps the amount's text character for character, while the workbook needs a
        // number it can sum.
        cell.number = std::strtod(text.c_str(), nullptr);
    } else if (letter == 'I') {
        const std::optional<std::int64_t> ms = parseInstant(text);
        // Text that does not parse as an instant is kept as it is instead of becoming a false
        // date.
        if (!ms) {
            cell.kind = Cell::Text;
            cell.text = text;
            return cell;
        }
        // Adding the zone's offset first lets gmtime_r yield the salon's wall clock whatever zone
        // the process runs in. With an offset of 19800 seconds, 20:00 UTC on 5 March becomes 01:30
        // on 6 March.
        const std::int64_t local = *ms / 1000 + zone.offsetSeconds(*ms);
        const std::time_t t = static_cast<std::time_t>(local);
        std::tm parts{};
        gmtime_r(&t, &parts);
        cell.kind = Cell::DateTime;
        cell.when.year = parts.tm_year + 1900;
        cell.when.month = parts.tm_mon + 1;
        cell.when.day = parts.tm_mday;
        cell.when.hour = parts.tm_hour;
        cell.when.min = parts.tm_min;
        // Room for any value the five int fields can hold, so the text is never cut short.
        char out[64];
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d", cell.when.year, cell.when.month, cell.when.day,
                      cell.when.hour, cell.when.min);
        cell.text = out;
    } else if (letter == 'd') {
        cell.kind = Cell::Text;
        cell.text = text;
        // A date cell needs all three parts: "2024-03" yields two and stays text.
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &cell.when.year, &cell.when.month, &cell.when.day) == 3)
            cell.kind = Cell::Date;
    } else if (value.is_number() && (isMinutes(column) || isHours(column))) {
        cell.kind = Cell::Number;
        // Rounds to the nearest minute: 7.51 hours is 450.6 minutes and becomes 451.
        cell.number = double(std::llround(value.get<double>() * (isHours(column) ? 60.0 : 1.0)));
        cell.text = numberText(cell.number);
    } else if (value.is_number()) {
        cell.kind = Cell::Number;
        cell.number = value.get<double>();
        // Whole numbers bypass the double, so long ones keep all their digits in the CSV.
        cell.text = value.is_number_integer() ? std::to_string(value.get<std::int64_t>()) : numberText(cell.number);
    } else {
        cell.kind = Cell::Text;
        cell.text = guardedText(isLabel(column) ? codeLabel(text) : text);
    }
    return cell;
}

} // namespace

// A listed title wins over label's wording. The suffix comes last, so "hours_worked" becomes "Time
// at work (min)", in step with the converted value.
std::string columnTitle(const std::string& column) {
    static const std::map<std::string, std::string> titles{
        {"customers_served", "Customers"},  {"avg_actual_min", "Avg time taken"}, {"avg_expected_min", "Avg time planned"},
        {"service_hours", "Time serving"},  {"hours_worked", "Time at work"},    {"sales", "Sales"},
        {"basis", "Sales counted"},         {"received_at", "Received"},         {"in_stock", "In stock"},
        {"purchase_price", "Cost price"},   {"selling_price", "Selling price"},  {"stock_value", "Stock value"},
        {"net_pay", "Net pay"},             {"days_open", "Days open"},          {"sku", "SKU"}};
    const auto it = titles.find(column);
    const std::string title = it != titles.end() ? it->second : label(column);
    return isMinutes(column) || isHours(column) ? title + " (min)" : title;
}

// An entry overrides what label would give: "no_show" would otherwise read "No show".
std::string codeLabel(const std::string& code) {
    static const std::map<std::string, std::string> words{{"upi", "UPI"},
                                                          {"bank_transfer", "Bank transfer"},
                                                          {"walk_in", "Walk-in"},
                                                          {"public_link", "Salon web page"},
                                                          {"no_show", "No-show"}};
    const auto it = words.find(code);
    return it != words.end() ? it->second : label(code);
}

// Only the first character counts: "-5 kg" becomes "'-5 kg", while "5-6 kg" stays as it is.
std::string guardedText(const std::string& text) {
    if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos)
        return "'" + text;
    return text;
}

std::string csvFile(const std::vector<std::string>& columns, const std::string& cells, const Json& rows,
                    const TimeZone& zone) {
    // The mark lets a spreadsheet program recognise UTF-8 instead of assuming a local code page.
    std::string out = "\xEF\xBB\xBF";
    // GCC 12 takes the copies inside std::string's operator+ for overlapping ones (GCC bug 105651).
    TAVIMO_GCC_IGNORE_BEGIN("-Wrestrict")
    for (size_t c = 0; c < columns.size(); ++c)
        out += (c ? "," : "") + csvField(columnTitle(columns[c]));
    TAVIMO_GCC_IGNORE_END
    out += "\r\n";
    for (const Json& row : rows) {
        for (size_t c = 0; c < columns.size(); ++c) {
            // A row shorter than the titles is filled up with nulls, so its line keeps the full
            // number of separators. The letters have no such fallback: cells needs one for each
            // column.
            const Json value = c < row.size() ? row[c] : Json();
            // GCC 12 takes the copies inside std::string's operator+ for overlapping ones (GCC bug 105651).
            TAVIMO_GCC_IGNORE_BEGIN("-Wrestrict")
            out += (c ? "," : "") + csvField(exported(columns[c], cells[c], value, zone).text);
            TAVIMO_GCC_IGNORE_END
        }
        out += "\r\n";
    }
    return out;
}

std::string xlsxFile(const std::vector<std::string>& columns, const std::string& cells, const Json& rows,
                     const std::string& sheet, const TimeZone& zone) {
    // libxlsxwriter 1.1.4 writes to a file only: a private temporary one, read back and removed.
    char path[] = "/tmp/tavimo-report-XXXXXX";
    // mkstemp creates the file and writes its unique name over the X's in path. The library opens
    // it by that name, so the descriptor can be closed at once.
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("Could not make a temporary file for the workbook.");
    close(fd);
    // Deletes the file on each way out from here on, exceptions included. It only points at path,
    // which is declared earlier and so outlives it.
    struct Remove {
        const char* path;
        ~Remove() { std::remove(path); }
    } remove{path};

    lxw_workbook_options options{};
    // In this mode the library flushes a row once a later one is started, so cells must be written
    // row by row from the top, as the loops below do.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>("/tmp");
    lxw_workbook* book = workbook_new_opt(path, &options);
    if (!book)
        throw std::runtime_error("Could not start the workbook.");
    // Excel limits a sheet's name to 31 characters.
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet.substr(0, 31).c_str());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "d mmm yyyy");
    lxw_format* instant = workbook_add_format(book);
    format_set_num_format(instant, "d mmm yyyy h:mm");
    for (size_t c = 0; c < columns.size(); ++c) {
        worksheet_write_string(ws, 0, lxw_col_t(c), columnTitle(columns[c]).c_str(), bold);
        // At the default width a date with its time would not fit and would show as a run of #
        // signs.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 16, nullptr);
    }
    worksheet_freeze_panes(ws, 1, 0);
    lxw_row_t r = 1;
    for (const Json& row : rows) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const Json value = c < row.size() ? row[c] : Json();
            Cell cell = exported(columns[c], cells[c], value, zone);
            const lxw_col_t col = lxw_col_t(c);
            switch (cell.kind) {
            // Left blank rather than 0, which an average over the column would count.
            case Cell::Empty: break;
            case Cell::Money: worksheet_write_number(ws, r, col, cell.number, money); break;
            case Cell::Number: worksheet_write_number(ws, r, col, cell.number, nullptr); break;
            case Cell::Date: worksheet_write_datetime(ws, r, col, &cell.when, date); break;
            case Cell::DateTime: worksheet_write_datetime(ws, r, col, &cell.when, instant); break;
            case Cell::Text: worksheet_write_string(ws, r, col, cell.text.c_str(), nullptr); break; // never a formula
            }
        }
        ++r;
    }
    // Closing is what assembles the workbook file and frees the book with its formats, so the
    // read-back has to come after it.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("Could not write the workbook.");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace tavimo::devserver::reports
