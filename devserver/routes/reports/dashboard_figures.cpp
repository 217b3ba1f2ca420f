/*
 * Computes a business's dashboard for a date range: bookings, a daily series, peak hours, top
 * services and employees and, when asked for, the money totals. Bills and expenses are chosen by
 * their calendar date, both ends included, while payments, refunds and bookings are chosen by
 * instant, from fromMs up to but not including toMs. Both pairs of bounds must describe the same
 * days. The queries fill per-day maps along the way, which the series reads at the end, so it has
 * to be built after them.
 */
#include "dashboard_figures.h"

#include "business_day.h"

#include <chrono>
#include <map>

namespace tavimo::devserver::reports {
namespace {

// Limits a query to the chosen branches: null means every branch, otherwise the value is a JSON
// array of ids. The same list is bound to both ?2 and ?3, and the queries keep ?1 for the business
// and ?4 and ?5 for the range. branch_id has no table prefix, so queries that join tables spell
// the condition out with one.
constexpr const char* kInvoiceScope = "(?2 IS NULL OR branch_id IN (SELECT value FROM json_each(?3)))";

// Every calendar day from the first to the last, both included.
std::vector<std::string> daysOf(const std::string& from, const std::string& to) {
    using namespace std::chrono;
    // Reads fixed places of a "YYYY-MM-DD" text; std::stoi throws when a part does not begin with
    // a number.
    const auto parse = [](const std::string& d) {
        return year_month_day{year{std::stoi(d.substr(0, 4))}, month{unsigned(std::stoi(d.substr(5, 2)))},
                              day{unsigned(std::stoi(d.substr(8, 2)))}};
    };
    std::vector<std::string> out;
    // Stepping in days since the epoch leaves month ends and leap years to the calendar:
    // 2024-02-28 to 2024-03-01 gives three days. A start after the end gives none.
    for (sys_days d = parse(from); d <= sys_days(parse(to)); d += std::chrono::days{1}) {
        const year_month_day ymd(d);
        // Room for any year, month and day the calendar can hold (a year may have six characters).
        char text[16];
        // The zero padding matters, as these texts are the keys looked up in the per-day maps;
        // "2024-3-1" would not find "2024-03-01".
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
        out.emplace_back(text);
    }
    return out;
}

} // namespace

Json dashboardOf(Db& db, const Range& range, bool money) {
    const auto zone = businessZone(db, range.businessId);
    const std::vector<std::string> days = daysOf(range.fromDate, range.toDate);
    // Keyed by the business's local date, in the form that daysOf writes.
    std::map<std::string, std::int64_t> revenueByDay, collectedByDay, bookingsByDay;

    Json result = Json::object();
    // Bills dated in the range (not cancelled). What comes off a bill is its line discounts, bill discount and
    // points (discount_total) and its coupon, which is kept apart.
    std::int64_t gross = 0, discounts = 0, outstanding = 0;
    {
        auto q = db.query(std::string("SELECT date, subtotal, discount_total + coupon_discount, balance FROM invoices "
                                      "WHERE business_id = ?1 "
                                      "AND status <> 'cancelled' AND date >= ?4 AND date <= ?5 AND ") + kInvoiceScope,
                          range.businessId, range.branchList, range.branchList, range.fromDate, range.toDate);
        while (q.step()) {
            gross += q.integer(1);
            discounts += q.integer(2);
            outstanding += q.integer(3);
            // A bill of 10000 with 1000 off and a coupon of 500 adds 10000 to gross, 1500 to
            // discounts and 8500 to its day.
            revenueByDay[q.text(0)] += q.integer(1) - q.integer(2);
        }
    }
    // Money received in the range less money refunded in it, by method.
    std::map<std::string, std::int64_t> byMethod;
    std::int64_t collected = 0;
    {
        // Refunds join as negative amounts, so plain sums give the net: 5000 paid and 1200
        // refunded in cash leave 3800. A refund counts at its own time, not that of the payment,
        // so a day or a method can fall below zero. UNION ALL is needed because UNION would merge
        // equal rows, such as two like payments at the same instant.
        auto q = db.query(
            "SELECT p.received_at, p.method, p.amount FROM payments p JOIN invoices i ON i.id = p.invoice_id "
            "WHERE p.business_id = ?1 AND p.status = 'completed' AND p.received_at >= ?4 AND p.received_at < ?5 AND "
            "(?2 IS NULL OR i.branch_id IN (SELECT value FROM json_each(?3))) "
            "UNION ALL SELECT r.created_at, r.method, -r.amount FROM refunds r JOIN invoices i ON i.id = r.invoice_id "
            "WHERE i.business_id = ?1 AND r.status = 'completed' AND r.created_at >= ?4 AND r.created_at < ?5 AND "
            "(?2 IS NULL OR i.branch_id IN (SELECT value FROM json_each(?3)))",
            range.businessId, range.branchList, range.branchList, range.fromMs, range.toMs);
        while (q.step()) {
            collected += q.integer(2);
            byMethod[q.text(1)] += q.integer(2);
            // The instant is turned into a date in the business's time zone, so that a payment
            // late in the evening falls on the local day.
            collectedByDay[zone->dayAt(q.integer(0)).date] += q.integer(2);
        }
    }
    // SUM over no rows is NULL in SQL; COALESCE turns that into 0.
    const std::int64_t expenses =
        db.integer(std::string("SELECT COALESCE(SUM(amount_minor), 0) FROM expenses WHERE business_id = ?1 AND "
                               "date >= ?4 AND date <= ?5 AND ") + kInvoiceScope,
                   range.businessId, range.branchList, range.branchList, range.fromDate, range.toDate)
            .value_or(0);

    // Bookings of the range (by their start, else by when they were made), and the hours services started.
    Json bookings{{"total", 0},     {"completed", 0}, {"pending", 0},      {"walk_in", 0},
                  {"online", 0},    {"home", 0},      {"cancelled", 0},    {"no_show", 0},
                  {"newCustomers", 0}, {"returningCustomers", 0}, {"activeEmployees", 0}};
    // One slot for each hour of the local day, summed over the whole range.
    std::vector<int> peak(24, 0);
    {
        auto q = db.query(std::string("SELECT COALESCE(scheduled_start_at, created_at), type, status FROM bookings "
                                      "WHERE business_id = ?1 AND COALESCE(scheduled_start_at, created_at) >= ?4 AND "
                                      "COALESCE(scheduled_start_at, created_at) < ?5 AND ") + kInvoiceScope,
                          range.businessId, range.branchList, range.branchList, range.fromMs, range.toMs);
        while (q.step()) {
            const std::int64_t at = q.integer(0);
            const std::string type = q.text(1), status = q.text(2);
            bookings["total"] = bookings["total"].get<int>() + 1;
            // These three statuses are also the names of their counters; any other status counts
            // as pending, so the four add up to the total.
            if (status == "completed" || status == "cancelled" || status == "no_show")
                bookings[status] = bookings[status].get<int>() + 1;
            else
                bookings["pending"] = bookings["pending"].get<int>() + 1;
            if (type == "walk_in" || type == "online" || type == "home")
                bookings[type] = bookings[type].get<int>() + 1;
            bookingsByDay[zone->dayAt(at).date] += 1;
            // Cancelled and missed bookings stay in the counts above but do not make an hour look
            // busy.
            if (status != "cancelled" && status != "no_show") {
                // The zone's offset at that very moment is used, so daylight saving is followed
                // within a range. 22:30 UTC at an offset of 7200 seconds becomes 00:30 and counts
                // for hour 0. Adding 24 before the second remainder keeps the index from going
                // negative for instants before 1970.
                const std::int64_t local = at + std::int64_t(zone->offsetSeconds(at)) * 1000;
                peak[size_t(((local / 3600000) % 24 + 24) % 24)] += 1;
            }
        }
    }
    {
        // The inner query makes one row per customer from their bookings up to the range's end,
        // whatever the status: the earliest one, and whether any lies in the range. Customers with
        // none in it are dropped, and of the rest those whose earliest is before the range are
        // returning. With bookings in March and May, a customer is returning in a report on May
        // and new in one on March. The branch filter sits inside, so earlier visits to other
        // branches do not count.
        auto q = db.query(
            std::string("SELECT COUNT(*), SUM(first < ?4) FROM (SELECT b.customer_id, MIN(COALESCE(b.scheduled_start_at, "
                        "b.created_at)) AS first, MAX(COALESCE(b.scheduled_start_at, b.created_at) >= ?4 AND "
                        "COALESCE(b.scheduled_start_at, b.created_at) < ?5) AS inRange FROM bookings b WHERE "
                        "b.business_id = ?1 AND COALESCE(b.scheduled_start_at, b.created_at) < ?5 AND ") +
                kInvoiceScope + " GROUP BY b.customer_id) WHERE inRange",
            range.businessId, range.branchList, range.branchList, range.fromMs, range.toMs);
        if (q.step()) {
            // With no customers in the range the SUM is NULL while the count is 0, hence the test.
            const std::int64_t seen = q.integer(0), returning = q.isNull(1) ? 0 : q.integer(1);
            bookings["newCustomers"] = seen - returning;
            bookings["returningCustomers"] = returning;
        }
    }
    // The state at the time of asking: the range plays no part, and employees who are off shift or
    // unavailable are left out.
    bookings["activeEmployees"] =
        db.integer(std::string("SELECT COUNT(*) FROM employees WHERE business_id = ?1 AND status = 'active' AND "
                               "work_status IN ('available', 'busy', 'on_break') AND ") + kInvoiceScope,
                   range.businessId, range.branchList, range.branchList)
            .value_or(0);
    result["bookings"] = bookings;

    Json series = Json::array();
    // operator[] gives 0 for a day on which nothing happened, so the series has no gaps.
    for (const std::string& d : days)
        series.push_back(Json{{"date", d},
                              {"revenue", amountText(revenueByDay[d])},
                              {"collected", amountText(collectedByDay[d])},
                              {"bookings", bookingsByDay[d]}});
    result["series"] = std::move(series);
    result["peakHours"] = peak;

    Json top = Json::array();
    {
        // Grouped by the name kept on the booking's line, so services that share a name are
        // counted as one. Equal counts are ordered by revenue and then by name.
        auto q = db.query(std::string("SELECT s.name, COUNT(*), SUM(s.price_minor) FROM booking_services s JOIN bookings b "
                                      "ON b.id = s.booking_id WHERE b.business_id = ?1 AND b.status = 'completed' AND "
                                      "COALESCE(b.scheduled_start_at, b.created_at) >= ?4 AND "
                                      "COALESCE(b.scheduled_start_at, b.created_at) < ?5 AND "
                                      "(?2 IS NULL OR b.branch_id IN (SELECT value FROM json_each(?3))) "
                                      "GROUP BY s.name ORDER BY COUNT(*) DESC, SUM(s.price_minor) DESC, s.name LIMIT 10"),
                          range.businessId, range.branchList, range.branchList, range.fromMs, range.toMs);
        while (q.step()) {
            Json entry{{"name", q.text(0)}, {"count", q.integer(1)}};
            if (money)
                entry["revenue"] = amountText(q.integer(2));
            top.push_back(std::move(entry));
        }
    }
    result["topServices"] = std::move(top);
    Json staff = Json::array();
    {
        // DISTINCT is needed because the join gives one row per bill line: an employee with two
        // lines on a bill has served one invoice, while both lines add to the sum. Lines without
        // an employee name are left out.
        auto q = db.query("SELECT t.employee_name, COUNT(DISTINCT i.id), SUM(t.line_total) FROM invoice_items t JOIN "
                          "invoices i ON i.id = t.invoice_id WHERE i.business_id = ?1 AND i.status <> 'cancelled' AND "
                          "t.employee_name IS NOT NULL AND i.date >= ?4 AND i.date <= ?5 AND "
                          "(?2 IS NULL OR i.branch_id IN (SELECT value FROM json_each(?3))) "
                          "GROUP BY t.employee_id ORDER BY SUM(t.line_total) DESC, t.employee_name LIMIT 10",
                          range.businessId, range.branchList, range.branchList, range.fromDate, range.toDate);
        while (q.step()) {
            Json entry{{"name", q.text(0)}, {"invoices", q.integer(1)}};
            if (money)
                entry["revenue"] = amountText(q.integer(2));
            staff.push_back(std::move(entry));
        }
    }
    result["employees"] = std::move(staff);

    if (money) {
        const std::int64_t cash = byMethod.count("cash") ? byMethod["cash"] : 0;
        Json methods = Json::array();
        // A method whose payments and refunds cancel out is not listed; the rest come in the map's
        // order, sorted by method name.
        for (const auto& [method, amount] : byMethod)
            if (amount != 0)
                methods.push_back(Json{{"method", method}, {"amount", amountText(amount)}});
        const std::int64_t net = gross - discounts;
        // Profit comes from what was billed, not from what was received: gross 100000, discounts
        // 15000 and expenses 40000 give a net of 85000 and a profit of 45000, even if part is
        // still unpaid. Whatever was not collected in cash counts as digital.
        result["money"] = Json{{"netRevenue", amountText(net)},
                               {"grossSales", amountText(gross)},
                               {"discounts", amountText(discounts)},
                               {"collected", amountText(collected)},
                               {"cashCollected", amountText(cash)},
                               {"digitalCollected", amountText(collected - cash)},
                               {"outstanding", amountText(outstanding)},
                               {"expenses", amountText(expenses)},
                               {"estimatedProfit", amountText(net - expenses)},
                               {"byMethod", std::move(methods)}};
    }
    return result;
}

} // namespace tavimo::devserver::reports
