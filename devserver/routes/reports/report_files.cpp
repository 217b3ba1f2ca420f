#include "report_files.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace tavimo::devserver::reports {
namespace {

std::string label(const std::string& key) {
    std::string out = key;
    for (char& c : out)
        if (c == '_')
            c = ' ';
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = char(out[0] - 'a' + 'A');
    return out;
}

std::string cellText(const Json& cell) {
    if (cell.is_null())
        return {};
    if (cell.is_string())
        return cell.get<std::string>();
    if (cell.is_boolean())
        return cell.get<bool>() ? "yes" : "no";
    if (cell.is_number_integer())
        return std::to_string(cell.get<std::int64_t>());
    std::ostringstream out;
    out.precision(15);
    out << cell.get<double>();
    return out.str();
}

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

// Numbers and amounts keep their sign; only texts are guarded.
bool isTextCell(char kind) {
    return kind == 't';
}

} // namespace

std::string columnTitle(const std::string& column) {
    static const std::map<std::string, std::string> titles{
        {"customers_served", "Customers"},  {"avg_actual_min", "Avg time taken"}, {"avg_expected_min", "Avg time planned"},
        {"service_hours", "Time serving"},  {"hours_worked", "Time at work"},    {"sales", "Sales"},
        {"basis", "Sales counted"},         {"received_at", "Received"},         {"in_stock", "In stock"},
        {"purchase_price", "Cost price"},   {"selling_price", "Selling price"},  {"stock_value", "Stock value"},
        {"net_pay", "Net pay"},             {"days_open", "Days open"},          {"sku", "SKU"}};
    const auto it = titles.find(column);
    return it != titles.end() ? it->second : label(column);
}

std::string guardedText(const std::string& text) {
    if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos)
        return "'" + text;
    return text;
}

std::string csvFile(const std::vector<std::string>& columns, const std::string& cells, const Json& rows) {
    std::string out = "\xEF\xBB\xBF";
    for (size_t c = 0; c < columns.size(); ++c)
        out += (c ? "," : "") + csvField(columnTitle(columns[c]));
    out += "\r\n";
    for (const Json& row : rows) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const Json cell = c < row.size() ? row[c] : Json();
            std::string text = cellText(cell);
            if (isTextCell(cells[c]))
                text = guardedText(text);
            out += (c ? "," : "") + csvField(text);
        }
        out += "\r\n";
    }
    return out;
}

std::string xlsxFile(const std::vector<std::string>& columns, const std::string& cells, const Json& rows,
                     const std::string& sheet) {
    // libxlsxwriter 1.1.4 writes to a file only: a private temporary one, read back and removed.
    char path[] = "/tmp/tavimo-report-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("Could not make a temporary file for the workbook.");
    close(fd);
    struct Remove {
        const char* path;
        ~Remove() { std::remove(path); }
    } remove{path};

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>("/tmp");
    lxw_workbook* book = workbook_new_opt(path, &options);
    if (!book)
        throw std::runtime_error("Could not start the workbook.");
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
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 16, nullptr);
    }
    worksheet_freeze_panes(ws, 1, 0);
    lxw_row_t r = 1;
    for (const Json& row : rows) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const Json cell = c < row.size() ? row[c] : Json();
            if (cell.is_null())
                continue;
            const lxw_col_t col = lxw_col_t(c);
            const char kind = cells[c];
            const std::string text = cellText(cell);
            if (kind == 'm') {
                worksheet_write_number(ws, r, col, std::strtod(text.c_str(), nullptr), money);
            } else if ((kind == 'd' || kind == 'I') && text.size() >= 10) {
                lxw_datetime when{};
                if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &when.year, &when.month, &when.day) == 3) {
                    if (kind == 'I' && text.size() >= 16)
                        std::sscanf(text.c_str() + 11, "%2d:%2d", &when.hour, &when.min);
                    worksheet_write_datetime(ws, r, col, &when, kind == 'd' ? date : instant);
                } else {
                    worksheet_write_string(ws, r, col, text.c_str(), nullptr);  // a string cell, never a formula
                }
            } else if (cell.is_number()) {
                worksheet_write_number(ws, r, col, cell.get<double>(), nullptr);
            } else if (cell.is_boolean()) {
                worksheet_write_boolean(ws, r, col, cell.get<bool>(), nullptr);
            } else {
                worksheet_write_string(ws, r, col, text.c_str(), nullptr);  // a string cell, never a formula
            }
        }
        ++r;
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("Could not write the workbook.");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace tavimo::devserver::reports
