// A month's sales report on a salon that has billed for a year: GET …/reports/sales for this month, first on
// the salon with only this month's bills (about 4,750, the baseline), then again once eleven more months of
// bills lie before it (57,000 in all). A report reads the bills of its dates only, so the year costs next to
// nothing over the month:                                                            target ≤ × 1.5
//
//     report_month [--quick]     (--quick: 3 runs instead of 9)

#include "bench/bench_service.h"
#include "bench/bench_util.h"

#include <ctime>
#include <nlohmann/json.hpp>

using namespace tavimo;

namespace {

// Copies the salon's own bills into the days `fromDaysAgo` … `toDaysAgo` before today until `count` more
// lie there: each round one copy of each of the demo's bills, with new numbers, spread over those days.
void addBills(devserver::DevServer& server, int count, int fromDaysAgo, int toDaysAgo) {
    static std::int64_t round = 0;
    auto lock = server.store().lock();
    devserver::Db& db = lock.db();
    const std::int64_t business = server.demo()->salonId;
    const std::int64_t have =
        db.integer("SELECT COUNT(*) FROM invoices WHERE business_id = ? AND fiscal_year <> 'bench'", business)
            .value_or(1);
    const std::int64_t span = std::max(1, toDaysAgo - fromDaysAgo + 1);
    db.run("BEGIN");
    for (std::int64_t added = 0; added < count; added += have) {
        ++round;
        db.run("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, customer_id, booking_id, "
               "booking_ref, status, subtotal, coupon_code, coupon_discount, bill_discount, redeem_points, "
               "points_discount, discount_total, charges_total, total, paid, balance, notes, created_by, created_at) "
               "SELECT business_id, branch_id, 'INV/BENCH/' || ?4 || '/' || id, 'bench', ?4 * 1000000 + id, "
               "date('now', '-' || (?2 + (id * 7 + ?4) % ?3) || ' days'), customer_id, NULL, NULL, status, subtotal, "
               "NULL, 0, 0, 0, 0, discount_total, charges_total, total, paid, balance, NULL, created_by, created_at "
               "FROM invoices WHERE business_id = ?1 AND fiscal_year <> 'bench' ORDER BY id LIMIT ?5",
               business, static_cast<std::int64_t>(fromDaysAgo), span, round,
               std::min<std::int64_t>(have, count - added));
    }
    db.run("COMMIT");
}

std::string ymd(std::time_t at) {
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&at));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = bench::quick(argc, argv);
    const int runs = quick ? 3 : 9;

    bench::BenchService service({.onDisk = true});
    devserver::DevServer& server = service.server();
    httplib::Client& http = service.http();
    const httplib::Headers auth = service.auth();
    // The last 30 days: the month the report covers.
    const std::time_t now = std::time(nullptr);
    const std::string path = service.business() + "/reports/sales?from=" + ymd(now - 29 * 86400) + "&to=" + ymd(now);
    std::size_t rows = 0;
    const auto report = [&] {
        return bench::median(bench::timed(runs, [&] {
            const auto reply = http.Get(path, auth);
            rows = reply && reply->status == 200 ? nlohmann::json::parse(reply->body).at("rows").size() : 0;
        }));
    };

    addBills(server, 4750, 0, 29);  // a month of a busy salon
    (void)report();
    const double month = report();
    const std::size_t monthRows = rows;
    addBills(server, 57000 - 4750, 30, 364);  // and the eleven months before it
    (void)report();
    const double year = report();
    const std::int64_t total = [&] {
        auto lock = server.store().lock();
        return lock.db().integer("SELECT COUNT(*) FROM invoices").value_or(0);
    }();
    service.stop();

    std::printf("report_month: %zu rows in the month, %zu after the year was added; %lld bills in all\n", monthRows,
                rows, static_cast<long long>(total));
    bench::Figure figure{"sales report of a month, a year of bills", year, 0, "the salon with one month", month};
    figure.ratioTarget = 1.5;
    return bench::report("report_month", {figure}, quick);
}
