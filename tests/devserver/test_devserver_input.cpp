// What callers type: lengths counted in letters (not bytes), names without control characters, and one
// form of a phone number wherever numbers are stored or compared.

#include "service_client.h"

#include "devserver/formats.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTest>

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
            answer = client().post(b() + "/customers", Json{{"name", text}}, m_owner);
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
};

QTEST_GUILESS_MAIN(TestDevServerInput)
#include "test_devserver_input.moc"
