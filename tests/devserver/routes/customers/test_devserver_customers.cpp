// The customer book, loyalty and memberships in the stand-in service: who may read and write what, the
// search and its segments, new customers and their refusals, the consent a STOP reply set, points by hand,
// the programme's settings, plans, and a membership sale that raises its bill in the same step.

#include "devserver/service_client.h"

#include "devserver/crypto.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

const std::string kPassword = "salon-test-2468";

// Minor units as the book writes them ("1234.50", "-0.05").
std::string amountText(std::int64_t minor) {
    // The sign comes off first because division and remainder both keep it: -5 / 100 is 0 and -5 %
    // 100 is -5, which would lose the minus in front of the units and print another inside the
    // fraction. Taken apart, -5 becomes "-", 0 and 05, so "-0.05". The one value that cannot be
    // negated is the smallest 64-bit integer.
    const std::int64_t magnitude = minor < 0 ? -minor : minor;
    char text[32];
    // The longest 64-bit amount takes a sign, 17 digits, the point, two decimals and the closing
    // zero, 22 characters in all, so the 32 bytes are enough.
    std::snprintf(text, sizeof text, "%s%lld.%02lld", minor < 0 ? "-" : "", static_cast<long long>(magnitude / 100),
                  static_cast<long long>(magnitude % 100));
    return text;
}

// Keeps the order of the answer, so comparing the result with a fixed list checks the order of the
// book as well as its content. It needs an answer that carries a "customers" array.
QStringList names(const Answer& list) {
    QStringList out;
    for (const Json& row : list.json["customers"])
        out << QString::fromStdString(row["name"].get<std::string>());
    return out;
}

} // namespace

// The slots run in the order they are declared and share one running salon, so what a case writes
// is still there for the next ones; the salon is started anew only at the end of
// bookAgreesWithOnePlainQuery(). A case sends requests with some user's token, then checks the
// answer and, where it matters, reads back through a second request or straight from the tables
// with one(). A new case has to leave the figures later ones count on, such as the three plans
// that plans() expects.
class TestDevServerCustomers : public QObject, DemoSalon {
    Q_OBJECT

  public:
    TestDevServerCustomers() : DemoSalon(kPassword) {}

  private:
    // The index is a place in the seed's list of customers, not an id; at() throws when it is past
    // the end. Cases that write use different customers on purpose of state: 0 for points, 3 for
    // consent, 7 and then 3 and 4 for memberships.
    std::string customer(size_t index) const {
        return b() + "/customers/" + std::to_string(demo().customerIds.at(index));
    }
    // A fingerprint of the tables a refused request could have added to: taken before and after,
    // two equal texts show that no customer, bill or membership came or went and that the points
    // still add up to the same. It covers the whole database, not one salon, and does not notice a
    // changed column such as a VIP mark. COALESCE is there because SUM over no rows is NULL.
    QString counts() {
        return QStringLiteral("%1/%2/%3/%4")
            .arg(one("SELECT COUNT(*) FROM customers"))
            .arg(one("SELECT COUNT(*) FROM invoices"))
            .arg(one("SELECT COUNT(*) FROM customer_memberships"))
            .arg(one("SELECT COALESCE(SUM(points), 0) FROM loyalty_points"));
    }

  private slots:
    // Qt Test calls this once before the first case and cleanupTestCase() once after the last, not
    // around each data row.
    void initTestCase() { startSalon(); }
    void cleanupTestCase() { stopSalon(); }

    // Who gets what: the receptionist keeps the book and sells memberships but adjusts no points; a stylist has no book at all; the walk-in's phone search needs only queue.manage.
    void permissions_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        // "{c}" stands for the first demo customer's id; permissions() puts it in, along with the
        // salon's prefix.
        const QString list = "/customers", detail = "/customers/{c}", loyalty = "/customers/{c}/loyalty";
        QTest::newRow("receptionist reads the book") << "receptionist" << "GET" << list << "" << 200;
        QTest::newRow("receptionist reads a customer") << "receptionist" << "GET" << detail << "" << 200;
        // The front desk keeps the book: its adding is refused only for the form (no name), not for want of rights.
        QTest::newRow("receptionist may add") << "receptionist" << "POST" << list << "{\"name\":\"\"}" << 422;
        // This row is allowed and does write: the first demo customer is a VIP for the cases that
        // follow.
        QTest::newRow("receptionist marks a VIP") << "receptionist" << "PATCH" << detail << "{\"isVip\":true}" << 200;
        QTest::newRow("receptionist adjusts no points")
            << "receptionist" << "POST" << loyalty + "/adjust" << "{\"points\":5,\"note\":\"gift\"}" << 403;
        QTest::newRow("receptionist reads the card") << "receptionist" << "GET" << loyalty << "" << 200;
        QTest::newRow("receptionist sees plans to sell") << "receptionist" << "GET" << "/membership-plans" << "" << 200;
        QTest::newRow("receptionist changes no programme") << "receptionist" << "GET" << "/loyalty" << "" << 403;
        QTest::newRow("stylist has no book") << "stylist" << "GET" << list << "" << 403;
        QTest::newRow("stylist has no customer") << "stylist" << "GET" << detail << "" << 403;
        QTest::newRow("front desk lead searches by phone") << "lead" << "GET" << list + "?q=98800" << "" << 200;
        // "/other" makes permissions() ask under the pending salon with an id that belongs to the
        // demo salon. The answer has to be the same 404 as for an id that does not exist, in the
        // next row.
        QTest::newRow("another salon's customer") << "owner" << "GET" << "/other" + detail << "" << 404;
        QTest::newRow("no such customer") << "owner" << "GET" << "/customers/999999" << "" << 404;
    }
    void permissions() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        // Any word other than these three takes the owner's token, so a new role in the data needs
        // its own branch here or its row runs as the owner.
        const std::string token = who == "receptionist" ? as(demo().receptionistEmail)
                                  : who == "stylist"    ? as(demo().staffEmail)
                                  : who == "lead"       ? as(demo().frontDeskLeadEmail)
                                                        : owner();
        std::string where = path.toStdString();
        std::string prefix = b();
        // rfind() from position 0 asks whether the path starts with "/other", and 6 is the length
        // of that word: "/other/customers/{c}" becomes "/customers/{c}" under the pending salon's
        // prefix.
        if (where.rfind("/other", 0) == 0) {
            prefix = "/businesses/" + std::to_string(demo().pendingSalonId);
            where = where.substr(6);
        }
        // Swaps the three characters of the first "{c}" for the id, so "/customers/{c}/loyalty"
        // with id 7 is sent as "/customers/7/loyalty". A path without the mark goes out as it is.
        if (const auto at = where.find("{c}"); at != std::string::npos)
            where.replace(at, 3, std::to_string(demo().customerIds.front()));
        // Taken just before the request, since rows that are allowed may change the salon between
        // one refusal and the next.
        const QString before = counts();
        Answer answer = client().send(method.toStdString(), prefix + where, body.toStdString(), token);
        QCOMPARE(answer.status, status);
        // A refusal must also leave nothing behind: a service that wrote first and answered 403
        // afterwards would pass the status check alone.
        if (status >= 400)
            QCOMPARE(counts(), before);
    }

    // The search looks in name, phone digits, e-mail and reference; LIKE's characters are plain text.
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QStringList>("expected");
        // True when the list must be exactly the expected names in that order; false when the seed
        // may hold further matches and the expected names only have to be among them.
        QTest::addColumn<bool>("exact");
        QTest::newRow("name, untrimmed, any case") << "  aNANya  " << "" << QStringList{"Ananya Reddy"} << true;
        // The blank inside the number must not count, as the match is on digits alone.
        QTest::newRow("phone digits typed with blanks") << "98800 23456" << "" << QStringList{"Rahul Verma"} << true;
        QTest::newRow("e-mail") << "divya.menon@" << "" << QStringList{"Divya Menon"} << true;
        QTest::newRow("reference") << "tav-1001" << "" << QStringList{"Ananya Reddy"} << true;
        // Taken as a LIKE wildcard, this sign would match every customer, so an empty list shows
        // it was treated as text; the underscore in the next row works the same way.
        QTest::newRow("a percent sign finds no one") << "%" << "" << QStringList{} << true;
        QTest::newRow("an underscore finds no one") << "_" << "" << QStringList{} << true;
        QTest::newRow("a quote is only a quote") << "O'Brien" << "" << QStringList{} << true;
        QTest::newRow("GLOB's characters are plain text too") << "ana*" << "" << QStringList{} << true;
        QTest::newRow("a bracket is only a bracket") << "[a]nanya" << "" << QStringList{} << true;
        // Two letters are fewer than the three a trigram needs, so this query cannot be answered
        // from such an index. "ny" sits inside "Ananya", and other names may hold it too, hence
        // the loose comparison.
        QTest::newRow("two letters look at every text") << "ny" << "" << QStringList{"Ananya Reddy"} << false;
        QTest::newRow("VIPs") << "" << "vip" << QStringList{"Ananya Reddy", "Kavya Srinivas"} << false;
        QTest::newRow("VIP and a name") << "kavya" << "vip" << QStringList{"Kavya Srinivas"} << true;
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QString, segment);
        QFETCH(QStringList, expected);
        QFETCH(bool, exact);
        std::string path = b() + "/customers?segment=" + segment.toStdString();
        // The query is percent-encoded because the rows hold characters that mean something in a
        // URL: "%" has to travel as "%25" and a blank as "%20", or the service would receive
        // another text than the one in the row.
        if (!query.isEmpty())
            path += "&q=" + QString::fromLatin1(QUrl::toPercentEncoding(query)).toStdString();
        Answer answer = client().get(path, owner());
        QCOMPARE(answer.status, 200);
        // "application/json" is 16 characters long; cutting there lets a charset follow without
        // failing the check.
        QCOMPARE(answer.contentType.substr(0, 16), std::string("application/json"));
        const QStringList found = names(answer);
        if (exact)
            QCOMPARE(found, expected);
        else
            for (const QString& name : expected)
                QVERIFY2(found.contains(name), qPrintable(name));
        // The loose comparison above only proves that the expected VIPs are present. This loop
        // proves that nobody else slipped into the segment.
        if (segment == "vip")
            for (const Json& row : answer.json["customers"])
                QVERIFY(row["isVip"].get<bool>());
    }

    // The search's index follows every change of a customer: a new one, a new name, one that is gone.
    void searchFollowsChanges() {
        // The text goes into the URL as it is, so this helper is for plain letters only.
        const auto found = [&](const std::string& text) {
            return names(client().get(b() + "/customers?q=" + text, owner()));
        };
        Answer added = client().post(b() + "/customers", Json{{"name", "Zebulon Quartz"}}, owner());
        QCOMPARE(added.status, 201);
        const std::string id = std::to_string(added.at("/customer/id").get<std::int64_t>());
        QCOMPARE(found("zebulon"), QStringList{"Zebulon Quartz"});
        // The change is made in the table directly, past the service's own requests, so the index
        // has to follow the row itself and not merely the handler that edits customers.
        exec("UPDATE customers SET name = 'Xanthe Quartz' WHERE id = " + id);
        // The old name has to stop matching as well; an index that only adds entries would still
        // find the row under "zebulon".
        QCOMPARE(found("zebulon"), QStringList{});
        QCOMPARE(found("xanthe"), QStringList{"Xanthe Quartz"});
        exec("DELETE FROM customers WHERE id = " + id);
        // Both names the row has had contain "quartz", so an entry left over from either one would
        // show here.
        QCOMPARE(found("quartz"), QStringList{});
    }

    // A search's text is matched as typed, whichever way the service narrows it down: LIKE's and GLOB's
    // characters, quotes and letters beyond ASCII are themselves, and two letters (even in three bytes) are
    // too short for the trigram index yet still found.
    void searchTakesTextLiterally() {
        // The names come in pairs that only a literal match can tell apart. As a LIKE pattern
        // "100%" would find both "Mira 100% Kaur" and "Mira 1000 Kaur", and "s_a" would find
        // "Tessa" as well as "Tess_a".
        const std::vector<std::string> added = {"Mira 100% Kaur", "Mira 1000 Kaur", "Tess_a Lind", "Tessa Lind",
                                                "Zoë Brontë",     "Dara \"DJ\" Quinn", "Ines O'Hara"};
        for (size_t i = 0; i < added.size(); ++i) {
            // The lock lasts for one pass of the loop, so it is given back before any request is
            // sent. The names are bound as parameters, which lets the quotes in "O'Hara" and "DJ"
            // go in unchanged, and the "LIT-" reference marks the rows for removal.
            auto lock = m_server->store().lock();
            lock.db().run("INSERT INTO customers (business_id, ref, name, created_at) VALUES (?, ?, ?, 0)",
                          demo().salonId, "LIT-" + std::to_string(i), added[i]);
        }
        // Removes the added customers when the function is left by any path: a failed QVERIFY2
        // returns at once and would skip a clean-up written at the end. As a local class it has
        // the access of the member function around it, which is how it reaches exec().
        struct Gone {
            TestDevServerCustomers* test;
            ~Gone() { test->exec("DELETE FROM customers WHERE ref LIKE 'LIT-%'"); }
        } gone{this};
        // The queries with a result show that a character is itself; those without would find
        // someone if read as syntax. As a GLOB pattern "ra 1*" would match both Miras, and "kaur
        // OR lind" read as a full-text expression would ask for either name. The two-character
        // queries, such as "0%" and "_a", and the single "ë" take the route for texts too short
        // for a trigram.
        const struct {
            const char* query;
            QStringList expected;
        } cases[] = {
            {"100%", {"Mira 100% Kaur"}},
            {"0%", {"Mira 100% Kaur"}},
            {"s_a", {"Tess_a Lind"}},
            {"_a", {"Tess_a Lind"}},
            {"zoë", {"Zoë Brontë"}},
            {"oë", {"Zoë Brontë"}},
            {"ë", {"Zoë Brontë"}},
            {"\"dj\"", {"Dara \"DJ\" Quinn"}},
            {"o'h", {"Ines O'Hara"}},
            {"a\"b", {}},
            {"\"\"\"", {}},
            {"kaur OR lind", {}},
            {"ra 1*", {}},
        };
        for (const auto& c : cases) {
            const Answer answer =
                client().get(b() + "/customers?q=" + QUrl::toPercentEncoding(QString::fromUtf8(c.query)).toStdString(),
                             owner());
            // The loop is one test to Qt, so the query is passed as the message; without it a
            // failure would not tell which case it was.
            QVERIFY2(answer.status == 200, c.query);
            QVERIFY2(names(answer) == c.expected, c.query);
        }
        // Bytes no one types are no reason to fail: the answer is a list, maybe empty.
        for (const char* odd : {"%00", "ana%00xyz", "%FF%FE%FD", "%22ana", "NEAR(ana%20kaur)", "*%3F%5B"}) {
            // These texts are percent-encoded already and go in as they are; encoding them again
            // would turn "%00" into "%2500" and send three harmless characters in place of a zero
            // byte.
            const Answer answer = client().get(b() + "/customers?q=" + odd, owner());
            QVERIFY2(answer.status == 200, odd);
            // Only the shape is checked, since what such bytes match is left open.
            QVERIFY2(answer.json["customers"].is_array(), odd);
        }
        // The raw body is looked at because parsing would undo the escaping under test: the quotes
        // inside the name must be written as backslash and quote. The expected text has no blank
        // after the colon, so it also depends on the compact form of the answer.
        const Answer quoted = client().get(b() + "/customers?q=%22dj%22", owner());
        const std::string escaped = "\"name\":\"Dara \\\"DJ\\\" Quinn\"";
        QVERIFY(quoted.raw.find(escaped) != std::string::npos);
    }

    // The book in the order and with the figures one plain query gives: seen customers by their last visit
    // (ties by name without regard to case, then by id), then the rest by name; visits, money paid and owed
    // as the bookings and bills say — also for a completed visit without a time, a void bill and a part
    // payment — in the whole list, a segment and a search alike.
    void bookAgreesWithOnePlainQuery() {
        // The id is pasted into the statements below; it is a number from the seed, so it needs no
        // quoting.
        const std::string biz = std::to_string(demo().salonId);
        // What this changes is undone by a fresh salon for the cases after it.
        struct Fresh {
            // Starting the salon again in the destructor also covers a check that fails halfway,
            // which would otherwise leave the changed names, dates and bills to the later cases.
            TestDevServerCustomers* test;
            ~Fresh() { test->startSalon(); }
        } fresh{this};
        // Two of the seen share their last visit and differ only in case; one completed visit lost its time.
        exec("UPDATE bookings SET completed_at = NULL WHERE id = (SELECT MIN(id) FROM bookings WHERE status = "
             "'completed' AND business_id = " + biz + ")");
        // The last three completed bookings all take the latest completion time in the table,
        // which puts their customers level at the top of the book and leaves the order to the name
        // and the id.
        exec("UPDATE bookings SET completed_at = (SELECT MAX(completed_at) FROM bookings) WHERE id IN (SELECT id "
             "FROM bookings WHERE status = 'completed' AND business_id = " + biz + " ORDER BY id DESC LIMIT 3)");
        // The same three bookings choose the customers. The two spellings are equal when case is
        // ignored, so ids 4 and 5 must come as 4, 5; a comparison by bytes would put "Ana tie" of
        // id 5 before "ana Tie" of id 4.
        exec("UPDATE customers SET name = CASE id % 2 WHEN 0 THEN 'ana Tie' ELSE 'Ana tie' END WHERE id IN (SELECT "
             "customer_id FROM bookings WHERE status = 'completed' AND business_id = " + biz +
             " ORDER BY id DESC LIMIT 3)");
        // A void bill still shows a balance, which nobody owes.
        exec("UPDATE invoices SET status = 'void', balance = total WHERE id = (SELECT MIN(id) FROM invoices "
             "WHERE business_id = " + biz + " AND customer_id IS NOT NULL)");
        // The balance is the total less the half already rounded down, so the two parts add up for
        // odd totals too: 101 gives 50 paid and 51 owed.
        exec("UPDATE invoices SET status = 'partially_paid', paid = total / 2, balance = total - total / 2 WHERE id "
             "= (SELECT MAX(id) FROM invoices WHERE business_id = " + biz + " AND customer_id IS NOT NULL)");
        // The void and the part-paid bill belong to customers a search finds, so its money is checked too.
        exec("UPDATE customers SET name = name || ' Banana' WHERE id IN (SELECT customer_id FROM invoices "
             "WHERE id IN ((SELECT MIN(id) FROM invoices WHERE business_id = " + biz + " AND customer_id IS NOT NULL), "
             "(SELECT MAX(id) FROM invoices WHERE business_id = " + biz + " AND customer_id IS NOT NULL)))");
        // Bookings and bills are each summed per customer before the join; joined directly, 2
        // visits and 3 bills would make 6 rows and inflate every figure. COUNT(*) includes a
        // completed visit without a time while MAX skips it, so a customer can have visits and
        // still be listed among those without a last one. Money paid counts whatever the bill's
        // status, money owed only on unpaid and part-paid bills. Times are milliseconds: 1500
        // becomes 1970-01-01T00:00:01.500Z. In the ordering, IS NULL gives 0 or 1, which puts the
        // dated rows first.
        const std::string plain =
            "SELECT c.id, coalesce(v.n, 0), coalesce(m.spent, 0), coalesce(m.due, 0), "
            "CASE WHEN v.last IS NULL THEN NULL ELSE strftime('%Y-%m-%dT%H:%M:%S', v.last / 1000, 'unixepoch') || "
            "printf('.%03dZ', v.last % 1000) END "
            "FROM customers c LEFT JOIN (SELECT customer_id, COUNT(*) AS n, MAX(completed_at) AS last FROM bookings "
            "  WHERE status = 'completed' GROUP BY customer_id) v ON v.customer_id = c.id "
            "LEFT JOIN (SELECT customer_id, SUM(paid) AS spent, SUM(CASE WHEN status IN ('unpaid', "
            "  'partially_paid') THEN balance ELSE 0 END) AS due FROM invoices GROUP BY customer_id) m "
            "  ON m.customer_id = c.id "
            "WHERE c.business_id = ?1 AND (?2 = '' OR (?2 = 'vip' AND c.is_vip) OR (?2 = 'outstanding' AND m.due > 0)) "
            "AND instr(c.search_text, ?3) > 0 "
            "ORDER BY v.last IS NULL, v.last DESC, c.name COLLATE NOCASE, c.id";
        // Writes each row as "id visits spent due last", with "-" for no visit, exactly as the
        // expected rows are built below; the two have to change together. Amounts stay as texts,
        // so their two decimals are compared as well.
        const auto rowsOf = [](const Json& list) {
            std::vector<std::string> rows;
            for (const Json& row : list["customers"])
                rows.push_back(std::to_string(row["id"].get<std::int64_t>()) + " " +
                               std::to_string(row["visitCount"].get<std::int64_t>()) + " " +
                               row["totalSpent"].get<std::string>() + " " + row["balanceDue"].get<std::string>() + " " +
                               (row["lastVisitAt"].is_null() ? "-" : row["lastVisitAt"].get<std::string>()));
            return rows;
        };
        // Five lists: the whole book, two segments, a search of three letters that a trigram index
        // can serve and one of two letters that it cannot. All must agree with the one plain
        // query.
        for (const auto& [segment, text] : {std::pair<std::string, std::string>{"", ""}, {"vip", ""},
                                             {"outstanding", ""}, {"", "ana"}, {"", "an"}}) {
            std::vector<std::string> expected;
            {
                // The inner block ends the query and gives back the lock before the request below
                // goes out.
                auto lock = m_server->store().lock();
                auto rows = lock.db().query(plain, demo().salonId, segment, text);
                while (rows.step())
                    expected.push_back(std::to_string(rows.integer(0)) + " " + std::to_string(rows.integer(1)) + " " +
                                       amountText(rows.integer(2)) + " " + amountText(rows.integer(3)) + " " +
                                       rows.optText(4).value_or("-"));
            }
            const Answer answer =
                client().get(b() + "/customers?segment=" + segment + (text.empty() ? "" : "&q=" + text), owner());
            QCOMPARE(answer.status, 200);
            // Two empty lists would agree without proving anything, so the plain query must find
            // at least four customers when no segment is set and at least one within a segment.
            QVERIFY2(expected.size() > (segment.empty() ? 3u : 0u), segment.c_str());
            // Comparing the vectors checks order and figures in one step; the message names the
            // segment and the text.
            QVERIFY2(rowsOf(answer.json) == expected, (segment + "/" + text).c_str());
            if (text == "ana") {
                // A row with nothing paid and nothing owed reads like "12 3 0.00 0.00 -", so a row
                // without that middle part has money in it. At least one such row must be among
                // the matches for "ana", or the search's sums would be checked on zeros only.
                const auto owes = [](const std::string& row) { return row.find(" 0.00 0.00 ") == std::string::npos; };
                QVERIFY(std::any_of(expected.begin(), expected.end(), owes));
            }
        }
    }

    void listRowsAndSegments() {
        Answer all = client().get(b() + "/customers", owner());
        QCOMPARE(all.status, 200);
        QVERIFY(all.json["customers"].size() >= demo().customerIds.size());
        const Json& first = all.json["customers"][0];
        // Only the presence of the keys is asked for; a value may be null, as lastVisitAt is for a
        // customer never seen.
        for (const char* key : {"id", "name", "isVip", "phone", "email", "visitCount", "totalSpent", "balanceDue",
                                "lastVisitAt"})
            QVERIFY2(first.contains(key), key);
        // Most recent visit first; those never seen come last.
        std::string previous = "9999";
        bool sawNull = false;
        for (const Json& row : all.json["customers"]) {
            if (row["lastVisitAt"].is_null()) {
                sawNull = true;
                continue;
            }
            // Once a row without a visit has appeared, a dated one after it breaks the order.
            QVERIFY(!sawNull);
            // Equal times are allowed, since two customers may share their last visit.
            QVERIFY(row["lastVisitAt"].get<std::string>() <= previous);
            previous = row["lastVisitAt"].get<std::string>();
        }
        Answer owing = client().get(b() + "/customers?segment=outstanding", owner());
        for (const Json& row : owing.json["customers"])
            QVERIFY(row["balanceDue"].get<std::string>() != "0.00");
        // An unknown segment is refused and not quietly answered with the whole book.
        QCOMPARE(client().get(b() + "/customers?segment=rich", owner()).status, 400);
    }

    void newCustomer_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        // The key of the first field the refusal names; the row that succeeds has none.
        QTest::addColumn<QString>("firstField");
        QTest::newRow("blank name") << "{\"name\":\"   \"}" << 422 << "name";
        // The number is taken whatever way it is written: a country code and blanks do not make it
        // a new one.
        QTest::newRow("another customer's phone")
            << "{\"name\":\"New Person\",\"phone\":\"+91 98800 12345\"}" << 422 << "phone";
        QTest::newRow("not a phone") << "{\"name\":\"New Person\",\"phone\":\"12\"}" << 422 << "phone";
        // Two fields are wrong here, which fixes the order in which they are reported: the name
        // comes before the phone.
        QTest::newRow("name first, then phone") << "{\"name\":\"\",\"phone\":\"9880012345\"}" << 422 << "name";
        // The doubled backslash leaves a JSON escape in the body, so it parses well and the bell
        // character arrives inside the name. The refusal is for the name, not for broken JSON.
        QTest::newRow("a control character") << "{\"name\":\"Bad\\u0007Bell\"}" << 422 << "name";
        QTest::newRow("added") << "{\"name\":\"  Meena Iyer \",\"phone\":\"9123456780\",\"marketingOptIn\":true}"
                               << 201 << "";
    }
    void newCustomer() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, firstField);
        const QString before = counts();
        Answer answer = client().post(b() + "/customers", Json::parse(body.toStdString()), owner());
        QCOMPARE(answer.status, status);
        if (status != 201) {
            // value(0) gives an empty text when no field is named, so a refusal without fields
            // fails the comparison and does not read past the end of the list.
            QCOMPARE(answer.fieldKeys().value(0), firstField);
            QCOMPARE(counts(), before);
            return;
        }
        // The row typed blanks around the name; it has to be stored without them. The name is
        // fixed here, so another row with status 201 would need its own expected value.
        QCOMPARE(answer.str("/customer/name"), QString("Meena Iyer"));
        const std::string id = std::to_string(answer.at("/customer/id").get<std::int64_t>());
        Answer detail = client().get(b() + "/customers/" + id, owner());
        QCOMPARE(detail.status, 200);
        QVERIFY(detail.at("/customer/marketingOptIn").get<bool>());
        // The e-mail was not sent and must read back as null, not as an empty text.
        QVERIFY(detail.at("/customer/email").is_null());
        QCOMPARE(detail.at("/customer/visitCount").get<int>(), 0);
        QCOMPARE(detail.str("/customer/balanceDue"), QString("0.00"));
        // The request carried no reference, so the service has to give the customer one of its
        // own.
        QVERIFY(one("SELECT COUNT(*) FROM customers WHERE id = " + id + " AND ref LIKE 'TAV-%'") == 1);
    }

    // The statement runs from the oldest entry; the newest comes first with the balance after it.
    void detailStatement() {
        Answer detail = client().get(customer(0), owner());
        QCOMPARE(detail.status, 200);
        const Json& ledger = detail.at("/customer/ledger");
        QVERIFY(ledger.is_array());
        // The list is cut at 100 entries, which is why the check below compares neighbours only
        // and does not expect the oldest entry shown to start from zero.
        QVERIFY(ledger.size() <= 100);
        if (!ledger.empty()) {
            // balance(newest) - amount(newest) = balance(next older)
            for (size_t i = 0; i + 1 < ledger.size(); ++i) {
                // Rounding is needed because amounts pass through a double: 0.29 * 100 comes out
                // just under 29 and would be cut to 28.
                const auto minor = [](const Json& v) {
                    return std::llround(std::stod(v.get<std::string>()) * 100);
                };
                // With a newest balance of 500.00 after an entry of 200.00, the entry below it
                // must show 300.00. The last one has no older neighbour and is not checked.
                QCOMPARE(minor(ledger[i]["balance"]) - minor(ledger[i]["amount"]), minor(ledger[i + 1]["balance"]));
            }
        }
        QVERIFY(detail.at("/customer/bookings").size() <= 50);
        for (const Json& favourite : detail.at("/customer/favouriteServices"))
            QVERIFY(favourite["times"].get<int>() > 0);
    }

    void vipAndConsent() {
        const std::string path = customer(3);
        QCOMPARE(client().patch(path, Json{{"isVip", true}}, owner()).status, 200);
        QVERIFY(client().get(path, owner()).at("/customer/isVip").get<bool>());
        // A value of the wrong type is a malformed request and gets 400, unlike the 422 that
        // well-formed but unacceptable fields get elsewhere in this class.
        QCOMPARE(client().patch(path, Json{{"isVip", "yes"}}, owner()).status, 400);

        // An opt-out a user set can be undone; the customer's own STOP only by the customer.
        QCOMPARE(client().post(path + "/whatsapp", Json{{"optOut", true}}, owner()).status, 200);
        QVERIFY(client().get(path, owner()).at("/customer/whatsappOptOut").get<bool>());
        QCOMPARE(client().post(path + "/whatsapp", Json{{"optOut", false}}, owner()).status, 200);
        QVERIFY(!client().get(path, owner()).at("/customer/whatsappOptOut").get<bool>());
        // Puts the row in the state a STOP reply leaves, without sending a message. Only the
        // source differs from the opt-out undone just above, so it alone decides the refusal. This
        // has to come last, as the service offers the salon no way back from it.
        exec("UPDATE customers SET whatsapp_opt_out = 1, whatsapp_opt_out_source = 'stop' WHERE id = " +
             std::to_string(demo().customerIds.at(3)));
        Answer refused = client().post(path + "/whatsapp", Json{{"optOut", false}}, owner());
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.message(), QString("The customer replied STOP; only they can opt in again."));
        // The refusal must leave the opt-out standing, not just answer 409.
        QVERIFY(client().get(path, owner()).at("/customer/whatsappOptOut").get<bool>());
        // One request may change only one of the two consents; together they are refused.
        QCOMPARE(client().post(path + "/whatsapp", Json{{"marketingOptIn", true}, {"optOut", true}}, owner()).status,
                 400);
    }

    void adjustPoints_data() {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("status");
        QTest::newRow("zero") << 0 << "gift" << 422;
        // Without its blanks the note has two letters, too few for a reason; the length is judged
        // after trimming.
        QTest::newRow("short reason") << 10 << " ab " << 422;
        // Relies on the customer holding fewer than 100000 points, so that the result would be
        // negative.
        QTest::newRow("below zero") << -100000 << "correction" << 422;
        QTest::newRow("added") << 25 << "  birthday gift " << 200;
        // Undoes the row before it, so the two allowed rows together leave the customer's points
        // where they were.
        QTest::newRow("taken away") << -25 << "undo the gift" << 200;
    }
    void adjustPoints() {
        QFETCH(int, points);
        QFETCH(QString, note);
        QFETCH(int, status);
        const std::string path = customer(0);
        // Read anew for each row, because the allowed rows change it.
        const int held = client().get(path + "/loyalty", owner()).at("/points").get<int>();
        const QString before = counts();
        Answer answer = client().post(path + "/loyalty/adjust", Json{{"points", points}, {"note", note.toStdString()}},
                                      owner());
        QCOMPARE(answer.status, status);
        if (status != 200) {
            QCOMPARE(counts(), before);
            return;
        }
        QCOMPARE(client().get(path + "/loyalty", owner()).at("/points").get<int>(), held + points);
        // Exactly one entry must carry the trimmed note and the owner as its author. The note is
        // pasted into the statement, so a row's note may hold no single quote, and two allowed
        // rows with the same note would count 2 and fail.
        QCOMPARE(one("SELECT COUNT(*) FROM loyalty_points WHERE reason = 'adjusted' AND note = '" +
                     note.trimmed().toStdString() + "' AND created_by = " + std::to_string(demo().ownerUserId)),
                 std::int64_t(1));
    }

    void programmeSettings_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Closes the JSON object, so a row that uses it gives only the first three settings and no
        // brace of its own. Rows that need another limit or expiry write the whole body.
        const QString rest = ",\"minRedeemPoints\":100,\"maxRedeemPercent\":\"50\",\"expiryDays\":365}";
        QTest::newRow("letters per unit") << "{\"enabled\":true,\"pointsPerUnit\":\"abc\",\"pointValue\":\"0.25\"" + rest
                                          << 422 << "Points per ₹1 spent must be a number of 0 or more.";
        QTest::newRow("negative value") << "{\"enabled\":true,\"pointsPerUnit\":\"1\",\"pointValue\":\"-1\"" + rest
                                        << 422 << "Value of 1 point must be a number of 0 or more.";
        QTest::newRow("over 100 %")
            << "{\"enabled\":true,\"pointsPerUnit\":\"1\",\"pointValue\":\"0.25\",\"minRedeemPoints\":0,"
               "\"maxRedeemPercent\":\"150\",\"expiryDays\":null}"
            << 422 << "Points can pay up to (%) must be a number from 0 to 100.";
        // The value alone is within the bound; it is the points already held that break it. One
        // point would be worth 999999999.00, still allowed, while two make 1999999998.00, so the
        // row needs a customer with at least two points.
        QTest::newRow("points held worth past the bound")
            << "{\"enabled\":true,\"pointsPerUnit\":\"1\",\"pointValue\":\"999999999\"" + rest << 422
            << QString::fromUtf8("At this value the points a customer holds would be worth more than \u20b999,99,99,999.99.");
        // Numbers typed as text, with blanks or trailing zeros, are accepted; the comparison in
        // programmeSettings() shows them coming back as plain numbers.
        QTest::newRow("saved as typed texts")
            << "{\"enabled\":true,\"pointsPerUnit\":\" 1 \",\"pointValue\":\"0.25\",\"minRedeemPoints\":100,"
               "\"maxRedeemPercent\":\"50.00\",\"expiryDays\":null}"
            << 200 << "";
    }
    void programmeSettings() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        Answer before = client().get(b() + "/loyalty", owner());
        Answer answer = client().send("PUT", b() + "/loyalty", body.toStdString(), owner());
        QCOMPARE(answer.status, status);
        Answer after = client().get(b() + "/loyalty", owner());
        if (status != 200) {
            QCOMPARE(answer.message(), message);
            // The whole settings are compared, so a refusal that had already saved the fields
            // before the wrong one would be noticed.
            QCOMPARE(dumped(after.json), dumped(before.json));
            return;
        }
        // The expected text fixes the order of the keys and the written form of the numbers, and "
        // 1 " has become 1.0. It belongs to the one row that succeeds; a second one would have to
        // save the same settings.
        QCOMPARE(dumped(after.json), QString("{\"loyalty\":{\"enabled\":true,\"pointsPerUnit\":1.0,\"pointValue\":0.25,"
                                             "\"minRedeemPoints\":100,\"maxRedeemPercent\":50.0,\"expiryDays\":null}}"));
    }

    void plans() {
        Answer list = client().get(b() + "/membership-plans", owner());
        QCOMPARE(list.status, 200);
        // Counts the seed's plans exactly, and the places 0, 2 and 3 used here depend on it, so no
        // earlier case may add a plan.
        QCOMPARE(list.json["plans"].size(), size_t(3));
        QCOMPARE(list.str("/plans/0/name"), QString("Gold"));
        QCOMPARE(list.str("/plans/0/price"), QString("1500.00"));
        QCOMPARE(list.str("/plans/2/status"), QString("inactive"));
        QVERIFY(list.at("/plans/0/active").get<int>() >= 1);

        // All four fields are wrong at once, and the answer must name them all in the form's
        // order, not stop at the first.
        Answer refused = client().post(b() + "/membership-plans",
                                       Json{{"name", "X"}, {"price", "-5"}, {"durationDays", 0}, {"discountPercent", "101"}},
                                       owner());
        QCOMPARE(refused.status, 422);
        QCOMPARE(refused.fieldKeys(), (QStringList{"name", "price", "durationDays", "discountPercent"}));
        QCOMPARE(client().post(b() + "/membership-plans",
                               Json{{"name", "Silver"}, {"price", "999.00"}, {"durationDays", 3650},
                                    {"discountPercent", "12.50"}},
                               owner())
                     .status,
                 201);
        Answer again = client().get(b() + "/membership-plans", owner());
        // The new plan stands last, behind an inactive one, and its percentage keeps both
        // decimals.
        QCOMPARE(again.str("/plans/3/discountPercent"), QString("12.50"));
        const std::string silver = std::to_string(again.at("/plans/3/id").get<std::int64_t>());
        QCOMPARE(client().patch(b() + "/membership-plans/" + silver, Json{{"status", "inactive"}}, owner()).status, 200);
        QCOMPARE(client().get(b() + "/membership-plans", owner()).str("/plans/3/status"), QString("inactive"));
        // Another salon's plan is not found there.
        QCOMPARE(client().patch("/businesses/" + std::to_string(demo().pendingSalonId) + "/membership-plans/" + silver,
                                Json{{"status", "active"}}, owner())
                     .status,
                 404);
    }

    // A sale raises the bill and starts the membership together, once; the same key replays the first answer.
    void membershipSale() {
        const std::string path = customer(7);
        // Looks the id up by name within the demo salon, as the ids are the seed's own. The name
        // goes into the statement unquoted by any helper, so it may hold no single quote.
        const auto plan = [&](const char* name) {
            return one(std::string("SELECT id FROM membership_plans WHERE name = '") + name + "' AND business_id = " +
                       std::to_string(demo().salonId));
        };
        const std::int64_t bills = one("SELECT COUNT(*) FROM invoices");
        // The last argument is the request's key, 24 times the same letter; the replay further
        // down has to send exactly this one again.
        Answer sold = client().post(path + "/memberships", Json{{"planId", plan("Platinum")}, {"branchId", nullptr}},
                                    owner(), std::string(24, 's'));
        QCOMPARE(sold.status, 201);
        QCOMPARE(one("SELECT COUNT(*) FROM invoices"), bills + 1);
        // The newest bill has the highest id. 400000 minor units are 4000.00, the price of
        // Platinum.
        QCOMPARE(one("SELECT subtotal FROM invoices ORDER BY id DESC LIMIT 1"), std::int64_t(400000));
        // The comparison is made in SQL and gives 1 or 0, because one() reads a number and the
        // status is a text.
        QCOMPARE(one("SELECT status = 'unpaid' FROM invoices ORDER BY id DESC LIMIT 1"), std::int64_t(1));
        Answer card = client().get(path + "/loyalty", owner());
        bool member = false;
        for (const Json& m : card.json["memberships"])
            member = member || (m["plan"] == "Platinum" && m["status"] == "active");
        QVERIFY(member);

        // Taken after the sale, so the replay and all the refusals below are measured against the
        // same state.
        const QString before = counts();
        QCOMPARE(client()
                     .post(path + "/memberships", Json{{"planId", plan("Platinum")}, {"branchId", nullptr}}, owner(),
                           std::string(24, 's'))
                     .status,
                 201); // the same key: the first answer again, nothing new
        QCOMPARE(counts(), before);
        Answer twice = client().post(path + "/memberships", Json{{"planId", plan("Platinum")}}, owner(),
                                     std::string(24, 't'));
        QCOMPARE(twice.status, 409); // a new key: a second sale, refused while the first is active
        QCOMPARE(twice.code(), QString("membership_active"));
        QCOMPARE(twice.message(), QString("This customer already has Platinum."));
        QCOMPARE(client().post(path + "/memberships", Json{{"planId", plan("Bridal")}}, owner()).status, 409);
        // The refusal is for the branch: the same receptionist may sell memberships, but not for
        // the second branch.
        QCOMPARE(client().post(path + "/memberships",
                               Json{{"planId", plan("Gold")}, {"branchId", demo().branchIds.at(1)}},
                               as(demo().receptionistEmail))
                     .status,
                 403); // the receptionist's branch is the first one
        QCOMPARE(counts(), before);
    }

    // A membership sold is a sale: its bill's line is in the subtotal, taxed at the salon's default rate, and
    // the dashboard's gross sales and net revenue and the sales report count it like any service.
    void membershipIsASale() {
        const auto plan = [&](const char* name) {
            return one(std::string("SELECT id FROM membership_plans WHERE name = '") + name + "' AND business_id = " +
                       std::to_string(demo().salonId));
        };
        const std::string token = owner();
        // Clears what membershipSale() sold, so no membership still running can refuse a sale
        // below. The bills stay, which is why the figures are compared as differences and not as
        // totals.
        exec("DELETE FROM customer_memberships");
        // The day is asked of the service and not taken from the computer's clock, so the range
        // fits the business day the sales are booked on even when the two differ.
        const std::string day =
            client().get(br(0) + "/cash-register", token).str("/register/businessDate").toStdString();
        const std::string range = "from=" + day + "&to=" + day;
        // Fetches the dashboard again at each call, so calling it before and after the sales gives
        // the two figures to compare, both in minor units.
        const auto money = [&](const char* key) {
            const Answer dashboard = client().get(b() + "/dashboard?" + range, token);
            return std::llround(std::stod(dashboard.at((std::string("/money/") + key).c_str()).get<std::string>()) * 100);
        };
        const std::int64_t gross = money("grossSales"), net = money("netRevenue");
        std::int64_t prices = 0;
        QStringList bills;
        // Customers 3 and 4 make the keys 'd' and 'e', different from each other and from the 's'
        // and 't' used in membershipSale(). A repeated key would replay an old answer and raise no
        // bill.
        for (const auto& [index, name] : {std::pair<size_t, const char*>{3, "Platinum"}, {4, "Gold"}}) {
            // The price is read from the plan itself: 400000 for Platinum and 150000 for Gold, so
            // both figures must rise by 550000.
            prices += one(std::string("SELECT price_minor FROM membership_plans WHERE id = ") + std::to_string(plan(name)));
            const Answer sold = client().post(customer(index) + "/memberships", Json{{"planId", plan(name)}}, token,
                                              std::string(24, char('a' + index)));
            QCOMPARE(sold.status, 201);
            bills << QString::number(one("SELECT id FROM invoices ORDER BY id DESC LIMIT 1"));
        }
        QCOMPARE(money("grossSales"), gross + prices);
        // Net revenue rises by the same amount as gross sales although each bill carries tax, so
        // the tax must not be counted in it.
        QCOMPARE(money("netRevenue"), net + prices);
        // Each bill: the plan's price in the subtotal, no charges, the default rate's tax on it.
        const std::string rate = "(SELECT id FROM tax_rates WHERE business_id = " + std::to_string(demo().salonId) +
                                 " ORDER BY is_default DESC, id LIMIT 1)";
        for (const QString& bill : bills) {
            const std::string id = bill.toStdString();
            QCOMPARE(one("SELECT charges_total FROM invoices WHERE id = " + id), std::int64_t(0));
            QCOMPARE(one("SELECT tax_rate_id FROM invoice_items WHERE invoice_id = " + id), one("SELECT " + rate));
            // Exactly one tax line with an amount above zero: the sale is taxed, and only once.
            QVERIFY(one("SELECT COUNT(*) FROM invoice_taxes WHERE invoice_id = " + id + " AND amount > 0") == 1);
        }
        const Answer sales = client().get(b() + "/reports/sales?" + range, token);
        QCOMPARE(sales.status, 200);
        std::int64_t reported = 0;
        for (const QString& bill : bills) {
            // The report lists bills by number, so the id is turned into one first. The lambda is
            // called on the spot, which ends the query and the lock before the rows are gone
            // through.
            const std::string number = [&] {
                auto lock = m_server->store().lock();
                auto row = lock.db().query("SELECT number FROM invoices WHERE id = ?", std::stoll(bill.toStdString()));
                return row.step() ? row.text(0) : std::string();
            }();
            for (const Json& row : sales.json["rows"])
                if (row[1] == number) {
                    // Columns are read by position: 1 is the bill's number, 3 the amount compared
                    // with the price and 6 the charges. A change in the report's columns has to be
                    // followed here.
                    reported += std::llround(std::stod(row[3].get<std::string>()) * 100);
                    QCOMPARE(row[6].get<std::string>(), std::string("0.00"));  // no charges
                }
        }
        // The sum also proves that each bill is there once: one left out would make it too small,
        // one listed twice too large.
        QCOMPARE(reported, prices);
    }
};

// Builds a main() without a graphical interface, so the tests run where there is no display. The
// include after it is needed because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestDevServerCustomers)
#include "test_devserver_customers.moc"
