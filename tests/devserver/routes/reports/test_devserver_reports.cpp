// The reports in the stand-in service: who may read which kind, the columns of every kind, figures from a
// small fixture of bills, the CSV (quoting, formula guard) and the Excel file, and the refused queries.

#include "devserver/service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// Goes to DemoSalon in the constructor below, so the fixture and the sign-ins behind as() work
// with one value.
const std::string kPassword = "salon-test-2468";

} // namespace

// The test functions share one demo salon, started in initTestCase, and rows that one of them
// inserts stay for the rest. So each inserting test takes days of its own in 2019 or 2020, outside
// the 2026 range the general queries use; a new fixture must keep to a free day or it shifts the
// exact sums checked elsewhere.
class TestDevServerReports : public QObject, DemoSalon {
    Q_OBJECT

  public:
    TestDevServerReports() : DemoSalon(kPassword) {}

  private:
    std::string token(const std::string& email) { return as(email); }
    // The body is empty, as the reports and the dashboard take their input from the query string.
    // The caller chooses the token, so one path can be asked for by several people.
    Answer get(const std::string& path, const std::string& token) { return client().send("GET", path, "", token); }
    // One calendar year, well inside the three-year limit that refusedQueries checks, and away
    // from the days on which this class inserts its own bills, payments and expenses.
    std::string range() const { return "from=2026-01-01&to=2026-12-31"; }

  private slots:
    void initTestCase() { startSalon(); }
    void cleanupTestCase() { stopSalon(); }

    // "lead" is the viewer: she reads staff and bookings but gets 403 for the two money reports
    // tried here. The unknown kind is asked for by the owner, so that a missing permission cannot
    // be what refuses it and 404 can only come from the name.
    void permissions_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("owner, sales") << "owner" << "sales" << 200;
        QTest::newRow("owner, inventory") << "owner" << "inventory" << 200;
        QTest::newRow("viewer, staff") << "lead" << "employees" << 200;
        QTest::newRow("viewer, bookings") << "lead" << "bookings" << 200;
        QTest::newRow("viewer, sales") << "lead" << "sales" << 403;
        QTest::newRow("viewer, payroll") << "lead" << "payroll" << 403;
        QTest::newRow("receptionist, staff") << "desk" << "employees" << 403;
        QTest::newRow("unknown kind") << "owner" << "astrology" << 404;
    }
    void permissions() {
        QFETCH(QString, who);
        QFETCH(QString, kind);
        QFETCH(int, status);
        // Anything other than "owner" or "lead" falls through to the receptionist, so a misspelt
        // role in the table would quietly test her instead of failing.
        const std::string email = who == "owner" ? demo().ownerEmail
                                  : who == "lead" ? demo().frontDeskLeadEmail
                                                  : demo().receptionistEmail;
        // No branchId is sent, even for the viewer who is limited to one branch; her 200 rows
        // therefore also show that leaving it out is accepted.
        const Answer answer = get(b() + "/reports/" + kind.toStdString() + "?" + range(), token(email));
        QCOMPARE(answer.status, status);
    }

    void branchScope() {
        // The viewer is limited to the first branch: hers is fine, the other is refused.
        const std::string lead = token(demo().frontDeskLeadEmail);
        // The id is appended last, so the two requests differ in nothing but the branch, and the
        // change from 200 to 403 can only come from it.
        const std::string path = b() + "/reports/bookings?" + range() + "&branchId=";
        QCOMPARE(get(path + std::to_string(demo().branchIds[0]), lead).status, 200);
        QCOMPARE(get(path + std::to_string(demo().branchIds[1]), lead).status, 403);
        // Another business's id is unknown here.
        QCOMPARE(get("/businesses/999999/reports/bookings?" + range(), lead).status, 404);
    }

    // The counts are those of the JSON "columns" list. A column added to or taken from a report
    // has to be changed here too; for the staff report, staffFiguresAgreeWithPayroll also relies
    // on 12 and on the positions.
    void columnsOfEveryKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("columns");
        for (const auto& [kind, count] : std::vector<std::pair<const char*, int>>{
                 {"employees", 12}, {"bookings", 9}, {"sales", 11}, {"payments", 7}, {"outstanding", 6},
                 {"expenses", 6}, {"commissions", 4}, {"payroll", 12}, {"products", 6}, {"inventory", 7}})
            QTest::newRow(kind) << kind << count;
    }
    // The owner asks, as the table includes kinds that are closed to other roles.
    void columnsOfEveryKind() {
        QFETCH(QString, kind);
        QFETCH(int, columns);
        const Answer answer = get(b() + "/reports/" + kind.toStdString() + "?" + range(), token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        QCOMPARE(int(answer.json["columns"].size()), columns);
        // A row may be shorter than the heading list but not longer, as an extra cell would have
        // no heading. A kind with no rows in the range still has its columns checked above.
        for (const Json& row : answer.json["rows"])
            QVERIFY(int(row.size()) <= columns);
    }

    // One bill of 100.50 and one of 20.25 on a day of their own: the sales report has both, to the paisa.
    void salesFromBills() {
        {
            // The inner block gives the lock back before the request is sent. Held any longer, a
            // handler needing the store would wait for this thread while this thread waits for its
            // answer.
            auto lock = m_server->store().lock();
            ds::Db& db = lock.db();
            // Amounts are stored as whole minor units: 10050 is 100.50 and 2025 is 20.25. The same
            // number is bound as subtotal, total and paid, and the balance is 0, so each bill is
            // consistent in itself.
            for (const auto& [number, total] : std::vector<std::pair<std::string, int>>{{"R-1", 10050}, {"R-2", 2025}})
                db.run("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, status, subtotal, "
                       "discount_total, charges_total, total, paid, balance, created_by, created_at) "
                       "VALUES (?, ?, ?, '2020', 1, '2020-02-02', 'paid', ?, 0, 0, ?, ?, 0, 1, 0)",
                       demo().salonId, demo().branchIds[0], number, total, total, total);
        }
        // Both ends are the same day, so the rows appear only if "from" and "to" are both
        // inclusive.
        const Answer answer =
            get(b() + "/reports/sales?from=2020-02-02&to=2020-02-02", token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        // The rows are compared as one text, which fixes the order of bills and cells, the amounts
        // as strings with two decimals, and null for a cell without a value.
        QCOMPARE(dumped(answer.json["rows"]),
                 QStringLiteral(R"([["2020-02-02","R-1",null,"100.50","0.00","0.00","0.00","100.50","100.50","0.00","paid"],)"
                                R"(["2020-02-02","R-2",null,"20.25","0.00","0.00","0.00","20.25","20.25","0.00","paid"]])"));
    }

    // The description starts with "=", which a spreadsheet would run as a formula, and holds
    // quotes; the vendor holds a comma and quotes. One row thus needs the guard, the quoting and
    // the doubling of inner quotes together.
    void csvQuotesAndGuards() {
        {
            auto lock = m_server->store().lock();
            ds::Db& db = lock.db();
            db.run("INSERT INTO expenses (business_id, branch_id, amount_minor, description, date, payment_method, "
                   "vendor, created_at) VALUES (?, ?, -2050, ?, '2020-03-03', 'cash', ?, 0)",
                   demo().salonId, demo().branchIds[0], std::string("=HYPERLINK(\"x\")"), std::string("Shah, \"Sons\""));
        }
        const Answer answer = get(b() + "/reports/expenses?from=2020-03-03&to=2020-03-03&format=csv", token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        QVERIFY(QString::fromStdString(answer.contentType).startsWith("text/csv"));
        // The byte order mark is a literal of its own because a hex escape takes in every hex
        // digit after it: joined to "Date", the "Da" would become part of \xBF. The guard puts an
        // apostrophe before the "=", then the cell is quoted. The amount -20.50 also starts with a
        // sign a spreadsheet reads as a formula, yet it stays bare, as it is a number and not
        // typed text.
        QCOMPARE(QByteArray::fromStdString(answer.raw),
                 QByteArray("\xEF\xBB\xBF" "Date,Category,Description,Method,Vendor,Amount\r\n"
                            "2020-03-03,,\"'=HYPERLINK(\"\"x\"\")\",Cash,\"Shah, \"\"Sons\"\"\",-20.50\r\n"));
    }

    void xlsxIsAWorkbook() {
        const Answer answer = get(b() + "/reports/sales?" + range() + "&format=xlsx", token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        QCOMPARE(QString::fromStdString(answer.contentType),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        // The conversion goes by the string's length, so zero bytes inside the file do not cut it
        // short.
        const QByteArray bytes = QByteArray::fromStdString(answer.raw);
        QVERIFY(bytes.startsWith("PK\x03\x04"));  // a ZIP
        // A ZIP keeps its entry names uncompressed even when the entries are compressed, so a
        // plain byte search finds the parts without unpacking the file.
        for (const char* part : {"[Content_Types].xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/styles.xml"})
            QVERIFY2(bytes.contains(part), part);
    }

    // Three levels of access: the owner sees the money, the viewer gets the same page without it,
    // and the receptionist is refused altogether.
    void dashboardPermissions() {
        const std::string path = b() + "/dashboard?from=2026-12-01&to=2026-12-31";
        const Answer owner = get(path, token(demo().ownerEmail));
        QCOMPARE(owner.status, 200);
        QVERIFY(owner.json.contains("money"));
        // December counted with both ends is 31 entries. The length follows from the range and not
        // from the data, so a chart drawn from it has no gaps.
        QCOMPARE(int(owner.json["series"].size()), 31);  // every day, also the empty ones
        QCOMPARE(owner.json["series"][0]["date"].get<std::string>(), std::string("2026-12-01"));
        // One entry for each hour of the day, whatever the number of bookings.
        QCOMPARE(int(owner.json["peakHours"].size()), 24);
        const Answer viewer = get(path + "&branchId=" + std::to_string(demo().branchIds[0]), token(demo().frontDeskLeadEmail));
        QCOMPARE(viewer.status, 200);
        QVERIFY(!viewer.json.contains("money"));
        // Money must also be gone from the nested entries, not just from the "money" block: a
        // service's revenue would give away what the block hides.
        for (const Json& entry : viewer.json["topServices"])
            QVERIFY(!entry.contains("revenue"));
        QCOMPARE(get(path, token(demo().receptionistEmail)).status, 403);
    }

    // A day of its own: two bills (one cancelled), a cash and a UPI payment, a refund and an expense.
    void dashboardSums() {
        const std::string day = "2019-05-05";
        {
            auto lock = m_server->store().lock();
            ds::Db& db = lock.db();
            // Hours 6, 8 and 9 UTC are 11:30, 13:30 and 14:30 in India, so the payments and the
            // refund fall on the same date in UTC and in local time. The day's border is left to
            // exportsAsTheScreenShows.
            const auto at = [](int hourUtc) { return std::int64_t(1557014400000LL + hourUtc * 3600000LL); };  // 2019-05-05Z
            // Both bills get a balance of 1000 and paid 0 from the statement itself. "Collected"
            // therefore has to come from the payment rows, and "outstanding" is 10.00 rather than
            // 20.00 only if the cancelled bill is left out.
            for (const auto& [number, status, subtotal, discount] :
                 std::vector<std::tuple<std::string, std::string, int, int>>{{"D-1", "paid", 50000, 5000},
                                                                            {"D-2", "cancelled", 90000, 0}})
                db.run("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, status, subtotal, "
                       "discount_total, charges_total, total, paid, balance, created_by, created_at) "
                       "VALUES (?, ?, ?, '2019', 1, ?, ?, ?, ?, 0, ?, 0, 1000, 1, 0)",
                       demo().salonId, demo().branchIds[0], number, day, status, subtotal, discount, subtotal - discount);
            // The number is used by this fixture alone, so it finds the bill just inserted. The
            // result is dereferenced without a check, which holds because the insert ran under the
            // same lock.
            const std::int64_t invoice = *db.integer("SELECT id FROM invoices WHERE number = 'D-1'");
            for (const auto& [method, amount, hour] : std::vector<std::tuple<std::string, int, int>>{{"cash", 20000, 6},
                                                                                                     {"upi", 24000, 8}})
                db.run("INSERT INTO payments (invoice_id, business_id, kind, method, method_name, amount, status, "
                       "received_at, online, created_by) VALUES (?, ?, 'payment', ?, ?, ?, 'completed', ?, 0, 1)",
                       invoice, demo().salonId, method, method, amount, at(hour));
            // The refund hangs on the UPI payment, so it must lower the UPI and digital figures
            // and leave cash alone.
            const std::int64_t payment = *db.integer("SELECT id FROM payments WHERE invoice_id = ? AND method = 'upi'", invoice);
            db.run("INSERT INTO refunds (payment_id, invoice_id, amount, method, reason, status, created_by, created_at) "
                   "VALUES (?, ?, 4000, 'upi', 'x', 'completed', 1, ?)", payment, invoice, at(9));
            db.run("INSERT INTO expenses (business_id, branch_id, amount_minor, description, date, payment_method, "
                   "created_at) VALUES (?, ?, 12345, 'Towels', ?, 'cash', 0)", demo().salonId, demo().branchIds[0], day);
        }
        const Answer answer = get(b() + "/dashboard?from=" + day + "&to=" + day, token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        // Net is 500.00 - 50.00 = 450.00, without the cancelled 900.00. Collected is 200.00 cash +
        // 240.00 UPI - 40.00 refunded = 400.00, and the refund leaves UPI at 200.00. Profit is net
        // revenue less expenses, 450.00 - 123.45 = 326.55, and not what was collected less
        // expenses.
        QCOMPARE(dumped(answer.json["money"]),
                 QStringLiteral(R"({"netRevenue":"450.00","grossSales":"500.00","discounts":"50.00",)"
                                R"("collected":"400.00","cashCollected":"200.00","digitalCollected":"200.00",)"
                                R"("outstanding":"10.00","expenses":"123.45","estimatedProfit":"326.55",)"
                                R"("byMethod":[{"method":"cash","amount":"200.00"},{"method":"upi","amount":"200.00"}]})"));
        // The day's revenue is the net figure, after the discount, and its collected amount is
        // after the refund, so the chart adds up to the money block above.
        QCOMPARE(dumped(answer.json["series"]),
                 QStringLiteral(R"([{"date":"2019-05-05","revenue":"450.00","collected":"400.00","bookings":0}])"));
    }

    // A day of its own with one bill of each kind of deduction: a line discount, a bill discount, a coupon and
    // points. Every figure "after discounts" takes all four off, and the dashboard agrees with the sales report.
    void netRevenueCountsEveryDeduction() {
        const std::string day = "2019-07-07";
        {
            auto lock = m_server->store().lock();
            ds::Db& db = lock.db();
            // number, subtotal, line discount, bill discount, coupon, points
            for (const auto& [number, subtotal, line, bill, coupon, points] :
                 std::vector<std::tuple<std::string, int, int, int, int, int>>{{"N-1", 100000, 10000, 0, 0, 0},
                                                                              {"N-2", 20000, 0, 2000, 0, 0},
                                                                              {"N-3", 134000, 0, 0, 20000, 0},
                                                                              {"N-4", 30000, 0, 0, 0, 3000}})
                db.run("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, status, subtotal, "
                       "coupon_discount, bill_discount, points_discount, discount_total, charges_total, total, paid, "
                       "balance, created_by, created_at) VALUES (?, ?, ?, '2019', 1, ?, 'unpaid', ?, ?, ?, ?, ?, 0, ?, "
                       "0, ?, 1, 0)",
                       demo().salonId, demo().branchIds[0], number, day, subtotal, coupon, bill, points,
                       line + bill + points, subtotal - line - bill - coupon - points,
                       subtotal - line - bill - coupon - points);
        }
        // This local name hides the range() method for the rest of the function; both queries
        // below must use the single day.
        const std::string range = "from=" + day + "&to=" + day;
        const Answer dashboard = get(b() + "/dashboard?" + range, token(demo().ownerEmail));
        QCOMPARE(dashboard.status, 200);
        // Gross is 1000 + 200 + 1340 + 300 = 2840. Discounts are 100 + 20 + 200 + 30 = 350, which
        // leaves 2490. Without the coupon the discounts would be 150 and the net 2690. The day has
        // no expense, so profit equals net revenue.
        QCOMPARE(dashboard.str("/money/grossSales"), QString("2840.00"));
        QCOMPARE(dashboard.str("/money/discounts"), QString("350.00"));
        QCOMPARE(dashboard.str("/money/netRevenue"), QString("2490.00"));
        QCOMPARE(dashboard.str("/money/estimatedProfit"), QString("2490.00"));
        QCOMPARE(dashboard.str("/series/0/revenue"), QString("2490.00"));
        const Answer sales = get(b() + "/reports/sales?" + range, token(demo().ownerEmail));
        QCOMPARE(sales.status, 200);
        std::int64_t net = 0;
        // Rounding is needed because a decimal times 100 can land just below the whole number:
        // 0.29 * 100 gives 28.999..., which a plain cast would turn into 28.
        const auto minor = [](const Json& cell) { return std::llround(std::stod(cell.get<std::string>()) * 100); };
        for (const Json& row : sales.json["rows"]) {
            // Cells 3 and 4 are the gross amount and the discounts, 5 and 6 are added on top, and
            // 7 is the total. For N-3 that is 1340 - 200 + 0 + 0 = 1140.
            QCOMPARE(minor(row[3]) - minor(row[4]) + minor(row[5]) + minor(row[6]), minor(row[7])); // gross − discounts → total
            net += minor(row[3]) - minor(row[4]);
        }
        // An empty list would skip the loop and its checks, so the count makes sure that all four
        // bills were seen.
        QCOMPARE(sales.json["rows"].size(), size_t(4));
        QCOMPARE(net, minor(dashboard.at("/money/netRevenue")));
    }

    // Last month's staff figures: staff performance fills every column the service holds data for, and its
    // commission, the commissions report's and payroll's are one figure.
    void staffFiguresAgreeWithPayroll() {
        const std::string owner = token(demo().ownerEmail);
        // The month is worked out from the till's business date, not from this machine's clock,
        // which could already be on another day or month than the salon.
        const Answer till = get(b() + "/branches/" + std::to_string(demo().branchIds[0]) + "/cash-register", owner);
        const QDate today = QDate::fromString(QString::fromStdString(till.at("/register/businessDate")), Qt::ISODate);
        QVERIFY(today.isValid());
        // Going back a month clips to that month's last day, and the day number is then taken off.
        // From 31 March 2026 this is 28 February, then 28 - 27 = 1 February; the end below is 1 +
        // 28 - 1 = 28 February.
        const QDate first = today.addMonths(-1).addDays(1 - today.addMonths(-1).day());
        const std::string range = "from=" + first.toString(Qt::ISODate).toStdString() +
                                  "&to=" + first.addDays(first.daysInMonth() - 1).toString(Qt::ISODate).toStdString();
        const auto minor = [](const Json& cell) { return std::llround(std::stod(cell.get<std::string>()) * 100); };

        // Each payroll record's commission; an employee without a record that month is in the reports only.
        const Answer payroll = get(b() + "/payroll?" + range, owner);
        QCOMPARE(payroll.status, 200);
        std::map<std::string, std::int64_t> paid;
        for (const Json& record : payroll.json["records"])
            paid[record["employee"].get<std::string>()] = minor(record["commission"]);
        // With an empty map agrees() would be true for anything, so there must be some records
        // before it is used.
        QVERIFY(paid.size() > 3);
        // One direction only: each payroll record must be found with the same amount, while names
        // that only a report knows are ignored.
        const auto agrees = [&](const std::map<std::string, std::int64_t>& reported) {
            for (const auto& [name, commission] : paid)
                if (!reported.count(name) || reported.at(name) != commission)
                    return false;
            return true;
        };
        const Answer commissions = get(b() + "/reports/commissions?" + range, owner);
        QCOMPARE(commissions.status, 200);
        std::map<std::string, std::int64_t> listed;
        for (const Json& row : commissions.json["rows"]) {
            // A listed employee has a count above zero, and the sum in cell 2 is larger than the
            // commission in cell 3, which would fail if the two cells were swapped.
            QVERIFY(row[1].get<int>() > 0);
            QVERIFY(minor(row[2]) > minor(row[3]));
            listed[row[0].get<std::string>()] = minor(row[3]);
        }
        QVERIFY(agrees(listed));

        const Answer staff = get(b() + "/reports/employees?" + range, owner);
        QCOMPARE(staff.status, 200);
        std::map<std::string, std::int64_t> earned;
        double worked = 0, days = 0;
        for (const Json& row : staff.json["rows"]) {
            QCOMPARE(int(row.size()), 12);
            // Cells 5 and 6, the average times, are left out because they may be null. The others
            // must be filled for each employee, and the message names the employee and the column.
            for (int column : {4, 7, 8, 9, 10, 11})
                QVERIFY2(!row[size_t(column)].is_null(), qPrintable(QString::fromStdString(row[0]) + " " +
                                                                    QString::number(column)));
            // Zero commissions are left out, so that this map can equal the one from the
            // commissions report. It also means that a payroll record with a commission of 0 would
            // fail agrees().
            if (minor(row[4]) > 0)
                earned[row[0].get<std::string>()] = minor(row[4]);
            worked += row[8].get<double>();
            days += row[9].get<double>();
            // When there is an average time taken there must be a planned one as well, and both
            // above zero.
            if (!row[5].is_null())
                QVERIFY(row[5].get<double>() > 0 && row[6].get<double>() > 0);
        }
        QVERIFY(agrees(earned));
        // Stricter than agrees(): both reports must name the same people with the same amounts,
        // also those without a payroll record.
        QCOMPARE(earned, listed);
        // Time at work and days are checked as sums over the staff, since one person may have been
        // away all month.
        QVERIFY(worked > 0);
        QVERIFY(days > 0);
    }

    // A booking is labelled by where it came from.
    void bookingsBySource() {
        const Answer answer = get(b() + "/reports/bookings?" + range(), token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        QSet<QString> seen;
        for (const Json& row : answer.json["rows"]) {
            const QString type = QString::fromStdString(row[5]), source = QString::fromStdString(row[6]);
            // A type other than "walk_in" or "online" has to come out as "front_desk", so a new
            // booking type needs a decision here.
            QCOMPARE(source, type == "walk_in" ? QString("walk_in") : type == "online" ? QString("public_link")
                                                                                        : QString("front_desk"));
            seen.insert(source);
        }
        // These two sources must occur in the year, or the loop could pass without having tried
        // their branches. A walk-in is not demanded.
        QVERIFY(seen.contains("public_link"));
        QVERIFY(seen.contains("front_desk"));
    }

    // A file holds the salon's local time (a payment at 18:45 UTC is 00:15 the next day in Bengaluru),
    // codes in the screen's words and durations as whole minutes.
    void exportsAsTheScreenShows() {
        {
            auto lock = m_server->store().lock();
            ds::Db& db = lock.db();
            db.run("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, status, subtotal, "
                   "discount_total, charges_total, total, paid, balance, created_by, created_at) "
                   "VALUES (?, ?, 'X-1', '2019', 1, '2019-08-09', 'partially_paid', 50000, 0, 0, 50000, 20000, "
                   "30000, 1, 0)",
                   demo().salonId, demo().branchIds[0]);
            const std::int64_t invoice = *db.integer("SELECT id FROM invoices WHERE number = 'X-1'");
            // 2019-08-08 18:45 UTC
            db.run("INSERT INTO payments (invoice_id, business_id, kind, method, method_name, amount, status, "
                   "received_at, online, created_by) VALUES (?, ?, 'upi', 'upi', 'UPI', 20000, 'completed', "
                   "1565289900000, 0, 1)",
                   invoice, demo().salonId);
        }
        const std::string owner = token(demo().ownerEmail);
        // The query asks for the 9th, while the payment's moment is still the 8th in UTC. The row
        // is found only if the range is cut at local midnight, and the time printed only if it is
        // converted as well.
        const Answer payments = get(b() + "/reports/payments?from=2019-08-09&to=2019-08-09&format=csv", owner);
        QCOMPARE(payments.status, 200);
        // The stored 0 becomes "No" and "completed" becomes "Completed". The bill has no customer,
        // so that cell is empty rather than a word such as null.
        QCOMPARE(QByteArray::fromStdString(payments.raw),
                 QByteArray("\xEF\xBB\xBF" "Received,Invoice,Customer,Method,Online,Amount,Status\r\n"
                            "2019-08-09 00:15,X-1,,UPI,No,200.00,Completed\r\n"));
        const Answer sales = get(b() + "/reports/sales?from=2019-08-09&to=2019-08-09&format=csv", owner);
        // Only the end of the file is compared: total 500.00, paid 200.00, balance 300.00, and the
        // code "partially_paid" in words. The full sales row is covered by salesFromBills.
        QVERIFY(QByteArray::fromStdString(sales.raw).endsWith(",500.00,200.00,300.00,Partially paid\r\n"));

        const Answer staff = get(b() + "/reports/employees?" + range() + "&format=csv", owner);
        QCOMPARE(staff.status, 200);
        // Lines end in CR LF, so splitting at LF leaves a CR on each line and an empty piece after
        // the last. More than 2 pieces therefore means the heading and at least one employee.
        const QList<QByteArray> lines = QByteArray::fromStdString(staff.raw).split('\n');
        QVERIFY(lines.size() > 2);
        QVERIFY(lines[0].contains(",Avg time taken (min),Avg time planned (min),Time serving (min),Time at work (min),"));
        // Digits alone: "7.5", "1:30" or an empty cell would fail.
        const QRegularExpression minutes("^\\d+$");
        for (int i = 1; i < lines.size(); ++i) {
            // A plain split at commas knows nothing of quoting, so the positions hold only while
            // no cell before them contains a comma. trimmed() takes off the CR.
            const QList<QByteArray> cells = lines[i].trimmed().split(',');
            // Passes over the empty piece after the last line end.
            if (cells.size() < 12)
                continue;
            // Counted from 0. The average times at 5 and 6 are not tried, as an employee may have
            // none.
            for (int column : {7, 8}) // time serving, time at work
                QVERIFY2(minutes.match(QString::fromLatin1(cells[column])).hasMatch(), cells[column].constData());
        }
    }

    // A query that cannot be read gives 400 and names no field. One that reads well but asks for
    // an unacceptable range gives 422 and names the date to correct: "to" when the order is wrong,
    // "from" when the span is too long. Equal dates are a valid range of one day.
    void refusedQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field"); // of a refused range
        QTest::newRow("no dates") << "" << 400 << "";
        QTest::newRow("bad date") << "from=2026-13-01&to=2026-12-31" << 400 << "";
        QTest::newRow("bad format") << "from=2026-01-01&to=2026-12-31&format=pdf" << 400 << "";
        QTest::newRow("from after to") << "from=2026-12-31&to=2026-01-01" << 422 << "to";
        QTest::newRow("over three years") << "from=2020-01-01&to=2026-12-31" << 422 << "from";
        QTest::newRow("one day") << "from=2026-12-31&to=2026-12-31" << 200 << "";
    }
    void refusedQueries() {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QString, field);
        const Answer answer = get(b() + "/reports/sales?" + query.toStdString(), token(demo().ownerEmail));
        QCOMPARE(answer.status, status);
        // The whole list of keys is compared, so a refused range may name one field and no other,
        // and a 400 none at all.
        QCOMPARE(answer.fieldKeys(), field.isEmpty() ? QStringList() : QStringList{field});
        // The text beside the field and the general message must be the same, so a client can show
        // either.
        if (!field.isEmpty())
            QCOMPARE(answer.str(("/error/fields/" + field.toStdString()).c_str()), answer.message());
    }
};

// The guiless form makes a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestDevServerReports)
#include "test_devserver_reports.moc"
