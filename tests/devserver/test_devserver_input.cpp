// What callers type: lengths counted in letters (not bytes), names without control characters, and one
// form of a phone number wherever numbers are stored or compared; creating calls run once per key.

#include "service_client.h"

#include "devserver/formats.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QDate>
#include <QTest>

#include <map>

#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {
// Passed both to startDemoServer and to the owner's sign-in in initTestCase, so the two uses must
// stay the same value.
const std::string kPassword = "salon-test-2468";

// Appends the whole string each time, so a letter of several bytes stays intact and times counts
// letters: 30 times a three-byte letter gives 90 bytes. Zero or a negative count gives an empty
// string.
std::string repeated(const std::string& letter, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += letter;
    return text;
}
} // namespace

// Qt Test calls the private slots in declared order, and each slot with a _data partner once per
// row of that partner. They all share one server and its database, so what one test writes is
// still there for the next. That is why the tests use names of their own or compare a count with
// the one taken just before.
class TestDevServerInput : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    // Ids copied from the server once, in initTestCase. Rows that tests add later don't show up
    // here; they are looked up through SQL instead.
    ds::DemoSeed m_demo;
    std::string m_owner;
    ServiceClient client() const { return ServiceClient(*m_server); }
    std::string b() const { return "/businesses/" + std::to_string(m_demo.salonId); }
    // The index is a position in branchIds, not a branch id, and it isn't range checked: br(0) is
    // the demo's first branch.
    std::string br(int index) const {
        return b() + "/branches/" + std::to_string(m_demo.branchIds[static_cast<size_t>(index)]);
    }
    // Runs a query whose result is one integer, either a COUNT or, in refusalsSayTheRule, an id. A
    // query that yields no value gives -1, which can't be confused with a count of zero. The lock
    // lives until the return, so the read happens under it.
    std::int64_t count(const std::string& sql) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql).value_or(-1);
    }
    // Builds a key of 24 characters: 23 copies of c, then a letter picked by n. key('p', 1) is 23
    // times p followed by b. n must stay within 0 to 25 to land on a letter, which is why counters
    // are taken modulo 26. Each test uses letters of its own for c, so keys of different tests
    // never collide.
    std::string key(char c, int n) const { return std::string(23, c) + static_cast<char>('a' + n); }

  private slots:
    // The order matters: client() and demo() need the running server, and the sign-in needs the
    // owner's e-mail from the demo. A failed check here makes Qt Test skip all the test functions,
    // so none of them runs with an empty token.
    void initTestCase() {
        m_server = startDemoServer(kPassword);
        m_demo = *m_server->demo();
        m_owner = client().token(m_demo.ownerEmail, kPassword);
        QVERIFY(!m_owner.empty());
    }
    // Runs once, after the last test, and destroys the server while the test object still exists.
    void cleanupTestCase() { m_server.reset(); }

    // Limits count letters as people do (a Devanagari letter is three bytes), and a name with a line break,
    // tab or escape is refused under its field, for a walk-in, a new customer and a new employee alike.
    void namesAreCheckedInLetters_data() {
        // QFETCH finds columns by these names and types, so a renamed column must be renamed in
        // the test function too.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        // The accepted rows are what tell letters from bytes: 30 letters are 90 bytes and 80
        // letters are 240, so a limit of 80 bytes would refuse both. 81 letters is the first
        // length past the limit.
        const QString devanagari30 = QString::fromStdString(repeated("क", 30));
        const QString devanagari80 = QString::fromStdString(repeated("प", 80));
        const QString tamil81 = QString::fromStdString(repeated("த", 81));
        // Three kinds of person times seven names make 21 rows, which keeps the walk-in's key
        // counter below 26.
        for (const char* what : {"walk-in", "customer", "employee"}) {
            const QByteArray w(what);
            QTest::newRow(w + ": 30 Devanagari letters") << what << devanagari30 << 201;
            QTest::newRow(w + ": 80 Devanagari letters") << what << devanagari80 << 201;
            QTest::newRow(w + ": 81 Tamil letters") << what << tamil81 << 422;
            QTest::newRow(w + ": a line break") << what << "Ravi\nKumar" << 422;
            QTest::newRow(w + ": a tab") << what << "Ravi\tKumar" << 422;
            QTest::newRow(w + ": an escape") << what << "Ravi \x1b[2J" << 422;
            // The character is added as a QChar because it is meant as the code point U+009B. In
            // UTF-8 that is two bytes, neither of them below 0x20, so a check that only looks for
            // low bytes would let it through.
            QTest::newRow(w + ": a C1 control") << what << QString("Ravi ") + QChar(0x9B) + "2J" << 422;
        }
    }
    void namesAreCheckedInLetters() {
        QFETCH(QString, what);
        QFETCH(QString, name);
        QFETCH(int, status);
        // Static, because the function is called anew for each row. The number gives every walk-in
        // its own key and every customer its own phone, so no row is answered with an earlier
        // row's reply.
        static int made = 0;
        ++made;
        const std::string text = name.toStdString();
        Answer answer;
        QString field = "name";
        if (what == "walk-in") {
            // The walk-in's name sits inside the customer object, so the refusal must give the
            // path to it rather than the bare name.
            field = "customer.name";
            answer = client().post(br(0) + "/walk-ins",
                                   Json{{"customer", {{"name", text}, {"phone", ""}}},
                                        {"serviceIds", {m_demo.serviceIds[0]}},
                                        {"priority", false}},
                                   m_owner, key('n', made % 26));
        } else if (what == "customer") {
            // A number of its own: the walk-in's row has just made a customer of this name without one.
            answer = client().post(b() + "/customers",
                                   Json{{"name", text}, {"phone", "98471" + std::to_string(10000 + made)}}, m_owner);
        } else {
            answer = client().post(b() + "/employees",
                                   Json{{"name", text},
                                        {"designation", ""},
                                        {"commissionPercent", "0"},
                                        {"homeService", false},
                                        {"branchId", m_demo.branchIds[1]},
                                        {"serviceIds", Json::array()}},
                                   m_owner);
        }
        QCOMPARE(answer.status, status);
        // Accepted rows have no fields to compare. value(0) gives an empty string for an empty
        // list, so a refusal that names no field fails the comparison instead of reading past the
        // end.
        if (status == 422)
            QCOMPARE(answer.fieldKeys().value(0), field);
    }

    // A refused form names its fields: every 422 of a form carries a text per field, and its message is the
    // first of them, so a form that shows only the message still says what to change.
    void formRefusalsNameTheirFields_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path"); // below the business; {…} filled in from the demo
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("field"); // the first key of the refusal's fields
        QTest::newRow("product with a price that is no amount")
            << "POST" << "/products"
            << R"({"name":"Argan Oil","sku":"","barcode":"","unit":"pcs","sellingPrice":"ten","purchasePrice":"5.00",)"
               R"("categoryId":null,"supplierId":null,"retail":true})"
            << "sellingPrice";
        QTest::newRow("purchase without lines")
            << "POST" << "/branches/{branch0}/purchases"
            << R"({"supplierId":null,"reference":"","items":[],"recordExpense":false,"paymentMethod":"cash","fromCashRegister":false})"
            << "items";
        // A fault in a line of the purchase is named by the line's position, counted from zero,
        // and then by its field.
        QTest::newRow("purchase of no quantity")
            << "POST" << "/branches/{branch0}/purchases"
            << R"({"supplierId":null,"reference":"","items":[{"productId":{product},"quantity":"0","unitCost":"2.00"}],)"
               R"("recordExpense":false,"paymentMethod":"cash","fromCashRegister":false})"
            << "items.0.quantity";
        QTest::newRow("supplier with a bad e-mail")
            << "POST" << "/suppliers"
            << R"({"name":"Leaf Traders","contactName":"","phone":null,"email":"leaf","taxId":"","address":""})"
            << "email";
        // Start and end are each valid times and only their order is wrong, so the refusal falls
        // on the list as a whole rather than on one of the two times.
        QTest::newRow("employee's shift that ends before it starts")
            << "PUT" << "/employees/{employee}/shifts" << R"({"shifts":[{"weekday":1,"starts":"18:00","ends":"09:00"}]})"
            << "shifts";
        // The name is a single space, so this row checks that blank text counts as no name.
        QTest::newRow("employee without a name")
            << "POST" << "/employees"
            << R"({"name":" ","designation":"","commissionPercent":"0","homeService":false,"branchId":{branch0},"serviceIds":[]})"
            << "name";
        // The branchId key is left out altogether, not sent as null, and the refusal must still
        // name it.
        QTest::newRow("employee without a branch")
            << "POST" << "/employees"
            << R"({"name":"Asha Rao","designation":"","commissionPercent":"0","homeService":false,"serviceIds":[]})"
            << "branchId";
        QTest::newRow("a logo that is no picture") << "POST" << "/branding/logo" << R"({"data":"bm90IGEgcGljdHVyZQ=="})"
                                                   << "data";
        QTest::newRow("register opened with no amount")
            << "POST" << "/branches/{branch1}/cash-register/open" << R"({"openingBalance":"lots"})" << "openingBalance";
        // Both secrets are empty here, but the test reads only the first key of the refusal, so
        // keySecret has to come before webhookSecret.
        QTest::newRow("online payment keys missing their secret")
            << "PUT" << "/payment-account" << R"({"keyId":"rzp_test_abc123","keySecret":"","webhookSecret":""})"
            << "keySecret";
    }
    void formRefusalsNameTheirFields() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, field);
        const std::string salon = std::to_string(m_demo.salonId);
        // Returns the first column of the first row as text, or an empty string when the query
        // finds nothing. The row is declared after the lock and so is destroyed before it, which
        // keeps the whole read under the lock.
        auto text = [&](const std::string& sql) {
            auto lock = m_server->store().lock();
            auto row = lock.db().query(sql);
            return row.step() ? QString::fromStdString(row.text(0)) : QString();
        };
        // The keys include their braces, so replacing them can't touch the braces of the JSON
        // around them. The bodies hold the placeholders without quotes, so ids arrive as JSON
        // numbers.
        const std::map<QString, QString> values = {
            {"{branch0}", QString::number(m_demo.branchIds[0])},
            {"{branch1}", QString::number(m_demo.branchIds[1])},
            {"{product}", text("SELECT id FROM products WHERE deleted_at IS NULL AND business_id = " + salon +
                               " ORDER BY id LIMIT 1")},
            {"{employee}", text("SELECT id FROM employees WHERE status = 'active' AND business_id = " + salon +
                                " ORDER BY id LIMIT 1")},
        };
        // Changes the fetched copies in place, path and body alike. A row without placeholders
        // passes through unchanged.
        for (QString* filled : {&path, &body})
            for (const auto& [name, value] : values)
                filled->replace(name, value);
        // The body goes out as the text it was written in, through send rather than post, and
        // without a key.
        const Answer refused =
            client().send(method.toStdString(), b() + path.toStdString(), body.toStdString(), m_owner);
        QCOMPARE(refused.status, 422);
        QCOMPARE(refused.code(), QString("validation_failed"));
        QCOMPARE(refused.fieldKeys().value(0), field);
        // The field's name is one key of the fields object even when it has dots: for
        // items.0.quantity the path is /error/fields/items.0.quantity, with no further levels.
        const QString first = refused.str(("/error/fields/" + field.toStdString()).c_str());
        // Two empty texts would be equal, so without this check the comparison with the message
        // could pass on a refusal that says nothing.
        QVERIFY(!first.isEmpty());
        QCOMPARE(refused.message(), first);
    }

    // A refusal says the rule that was broken, in its field and as its message.
    void refusalsSayTheRule_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path"); // below the business; {…} filled in from the demo
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Grouped the Indian way, 1,00,00,000 is ten million. The first row sends 10000001, one
        // point too many.
        const QString points = "Enter at most 1,00,00,000 points at a time, added or taken away.";
        QTest::newRow("points past the limit") << "POST" << "/customers/{customer}/loyalty/adjust"
                                               << R"({"points":10000001,"note":"A big gift"})" << "points" << points;
        // The limit holds for the size of the change whatever its sign, so taking away twenty
        // million gets the same text as adding too much.
        QTest::newRow("points taken past the limit") << "POST" << "/customers/{customer}/loyalty/adjust"
                                                     << R"({"points":-20000000,"note":"A big undo"})" << "points"
                                                     << points;
        const QString status = "Choose active or disabled.";
        QTest::newRow("a team status of another word") << "PATCH" << "/team/{member}" << R"({"status":"paused"})"
                                                       << "status" << status;
        QTest::newRow("an empty team status") << "PATCH" << "/team/{member}" << R"({"status":""})" << "status"
                                              << status;
        // The status is matched exactly: the right word in capitals is refused just like an
        // unknown or an empty one.
        QTest::newRow("a team status in capitals") << "PATCH" << "/team/{member}" << R"({"status":"DISABLED"})"
                                                   << "status" << status;
        QTest::newRow("payroll paid by card") << "POST" << "/payroll/{payroll}/pay"
                                              << R"({"paymentMethod":"card","fromCashRegister":false})"
                                              << "paymentMethod" << "Choose bank transfer, UPI or cash.";
    }
    void refusalsSayTheRule() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, field);
        QFETCH(QString, text);
        const std::string salon = std::to_string(m_demo.salonId);
        // This map holds queries, not finished values; the loop below runs them. The member is
        // picked with is_owner = 0, so the row never aims at the owner whose token makes the call.
        const std::map<QString, std::string> values = {
            {"{customer}", "SELECT id FROM customers WHERE business_id = " + salon + " ORDER BY id LIMIT 1"},
            {"{member}", "SELECT id FROM memberships WHERE is_owner = 0 AND business_id = " + salon + " ORDER BY id LIMIT 1"},
            {"{payroll}", "SELECT id FROM payroll_records WHERE business_id = " + salon + " ORDER BY id LIMIT 1"},
        };
        // count serves here to read an id. If the demo had no such row it would put -1 in the
        // path, and the call would no longer test the rule. Only the path is filled, since the
        // bodies of these rows have no placeholders.
        for (const auto& [name, sql] : values)
            path.replace(name, QString::number(count(sql)));
        const Answer refused = client().send(method.toStdString(), b() + path.toStdString(), body.toStdString(), m_owner);
        QCOMPARE(refused.status, 422);
        // Compares the whole list, so a second field in the refusal fails the test;
        // formRefusalsNameTheirFields looks only at the first.
        QCOMPARE(refused.fieldKeys(), QStringList{field});
        QCOMPARE(refused.str(("/error/fields/" + field.toStdString()).c_str()), text);
        QCOMPARE(refused.message(), text);
    }

    // One number typed three ways is one customer; a bill is found by the number however it is typed; a
    // retried employee save under its key is still the one person.
    void onePhoneForm() {
        const std::string spellings[] = {"+91 98765 43210", "098765-43210", "(98765) 43210"};
        // Tests the function directly before going through the service: the country prefix,
        // spaces, dash and brackets all drop out, and ten digits remain.
        for (const std::string& phone : spellings)
            QCOMPARE(ds::phoneKey(phone), std::string("9876543210"));
        // -1 means no customer seen yet. The first walk-in sets the id, and the later two must
        // come back with the same one.
        std::int64_t customer = -1;
        for (int i = 0; i < 3; ++i) {
            // Each walk-in has its own key and its own service, so the second and third are new
            // bookings and not replays. The shared customer can therefore only come from matching
            // the number.
            Answer walk = client().post(br(0) + "/walk-ins",
                                        Json{{"customer", {{"name", "Leela Menon"}, {"phone", spellings[i]}}},
                                             {"serviceIds", {m_demo.serviceIds[static_cast<size_t>(i)]}},
                                             {"priority", false}},
                                        m_owner, key('p', i));
            QCOMPARE(walk.status, 201);
            const std::int64_t id = walk.at("/booking/customer/id").get<std::int64_t>();
            QVERIFY(customer == -1 || id == customer);
            customer = id;
        }
        QCOMPARE(count("SELECT COUNT(*) FROM customers WHERE name = 'Leela Menon'"), 1);
        // A walk-in with a known number joins the existing customer, but adding a customer
        // outright with that number is refused. The name differs on purpose from the stored one,
        // so only the phone can be the cause, and it is the only field named.
        Answer again = client().post(b() + "/customers", Json{{"name", "Leela M"}, {"phone", "+91-9876543210"}}, m_owner);
        QCOMPARE(again.status, 422);
        QCOMPARE(again.fieldKeys(), QStringList{"phone"});
        // The key SQLite keeps agrees with the service's own for every spelling.
        QCOMPARE(count("SELECT COUNT(*) FROM customers WHERE phone_key = '9876543210'"), 1);

        // Ananya's bills (her number is kept as 9880012345), searched as the desk types the number.
        const std::string bills = b() + "/invoices?branchId=" + std::to_string(m_demo.branchIds[0]) + "&q=";
        // The first eight digits of the number set the expected count. The full spellings below
        // must find just as many bills, which holds as long as no other number billed at this
        // branch contains those digits.
        const size_t all = client().get(bills + "98800123", m_owner).json["invoices"].size();
        // With zero bills the loop below would pass even if no spelling found anything.
        QVERIFY(all > 0);
        for (const char* typed : {"98800-12345", "+91%2098800%2012345", "(98800)%2012345"})
            QCOMPARE(client().get(bills + typed, m_owner).json["invoices"].size(), all);

        const Json employee{{"name", "Kiran Das"}, {"designation", ""},          {"phone", "98450 77777"},
                            {"commissionPercent", "0"}, {"homeService", false}, {"branchId", m_demo.branchIds[1]},
                            {"serviceIds", Json::array()}};
        const std::string named = "SELECT COUNT(*) FROM employees WHERE name = 'Kiran Das'";
        const std::int64_t before = count(named);
        // The first save and its retry carry the same key and the same body, so the retry must
        // return the stored reply, and the count may rise by one only.
        const Answer hired = client().post(b() + "/employees", employee, m_owner, key('e', 0));
        QCOMPARE(hired.status, 201);
        const Answer retried = client().post(b() + "/employees", employee, m_owner, key('e', 0));
        QCOMPARE(retried.raw, hired.raw);
        QCOMPARE(count(named), before + 1);
    }

    // Every creating call runs once per key: the same key again answers the first reply byte for byte and
    // writes nothing; a new key with an equal body is a real second entry (the same back-bar use twice, two
    // equal pay-ins), made unless a rule of the record itself refuses it (a code or a name that stays
    // taken, a sale still active, hours that overlap), and never refused for looking like the one before.
    void creatingCallsFollowTheirKeys_data() {
        QTest::addColumn<QString>("path");    // below the business; {…} filled in from the demo
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("table");   // where the record goes
        // A 2xx here means the equal entry is written as a second row; a 4xx means a rule of the
        // record stops it and the table stays as it was after the first.
        QTest::addColumn<int>("second");      // the status of the equal entry under a new key
        // The drawer's row first: it needs the business day the register was opened on.
        QTest::newRow("cash in") << "/branches/{branch0}/cash-register/movements"
                                 << R"({"type":"pay_in","amount":"1.00","note":"Float top-up"})" << "cash_movements"
                                 << 201;
        QTest::newRow("supplier")
            << "/suppliers"
            << R"({"name":"Fresh Leaf Traders","contactName":"","phone":null,"email":"","taxId":"","address":""})"
            << "suppliers" << 201;
        QTest::newRow("service")
            << "/services"
            << R"({"name":"Keratin Gloss","categoryId":{cat0},"price":"300","discountedPrice":null,"durationMinutes":30,)"
               R"("taxRateId":null,"description":"","homeService":false,"status":"active"})"
            << "services" << 201;
        QTest::newRow("package") << "/packages"
                                 << R"({"name":"Glow Week","price":"500.00","description":"","serviceIds":[{service}]})"
                                 << "packages" << 201;
        // Both codes are blank, and blank codes don't clash, so the second product is accepted.
        QTest::newRow("product")
            << "/products"
            << R"({"name":"Argan Mask","sku":"","barcode":"","unit":"pcs","sellingPrice":"10.00","purchasePrice":"5.00",)"
               R"("categoryId":null,"supplierId":null,"retail":true})"
            << "products" << 201;
        QTest::newRow("membership plan")
            << "/membership-plans" << R"({"name":"Silver Plus","price":"999.00","durationDays":30,"discountPercent":"5"})"
            << "membership_plans" << 201;
        QTest::newRow("offer, whose code stays taken")
            << "/offers"
            << R"({"name":"Rainy Days","code":"RAINY5","type":"percent","value":"5","maxDiscount":null,"minAmount":"0",)"
               R"("startsOn":"2024-01-01","endsOn":"2030-12-31","weekdays":[],"audience":"all","appliesTo":"all",)"
               R"("perCustomerLimit":null,"usageLimit":null,"showInMarketplace":false})"
            << "offers" << 422;
        // Sent without a phone, so there is no number to match and two customers of one name may
        // exist. With a phone the second would be refused, as onePhoneForm shows.
        QTest::newRow("customer") << "/customers" << R"({"name":"Meera Pillai"})" << "customers" << 201;
        QTest::newRow("branch") << "/branches" << R"({"name":"Lake Road","city":"Kochi"})" << "branches" << 201;
        // Unlike a customer's, an employee's number may repeat: the second entry has the same
        // phone and is still accepted.
        QTest::newRow("employee")
            << "/employees"
            << R"({"name":"Sunil Rao","designation":"","phone":"98450 66666","commissionPercent":"0",)"
               R"("homeService":false,"branchId":{branch0},"serviceIds":[]})"
            << "employees" << 201;
        QTest::newRow("role, whose name stays taken")
            << "/roles" << R"({"name":"Night Desk","permissions":["bookings.view"]})" << "roles" << 422;
        QTest::newRow("card machine") << "/terminals" << R"({"name":"Back Desk","branchId":{branch0},"provider":"dev"})"
                                      << "terminals" << 201;
        QTest::newRow("team member, who stays in the team")
            << "/team" << R"({"name":"Tara Desk","username":"tara.desk","roleId":{role},"branchIds":null,"sendEmail":false})"
            << "memberships" << 422;
        // The customer filled in has no membership yet, so the first sale goes through and the
        // second meets the one just made.
        QTest::newRow("membership sale, which stays active")
            << "/customers/{customer}/memberships" << R"({"planId":{plan},"branchId":null})" << "customer_memberships"
            << 409;
        // Answers 200 rather than 201 though it adds a row to loyalty_points, which is why the
        // test accepts any 2xx for the first call.
        QTest::newRow("loyalty points") << "/customers/{customer}/loyalty/adjust" << R"({"points":5,"note":"Birthday gift"})"
                                        << "loyalty_points" << 200;
        QTest::newRow("stock adjustment")
            << "/branches/{branch0}/stock-adjustments" << R"({"productId":{product},"reason":"Found in the store room","quantity":"+1"})"
            << "stock_movements" << 201;
        // Both entries claim the same hour for the same employee, so the second overlaps the first
        // completely and is a conflict, 409, rather than a fault in a field.
        QTest::newRow("attendance record, whose hours stay taken")
            << "/attendance"
            << R"({"employeeId":{employee},"clockInAt":"{past}T01:00:00.000Z","clockOutAt":"{past}T02:00:00.000Z","reason":""})"
            << "attendance_records" << 409;
    }
    void creatingCallsFollowTheirKeys() {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, table);
        QFETCH(int, second);
        const std::string salon = std::to_string(m_demo.salonId);
        auto text = [&](const std::string& sql) {
            auto lock = m_server->store().lock();
            auto row = lock.db().query(sql);
            return row.step() ? QString::fromStdString(row.text(0)) : QString();
        };
        // Looked up afresh for every row and limited to customers without any membership. Once the
        // membership sale has run, its customer no longer qualifies, so the loyalty row gets
        // another one.
        const QString customer = text("SELECT id FROM customers WHERE business_id = " + salon +
                                      " AND id NOT IN (SELECT customer_id FROM customer_memberships) ORDER BY id LIMIT 1");
        const std::map<QString, QString> values = {
            {"{cat0}", text("SELECT min(id) FROM categories WHERE business_id = " + salon)},
            {"{service}", QString::number(m_demo.serviceIds.front())},
            {"{branch0}", QString::number(m_demo.branchIds[0])},
            {"{role}", text("SELECT id FROM roles WHERE code = 'stylist' AND business_id = " + salon)},
            {"{customer}", customer},
            {"{plan}", text("SELECT id FROM membership_plans WHERE status = 'active' AND business_id = " + salon +
                            " ORDER BY id LIMIT 1")},
            {"{product}", text("SELECT id FROM products WHERE deleted_at IS NULL AND business_id = " + salon +
                               " ORDER BY id LIMIT 1")},
            {"{employee}", text("SELECT id FROM employees WHERE status = 'active' AND business_id = " + salon +
                                " ORDER BY id LIMIT 1")},
            {"{past}", QDate::currentDate().addDays(-400).toString(Qt::ISODate)},
        };
        for (QString* filled : {&path, &body})
            for (const auto& [name, value] : values)
                filled->replace(name, value);
        const std::string where = b() + path.toStdString();
        // Must come after the replacing: with placeholders still in it the body isn't valid JSON.
        // A lookup that found nothing leaves a gap where a number belongs, and parsing fails here
        // too.
        const Json sent = Json::parse(body.toStdString());
        // Counts the whole table and not just this salon's rows, so a stray write for any other
        // business would show as well.
        const std::string rows = "SELECT COUNT(*) FROM " + table.toStdString();
        static int made = 0;
        ++made;
        // The two keys of a row differ in their first 23 letters, and rows differ in the last one.
        // There are 17 rows; from the 27th on, letters would repeat and a first call would be
        // answered as a replay.
        const std::string firstKey = key('r', made % 26), secondKey = key('s', made % 26);
        // Only the drawer's row needs this. The reply isn't checked, so a register that could not
        // be opened shows up as a failure of the first entry below.
        if (table == "cash_movements") // the drawer takes entries while its register is open
            client().post(br(0) + "/cash-register/open", Json{{"openingBalance", "0.00"}}, m_owner);

        // Taken after the register is opened, so anything the opening writes is not counted as
        // part of the entry.
        const std::int64_t before = count(rows);
        const Answer first = client().post(where, sent, m_owner, firstKey);
        QVERIFY2(first.status / 100 == 2, qPrintable(QString::fromStdString(first.raw)));
        QCOMPARE(count(rows), before + 1);

        // Sent before the second key is used, so a row added here can only come from the replay
        // itself.
        const Answer replay = client().post(where, sent, m_owner, firstKey);
        QCOMPARE(replay.status, first.status);
        QCOMPARE(replay.raw, first.raw);
        QCOMPARE(count(rows), before + 1);

        const Answer another = client().post(where, sent, m_owner, secondKey);
        QVERIFY2(another.status == second, qPrintable(QString::fromStdString(another.raw)));
        // A second status of 201 or 200 expects two new rows in all; 422 or 409 expects just the
        // one from the first call, so a refusal must not leave a row behind.
        QCOMPARE(count(rows), before + (second / 100 == 2 ? 2 : 1));
        QVERIFY(another.code() != QString("duplicate"));
    }
};

// Runs the tests on a QCoreApplication, without a display. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDevServerInput)
#include "test_devserver_input.moc"
