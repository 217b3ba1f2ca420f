// The reports in the stand-in service: who may read which kind, the columns of every kind, figures from a
// small fixture of bills, the CSV (quoting, formula guard) and the Excel file, and the refused queries.

#include "devserver/service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTest>

#include <memory>
#include <tuple>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

const std::string kPassword = "salon-test-2468";

std::unique_ptr<ds::DevServer> startServer() {
    ds::Options options;
    options.seed = "demo";
    options.demoPassword = kPassword;
    options.passwordIterations = 1000;
    options.log = [](const std::string&) {};
    auto server = std::make_unique<ds::DevServer>(options);
    server->start();
    return server;
}

} // namespace

class TestDevServerReports : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }
    std::string token(const std::string& email) { return client().token(email, kPassword); }
    std::string b() const { return "/businesses/" + std::to_string(demo().salonId); }
    Answer get(const std::string& path, const std::string& token) { return client().send("GET", path, "", token); }
    std::string range() const { return "from=2026-01-01&to=2026-12-31"; }

  private slots:
    void initTestCase() { m_server = startServer(); }
    void cleanupTestCase() { m_server.reset(); }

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
        const std::string email = who == "owner" ? demo().ownerEmail
                                  : who == "lead" ? demo().frontDeskLeadEmail
                                                  : demo().receptionistEmail;
        const Answer answer = get(b() + "/reports/" + kind.toStdString() + "?" + range(), token(email));
        QCOMPARE(answer.status, status);
    }

    void branchScope() {
        // The viewer is limited to the first branch: hers is fine, the other is refused.
        const std::string lead = token(demo().frontDeskLeadEmail);
        const std::string path = b() + "/reports/bookings?" + range() + "&branchId=";
        QCOMPARE(get(path + std::to_string(demo().branchIds[0]), lead).status, 200);
        QCOMPARE(get(path + std::to_string(demo().branchIds[1]), lead).status, 403);
        // Another business's id is unknown here.
        QCOMPARE(get("/businesses/999999/reports/bookings?" + range(), lead).status, 404);
    }

    void columnsOfEveryKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("columns");
        for (const auto& [kind, count] : std::vector<std::pair<const char*, int>>{
                 {"employees", 12}, {"bookings", 9}, {"sales", 11}, {"payments", 7}, {"outstanding", 6},
                 {"expenses", 6}, {"commissions", 4}, {"payroll", 12}, {"products", 6}, {"inventory", 7}})
            QTest::newRow(kind) << kind << count;
    }
    void columnsOfEveryKind() {
        QFETCH(QString, kind);
        QFETCH(int, columns);
        const Answer answer = get(b() + "/reports/" + kind.toStdString() + "?" + range(), token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        QCOMPARE(int(answer.json["columns"].size()), columns);
        for (const Json& row : answer.json["rows"])
            QVERIFY(int(row.size()) <= columns);
    }

    // One bill of 100.50 and one of 20.25 on a day of their own: the sales report has both, to the paisa.
    void salesFromBills() {
        {
            auto lock = m_server->store().lock();
            ds::Db& db = lock.db();
            for (const auto& [number, total] : std::vector<std::pair<std::string, int>>{{"R-1", 10050}, {"R-2", 2025}})
                db.run("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, status, subtotal, "
                       "discount_total, charges_total, total, paid, balance, created_by, created_at) "
                       "VALUES (?, ?, ?, '2020', 1, '2020-02-02', 'paid', ?, 0, 0, ?, ?, 0, 1, 0)",
                       demo().salonId, demo().branchIds[0], number, total, total, total);
        }
        const Answer answer =
            get(b() + "/reports/sales?from=2020-02-02&to=2020-02-02", token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        QCOMPARE(dumped(answer.json["rows"]),
                 QStringLiteral(R"([["2020-02-02","R-1",null,"100.50","0.00","0.00","0.00","100.50","100.50","0.00","paid"],)"
                                R"(["2020-02-02","R-2",null,"20.25","0.00","0.00","0.00","20.25","20.25","0.00","paid"]])"));
    }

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
        QCOMPARE(QByteArray::fromStdString(answer.raw),
                 QByteArray("\xEF\xBB\xBF" "Date,Category,Description,Method,Vendor,Amount\r\n"
                            "2020-03-03,,\"'=HYPERLINK(\"\"x\"\")\",cash,\"Shah, \"\"Sons\"\"\",-20.50\r\n"));
    }

    void xlsxIsAWorkbook() {
        const Answer answer = get(b() + "/reports/sales?" + range() + "&format=xlsx", token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        QCOMPARE(QString::fromStdString(answer.contentType),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
        const QByteArray bytes = QByteArray::fromStdString(answer.raw);
        QVERIFY(bytes.startsWith("PK\x03\x04"));  // a ZIP
        for (const char* part : {"[Content_Types].xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/styles.xml"})
            QVERIFY2(bytes.contains(part), part);
    }

    void dashboardPermissions() {
        const std::string path = b() + "/dashboard?from=2026-12-01&to=2026-12-31";
        const Answer owner = get(path, token(demo().ownerEmail));
        QCOMPARE(owner.status, 200);
        QVERIFY(owner.json.contains("money"));
        QCOMPARE(int(owner.json["series"].size()), 31);  // every day, also the empty ones
        QCOMPARE(owner.json["series"][0]["date"].get<std::string>(), std::string("2026-12-01"));
        QCOMPARE(int(owner.json["peakHours"].size()), 24);
        const Answer viewer = get(path + "&branchId=" + std::to_string(demo().branchIds[0]), token(demo().frontDeskLeadEmail));
        QCOMPARE(viewer.status, 200);
        QVERIFY(!viewer.json.contains("money"));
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
            const auto at = [](int hourUtc) { return std::int64_t(1557014400000LL + hourUtc * 3600000LL); };  // 2019-05-05Z
            for (const auto& [number, status, subtotal, discount] :
                 std::vector<std::tuple<std::string, std::string, int, int>>{{"D-1", "paid", 50000, 5000},
                                                                            {"D-2", "cancelled", 90000, 0}})
                db.run("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, status, subtotal, "
                       "discount_total, charges_total, total, paid, balance, created_by, created_at) "
                       "VALUES (?, ?, ?, '2019', 1, ?, ?, ?, ?, 0, ?, 0, 1000, 1, 0)",
                       demo().salonId, demo().branchIds[0], number, day, status, subtotal, discount, subtotal - discount);
            const std::int64_t invoice = *db.integer("SELECT id FROM invoices WHERE number = 'D-1'");
            for (const auto& [method, amount, hour] : std::vector<std::tuple<std::string, int, int>>{{"cash", 20000, 6},
                                                                                                     {"upi", 24000, 8}})
                db.run("INSERT INTO payments (invoice_id, business_id, kind, method, method_name, amount, status, "
                       "received_at, online, created_by) VALUES (?, ?, 'payment', ?, ?, ?, 'completed', ?, 0, 1)",
                       invoice, demo().salonId, method, method, amount, at(hour));
            const std::int64_t payment = *db.integer("SELECT id FROM payments WHERE invoice_id = ? AND method = 'upi'", invoice);
            db.run("INSERT INTO refunds (payment_id, invoice_id, amount, method, reason, status, created_by, created_at) "
                   "VALUES (?, ?, 4000, 'upi', 'x', 'completed', 1, ?)", payment, invoice, at(9));
            db.run("INSERT INTO expenses (business_id, branch_id, amount_minor, description, date, payment_method, "
                   "created_at) VALUES (?, ?, 12345, 'Towels', ?, 'cash', 0)", demo().salonId, demo().branchIds[0], day);
        }
        const Answer answer = get(b() + "/dashboard?from=" + day + "&to=" + day, token(demo().ownerEmail));
        QCOMPARE(answer.status, 200);
        QCOMPARE(dumped(answer.json["money"]),
                 QStringLiteral(R"({"netRevenue":"450.00","grossSales":"500.00","discounts":"50.00",)"
                                R"("collected":"400.00","cashCollected":"200.00","digitalCollected":"200.00",)"
                                R"("outstanding":"10.00","expenses":"123.45","estimatedProfit":"326.55",)"
                                R"("byMethod":[{"method":"cash","amount":"200.00"},{"method":"upi","amount":"200.00"}]})"));
        QCOMPARE(dumped(answer.json["series"]),
                 QStringLiteral(R"([{"date":"2019-05-05","revenue":"450.00","collected":"400.00","bookings":0}])"));
    }

    void refusedQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("no dates") << "" << 400;
        QTest::newRow("bad date") << "from=2026-13-01&to=2026-12-31" << 400;
        QTest::newRow("bad format") << "from=2026-01-01&to=2026-12-31&format=pdf" << 400;
        QTest::newRow("from after to") << "from=2026-12-31&to=2026-01-01" << 422;
        QTest::newRow("over three years") << "from=2020-01-01&to=2026-12-31" << 422;
        QTest::newRow("one day") << "from=2026-12-31&to=2026-12-31" << 200;
    }
    void refusedQueries() {
        QFETCH(QString, query);
        QFETCH(int, status);
        QCOMPARE(get(b() + "/reports/sales?" + query.toStdString(), token(demo().ownerEmail)).status, status);
    }
};

QTEST_GUILESS_MAIN(TestDevServerReports)
#include "test_devserver_reports.moc"
