// The front desk's reads (services, packages, employees of a branch) and the walk-in: its checks, its token
// and wait, its tracking link and its replay under one Idempotency-Key.

#include "devserver/service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTest>

#include <chrono>
#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// One password for all the sign-ins here: the demo server is started with it, and the owner, the
// receptionist and the stylist sign in with it, so startServer() and client().token() must keep
// using the same value.
const std::string kPassword = "salon-test-2468";

std::unique_ptr<ds::DevServer> startServer() {
    return startDemoServer(kPassword);
}

// An Idempotency-Key of 24 equal letters. Two requests with the same letter share a key, so within
// one test a new letter means a new walk-in and a repeated letter means a replay.
std::string key(char fill) {
    return std::string(24, fill);
}

}  // namespace

// Each test talks to a running demo server over HTTP through a ServiceClient, and opens the store
// directly only to arrange rows or to check what a request left behind. Direct access takes the
// store's lock, and the tests let it go before the next request, since that request needs the same
// store.
class TestDevServerFrontDesk : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    // Dereferences both the server and its seed, so it and the helpers built on it work only
    // between init() and cleanup().
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }
    // Signs in again on each call. Most tests keep the result in a local;
    // tokensCountTheSalonsOwnDay calls it afresh in each round, after moving the clock.
    std::string owner() { return client().token(demo().ownerEmail, kPassword); }
    std::string b() const { return "/businesses/" + std::to_string(demo().salonId); }
    // The index is a position in the seed's list, counted from 0, and not a database id; service()
    // and employee() count the same way. Nothing checks the range.
    std::string br(int index) const {
        return b() + "/branches/" + std::to_string(demo().branchIds[static_cast<size_t>(index)]);
    }
    std::int64_t service(int index) const { return demo().serviceIds[static_cast<size_t>(index)]; }
    std::int64_t employee(int index) const { return demo().employeeIds[static_cast<size_t>(index)]; }
    // Counts only walk-ins that somebody signed in has entered. A fresh demo counts as 0, which
    // walkInIsChecked relies on, so a seeded walk-in with created_by set would break that test. A
    // query without a value gives -1, which matches no expected count.
    std::int64_t bookings() {
        auto lock = m_server->store().lock();
        return lock.db().integer("SELECT COUNT(*) FROM bookings WHERE type = 'walk_in' AND created_by IS NOT NULL").value_or(-1);
    }
    // The demo's queue of today gone, and everyone available: token numbers and waits start afresh.
    void emptyQueue() {
        // Bookings and customers stay as they are, so the reference numbers and bookings() are not
        // reset by this.
        auto lock = m_server->store().lock();
        lock.db().run("DELETE FROM queue_entries");
        // status_until goes together with the status, so that no end time of an earlier break or
        // job is left on an employee who is now available.
        lock.db().run("UPDATE employees SET work_status = 'available', status_until = NULL");
    }
    // An empty phone stands for a customer who gave none and comes back as null. The braces around
    // the single service id make it a list of one; a bare number would be answered with 400, as
    // walkInIsChecked shows.
    Json newCustomer(const std::string& name, const std::string& phone) const {
        return Json{{"customer", {{"name", name}, {"phone", phone}}},
                    {"serviceIds", {service(0)}},
                    {"priority", false}};
    }

private slots:
    // Qt Test calls this before each test and before each data row, so rows planted or clocks
    // advanced by one case do not reach the next.
    void init() { m_server = startServer(); }
    void cleanup() { m_server.reset(); }

    // With branchId a service names only that branch's employees; packages come with their status.
    void listsForABranch() {
        const std::string token = owner();
        const std::string branch1 = std::to_string(demo().branchIds[0]);
        // The checks below pick services, employees and packages by position, so they also hold
        // the server to the order of its lists.
        Answer services = client().get(b() + "/services?branchId=" + branch1, token);
        QCOMPARE(services.status, 200);
        const Json& men = services.json["services"][1];  // Haircut (men): three here, a barber there
        QCOMPARE(men["name"].get<std::string>(), std::string("Haircut (men)"));
        // dumped() compares the JSON as text, so the order of the ids counts as well as their
        // values.
        QCOMPARE(dumped(men["employeeIds"]), dumped(Json{employee(0), employee(1), employee(4)}));
        QCOMPARE(men["price"].get<std::string>(), std::string("350.00"));
        // Prices travel as text with two decimals; a service without a discount has null here, not
        // a copy of its price.
        QVERIFY(men["discountedPrice"].is_null());
        QCOMPARE(services.json["services"][3]["discountedPrice"].get<std::string>(), std::string("2999.00"));
        // Without branchId the same service also names employee(5), who works at the other branch.
        // This shows that the shorter list above came from the filter.
        Answer all = client().get(b() + "/services", token);
        QCOMPARE(dumped(all.json["services"][1]["employeeIds"]),
                 dumped(Json{employee(0), employee(1), employee(4), employee(5)}));

        Answer employees = client().get(b() + "/employees?branchId=" + branch1, token);
        QCOMPARE(employees.status, 200);
        QCOMPARE(employees.json["employees"].size(), size_t(5));
        QStringList statuses;
        for (const Json& one : employees.json["employees"])
            statuses << q(one["workStatus"].get<std::string>());
        // In list order, so each status belongs to the employee at that position.
        QCOMPARE(statuses, QStringList({"busy", "busy", "busy", "available", "on_break"}));
        QVERIFY(employees.json["employees"][4]["designation"].is_null());
        // For the owner an employee without a salary still has the field, as null. The
        // receptionist's answer further down lacks the field altogether, so the two cases can be
        // told apart.
        QVERIFY(employees.json["employees"][4]["salaryAmount"].is_null());
        QCOMPARE(employees.json["employees"][0]["salaryAmount"].get<std::string>(), std::string("32000.00"));
        QCOMPARE(employees.json["employees"][0]["shifts"].size(), size_t(6));
        QCOMPARE(dumped(employees.json["employees"][2]["services"]),
                 dumped(Json::array({Json{{"serviceId", service(5)}}, Json{{"serviceId", service(6)}},
                                     Json{{"serviceId", service(9)}}, Json{{"serviceId", service(10)}},
                                     Json{{"serviceId", service(15)}}}))); // Foot reflexology
        // Nine in the whole salon against five at the first branch.
        QCOMPARE(client().get(b() + "/employees", token).json["employees"].size(), size_t(9));
        // Pay is for those who run the payroll.
        const std::string desk = client().token(demo().receptionistEmail, kPassword);
        Answer seen = client().get(b() + "/employees?branchId=" + branch1, desk);
        QVERIFY(!seen.json["employees"][0].contains("salaryAmount"));

        Answer packages = client().get(b() + "/packages", token);
        QCOMPARE(packages.status, 200);
        QCOMPARE(packages.json["packages"].size(), size_t(4));
        QCOMPARE(dumped(packages.json["packages"][0]["items"]),
                 dumped(Json::array({Json{{"serviceId", service(1)}}, Json{{"serviceId", service(2)}}})));
        // An inactive package is still listed, so a caller has to look at the status; booking one
        // is refused with 422 in walkInIsChecked.
        QCOMPARE(packages.json["packages"][2]["status"].get<std::string>(), std::string("inactive"));
    }

    void branchQueryIsChecked_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("receptionist");
        QTest::addColumn<int>("status");
        // An id that cannot be read is a bad request; one that reads but is no branch of the salon is not found.
        QTest::newRow("not a number") << "branchId=abc" << false << 400;
        // A parameter that is present but empty is an error, unlike one left out, which lists the
        // whole salon.
        QTest::newRow("empty") << "branchId=" << false << 400;
        QTest::newRow("zero") << "branchId=0" << false << 400;
        // Twenty digits, while the largest signed 64-bit number, 9223372036854775807, has
        // nineteen: the id has to be refused as unreadable and not wrapped round to some other id.
        QTest::newRow("too long") << "branchId=99999999999999999999" << false << 400;
        QTest::newRow("no such branch") << "branchId=999999" << false << 404;
        // Not found and not forbidden: the answer does not reveal that the branch exists
        // elsewhere.
        QTest::newRow("another salon's branch") << "branchId={pending}" << false << 404;
        QTest::newRow("own branch") << "branchId={branch1}" << true << 200;
        // Here 403 is right, because the branch does belong to the receptionist's own salon.
        QTest::newRow("a branch the receptionist may not use") << "branchId={branch2}" << true << 403;
    }
    void branchQueryIsChecked() {
        QFETCH(QString, query);
        QFETCH(bool, receptionist);
        QFETCH(int, status);
        query.replace("{branch1}", QString::number(demo().branchIds[0]));
        query.replace("{branch2}", QString::number(demo().branchIds[1]));
        {
            auto lock = m_server->store().lock();
            const auto pendingBranch =
                lock.db().integer("SELECT id FROM branches WHERE business_id = ?", demo().pendingSalonId);
            // If the pending salon had no branch, the id would become 0 and the answer 400, so the
            // row would fail instead of passing by accident.
            query.replace("{pending}", QString::number(pendingBranch.value_or(0)));
        }
        const std::string token =
            client().token(receptionist ? demo().receptionistEmail : demo().ownerEmail, kPassword);
        // The three lists have to treat branchId alike, so each row is put to all of them.
        for (const char* list : {"/services?", "/employees?", "/reviews?"})
            QCOMPARE(client().get(b() + list + query.toStdString(), token).status, status);
    }

    // A new customer's and booking's reference is 1001 past the salon's rows of its kind, moved past the
    // ones taken: worked out here from the rows themselves, around rows the demo brings, planted and removed.
    void referencesFollowTheSalonsRows_data() {
        QTest::addColumn<QString>("before");
        // Two kinds of placeholder: %1 and %2 are filled here by arg(), while the names in braces
        // wait for the test function, because the ids are known only once the server runs.
        const QString count = "(SELECT COUNT(*) FROM %1 WHERE business_id = {b})";
        const QString customer = "INSERT INTO customers (business_id, ref, name, created_at) VALUES (%1, %2, 'Planted', 0)";
        const QString booking = "INSERT INTO bookings (business_id, branch_id, customer_id, ref, type, status, "
                                "created_at) VALUES ({b}, {br}, {c}, %1, 'walk_in', 'completed', 0)";
        QTest::newRow("as they come") << "";
        // The planted row raises the count by one itself, hence 1002 and not 1001. With 10
        // customers it takes TAV-1012; then there are 11 rows, the next number is 11 + 1001 =
        // 1012, which is taken, and the walk-in must get TAV-1013.
        QTest::newRow("the next customer's taken")
            << customer.arg("{b}", "'TAV-' || (1002 + " + count.arg("customers") + ")");
        // The same text plants two different references, because the second insert already counts
        // the first. With 10 bookings they are BK-1013 and BK-1014; the 12 rows then lead to 1013,
        // and two steps past the taken ones give BK-1015.
        QTest::newRow("the next two bookings' taken")
            << booking.arg("'BK-' || (1003 + " + count.arg("bookings") + ")") + ";" +
                   booking.arg("'BK-' || (1003 + " + count.arg("bookings") + ")");
        // Numbering that went on from the highest reference ever given would jump to 10000 here;
        // counting rows leaves the next number where it was.
        QTest::newRow("a customer removed again")
            << customer.arg("{b}", "'TAV-9999'") + "; DELETE FROM customers WHERE ref = 'TAV-9999'";
        // References are unique only within a salon, so these rows must neither raise this salon's
        // count nor block its numbers.
        QTest::newRow("another salon's customers")
            << customer.arg("{pending}", "'TAV-1001'") + ";" + customer.arg("{pending}", "'TAV-1002'");
    }
    void referencesFollowTheSalonsRows() {
        QFETCH(QString, before);
        emptyQueue();
        // The closing brace is part of each name, so replacing {b} leaves {br} alone.
        before.replace("{b}", QString::number(demo().salonId))
            .replace("{br}", QString::number(demo().branchIds[0]))
            .replace("{c}", QString::number(demo().customerIds[0]))
            .replace("{pending}", QString::number(demo().pendingSalonId));
        const std::string token = owner();
        // Three walk-ins in a row, with the expectation worked out anew each time, because each
        // one adds a customer and a booking that move the next number.
        for (int i = 0; i < 3; ++i) {
            QString expected;
            {
                auto lock = m_server->store().lock();
                ds::Db& db = lock.db();
                // Planted once, ahead of the first count; later rounds build on those rows.
                if (i == 0 && !before.isEmpty())
                    db.script(before.toStdString());
                // The number of rows, then on past those taken.
                for (const auto& [table, prefix] : {std::pair{"customers", "TAV-"}, std::pair{"bookings", "BK-"}}) {
                    // A table name cannot be bound as a parameter, so it is joined in from the two
                    // literals above; the values are bound.
                    const std::string rows = std::string("SELECT COUNT(*) FROM ") + table + " WHERE business_id = ?";
                    const std::string taken = rows + " AND ref = ?";
                    std::int64_t next = db.integer(rows, demo().salonId).value_or(0) + 1001;
                    while (db.integer(taken, demo().salonId, prefix + std::to_string(next)).value_or(0) > 0)
                        ++next;
                    // Both references end up in one string, customer first, each followed by a
                    // space; the comparison below builds its text in the same way.
                    expected += QString("%1%2 ").arg(prefix).arg(next);
                }
            }
            // A different number each time, because a known phone would bring back the existing
            // customer and use up no new customer reference.
            const std::string phone = "98450 2222" + std::to_string(i);
            Answer walkIn = client().post(br(0) + "/walk-ins", newCustomer("New " + std::to_string(i), phone), token,
                                          key(static_cast<char>('p' + i)));
            QCOMPARE(walkIn.status, 201);
            auto lock = m_server->store().lock();
            // Read from the stored rows by the id in the reply, so the test covers what was saved
            // and not just what was answered.
            auto made = lock.db().query("SELECT c.ref, b.ref FROM bookings b JOIN customers c ON c.id = b.customer_id "
                                        "WHERE b.id = ?",
                                        walkIn.at("/booking/id").get<std::int64_t>());
            QVERIFY(made.step());
            QCOMPARE(QString::fromStdString(made.text(0) + " " + made.text(1) + " "), expected);
        }
    }

    void walkInGetsATokenAndALinkThatWorks() {
        emptyQueue();
        const std::string token = owner();
        Answer first =
            client().post(br(0) + "/walk-ins", newCustomer(" Ravi Kumar ", "98450 12121"), token, key('a'));
        QCOMPARE(first.status, 201);
        // The spaces around the name are trimmed, while the space inside the phone number stays.
        QCOMPARE(first.str("/booking/customer/name"), QString("Ravi Kumar"));
        QCOMPARE(first.str("/booking/customer/phone"), QString("98450 12121"));
        QCOMPARE(first.str("/booking/queue/token"), QString("W001"));
        QCOMPARE(first.at("/booking/queue/waitMinutes").get<int>(), 0);

        // The second customer asked for only the employee who serves the first: a wait of that one's 45 minutes.
        Json body = newCustomer("Latha", "");
        body["serviceIds"] = {service(3), service(0)};
        body["employeeId"] = employee(0);
        body["preference"] = "only";
        Answer second = client().post(br(0) + "/walk-ins", body, token, key('b'));
        QCOMPARE(second.status, 201);
        QCOMPARE(second.str("/booking/queue/token"), QString("W002"));
        QCOMPARE(second.at("/booking/queue/waitMinutes").get<int>(), 45);
        // The range takes in the forecast itself at its low end but must reach beyond it at the
        // high end.
        QVERIFY(second.at("/booking/queue/rangeLowMinutes").get<int>() <= 45);
        QVERIFY(second.at("/booking/queue/rangeHighMinutes").get<int>() > 45);
        QVERIFY(second.at("/booking/customer/phone").is_null());
        QCOMPARE(second.str("/booking/preference"), QString("only"));

        // A priority customer goes ahead of both.
        Json urgent = newCustomer("Asha", "");
        urgent["priority"] = true;
        // Compared as JSON text, so a missing forecast, which would read null, cannot pass for a
        // wait of 0.
        QCOMPARE(
            dumped(
                client().post(br(0) + "/walk-ins", urgent, token, key('c')).at("/booking/queue/waitMinutes")),
            QString("0"));

        const QString trackUrl = first.str("/trackUrl");
        QVERIFY2(trackUrl.startsWith(QString::fromStdString(m_server->origin()) + "/"), qPrintable(trackUrl));
        QVERIFY(trackUrl.contains("/t/"));
        // The code is whatever follows the last slash of the link.
        const std::string code = trackUrl.mid(trackUrl.lastIndexOf('/') + 1).toStdString();
        // Sent without a token: the customer has no account, and the code alone must be enough.
        Answer tracked = client().get("/track/" + code);
        QCOMPARE(tracked.status, 200);
        QCOMPARE(tracked.str("/queue/token"), QString("W001"));
        QCOMPARE(client().get("/track/" + std::string(20, 'x')).status, 404);
        // The link itself opens a page.
        Answer page = client().get(trackUrl.mid(m_server->origin().size()).toStdString());
        QCOMPARE(page.status, 200);
        QCOMPARE(q(page.contentType), QString("text/html; charset=utf-8"));
        QVERIFY(q(page.raw).contains("<strong>W001</strong>"));
        // The ampersand in the salon's name has to arrive escaped, as the page is HTML.
        QVERIFY(q(page.raw).contains("Glow &amp; Grace Salon"));
        Answer gone = client().get("/t/" + std::string(20, 'x'));
        QCOMPARE(gone.status, 404);
        QCOMPARE(gone.code(), QString("not_found"));
    }

    // With everyone off shift no wait can be forecast: the link still shows the token and the place in the
    // queue, and no wait at all rather than a made-up one.
    void trackingPageWithoutAForecast() {
        emptyQueue();
        {
            auto lock = m_server->store().lock();
            // Has to come after emptyQueue(), which makes everyone available again.
            lock.db().run("UPDATE employees SET work_status = 'off_shift'");
        }
        const std::string token = owner();
        QCOMPARE(client().post(br(0) + "/walk-ins", newCustomer("Meena", ""), token, key('f')).status, 201);
        Answer second = client().post(br(0) + "/walk-ins", newCustomer("Vikram", ""), token, key('g'));
        QCOMPARE(second.status, 201);
        QVERIFY2(second.at("/booking/queue/waitMinutes").is_null(), second.raw.c_str());
        const QString trackUrl = second.str("/trackUrl");
        Answer page = client().get(trackUrl.mid(m_server->origin().size()).toStdString());
        QCOMPARE(page.status, 200);
        // The token and the place are checked on the second walk-in, so that neither could be a
        // fixed first value.
        QVERIFY2(q(page.raw).contains("<strong>W002</strong>"), page.raw.c_str());
        QVERIFY2(q(page.raw).contains("Your place in the queue: 2"), page.raw.c_str());
        QVERIFY(!q(page.raw).contains("Expected wait"));
        emptyQueue();
    }

    // Token numbers start again each morning in Bengaluru, not at midnight UTC: 23:45 in Bengaluru (18:15 UTC)
    // is the end of one day; 00:15 (18:45 UTC) and 05:15 (23:45 UTC) are the next one.
    void tokensCountTheSalonsOwnDay() {
        emptyQueue();
        const std::int64_t dayMs = 24LL * 3600 * 1000;
        const std::int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
        // Milliseconds since 1970 divide evenly into UTC days, so taking off the remainder gives
        // today's midnight UTC, and 18 hours 15 minutes are added to that.
        std::int64_t target = wall - wall % dayMs + (18 * 60 + 15) * 60 * 1000;
        // The clock is only moved forward. At 20:00 UTC today's 18:15 has passed, so the target
        // becomes tomorrow's, 22 hours 15 minutes ahead.
        if (target < wall)
            target += dayMs;
        // The division drops part of a second, so one is added to land at or just after the
        // target: 1500 ms become 2 seconds, not 1.
        m_server->advanceClock(std::chrono::seconds((target - wall) / 1000 + 1));
        QStringList tokens;
        // The steps add up: 0 gives 23:45, 30 minutes more give 00:15, and five hours more give
        // 05:15 in Bengaluru.
        for (int minutes : {0, 30, 5 * 60}) {
            m_server->advanceClock(std::chrono::minutes(minutes));
            // The same name and service each time, yet none is refused as already waiting, because
            // without a phone number the guests are not taken for one customer.
            const Answer walkIn = client().post(br(0) + "/walk-ins", newCustomer("Guest", ""), owner(),
                                                key(static_cast<char>('a' + tokens.size())));
            QCOMPARE(walkIn.status, 201);
            tokens << walkIn.str("/booking/queue/token");
        }
        // The three moments fall on a single UTC day, so counting by UTC would give W001, W002,
        // W003.
        QCOMPARE(tokens, QStringList({"W001", "W001", "W002"}));
    }

    // A repeat under the same key gets the first reply and makes nothing new; a new key for a customer who
    // already waits for the same services (an offline draft of a walk-in whose answer was lost) is refused.
    void sameKeyMakesOneWalkIn() {
        emptyQueue();
        const std::string token = owner();
        const Json body = newCustomer("Ravi Kumar", "9845012121");
        Answer first = client().post(br(0) + "/walk-ins", body, token, key('k'));
        QCOMPARE(first.status, 201);
        Answer again = client().post(br(0) + "/walk-ins", body, token, key('k'));
        QCOMPARE(again.status, 201);
        // The replay has to match to the byte, including the token and the tracking link, so it is
        // the stored answer and not a second one that looks similar.
        QCOMPARE(q(again.raw), q(first.raw));
        QCOMPARE(bookings(), 1);
        Answer twice = client().post(br(0) + "/walk-ins", body, token, key('m'));
        QCOMPARE(twice.status, 409);
        QCOMPARE(twice.str("/error/message"), QString("Ravi Kumar is already in the queue."));
        QCOMPARE(bookings(), 1);
        // Other services are another visit; the same phone number is the same customer.
        Json other = body;
        other["serviceIds"] = {service(1)};
        Answer second = client().post(br(0) + "/walk-ins", other, token, key('n'));
        // W002 also shows that neither the replay nor the refused attempt used up a token number.
        QCOMPARE(second.str("/booking/queue/token"), QString("W002"));
        QCOMPARE(dumped(second.at("/booking/customer/id")), dumped(first.at("/booking/customer/id")));
        QCOMPARE(bookings(), 2);
    }

    void walkInIsChecked_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("fields");
        // Rows are written with single quotes for easy reading and turned into JSON here, so no
        // text in a row may contain an apostrophe.
        auto row = [](const char* name, const char* json, int status, QStringList fields) {
            QTest::newRow(name) << QString(json).replace('\'', '"') << status << fields;
        };
        row("nothing given", "{}", 422, {"customer.name", "serviceIds"});
        // The expected fields are compared in order, and several faults are reported together
        // instead of stopping at the first.
        row("bad phone, no name, no service",
            "{'customer': {'name': ' ', 'phone': '12ab'}, 'serviceIds': []}", 422,
            {"customer.phone", "customer.name", "serviceIds"});
        row("unknown service", "{'customer': {'name': 'A'}, 'serviceIds': [999999]}", 422, {"serviceIds"});
        row("unknown customer", "{'customerId': 999999, 'serviceIds': ['{s0}']}", 422, {"customerId"});
        row("employee of the other branch",
            "{'customer': {'name': 'A'}, 'serviceIds': ['{s1}'], 'employeeId': '{e5}'}", 422, {"employeeId"});
        row("employee who does not do the service",
            "{'customer': {'name': 'A'}, 'serviceIds': ['{s2}'], 'employeeId': '{e0}'}", 422, {"employeeId"});
        row("inactive package", "{'customer': {'name': 'A'}, 'serviceIds': ['{s5}'], 'packageId': '{p2}'}",
            422, {"packageId"});
        // From here on the body has the wrong shape, which is a 400 that names no field; the rows
        // above are well formed and fail with 422 on their values.
        row("services not a list", "{'customer': {'name': 'A'}, 'serviceIds': 3}", 400, {});
        row("a service id that is text", "{'customer': {'name': 'A'}, 'serviceIds': ['x']}", 400, {});
        row("customer not an object", "{'customer': 'A', 'serviceIds': ['{s0}']}", 400, {});
    }
    void walkInIsChecked() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QStringList, fields);
        // The quotes are replaced along with the placeholder, so "{s0}" becomes a bare number.
        // Left in, they would make the id a text and turn the row into a 400.
        for (int i = 0; i < 6; ++i)
            body.replace(QString("\"{s%1}\"").arg(i), QString::number(service(i)));
        for (int i = 0; i < 9; ++i)
            body.replace(QString("\"{e%1}\"").arg(i), QString::number(employee(i)));
        {
            auto lock = m_server->store().lock();
            const auto inactive = lock.db().integer("SELECT id FROM packages WHERE status = 'inactive'");
            body.replace("\"{p2}\"", QString::number(inactive.value_or(0)));
        }
        Answer answer = client().send("POST", br(0) + "/walk-ins", body.toStdString(), owner(), key('v'));
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.fieldKeys(), fields);
        // A refused walk-in must leave nothing behind, whichever check stopped it.
        QCOMPARE(bookings(), 0);
    }

    void walkInNeedsQueueManageAndTheBranch() {
        const Json body = newCustomer("Ravi", "");
        // A stylist may not add to the queue; the receptionist may, but only at the first branch.
        const std::string stylist = client().token(demo().temporaryEmail, kPassword);
        // Makes sure the stylist did sign in, so that the 403 below is about the permission and
        // not about a failed login.
        QVERIFY(!stylist.empty());
        QCOMPARE(client().post(br(0) + "/walk-ins", body, stylist, key('s')).status, 403);
        const std::string desk = client().token(demo().receptionistEmail, kPassword);
        QCOMPARE(client().post(br(1) + "/walk-ins", body, desk, key('t')).status, 403);
        QCOMPARE(client().post(br(0) + "/walk-ins", body, desk, key('u')).status, 201);
        // Sent with neither token nor key: the answer has to be about the missing sign-in.
        QCOMPARE(client().post(br(0) + "/walk-ins", body).status, 401);
    }

private:
    // Kept out of the private slots, because Qt Test runs those as tests.
    static QString q(const std::string& text) { return QString::fromStdString(text); }
};

// The tests need no window, so this main sets up a QCoreApplication only. The .moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDevServerFrontDesk)
#include "test_devserver_front_desk.moc"
