/*
 * Describes each report as a table entry and turns that entry into JSON rows. A caller looks up
 * the entry by the report's kind and passes it with a range to rowsOf, which either calls the
 * entry's own row function or runs its SQL and converts each result column by its type letter. The
 * converted values have the forms that the file export expects, so the letters bind the queries,
 * the rows and the files together.
 */
#include "report_sources.h"

#include "formats.h"
#include "report_staff.h"

#include <map>

namespace tavimo::devserver::reports {
namespace {

// Every query binds the same seven parameters: ?1 business, ?2 first day, ?3 last day (yyyy-MM-dd), ?4 and
// ?5 the range as instants [from, to), ?6 and ?7 the branch list (twice, for the branch clause).
const std::map<std::string, Source>& sources() {
    // Built once, on the first call. Within an entry the column keys, the letters and the SELECT
    // list must agree in number and order, as nothing here checks them. A NULL ?6 lets all
    // branches through, while an empty JSON list matches none. Customers are left-joined so that a
    // bill without one is still listed. Costs multiply before dividing by 1000, because quantities
    // are in thousandths: 1500 × 400 / 1000 is 600, whereas dividing first in whole numbers would
    // give 400.
    static const std::map<std::string, Source> table{
        {"employees",
         {{"name", "customers_served", "invoices", "sales", "commission", "avg_actual_min", "avg_expected_min",
           "service_hours", "hours_worked", "days_worked", "late_arrivals", "leave_days"},
          "tiimmrrrrrir",
          "",
          false,
          staffPerformanceRows}},
        {"bookings",
         {{"created", "scheduled", "ref", "customer", "services", "type", "source", "status", "online"},
          "IIttttttb",
          "SELECT b.created_at, b.scheduled_start_at, b.ref, c.name, "
          " (SELECT GROUP_CONCAT(s.name, ', ') FROM booking_services s WHERE s.booking_id = b.id), b.type, "
          // Where the booking came from: a walk-in at the desk, the salon's web page (online), else the desk.
          " CASE b.type WHEN 'walk_in' THEN 'walk_in' WHEN 'online' THEN 'public_link' ELSE 'front_desk' END, "
          " b.status, b.paid_online_minor > 0 "
          "FROM bookings b LEFT JOIN customers c ON c.id = b.customer_id "
          "WHERE b.business_id = ?1 AND b.created_at >= ?4 AND b.created_at < ?5 AND "
          "(?6 IS NULL OR b.branch_id IN (SELECT value FROM json_each(?7))) ORDER BY b.created_at, b.id",
          false}},
        {"sales",
         {{"date", "invoice", "customer", "gross", "discounts", "tax", "charges", "total", "paid", "balance", "status"},
          "dttmmmmmmmt",
          "SELECT i.date, i.number, c.name, i.subtotal, i.discount_total + i.coupon_discount, "
          " (SELECT COALESCE(SUM(x.amount), 0) FROM invoice_taxes x WHERE x.invoice_id = i.id), i.charges_total, "
          " i.total, i.paid, i.balance, i.status "
          "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id "
          "WHERE i.business_id = ?1 AND i.date >= ?2 AND i.date <= ?3 AND "
          "(?6 IS NULL OR i.branch_id IN (SELECT value FROM json_each(?7))) ORDER BY i.date, i.id"}},
        {"payments",
         {{"received_at", "invoice", "customer", "method", "online", "amount", "status"},
          "Itttbmt",
          "SELECT p.received_at, i.number, c.name, p.method, p.online, p.amount, p.status "
          "FROM payments p JOIN invoices i ON i.id = p.invoice_id LEFT JOIN customers c ON c.id = i.customer_id "
          "WHERE p.business_id = ?1 AND p.received_at >= ?4 AND p.received_at < ?5 AND "
          "(?6 IS NULL OR i.branch_id IN (SELECT value FROM json_each(?7))) ORDER BY p.received_at, p.id"}},
        {"outstanding",
         {{"date", "invoice", "customer", "total", "paid", "balance"},
          "dttmmm",
          "SELECT i.date, i.number, c.name, i.total, i.paid, i.balance "
          "FROM invoices i LEFT JOIN customers c ON c.id = i.customer_id "
          "WHERE i.business_id = ?1 AND i.date >= ?2 AND i.date <= ?3 AND i.balance > 0 AND "
          "i.status NOT IN ('cancelled', 'void') AND "
          "(?6 IS NULL OR i.branch_id IN (SELECT value FROM json_each(?7))) ORDER BY i.date, i.id"}},
        {"expenses",
         {{"date", "category", "description", "method", "vendor", "amount"},
          "dttttm",
          "SELECT x.date, k.name, x.description, x.payment_method, x.vendor, x.amount_minor "
          "FROM expenses x LEFT JOIN expense_categories k ON k.id = x.category_id "
          "WHERE x.business_id = ?1 AND x.date >= ?2 AND x.date <= ?3 AND "
          "(?6 IS NULL OR x.branch_id IN (SELECT value FROM json_each(?7))) ORDER BY x.date, x.id"}},
        // Commission as payroll works it out, from the bills dated in the range.
        {"commissions", {{"name", "invoices", "basis", "commission"}, "timm", "", true, commissionRows}},
        // Payroll as the payroll records of months starting in the range worked it out (a record keeps its
        // figures, so a paid month never changes here).
        {"payroll",
         {{"name", "period_start", "period_end", "days_worked", "leave_days", "salary", "commission", "incentives",
           "deductions", "net_pay", "status", "paid_at"},
          "tddrrmmmmmtI",
          "SELECT e.name, p.period_start, p.period_end, p.days_worked_halves / 2.0, p.leave_days_halves / 2.0, "
          " p.base_salary, p.commission, p.incentives, p.deductions, p.net_pay, p.status, p.paid_at "
          "FROM payroll_records p JOIN employees e ON e.id = p.employee_id "
          "WHERE p.business_id = ?1 AND p.period_start >= ?2 AND p.period_start <= ?3 AND "
          "(?6 IS NULL OR p.branch_id IN (SELECT value FROM json_each(?7))) "
          "ORDER BY p.period_start, e.name COLLATE NOCASE, p.id"}},
        {"products",
         {{"name", "sku", "quantity", "sales", "cost", "margin"},
          "ttqmmm",
          "SELECT p.name, p.sku, SUM(t.quantity_milli), SUM(t.line_total), "
          " SUM(t.quantity_milli * p.purchase_price_minor / 1000), "
          " SUM(t.line_total) - SUM(t.quantity_milli * p.purchase_price_minor / 1000) "
          "FROM invoice_items t JOIN invoices i ON i.id = t.invoice_id JOIN products p ON p.id = t.ref_id "
          "WHERE t.type = 'product' AND i.business_id = ?1 AND i.status <> 'cancelled' AND i.date >= ?2 AND "
          "i.date <= ?3 AND (?6 IS NULL OR i.branch_id IN (SELECT value FROM json_each(?7))) "
          "GROUP BY p.id ORDER BY SUM(t.line_total) DESC, p.name"}},
        {"inventory",
         {{"name", "sku", "in_stock", "minimum", "purchase_price", "selling_price", "stock_value"},
          "ttqqmmm",
          // The stock of today: the range is not used.
          "SELECT p.name, p.sku, SUM(s.quantity_milli), SUM(s.minimum_milli), p.purchase_price_minor, "
          " p.selling_price_minor, SUM(s.quantity_milli) * p.purchase_price_minor / 1000 "
          "FROM products p JOIN product_stock s ON s.product_id = p.id "
          "WHERE p.business_id = ?1 AND p.deleted_at IS NULL AND "
          "(?6 IS NULL OR s.branch_id IN (SELECT value FROM json_each(?7))) GROUP BY p.id ORDER BY p.name"}},
    };
    return table;
}

} // namespace

// An unknown kind gives nullptr, which the caller has to test for. Otherwise the pointer leads
// into the static table and stays valid while the program runs.
const Source* sourceOf(const std::string& kind) {
    const auto it = sources().find(kind);
    return it == sources().end() ? nullptr : &it->second;
}

// Amounts leave as text, not as JSON numbers. The file export reads an 'm' cell only as a string;
// a number there would give an empty CSV field and a 0 in the workbook.
std::string amountText(std::int64_t minor) {
    return formatAmount(minor);
}

Json rowsOf(Db& db, const Source& source, const Range& range) {
    Json rows = Json::array();
    // A row function takes precedence over SQL. Employees and commissions work this way: their SQL
    // is empty and their rows come from the staff calculations, already in final form, so the
    // letters are not applied here.
    if (source.rows)
        return source.rows(db, range);
    // An entry with neither a function nor SQL gives an empty list, not an error.
    if (source.sql.empty())
        return rows;
    // All seven values are bound even if a query names fewer. SQLite sizes a statement by its
    // highest parameter number, so the inventory query, which names just ?1, ?6 and ?7, still
    // accepts the range values in between.
    auto q = db.query(source.sql, range.businessId, range.fromDate, range.toDate, range.fromMs, range.toMs,
                      range.branchList, range.branchList);
    while (q.step()) {
        Json row = Json::array();
        // The number of letters sets the row's width, so a selected column beyond the last letter
        // would be dropped silently.
        for (int c = 0; c < int(source.cells.size()); ++c) {
            // Tested before any conversion so that a missing value stays null, for example the
            // name on a bill without a customer. The file export then writes an empty cell, not a
            // 0 or a made-up date.
            if (q.isNull(c)) {
                row.push_back(nullptr);
                continue;
            }
            // The letter, not the type SQLite stored, decides the JSON form. A letter without a
            // case of its own, such as 't' or 'd', is read as text.
            switch (source.cells[size_t(c)]) {
            case 'm': row.push_back(amountText(q.integer(c))); break;
            case 'i': row.push_back(q.integer(c)); break;
            // Used for fractions such as payroll's half days: 5 halves divided by 2.0 in the query
            // arrive as 2.5.
            case 'r': row.push_back(q.real(c)); break;
            // Thousandths become units, and the division is in doubles so that 2500 gives 2.5 and
            // not 2.
            case 'q': row.push_back(double(q.integer(c)) / 1000.0); break;
            // The instant goes out as text without the salon's zone applied; the file export
            // parses it back and shifts it to local time.
            case 'I': row.push_back(formatInstant(q.integer(c))); break;
            // The comparison makes a real JSON boolean out of SQLite's 0 or 1, which the file
            // export writes as No or Yes.
            case 'b': row.push_back(q.integer(c) != 0); break;
            // Dates are already stored as yyyy-MM-dd, the form the file export parses, so they
            // need no conversion.
            default: row.push_back(q.text(c)); break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace tavimo::devserver::reports
