// Payroll and expenses on the stand-in service: the demo months, salaries per period and commission
// rounding, the order a record moves in (a second press is refused and writes nothing), paying from the
// drawer, expenses added once per key and refused when locked, the cash they take and give back, branch
// limits, who may call what, and the reports that read payroll.

#include "devserver/service_client.h"

#include "devserver/formats.h"
#include "devserver/routes/staff/payroll_figures.h"
#include "devserver/seed.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

#include <map>

#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// The demo server is started with this password, and tokenOf signs in each demo account with it,
// so the two uses must stay one value.
const std::string kPassword = "salon-test-2468";

// The salon's own today (Asia/Kolkata), whatever zone the test runs in.
QDate salonToday() {
    // Shifts UTC by 19,800 seconds before taking the date: 20:00 UTC on the 3rd is 01:30 on the
    // 4th in the salon. With the machine's own date, the months below could be off by one around
    // the turn of a month.
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(5 * 3600 + 30 * 60).date();
}
std::string ymd(QDate d) {
    return d.toString(Qt::ISODate).toStdString();
}
// Steps back whole months first and then moves to day 1. addMonths clamps the day, so on 31 March
// one month back is 28 February, and adding 1 - 28 days gives 1 February; the end is the day
// before the next month's first. 0 is the running month and -1 the coming one.
std::string monthQuery(int back) {
    const QDate first = salonToday().addMonths(-back).addDays(1 - salonToday().addMonths(-back).day());
    return "from=" + ymd(first) + "&to=" + ymd(first.addMonths(1).addDays(-1));
}
// The same period as monthQuery, worked out the same way, but as the JSON body that the generate
// call takes.
Json monthBody(int back) {
    const QDate first = salonToday().addMonths(-back).addDays(1 - salonToday().addMonths(-back).day());
    return Json{{"from", ymd(first)}, {"to", ymd(first.addMonths(1).addDays(-1))}};
}
// Turns the service's amount text into whole paise, "250.50" into 25050, so that sums and
// comparisons are exact. A missing or null amount throws here and fails the test instead of
// counting as zero.
std::int64_t paise(const Json& amount) {
    return ds::parseAmount(amount.get<std::string>()).value();
}

} // namespace

// One server is shared by these tests, and Qt Test runs the slots in the order they are declared.
// The order matters: demoMonths needs the running month without records, generateThisMonth makes
// them, and statusRules and payFromDrawer then use up drafts of named employees. Moving a slot, or
// running a later one alone, changes what it finds.
class TestDevServerPayroll : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    // The owner's access token, taken once in initTestCase and sent with most requests; tests of
    // other callers sign in for a token of their own.
    std::string m_owner;
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    // Builds a client for the call at hand. Whatever must last from one request to the next lives
    // in the server, and the token is passed each time.
    ServiceClient client() const { return ServiceClient(*m_server); }
    std::string tokenOf(const std::string& login) { return client().token(login, kPassword); }
    std::string b() const { return "/businesses/" + std::to_string(demo().salonId); }
    // Index 0 is Indiranagar, whose cash register is open, and 1 is Koramangala, whose register is
    // closed. Several tests rest on that difference. The index is not checked.
    std::string branch(int i) const { return std::to_string(demo().branchIds[size_t(i)]); }
    Json month(int back) { return client().get(b() + "/payroll?" + monthQuery(back), m_owner).json; }
    // Finds a record by the employee's name, the first match winning. An unknown name gives a null
    // Json, on which reading an amount or id throws and a status comparison is false, so a missing
    // record can't pass unseen.
    Json recordOf(const Json& list, const std::string& name) {
        for (const Json& r : list["records"])
            if (r["employee"] == name)
                return r;
        return Json();
    }
    // The trailing underscore is there because register is a reserved word in C++. The answer
    // holds the figures one level down, again under "register".
    Json register_(int i) {
        return client().get(b() + "/branches/" + branch(i) + "/cash-register", m_owner).json;
    }
    // Lists one branch's expenses of the running month. An empty token stands for the owner.
    Json expenses(int i, const std::string& token = {}) {
        return client()
            .get(b() + "/expenses?" + monthQuery(0) + "&branchId=" + branch(i), token.empty() ? m_owner : token)
            .json;
    }

  private slots:
    // Runs once before the first test. An empty token means that the sign-in failed, and stopping
    // here spares a row of puzzling refusals later.
    void initTestCase() {
        m_server = startDemoServer(kPassword);
        m_owner = tokenOf(demo().ownerEmail);
        QVERIFY(!m_owner.empty());
    }
    void cleanupTestCase() { m_server.reset(); }

    // Last month: eight of nine worked out, five paid (one from the drawer), two approved, one draft; the
    // month before all paid; none this month. Every paid one is a locked salary expense.
    void demoMonths() {
        const Json last = month(1);
        QCOMPARE(last["records"].size(), size_t(8));
        QCOMPARE(last["employeesWithoutRecord"].get<int>(), 1);
        std::map<std::string, int> statuses;
        std::int64_t toPay = 0, net = 0;
        for (const Json& r : last["records"]) {
            // The map starts an unseen status at 0, so the comparisons below also work for a
            // status that no record has.
            ++statuses[r["status"].get<std::string>()];
            net += paise(r["netPay"]);
            // What is still to pay takes in drafts as well as approved records, here one draft and
            // two approved; only the paid ones are left out.
            if (r["status"] != "paid")
                toPay += paise(r["netPay"]);
            // The identity is checked in paise for each record, so a rounding slip of a single
            // paisa in the net pay would show.
            QCOMPARE(paise(r["netPay"]), paise(r["baseSalary"]) + paise(r["commission"]) + paise(r["incentives"]) -
                                             paise(r["deductions"]));
        }
        QCOMPARE(statuses["paid"], 5);
        QCOMPARE(statuses["approved"], 2);
        QCOMPARE(statuses["draft"], 1);
        QCOMPARE(paise(last["totals"]["toPay"]), toPay);
        QCOMPARE(paise(last["totals"]["netPay"]), net);
        // The answer is kept in a variable because, before C++23, a range-for over
        // month(2)["records"] would loop over a temporary already destroyed.
        const Json before = month(2);
        for (const Json& r : before["records"])
            QVERIFY(r["status"] == "paid");
        // The loop above would also pass on an empty list; this count rules that out.
        QCOMPARE(before["records"].size(), size_t(9));
        // True only while nothing has been worked out for the running month, so this must come
        // before generateThisMonth.
        QCOMPARE(month(0)["records"].size(), size_t(0));
        QCOMPARE(month(0)["employeesWithoutRecord"].get<int>(), 9);

        int drawer = 0, salaries = 0;
        for (int i : {0, 1}) {
            const Json list = expenses(i);
            for (const Json& e : list["expenses"]) {
                // The bool adds 0 or 1. Salaries paid from the drawer are left out here, so the
                // three counted are the ordinary cash expenses of both branches together.
                drawer += e["fromDrawer"].get<bool>() && e["category"] != "Salaries";
                if (e["category"] == "Salaries") {
                    ++salaries;
                    QVERIFY(e["lockedReason"] == "Paid through Payroll. Change it there.");
                }
            }
        }
        QCOMPARE(drawer, 3);
        // A lower bound. The running month has no records yet, so the salary expenses found in its
        // list belong to payroll of earlier months, among them last month's five paid records.
        QVERIFY(salaries >= 5);
        // The payroll paid from the drawer is a cash expense of today's register.
        QVERIFY(paise(register_(0)["register"]["cashExpenses"]) > 0);
    }

    // Each row is a times b divided by d, rounded to a whole paisa. Weekly pay is the week's
    // salary times the days of the month over 7, and a percentage is held in hundredths over
    // 10,000.
    void rounding_data() {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("d");
        QTest::addColumn<qint64>("result");
        QTest::newRow("weekly: 7,000.00 over 31 days") << qint64(700000) << qint64(31) << qint64(7) << qint64(3100000);
        // 700,001 times 30 is 21,000,030, and a seventh of that is about 3,000,004.29, so the
        // result goes down.
        QTest::newRow("weekly: 7,000.01 over 30 days, .43 down") << qint64(700001) << qint64(30) << qint64(7) << qint64(3000004);
        // Half days are made whole by doubling: 21.5 days become 43 over 2. 120,025 times 43 is
        // 5,161,075, whose half is 2,580,537.5, and the half goes up.
        QTest::newRow("daily: 1,200.25 for 21.5 days, half up") << qint64(120025) << qint64(43) << qint64(2) << qint64(2580538);
        // 12,345 times 1,250 over 10,000 is 1,543.125, which goes down to 1,543.
        QTest::newRow("commission 12.5 % of 123.45") << qint64(12345) << qint64(1250) << qint64(10000) << qint64(1543);
        QTest::newRow("half a paisa rounds up") << qint64(1) << qint64(5000) << qint64(10000) << qint64(1);
        // Minus a half becomes -1, the mirror of the row above, so a negative amount loses no
        // paisa against the same positive one.
        QTest::newRow("and away from zero") << qint64(-1) << qint64(5000) << qint64(10000) << qint64(-1);
    }
    void rounding() {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, d);
        QFETCH(qint64, result);
        // The cast gives both sides one type for QCOMPARE: qint64 is long long, while std::int64_t
        // is plain long on some platforms.
        QCOMPARE(qint64(ds::payroll::mulDivRound(a, b, d)), result);
    }

    // This month worked out for everyone: monthly is the salary, weekly by the days of the month, daily by
    // the days worked; the commission is the sum of its lines; a second run makes none.
    void generateThisMonth() {
        const Answer made = client().post(b() + "/payroll/generate", monthBody(0), m_owner);
        QCOMPARE(made.status, 200);
        QCOMPARE(made.at("/generated").get<int>(), 9);
        // Employees who already have a record for the period are passed over, so pressing the
        // button again neither doubles nor overwrites anything.
        QCOMPARE(client().post(b() + "/payroll/generate", monthBody(0), m_owner).at("/generated").get<int>(), 0);
        const Json list = month(0);
        const QDate today = salonToday();
        QCOMPARE(paise(recordOf(list, "Neha Kapoor")["baseSalary"]), 3200000);
        // The expected pay follows the calendar: 7,000.00 a week gives 30,000.00 in a month of 30
        // days and 31,000.00 in one of 31.
        QCOMPARE(paise(recordOf(list, "Meera Iyer")["baseSalary"]),
                 ds::payroll::mulDivRound(700000, today.daysInMonth(), 7));
        const Json lakshmi = recordOf(list, "Lakshmi Pillai");
        // Days worked can end in a half, so they are doubled into a whole number before the
        // integer arithmetic: 21.5 days at 1,200.00 is 120,000 times 43 over 2, or 2,580,000
        // paise.
        QCOMPARE(paise(lakshmi["baseSalary"]),
                 ds::payroll::mulDivRound(120000, std::int64_t(lakshmi["daysWorked"].get<double>() * 2), 2));
        QCOMPARE(paise(recordOf(list, "Farhan Ali")["baseSalary"]), 0); // commission only
        for (const Json& r : list["records"]) {
            const Answer one = client().get(b() + "/payroll/" + std::to_string(r["id"].get<int>()), m_owner);
            // The lines are added up after their own rounding and must meet the record's
            // commission exactly, so the figure shown can be checked by adding the lines by hand.
            std::int64_t lines = 0;
            for (const Json& l : one.at("/commissionLines"))
                lines += paise(l["amount"]);
            QCOMPARE(paise(one.at("/record/commission")), lines);
            // The period runs to the last day of the month even though the month is still going
            // on.
            QCOMPARE(one.at("/record/periodEnd").get<std::string>(), monthBody(0)["to"].get<std::string>());
        }
        // A month that has not begun, and a range that is no month.
        QCOMPARE(client().post(b() + "/payroll/generate", monthBody(-1), m_owner).status, 422);
        // This range ends on a month's last day but starts on the 2nd. It is answered 400 as a
        // malformed request, while the readable month above, which has merely not begun, gets 422.
        QCOMPARE(client().post(b() + "/payroll/generate", Json{{"from", "2026-11-02"}, {"to", "2026-11-30"}}, m_owner).status,
                 400);
    }

    // Draft → approved → paid, and nothing else: each refused press answers 409 and changes nothing.
    void statusRules() {
        const std::string token = m_owner;
        const Json draft = recordOf(month(0), "Vikram Rao");
        const std::string path = b() + "/payroll/" + std::to_string(draft["id"].get<int>());
        // A payment that leaves the drawer alone, so the steps below need no open register in
        // Vikram's branch.
        const Json bank{{"paymentMethod", "bank_transfer"}, {"fromCashRegister", false}};
        // One request on the record and the status it must have afterwards, which is checked for
        // refused requests as much as for accepted ones.
        struct Step {
            const char* method;
            std::string suffix;
            Json body;
            int status;
            const char* after;
        };
        // The order is part of the test, since each step acts on what the one before left. Among
        // the refused edits are deductions above the pay, and two amounts of 600,000,000.00 that
        // are judged by their sum. The accepted edit sets the figures checked after the loop. Once
        // approved, an edit is a conflict (409), while a bad payment method is still a field error
        // (422).
        const Step steps[] = {
            {"POST", "/pay", bank, 409, "draft"},
            {"PATCH", "", Json{{"baseSalary", "-5.00"}, {"incentives", "0"}, {"deductions", "0"}, {"note", nullptr}}, 422, "draft"},
            {"PATCH", "", Json{{"baseSalary", "100.00"}, {"incentives", "0.00"}, {"deductions", "99999999.00"}, {"note", " "}}, 422, "draft"},
            // No amount, and no pay, past the bound of every kept total.
            {"PATCH", "", Json{{"baseSalary", "9999999999.99"}, {"incentives", "0.00"}, {"deductions", "0.00"}, {"note", nullptr}}, 422, "draft"},
            {"PATCH", "", Json{{"baseSalary", "600000000.00"}, {"incentives", "600000000.00"}, {"deductions", "0.00"}, {"note", nullptr}}, 422, "draft"},
            {"PATCH", "", Json{{"baseSalary", "30000.00"}, {"incentives", "1500.00"}, {"deductions", "500.00"}, {"note", "  "}}, 200, "draft"},
            {"POST", "/approve", Json::object(), 200, "approved"},
            {"POST", "/approve", Json::object(), 409, "approved"},
            {"PATCH", "", Json{{"baseSalary", "1.00"}, {"incentives", "0.00"}, {"deductions", "0.00"}, {"note", nullptr}}, 409, "approved"},
            {"POST", "/pay", Json{{"paymentMethod", "card"}, {"fromCashRegister", false}}, 422, "approved"},
            {"POST", "/pay", bank, 200, "paid"},
            {"POST", "/pay", bank, 409, "paid"},
            {"DELETE", "", Json(), 409, "paid"},
        };
        for (const Step& s : steps) {
            // A null body is sent as empty text; dumping it would send the word null instead.
            const Answer a = client().send(s.method, path + s.suffix, s.body.is_null() ? "" : s.body.dump(), token);
            // The message names the step and carries the raw answer, as the two status numbers
            // alone would not tell which step failed.
            QVERIFY2(a.status == s.status, (std::string(s.method) + s.suffix + " " + a.raw).c_str());
            // Read back with a new request, so this sees what the service kept and not what it
            // answered.
            QCOMPARE(client().get(path, token).at("/record/status").get<std::string>(), std::string(s.after));
        }
        const Answer paid = client().get(path, token);
        // 30,000.00 plus 1,500.00 minus 500.00 is 31,000.00, with the commission on top. The edit
        // sent no commission, so the one worked out earlier must have stayed.
        QCOMPARE(paid.at("/record/netPay").get<std::string>(),
                 ds::formatAmount(3000000 + 150000 - 50000 + paise(paid.at("/record/commission"))));
        // The edit sent a note of two spaces, which counts as no note.
        QVERIFY(paid.at("/record/note").is_null());
        QVERIFY(paid.at("/record/paymentMethod") == "bank_transfer");
        // Paid once: one salary expense of Vikram's branch for it.
        int booked = 0;
        const Json kora = expenses(1);
        // rfind from position 0 tests how the description starts. The amount has to match as well,
        // so a salary of his for another month with a different pay would not be counted.
        for (const Json& e : kora["expenses"])
            booked += e["description"].get<std::string>().rfind("Salary Vikram Rao", 0) == 0 &&
                      e["amount"] == paid.at("/record/netPay");
        QCOMPARE(booked, 1);
        // A draft can be removed and worked out again.
        const Json other = recordOf(month(0), "Tanvi Desai");
        QCOMPARE(client().send("DELETE", b() + "/payroll/" + std::to_string(other["id"].get<int>()), "", token).status, 200);
        QCOMPARE(month(0)["employeesWithoutRecord"].get<int>(), 1);
        // Only the removed record is made again; the other eight, paid or not, are left as they
        // are.
        QCOMPARE(client().post(b() + "/payroll/generate", monthBody(0), token).at("/generated").get<int>(), 1);
    }

    // From the drawer: Koramangala has no open register, so nothing is written; Indiranagar's pays out no
    // more than it holds.
    void payFromDrawer() {
        // The cash payment that both cases below share, so only the state of the branch's register
        // tells them apart.
        const Json drawer{{"paymentMethod", "cash"}, {"fromCashRegister", true}};
        // Paying needs an approved record, so both drafts are approved first; the refusals that
        // follow then come from the drawer and not from the status.
        for (const char* name : {"Manoj Kumar", "Sana Khan"}) {
            const Json r = recordOf(month(0), name);
            QCOMPARE(client().post(b() + "/payroll/" + std::to_string(r["id"].get<int>()) + "/approve", Json::object(), m_owner).status, 200);
        }
        const std::size_t before = expenses(1)["expenses"].size();
        const Json manoj = recordOf(month(0), "Manoj Kumar");
        const Answer closed = client().post(b() + "/payroll/" + std::to_string(manoj["id"].get<int>()) + "/pay", drawer, m_owner);
        QCOMPARE(closed.status, 409);
        QCOMPARE(closed.message(), QStringLiteral("Open the cash register first."));
        QVERIFY(recordOf(month(0), "Manoj Kumar")["status"] == "approved");
        QCOMPARE(expenses(1)["expenses"].size(), before);

        // Both figures are read before the refused payment, so they serve to show that it took
        // nothing and, later, what the accepted one took.
        const std::int64_t out = paise(register_(0)["register"]["cashExpenses"]);
        const std::int64_t held = paise(register_(0)["register"]["expectedBalance"]);
        const Json sana = recordOf(month(0), "Sana Khan");
        const std::string pay = b() + "/payroll/" + std::to_string(sana["id"].get<int>()) + "/pay";
        // A precondition of the next step: if the drawer held enough, the payment would go through
        // and the refusal would never be tried.
        QVERIFY(paise(sana["netPay"]) > held);
        const Answer tooMuch = client().post(pay, drawer, m_owner);
        QCOMPARE(tooMuch.status, 422);
        // Only the beginning is compared; the amount after the rupee sign depends on what the
        // drawer holds.
        QVERIFY(tooMuch.message().startsWith(QString::fromUtf8("The drawer should only have \u20b9")));
        QVERIFY(recordOf(month(0), "Sana Khan")["status"] == "approved");
        QCOMPARE(paise(register_(0)["register"]["cashExpenses"]), out);
        const std::int64_t more = paise(sana["netPay"]); // the salary's cash, brought to the drawer first
        // Writes paise as rupees with two decimals. The zero is needed below ten paise: 2,000,005
        // must become "20000.05", as "20000.5" would be fifty paise.
        const std::string topUp = std::to_string(more / 100) + "." + (more % 100 < 10 ? "0" : "") + std::to_string(more % 100);
        QCOMPARE(client().post(b() + "/branches/" + branch(0) + "/cash-register/movements",
                               Json{{"type", "pay_in"}, {"amount", topUp}, {"note", "Cash for the salary"}}, m_owner)
                     .status,
                 201);
        QCOMPARE(client().post(pay, drawer, m_owner).status, 200);
        QCOMPARE(paise(register_(0)["register"]["cashExpenses"]), out + paise(sana["netPay"]));
        // The pay-in and the salary are the same amount, so the drawer ends where it began, while
        // the cash paid out has grown by the salary.
        QCOMPARE(paise(register_(0)["register"]["expectedBalance"]), held);
    }

    // The fields are listed in the order the service reports them, which the test compares too. A
    // body without a category is refused for it, a readable date in the future is refused like the
    // impossible 13th month, and a description of one letter between spaces is too little.
    void expenseChecks_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("nothing right") << R"({"categoryId":999999,"date":"2024-13-01","amount":"0","description":" x ","paymentMethod":"cheque","fromCashRegister":false})"
                                       << QStringList{"categoryId", "amount", "date", "description", "paymentMethod"};
        QTest::newRow("future day, letters") << R"({"date":"2099-01-01","amount":"abc","description":"Rent","paymentMethod":"upi","fromCashRegister":false})"
                                             << QStringList{"categoryId", "amount", "date"};
        QTest::newRow("drawer with UPI") << R"({"date":"2026-12-01","amount":"10.00","description":"Tea","paymentMethod":"upi","fromCashRegister":true})"
                                         << QStringList{"categoryId", "fromCashRegister"};
    }
    void expenseChecks() {
        QFETCH(QString, body);
        QFETCH(QStringList, fields);
        Json sent = Json::parse(body.toStdString());
        // The branch is added here because its id comes from the seed and can't stand in the rows'
        // fixed text.
        sent["branchId"] = demo().branchIds[0];
        // A key of its own per row: one key with another body is refused as reused.
        const std::string key = ("checks" + std::string(QTest::currentDataTag()) + std::string(24, 'k')).substr(0, 24);
        // Keeps the letters a to z and turns the rest into z, so the key is 24 plain letters: the
        // row "nothing right" gives "checksnothingzrightkkkkk".
        std::string clean;
        for (char ch : key)
            clean += (ch >= 'a' && ch <= 'z') ? ch : 'z';
        const Answer a = client().post(b() + "/expenses", sent, m_owner, clean);
        QCOMPARE(a.status, 422);
        QCOMPARE(a.fieldKeys(), fields);
    }

    // One key, one expense and one movement of cash; the same key with another body is refused; a drawer
    // expense given back on delete; locked ones refused; a closed drawer refused with nothing written.
    void expenseWrites() {
        const std::int64_t category = client().get(b() + "/expense-categories", m_owner).at("/categories/0/id").get<int>();
        // The spaces around the description and the blank vendor are deliberate; the answer must
        // have the one trimmed and the other null.
        const Json body{{"branchId", demo().branchIds[0]}, {"categoryId", category}, {"date", ymd(salonToday())},
                        {"amount", "250.50"}, {"description", "  Bulbs for the mirror  "}, {"paymentMethod", "cash"},
                        {"fromCashRegister", true}, {"vendor", "  "}};
        const std::int64_t out = paise(register_(0)["register"]["cashExpenses"]);
        const std::size_t count = expenses(0)["expenses"].size();
        const std::string key = "expensekey00000000000001";
        const Answer first = client().post(b() + "/expenses", body, m_owner, key);
        QCOMPARE(first.status, 201);
        const Answer again = client().post(b() + "/expenses", body, m_owner, key);
        QCOMPARE(again.status, 201);
        // The repeat is answered with the very same text, id included, so a client that lost the
        // first answer can send again.
        QCOMPARE(again.raw, first.raw);
        QCOMPARE(expenses(0)["expenses"].size(), count + 1);
        // 250.50 is 25,050 paise, taken once although the request was sent twice.
        QCOMPARE(paise(register_(0)["register"]["cashExpenses"]), out + 25050);
        Json changed = body;
        changed["amount"] = "300.00";
        QCOMPARE(client().post(b() + "/expenses", changed, m_owner, key).status, 422);
        QVERIFY(first.at("/expense/description") == "Bulbs for the mirror");
        QVERIFY(first.at("/expense/vendor").is_null());

        const std::string path = b() + "/expenses/" + std::to_string(first.at("/expense/id").get<int>());
        QCOMPARE(client().patch(path, Json{{"categoryId", category}, {"date", ymd(salonToday())}, {"amount", "400.00"},
                                           {"description", "Bulbs"}, {"vendor", nullptr}},
                                m_owner)
                     .status,
                 200);
        // The drawer follows the edited amount: 400.00 takes the place of 250.50 and is not added
        // to it.
        QCOMPARE(paise(register_(0)["register"]["cashExpenses"]), out + 40000);
        QCOMPARE(client().send("DELETE", path, "", m_owner).status, 200);
        QCOMPARE(paise(register_(0)["register"]["cashExpenses"]), out);
        QCOMPARE(expenses(0)["expenses"].size(), count);

        // Koramangala's drawer is closed.
        Json kora = body;
        kora["branchId"] = demo().branchIds[1];
        // A new key is needed, as the first one with this other body would be refused as reused
        // before the drawer came into it.
        const Answer closed = client().post(b() + "/expenses", kora, m_owner, "expensekey00000000000002");
        QCOMPARE(closed.status, 409);
        QCOMPARE(closed.message(), QStringLiteral("Open the cash register first."));

        const Json list = expenses(0);
        for (const Json& e : list["expenses"])
            if (!e["lockedReason"].is_null()) {
                const std::string locked = b() + "/expenses/" + std::to_string(e["id"].get<int>());
                const Answer del = client().send("DELETE", locked, "", m_owner);
                QCOMPARE(del.status, 409);
                QCOMPARE(del.message().toStdString(), e["lockedReason"].get<std::string>());
                // The fields sent are valid, so the 409 can only come from the lock and not from a
                // field check.
                QCOMPARE(client().patch(locked, Json{{"categoryId", category}, {"date", e["date"]}, {"amount", "1.00"},
                                                     {"description", "Changed"}, {"vendor", nullptr}},
                                        m_owner)
                             .status,
                         409);
                // One locked expense is enough to show the rule.
                break;
            }
    }

    // Who may call what: a receptionist nothing; Koramangala's accountant only Koramangala's expenses and no
    // payroll; another business's ids are not found.
    void access_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // The refusals come before the request is looked into: the empty generate body and a
        // record id picked blindly both give 403, not 400 or 404.
        QTest::newRow("desk: payroll") << "desk" << "GET" << "/payroll?from=2026-12-01&to=2026-12-31" << 403;
        QTest::newRow("desk: generate") << "desk" << "POST" << "/payroll/generate" << 403;
        QTest::newRow("desk: a record") << "desk" << "GET" << "/payroll/1" << 403;
        QTest::newRow("desk: categories") << "desk" << "GET" << "/expense-categories" << 403;
        QTest::newRow("desk: expenses") << "desk" << "GET" << "/expenses?from=2026-12-01&to=2026-12-31" << 403;
        QTest::newRow("desk: delete expense") << "desk" << "DELETE" << "/expenses/1" << 403;
        QTest::newRow("accountant: payroll") << "accountant" << "GET" << "/payroll?from=2026-12-01&to=2026-12-31" << 403;
        QTest::newRow("accountant: Indiranagar's expenses") << "accountant" << "GET" << "/expenses?from=2026-12-01&to=2026-12-31&branchId=B0" << 403;
        QTest::newRow("accountant: Koramangala's expenses") << "accountant" << "GET" << "/expenses?from=2026-12-01&to=2026-12-31&branchId=B1" << 200;
        QTest::newRow("owner: unknown record") << "owner" << "GET" << "/payroll/999999" << 404;
        QTest::newRow("owner: unknown expense") << "owner" << "DELETE" << "/expenses/999999" << 404;
        QTest::newRow("owner: unreadable month") << "owner" << "GET" << "/payroll?from=2026-12&to=2026-12-31" << 400;
    }
    void access() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        const std::string token = who == "desk"         ? tokenOf(demo().receptionistEmail)
                                  : who == "accountant" ? tokenOf(demo().accountantEmail)
                                                        : m_owner;
        std::string p = path.toStdString();
        // B0 and B1 in a row's path stand for the two branch ids. The search minds letter case, so
        // "branchId" itself is not touched.
        for (int i : {0, 1})
            if (auto at = p.find("B" + std::to_string(i)); at != std::string::npos)
                p.replace(at, 2, branch(i));
        const Answer a = client().send(method.toStdString(), b() + p, method == "GET" ? "" : "{}", token);
        QVERIFY2(a.status == status, a.raw.c_str());
    }

    // The accountant's month lists Koramangala's expenses only.
    void branchLimitedList() {
        // No branch is named in the request, so the limit has to come from the accountant's
        // membership; the count must equal the owner's list for Koramangala.
        const std::string accountant = tokenOf(demo().accountantEmail);
        const Answer mine = client().get(b() + "/expenses?" + monthQuery(0), accountant);
        QCOMPARE(mine.status, 200);
        QCOMPARE(mine.json["expenses"].size(), expenses(1)["expenses"].size());
    }

    // The payroll report reads the payroll records; the commission report works commission out as payroll
    // does, so every record's commission is its employee's row (an employee without a record is listed too).
    void reports() {
        const QDate first = salonToday().addMonths(-1).addDays(1 - salonToday().addMonths(-1).day());
        const std::string range = "?from=" + ymd(first) + "&to=" + ymd(first.addMonths(1).addDays(-1));
        const Answer payroll = client().get(b() + "/reports/payroll" + range, m_owner);
        QCOMPARE(payroll.status, 200);
        // The eight records of last month seen in demoMonths; no test in between works on that
        // month.
        QCOMPARE(payroll.json["rows"].size(), size_t(8));
        QCOMPARE(payroll.json["rows"][0][1].get<std::string>(), ymd(first));
        const Answer commissions = client().get(b() + "/reports/commissions" + range, m_owner);
        QCOMPARE(commissions.status, 200);
        // Commission by employee name, from columns 0 and 3 of the report.
        std::map<std::string, std::int64_t> fromRows;
        for (const Json& row : commissions.json["rows"])
            fromRows[row[0].get<std::string>()] = paise(row[3]);
        const Json last = month(1);
        // Keeps the loop below from passing on a nearly empty list.
        QVERIFY(last["records"].size() > 3);
        // Records without commission are skipped. For the others a name missing from the report
        // reads as 0 in the map and so fails the comparison.
        for (const Json& r : last["records"])
            if (paise(r["commission"]) > 0)
                QCOMPARE(fromRows[r["employee"].get<std::string>()], paise(r["commission"]));
    }
};

// Makes a main with a QCoreApplication and no GUI. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestDevServerPayroll)
#include "test_devserver_payroll.moc"
