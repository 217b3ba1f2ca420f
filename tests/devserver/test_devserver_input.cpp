// What callers type: lengths counted in letters (not bytes), names without control characters, and one
// form of a phone number wherever numbers are stored or compared.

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
const std::string kPassword = "salon-test-2468";

std::string repeated(const std::string& letter, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += letter;
    return text;
}
} // namespace

class TestDevServerInput : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    ds::DemoSeed m_demo;
    std::string m_owner;
    ServiceClient client() const { return ServiceClient(*m_server); }
    std::string b() const { return "/businesses/" + std::to_string(m_demo.salonId); }
    std::string br(int index) const {
        return b() + "/branches/" + std::to_string(m_demo.branchIds[static_cast<size_t>(index)]);
    }
    std::int64_t count(const std::string& sql) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql).value_or(-1);
    }
    std::string key(char c, int n) const { return std::string(23, c) + static_cast<char>('a' + n); }

  private slots:
    void initTestCase() {
        m_server = startDemoServer(kPassword);
        m_demo = *m_server->demo();
        m_owner = client().token(m_demo.ownerEmail, kPassword);
        QVERIFY(!m_owner.empty());
    }
    void cleanupTestCase() { m_server.reset(); }

    // Limits count letters as people do (a Devanagari letter is three bytes), and a name with a line break,
    // tab or escape is refused under its field, for a walk-in, a new customer and a new employee alike.
    void namesAreCheckedInLetters_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        const QString devanagari30 = QString::fromStdString(repeated("क", 30));
        const QString devanagari80 = QString::fromStdString(repeated("प", 80));
        const QString tamil81 = QString::fromStdString(repeated("த", 81));
        for (const char* what : {"walk-in", "customer", "employee"}) {
            const QByteArray w(what);
            QTest::newRow(w + ": 30 Devanagari letters") << what << devanagari30 << 201;
            QTest::newRow(w + ": 80 Devanagari letters") << what << devanagari80 << 201;
            QTest::newRow(w + ": 81 Tamil letters") << what << tamil81 << 422;
            QTest::newRow(w + ": a line break") << what << "Ravi\nKumar" << 422;
            QTest::newRow(w + ": a tab") << what << "Ravi\tKumar" << 422;
            QTest::newRow(w + ": an escape") << what << "Ravi \x1b[2J" << 422;
            QTest::newRow(w + ": a C1 control") << what << QString("Ravi ") + QChar(0x9B) + "2J" << 422;
        }
    }
    void namesAreCheckedInLetters() {
        QFETCH(QString, what);
        QFETCH(QString, name);
        QFETCH(int, status);
        static int made = 0;
        ++made;
        const std::string text = name.toStdString();
        Answer answer;
        QString field = "name";
        if (what == "walk-in") {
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
        QTest::newRow("purchase of no quantity")
            << "POST" << "/branches/{branch0}/purchases"
            << R"({"supplierId":null,"reference":"","items":[{"productId":{product},"quantity":"0","unitCost":"2.00"}],)"
               R"("recordExpense":false,"paymentMethod":"cash","fromCashRegister":false})"
            << "items.0.quantity";
        QTest::newRow("supplier with a bad e-mail")
            << "POST" << "/suppliers"
            << R"({"name":"Leaf Traders","contactName":"","phone":null,"email":"leaf","taxId":"","address":""})"
            << "email";
        QTest::newRow("employee's shift that ends before it starts")
            << "PUT" << "/employees/{employee}/shifts" << R"({"shifts":[{"weekday":1,"starts":"18:00","ends":"09:00"}]})"
            << "shifts";
        QTest::newRow("employee without a name")
            << "POST" << "/employees"
            << R"({"name":" ","designation":"","commissionPercent":"0","homeService":false,"branchId":{branch0},"serviceIds":[]})"
            << "name";
        QTest::newRow("register opened with no amount")
            << "POST" << "/branches/{branch1}/cash-register/open" << R"({"openingBalance":"lots"})" << "openingBalance";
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
        auto text = [&](const std::string& sql) {
            auto lock = m_server->store().lock();
            auto row = lock.db().query(sql);
            return row.step() ? QString::fromStdString(row.text(0)) : QString();
        };
        const std::map<QString, QString> values = {
            {"{branch0}", QString::number(m_demo.branchIds[0])},
            {"{branch1}", QString::number(m_demo.branchIds[1])},
            {"{product}", text("SELECT id FROM products WHERE deleted_at IS NULL AND business_id = " + salon +
                               " ORDER BY id LIMIT 1")},
            {"{employee}", text("SELECT id FROM employees WHERE status = 'active' AND business_id = " + salon +
                                " ORDER BY id LIMIT 1")},
        };
        for (QString* filled : {&path, &body})
            for (const auto& [name, value] : values)
                filled->replace(name, value);
        const Answer refused =
            client().send(method.toStdString(), b() + path.toStdString(), body.toStdString(), m_owner);
        QCOMPARE(refused.status, 422);
        QCOMPARE(refused.code(), QString("validation_failed"));
        QCOMPARE(refused.fieldKeys().value(0), field);
        const QString first = refused.str(("/error/fields/" + field.toStdString()).c_str());
        QVERIFY(!first.isEmpty());
        QCOMPARE(refused.message(), first);
    }

    // One number typed three ways is one customer; a bill is found by the number however it is typed; a
    // retried employee save with the number spelt differently is still the same person.
    void onePhoneForm() {
        const std::string spellings[] = {"+91 98765 43210", "098765-43210", "(98765) 43210"};
        for (const std::string& phone : spellings)
            QCOMPARE(ds::phoneKey(phone), std::string("9876543210"));
        std::int64_t customer = -1;
        for (int i = 0; i < 3; ++i) {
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
        Answer again = client().post(b() + "/customers", Json{{"name", "Leela M"}, {"phone", "+91-9876543210"}}, m_owner);
        QCOMPARE(again.status, 422);
        QCOMPARE(again.fieldKeys(), QStringList{"phone"});
        // The key SQLite keeps agrees with the service's own for every spelling.
        QCOMPARE(count("SELECT COUNT(*) FROM customers WHERE phone_key = '9876543210'"), 1);

        // Ananya's bills (her number is kept as 9880012345), searched as the desk types the number.
        const std::string bills = b() + "/invoices?branchId=" + std::to_string(m_demo.branchIds[0]) + "&q=";
        const size_t all = client().get(bills + "98800123", m_owner).json["invoices"].size();
        QVERIFY(all > 0);
        for (const char* typed : {"98800-12345", "+91%2098800%2012345", "(98800)%2012345"})
            QCOMPARE(client().get(bills + typed, m_owner).json["invoices"].size(), all);

        const Json employee{{"name", "Kiran Das"}, {"designation", ""},          {"phone", "98450 77777"},
                            {"commissionPercent", "0"}, {"homeService", false}, {"branchId", m_demo.branchIds[1]},
                            {"serviceIds", Json::array()}};
        QCOMPARE(client().post(b() + "/employees", employee, m_owner).status, 201);
        Json retried = employee;
        retried["phone"] = "+91-98450-77777";
        QCOMPARE(client().post(b() + "/employees", retried, m_owner).status, 409);
    }

    // The creating calls that carry no key, pressed again after a lost answer (the name in other letter
    // case, with blanks around it): 409 "duplicate" naming the record as sent, nothing written. A record that only
    // shares the name (another category, SKU, phone or branch) is made, and so is the same one once the
    // moment has passed, unless a rule of its own refuses it for good.
    void recordJustMadeIsRefused_data() {
        QTest::addColumn<QString>("path");    // below the business; {…} filled in from the demo
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("table");   // what must not grow on the refusal
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("other");   // JSON merged over the body: another record of that name
        QTest::addColumn<int>("moment");      // seconds it counts as just made
        QTest::addColumn<int>("later");       // the same body once the moment has passed
        // The drawer's row first: it needs the business day the register was opened on.
        QTest::newRow("cash in") << "/branches/{branch0}/cash-register/movements"
                                 << R"({"type":"pay_in","amount":"1.00","note":"Float top-up"})" << "cash_movements"
                                 << R"(The entry "Float top-up" was just saved.)" << R"({"amount":"2.00"})" << 60 << 201;
        QTest::newRow("supplier")
            << "/suppliers"
            << R"({"name":"Fresh Leaf Traders","contactName":"","phone":null,"email":"","taxId":"","address":""})"
            << "suppliers" << R"(Supplier "FRESH LEAF TRADERS" was just added.)" << "" << 300 << 201;
        QTest::newRow("service")
            << "/services"
            << R"({"name":"Keratin Gloss","categoryId":{cat0},"price":"300","discountedPrice":null,"durationMinutes":30,)"
               R"("taxRateId":null,"description":"","homeService":false,"status":"active"})"
            << "services" << R"(Service "KERATIN GLOSS" was just added.)" << R"({"categoryId":{cat1}})" << 300 << 201;
        QTest::newRow("package") << "/packages"
                                 << R"({"name":"Glow Week","price":"500.00","description":"","serviceIds":[{service}]})"
                                 << "packages" << R"(Package "GLOW WEEK" was just added.)" << "" << 300 << 201;
        QTest::newRow("product")
            << "/products"
            << R"({"name":"Argan Mask","sku":"","barcode":"","unit":"pcs","sellingPrice":"10.00","purchasePrice":"5.00",)"
               R"("categoryId":null,"supplierId":null,"retail":true})"
            << "products" << R"(Product "ARGAN MASK" was just added.)" << R"({"sku":"AM-500"})" << 300 << 201;
        QTest::newRow("membership plan")
            << "/membership-plans" << R"({"name":"Silver Plus","price":"999.00","durationDays":30,"discountPercent":"5"})"
            << "membership_plans" << R"(Membership "SILVER PLUS" was just added.)" << "" << 300 << 201;
        QTest::newRow("offer, whose code stays taken")
            << "/offers"
            << R"({"name":"Rainy Days","code":"RAINY5","type":"percent","value":"5","maxDiscount":null,"minAmount":"0",)"
               R"("startsOn":"2024-01-01","endsOn":"2030-12-31","weekdays":[],"audience":"all","appliesTo":"all",)"
               R"("perCustomerLimit":null,"usageLimit":null,"showInMarketplace":false})"
            << "offers" << R"(Offer "RAINY DAYS" was just added.)" << "" << 300 << 422;
        QTest::newRow("customer") << "/customers" << R"({"name":"Meera Pillai"})" << "customers"
                                  << R"(Customer "MEERA PILLAI" was just added.)" << R"({"phone":"98470 11111"})" << 300
                                  << 201;
        QTest::newRow("branch") << "/branches" << R"({"name":"Lake Road","city":"Kochi"})" << "branches"
                                << R"(Branch "LAKE ROAD" was just added.)" << "" << 300 << 201;
        QTest::newRow("employee")
            << "/employees"
            << R"({"name":"Sunil Rao","designation":"","phone":"98450 66666","commissionPercent":"0",)"
               R"("homeService":false,"branchId":{branch0},"serviceIds":[]})"
            << "employees" << R"(Employee "SUNIL RAO" was just added.)" << R"({"phone":"98450 66667"})" << 60 << 201;
        QTest::newRow("role, whose name stays taken")
            << "/roles" << R"({"name":"Night Desk","permissions":["bookings.view"]})" << "roles"
            << R"(Role "NIGHT DESK" was just added.)" << "" << 300 << 422;
        QTest::newRow("card machine") << "/terminals" << R"({"name":"Back Desk","branchId":{branch0},"provider":"dev"})"
                                      << "terminals" << R"(Card machine "BACK DESK" was just added.)"
                                      << R"({"branchId":{branch1}})" << 300 << 201;
        QTest::newRow("team member, who stays in the team")
            << "/team" << R"({"name":"Tara Desk","username":"tara.desk","roleId":{role},"branchIds":null,"sendEmail":false})"
            << "memberships"
            << R"(Team member "TARA DESK" was just added; if you did not see their temporary password, make a new one from their card.)"
            << "" << 300 << 422;
        QTest::newRow("membership sale, which stays active")
            << "/customers/{customer}/memberships" << R"({"planId":{plan},"branchId":null})" << "customer_memberships"
            << "{planName} was just sold to this customer." << "" << 300 << 409;
        QTest::newRow("loyalty points") << "/customers/{customer}/loyalty/adjust" << R"({"points":5,"note":"Birthday gift"})"
                                        << "loyalty_points" << R"(The points for "Birthday gift" were just recorded.)"
                                        << R"({"points":6})" << 60 << 200;
        QTest::newRow("stock adjustment")
            << "/branches/{branch0}/stock-adjustments" << R"({"productId":{product},"reason":"Found in the store room","quantity":"+1"})"
            << "stock_movements" << "This change to {productName} was just recorded." << R"({"quantity":"+2"})" << 60
            << 201;
        QTest::newRow("attendance record, which stays in the way")
            << "/attendance"
            << R"({"employeeId":{employee},"clockInAt":"{past}T01:00:00.000Z","clockOutAt":"{past}T02:00:00.000Z","reason":""})"
            << "attendance_records" << "This record of {employeeName} was just added." << "" << 300 << 409;
    }
    void recordJustMadeIsRefused() {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, table);
        QFETCH(QString, message);
        QFETCH(QString, other);
        QFETCH(int, moment);
        QFETCH(int, later);
        const std::string salon = std::to_string(m_demo.salonId);
        auto text = [&](const std::string& sql) {
            auto lock = m_server->store().lock();
            auto row = lock.db().query(sql);
            return row.step() ? QString::fromStdString(row.text(0)) : QString();
        };
        const QString customer = text("SELECT id FROM customers WHERE business_id = " + salon +
                                      " AND id NOT IN (SELECT customer_id FROM customer_memberships) ORDER BY id LIMIT 1");
        const QString plan = text("SELECT id FROM membership_plans WHERE status = 'active' AND business_id = " + salon +
                                  " ORDER BY id LIMIT 1");
        const QString product = text("SELECT id FROM products WHERE deleted_at IS NULL AND business_id = " + salon +
                                     " ORDER BY id LIMIT 1");
        const QString employee = text("SELECT id FROM employees WHERE status = 'active' AND business_id = " + salon +
                                      " ORDER BY id LIMIT 1");
        const std::map<QString, QString> values = {
            {"{cat0}", text("SELECT min(id) FROM categories WHERE business_id = " + salon)},
            {"{cat1}", text("SELECT max(id) FROM categories WHERE business_id = " + salon)},
            {"{service}", QString::number(m_demo.serviceIds.front())},
            {"{branch0}", QString::number(m_demo.branchIds[0])},
            {"{branch1}", QString::number(m_demo.branchIds[1])},
            {"{role}", text("SELECT id FROM roles WHERE code = 'stylist' AND business_id = " + salon)},
            {"{customer}", customer},
            {"{plan}", plan},
            {"{planName}", text("SELECT name FROM membership_plans WHERE id = " + plan.toStdString())},
            {"{product}", product},
            {"{productName}", text("SELECT name FROM products WHERE id = " + product.toStdString())},
            {"{employee}", employee},
            {"{employeeName}", text("SELECT name FROM employees WHERE id = " + employee.toStdString())},
            {"{past}", QDate::currentDate().addDays(-400).toString(Qt::ISODate)},
        };
        for (QString* filled : {&path, &body, &message, &other})
            for (const auto& [name, value] : values)
                filled->replace(name, value);
        const std::string where = b() + path.toStdString();
        const Json sent = Json::parse(body.toStdString());
        const std::string rows = "SELECT COUNT(*) FROM " + table.toStdString();
        std::string token = client().token(m_demo.ownerEmail, kPassword);
        if (table == "cash_movements") // the drawer takes entries while its register is open
            client().post(br(0) + "/cash-register/open", Json{{"openingBalance", "0.00"}}, token);

        const Answer first = client().post(where, sent, token);
        QVERIFY2(first.status / 100 == 2, qPrintable(QString::fromStdString(first.raw)));
        Json again = sent;
        if (sent.contains("name")) // the name as typed the second time
            again["name"] = "  " + QString::fromStdString(sent["name"].get<std::string>()).toUpper().toStdString() + " ";
        const std::int64_t held = count(rows);
        const Answer refused = client().post(where, again, token);
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.code(), QString("duplicate"));
        QCOMPARE(refused.message(), message);
        QCOMPARE(count(rows), held);
        if (!other.isEmpty()) {
            Json another = sent;
            another.merge_patch(Json::parse(other.toStdString()));
            const Answer made = client().post(where, another, token);
            QVERIFY2(made.status / 100 == 2, qPrintable(QString::fromStdString(made.raw)));
        }

        m_server->advanceClock(std::chrono::seconds(moment + 1));
        token = client().token(m_demo.ownerEmail, kPassword);
        const Answer afterwards = client().post(where, sent, token);
        QVERIFY2(afterwards.status == later, qPrintable(QString::fromStdString(afterwards.raw)));
        if (later / 100 != 2)
            QVERIFY(afterwards.code() != QString("duplicate"));
    }
};

QTEST_GUILESS_MAIN(TestDevServerInput)
#include "test_devserver_input.moc"
