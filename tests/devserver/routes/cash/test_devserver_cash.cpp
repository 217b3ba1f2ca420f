// The cash register in the stand-in service: who may use which branch's drawer, the demo's drawers and
// their figures, every write in every state of the day, the limits of a pay-out, and the business day
// near midnight.

#include "devserver/service_client.h"

#include "devserver/crypto.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QDate>
#include <QTest>

#include <chrono>

#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// Handed to DemoSalon by the constructor, and also hashed into the Stranger's row in access(), so
// that user signs in with it too.
const std::string kPassword = "salon-test-2468";

// Turns a money string into whole hundredths so the sums below compare exactly, with no floating
// point. The sign is taken off first and put back at the end: "-150.00" becomes 150 * 100 + 0 =
// 15000, then -15000, and "-0.50" keeps its minus, which parsing "-0" alone would lose. The text
// needs a point and exactly two decimals; "1.5" would come out as 105.
std::int64_t minor(const Json& amount) {
    const std::string text = amount.get<std::string>();
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    const size_t dot = digits.find('.');
    const std::int64_t value = std::stoll(digits.substr(0, dot)) * 100 + std::stoll(digits.substr(dot + 1));
    return negative ? -value : value;
}

} // namespace

// Each test drives the service over its client and looks into the store only for ids, for rows it
// must add, or to prove that a refusal wrote nothing. Many expectations rest on the demo's
// starting figures, so a test must not see what another one did to the drawers.
class TestDevServerCash : public QObject, DemoSalon {
    Q_OBJECT

  public:
    TestDevServerCash() : DemoSalon(kPassword) {}

  private:
    // The index is a position in demo().branchIds, not a database id. The tests count on 0 being
    // Indiranagar, whose drawer starts open, and 1 being Koramangala, whose drawer starts closed.
    std::string till(int index) const {
        return b() + "/branches/" + std::to_string(demo().branchIds[static_cast<size_t>(index)]) + "/cash-register";
    }
    // For bodies built as Json. Where the body is already text, or empty as for DELETE, the tests
    // call client().send directly, because dumping a string would wrap it in quotes.
    Answer send(const std::string& method, const std::string& path, const Json& body, const std::string& token) {
        return client().send(method, path, body.dump(), token);
    }
    // Joins the telling columns of every drawer and every entry into one string, so two calls that
    // give equal strings show that a refused request left these tables alone. IFNULL matters:
    // joining with NULL gives NULL in SQL and group_concat skips it, so a drawer not yet counted
    // would drop out of the text. Expenses and purchases are not covered; drawerCashIsHeld counts
    // those itself.
    QString fingerprint() {
        auto lock = m_server->store().lock();
        auto row = lock.db().query("SELECT (SELECT group_concat(id || status || opening_balance || "
                                   "IFNULL(counted_closing, '-'), ',') FROM cash_registers), "
                                   "(SELECT group_concat(id || type || amount || note || voided, ',') "
                                   "FROM cash_movements)");
        // The outer SELECT has no FROM, so there is exactly one row, even if a table is empty.
        row.step();
        return QString::fromStdString(row.text(0) + "|" + row.text(1));
    }

  private slots:
    // Qt Test calls init and cleanup around each data row as well as each plain test, so every row
    // of a table starts from its own started salon.
    void init() { startSalon(); }
    void cleanup() { stopSalon(); }

    // Reading and writing the drawer needs cash.manage on that branch.
    void access_data() {
        // Each row gives three statuses in the order access() makes its requests. The two reads
        // tell a right on one branch from a right on both.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QList<int>>("statuses"); // read Indiranagar, read Koramangala, write Indiranagar
        QTest::newRow("owner") << "owner" << QList<int>{200, 200, 201};
        QTest::newRow("manager") << "manager" << QList<int>{200, 200, 201};
        // The front desk runs its own branch's drawer, and no other.
        QTest::newRow("receptionist of Indiranagar") << "receptionist" << QList<int>{200, 403, 201};
        // The branch limit cuts the other way here: reading works in Koramangala, while
        // Indiranagar refuses both the read and the write.
        QTest::newRow("accountant of Koramangala") << "accountant" << QList<int>{403, 200, 403};
        // Someone with no tie to the salon gets 404 where a member without the right gets 403.
        QTest::newRow("another salon's user") << "stranger" << QList<int>{404, 404, 404};
        QTest::newRow("no token") << "nobody" << QList<int>{401, 401, 401};
    }
    void access() {
        QFETCH(QString, who);
        QFETCH(QList<int>, statuses);
        // Stays empty for "nobody", which is how the row without a token sends its requests.
        std::string token;
        if (who == "owner")
            token = owner();
        else if (who == "manager")
            token = as(demo().managerEmail);
        else if (who == "receptionist")
            token = as(demo().receptionistEmail);
        else if (who == "accountant")
            token = as(demo().accountantEmail);
        else if (who == "stranger") {
            {
                // The inner block gives the store lock back before token() goes through the
                // service. The row adds a user and nothing that links it to the salon, so the
                // sign-in works but the salon stays out of reach.
                auto lock = m_server->store().lock();
                lock.db().run("INSERT INTO users (name, email, email_verified, password_hash, created_at) "
                              "VALUES ('Stranger', 'stranger@example.com', 1, ?, 0)",
                              ds::crypto::hashPassword(kPassword, 1000));
            }
            token = client().token("stranger@example.com", kPassword);
        }
        // Catches a sign-in that failed or a misspelt name here, rather than as a puzzling 401 in
        // the comparison below.
        QCOMPARE(token.empty(), who == "nobody");
        const QString before = fingerprint();
        // A braced list is evaluated from left to right, so both reads are done before the write
        // is tried.
        const QList<int> got{
            client().get(till(0), token).status,
            client().get(till(1), token).status,
            client().post(till(0) + "/movements", Json{{"type", "pay_in"}, {"amount", "10.00"}, {"note", "Change"}},
                          token)
                .status,
        };
        QCOMPARE(got, statuses);
        // Only the rows whose write is refused can expect unchanged tables; a 201 adds an entry.
        if (statuses[2] != 201)
            QCOMPARE(fingerprint(), before);
    }

    // The demo's drawers: Indiranagar open with its float, its entries and its past days; Koramangala
    // counted ₹150 short yesterday. Every figure adds up.
    void demoDrawers() {
        const std::string token = owner();
        Answer open = client().get(till(0), token);
        QCOMPARE(open.status, 200);
        QCOMPARE(dumped(open.at("/isOpen")), dumped(Json(true)));
        const Json reg = open.at("/register");
        QCOMPARE(QString::fromStdString(reg["openingBalance"]), QString("2000.00"));
        QVERIFY(reg["countedClosing"].is_null());
        QVERIFY(reg["difference"].is_null());
        // "mine" counts entries made by hand, undone ones included; "undone" counts the voided
        // ones. Both add a bool as 0 or 1.
        int mine = 0, undone = 0;
        std::int64_t sales = 0;
        // Starts from the totals of the day; the loop then adds the manual entries, so the
        // expected balance is worked out here independently of the service's own figure.
        std::int64_t expected = minor(reg["openingBalance"]) + minor(reg["cashSales"]) - minor(reg["cashRefunds"]) -
                                minor(reg["cashExpenses"]);
        std::string lastAt;
        for (const Json& m : reg["movements"]) {
            // The times are compared as text, which follows the clock as long as they share one
            // format. Equal times are allowed, and the empty start value lets the first entry
            // pass.
            QVERIFY(m["at"].get<std::string>() >= lastAt);
            lastAt = m["at"];
            // The drawer's list mixes manual entries with ones that come from elsewhere, such as
            // cash sales. Only manual ones that are not voided may be edited.
            const bool user = m["type"] == "pay_in" || m["type"] == "pay_out";
            mine += user;
            if (m["type"] == "cash_sale")
                sales += minor(m["amount"]);
            undone += m["voided"].get<bool>();
            QCOMPARE(m["canEdit"].get<bool>(), user && !m["voided"].get<bool>());
            // Pay-outs are listed with a minus sign, so adding serves both directions. Voided
            // entries must stay out, and sales are already in through cashSales.
            if (user && !m["voided"].get<bool>())
                expected += minor(m["amount"]);
        }
        QCOMPARE(mine, 6);
        QCOMPARE(undone, 1);
        QCOMPARE(sales, minor(reg["cashSales"]));  // the drawer lists each cash sale it counts
        QCOMPARE(minor(reg["expectedBalance"]), expected);
        const Json history = open.at("/history");
        QCOMPARE(int(history.size()), 45);
        int uneven = 0;
        for (const Json& day : history) {
            QCOMPARE(dumped(day["status"]), dumped(Json("closed")));
            QCOMPARE(dumped(day["tillName"]), dumped(Json("Main drawer")));
            // Counts days that were over as well as short; the range below leaves the demo's
            // figures some room while still asking for a believable mix.
            uneven += day["difference"] != Json("0.00");
        }
        QVERIFY(uneven >= 4 && uneven <= 15);
        // Newest day first. ISO dates sort as text in date order.
        QVERIFY(history[0]["businessDate"].get<std::string>() > history[1]["businessDate"].get<std::string>());
        QVERIFY(open.at("/suggestedOpening").is_string());

        Answer closed = client().get(till(1), token);
        QCOMPARE(dumped(closed.at("/isOpen")), dumped(Json(false)));
        QCOMPARE(dumped(closed.at("/register/difference")), dumped(Json("-150.00")));
        // The difference is counted minus expected, so a shortage is negative: 150.00 short is
        // -15000 hundredths.
        QCOMPARE(minor(closed.at("/register/countedClosing")) - minor(closed.at("/register/expectedBalance")), -15000);
        // The next opening is suggested from the cash really counted, not from what should have
        // been there.
        QCOMPARE(dumped(closed.at("/suggestedOpening")), dumped(closed.at("/register/countedClosing")));
        // Its month before yesterday: closed days, none on a Sunday (the branch is shut then), one a little short.
        const Json past = closed.at("/history");
        QVERIFY(past.size() >= 20 && past.size() <= 30);
        int short_ = 0;
        for (const Json& day : past) {
            QCOMPARE(dumped(day["status"]), dumped(Json("closed")));
            // Qt numbers the days of the week from Monday as 1 to Sunday as 7.
            QVERIFY(QDate::fromString(QString::fromStdString(day["businessDate"]), Qt::ISODate).dayOfWeek() != 7);
            short_ += day["difference"].get<std::string>().starts_with('-');
        }
        QVERIFY(short_ >= 1);
        // Once the day is closed, no entry in its list may be offered for undoing.
        for (const Json& m : closed.at("/register/movements"))
            QCOMPARE(dumped(m["canVoid"]), dumped(Json(false)));
    }

    // Each write in each state of the day: what is allowed answers with an object, the rest 409 and
    // writes nothing.
    void writesByState_data() {
        // "whenOpen" is the status wanted from Indiranagar and "whenClosed" the one from
        // Koramangala. "{id}" in a path is filled in by the test with an entry of the branch being
        // tried.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("whenOpen");
        QTest::addColumn<int>("whenClosed");
        const QString amount = R"({"openingBalance": "1500.00"})";
        const QString count = R"({"countedClosing": "1000.00"})";
        const QString entry = R"({"type": "pay_in", "amount": "100.00", "note": "Float top-up"})";
        // Opening is the mirror image of closing: it needs a day that is not open. In this table
        // 201 marks something created, a day or an entry, and 200 a change to what exists.
        QTest::newRow("open") << "POST" << "/open" << amount << 409 << 201;
        QTest::newRow("close") << "POST" << "/close" << count << 200 << 409;
        // Correcting the count shares its path with closing and differs only in the method: POST
        // needs an open day, PATCH a closed one.
        QTest::newRow("correct count") << "PATCH" << "/close" << count << 409 << 200;
        QTest::newRow("reopen") << "POST" << "/reopen" << "{}" << 409 << 200;
        QTest::newRow("correct opening") << "PATCH" << "/opening" << amount << 200 << 409;
        QTest::newRow("cash in") << "POST" << "/movements" << entry << 201 << 409;
        QTest::newRow("edit entry") << "PATCH" << "/movements/{id}" << entry << 200 << 409;
        QTest::newRow("undo entry") << "POST" << "/movements/{id}/void" << "{}" << 200 << 409;
    }
    void writesByState() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, whenOpen);
        QFETCH(int, whenClosed);
        const std::string token = owner();
        // Finds the branch's newest entry that is not voided, since an undone one would be refused
        // for its own reason and hide the effect of the day's state. The lock ends with the
        // lambda, before the request goes out.
        auto idOfEntry = [&](int branch) {
            auto lock = m_server->store().lock();
            return lock.db()
                .integer("SELECT m.id FROM cash_movements m JOIN cash_registers r ON r.id = m.register_id "
                         "WHERE r.branch_id = ? AND m.voided = 0 ORDER BY m.id DESC LIMIT 1",
                         demo().branchIds[static_cast<size_t>(branch)])
                .value_or(999999);
        };
        // Koramangala's day gets an entry before it closes, so the closed day has one to try.
        const std::string token2 = token;
        // The order is fixed by the rules under test: a closed day takes no entries, so it has to
        // be reopened, given its entry and closed again.
        QCOMPARE(send("POST", till(1) + "/reopen", Json::object(), token).status, 200);
        QCOMPARE(send("POST", till(1) + "/movements",
                      Json{{"type", "pay_in"}, {"amount", "5.00"}, {"note", "Coins"}}, token)
                     .status,
                 201);
        QCOMPARE(send("POST", till(1) + "/close", Json{{"countedClosing", "100.00"}}, token).status, 200);

        for (int branch : {0, 1}) {
            QString p = path;
            // Looked up for each branch in turn, because an entry is only known under its own
            // drawer.
            p.replace("{id}", QString::number(idOfEntry(branch)));
            // Taken anew for each branch: the request to the open drawer may rightly have changed
            // the tables just before.
            const QString before = fingerprint();
            Answer answer = client().send(method.toStdString(), till(branch) + p.toStdString(), body.toStdString(),
                                          token2);
            const int wanted = branch == 0 ? whenOpen : whenClosed;
            QCOMPARE(answer.status, wanted);
            // Refusals must carry a JSON object as well, since the code and the message are read
            // from it.
            QVERIFY(answer.json.is_object());
            if (wanted == 409) {
                QCOMPARE(answer.code(), QString("invalid_state"));
                QVERIFY(!answer.message().isEmpty());
                QCOMPARE(fingerprint(), before);
            }
        }
    }

    // A pay-out may empty the drawer but not more; an edit counts the entry's own amount back first; a
    // short reason, a zero amount and a double press are refused and write nothing.
    void payOutLimits() {
        const std::string token = owner();
        const std::int64_t expected = minor(client().get(till(0), token).at("/register/expectedBalance"));
        // The reverse of minor() for amounts that are not negative. The extra "0" keeps two
        // decimals: 1205 becomes "12.05", where plain joining would give "12.5".
        auto amount = [](std::int64_t m) { return std::to_string(m / 100) + "." + (m % 100 < 10 ? "0" : "") +
                                                  std::to_string(m % 100); };
        const QString before = fingerprint();
        // One hundredth above the balance, the smallest amount that must fail.
        Answer tooMuch = client().post(
            till(0) + "/movements", Json{{"type", "pay_out"}, {"amount", amount(expected + 1)}, {"note", "Bank"}},
            token);
        QCOMPARE(tooMuch.status, 422);
        // Only the start is compared, because the figure that follows depends on the demo's
        // balance.
        QVERIFY(tooMuch.message().startsWith("The drawer should only have \u20b9"));
        QCOMPARE(tooMuch.fieldKeys(), QStringList{"amount"});
        // Both faults are reported in one answer. The blanks around "ab" do not count towards its
        // length: " ab " has four characters, as many as "Bank", which is accepted below.
        Answer shortNote = client().post(
            till(0) + "/movements", Json{{"type", "pay_in"}, {"amount", "0.00"}, {"note", " ab "}}, token);
        QCOMPARE(shortNote.status, 422);
        QCOMPARE(shortNote.fieldKeys(), (QStringList{"amount", "note"}));
        QCOMPARE(fingerprint(), before);

        // Exactly the whole balance goes through, leaving 0.00.
        Answer all = client().post(
            till(0) + "/movements", Json{{"type", "pay_out"}, {"amount", amount(expected)}, {"note", " Bank "}}, token);
        QCOMPARE(all.status, 201);
        Answer again = client().post(
            till(0) + "/movements", Json{{"type", "pay_out"}, {"amount", amount(expected)}, {"note", "Bank"}}, token);
        QCOMPARE(again.status, 422); // a real second pay-out: more than the drawer now holds
        Answer now = client().get(till(0), token);
        QCOMPARE(dumped(now.at("/register/expectedBalance")), dumped(Json("0.00")));
        // The newest entry is last in the list, and its note has lost the blanks it was sent with.
        QCOMPARE(dumped(now.at("/register/movements").back()["note"]), dumped(Json("Bank")));
        QCOMPARE(dumped(now.at("/register/movements").back()["amount"]), dumped(Json("-" + amount(expected))));

        // Editing that pay-out into one a hundredth larger is refused; into a pay-in, fine.
        const std::string path = till(0) + "/movements/" + std::to_string(all.at("/movement/id").get<std::int64_t>());
        // The drawer holds 0.00 now, so this passes only because the entry's own amount is put
        // back before the check: 0.00 plus the old amount covers the same amount again.
        QCOMPARE(send("PATCH", path, Json{{"type", "pay_out"}, {"amount", amount(expected)}, {"note", "Bank run"}}, token)
                     .status,
                 200);
        // With the old amount put back there is still one hundredth too little.
        QCOMPARE(
            send("PATCH", path, Json{{"type", "pay_out"}, {"amount", amount(expected + 1)}, {"note", "Bank"}}, token)
                .status,
            422);
        // Undoing works once. The repeat is refused, so the cash is not put back twice, as the
        // balance below shows.
        QCOMPARE(send("POST", path + "/void", Json::object(), token).status, 200);
        QCOMPARE(send("POST", path + "/void", Json::object(), token).status, 409);
        QCOMPARE(dumped(client().get(till(0), token).at("/register/expectedBalance")), dumped(Json(amount(expected))));
        // An entry of another branch's drawer is unknown there.
        QCOMPARE(send("POST", till(1) + "/reopen", Json::object(), token).status, 200);
        // Keeps the "/movements/<id>" tail and puts it behind the other branch's drawer. That day
        // was reopened first, which rules out the 409 of a closed day, so the 404 can only be
        // about the entry.
        const std::string elsewhere = till(1) + path.substr(till(0).size());
        QCOMPARE(send("PATCH", elsewhere, Json{{"type", "pay_in"}, {"amount", "1.00"}, {"note", "Coins"}}, token).status,
                 404);
    }

    // A closed day's figures never change. Indiranagar's day (its drawer paid 180.00, 120.00 and 340.00 of
    // expenses) is closed balanced; a later change of one of those expenses is booked in the drawer open
    // then, or refused while none is. More cash than the drawer holds never leaves it.
    void closedDayStaysClosed_data() {
        QTest::addColumn<QString>("opening"); // of the next day, "" = none opened
        QTest::addColumn<QString>("change");  // "delete", an amount for the 120.00 one, or "text"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("inOut");    // the open day's, after the change
        QTest::addColumn<QString>("expenses"); // the open day's cashExpenses, after the change
        QTest::newRow("delete, no drawer open") << "" << "delete" << 409 << "" << "";
        QTest::newRow("edit, no drawer open") << "" << "1200.00" << 409 << "" << "";
        // A new description moves no cash, so it needs no open drawer.
        QTest::newRow("description only, no drawer open") << "" << "text" << 200 << "" << "";
        // The 180.00 expense is deleted, and its cash comes into the new day as cash in, not as a
        // negative expense.
        QTest::newRow("delete: cash back today") << "500.00" << "delete" << 200 << "180.00" << "0.00";
        // From 120.00 down to 20.00 gives 100.00 back.
        QTest::newRow("edit down: the rest back today") << "500.00" << "20.00" << 200 << "100.00" << "0.00";
        // From 120.00 up to 1200.00 takes 1080.00 more, booked as an expense of the open day; only
        // the increase is charged to it.
        QTest::newRow("edit up: more out today") << "2000.00" << "1200.00" << 200 << "0.00" << "1080.00";
        // The same 1080.00 increase against a drawer of 500.00 is refused, and neither figure
        // moves.
        QTest::newRow("edit up beyond the drawer") << "500.00" << "1200.00" << 422 << "0.00" << "0.00";
    }
    void closedDayStaysClosed() {
        QFETCH(QString, opening);
        QFETCH(QString, change);
        QFETCH(int, status);
        QFETCH(QString, inOut);
        QFETCH(QString, expenses);
        const std::string token = owner();
        const Json day = client().get(till(0), token).at("/register");
        // Counting exactly the expected balance closes the day with a difference of 0.00, the
        // figure that must survive every change below.
        QCOMPARE(send("POST", till(0) + "/close", Json{{"countedClosing", day["expectedBalance"]}}, token).status, 200);
        // Finds the closed day wherever it now stands: still the current register while nothing
        // newer is open, otherwise the first day of the history.
        const auto closedDay = [&] {
            const Answer now = client().get(till(0), token);
            const Json& reg = now.at("/isOpen").get<bool>() ? now.at("/history/0") : now.at("/register");
            return dumped(reg["difference"]);
        };
        QCOMPARE(closedDay(), dumped(Json("0.00")));
        if (!opening.isEmpty())
            QCOMPARE(send("POST", till(0) + "/open", Json{{"openingBalance", opening.toStdString()}}, token).status, 201);

        // Deleting takes the 180.00 expense; the other changes take the 120.00 one.
        const std::string which = change == "delete" ? "Milk and tea for the day" : "Auto fare for a product pick-up";
        std::int64_t id = 0, category = 0;
        std::string date;
        {
            // The edit below sends the category and date along, so they are read here to be sent
            // back unchanged. The block frees the lock before the next request.
            auto lock = m_server->store().lock();
            auto row = lock.db().query("SELECT id, category_id, date FROM expenses WHERE description = ?", which);
            QVERIFY(row.step());
            id = row.integer(0);
            category = row.integer(1);
            date = row.text(2);
        }
        // The list says which day's drawer paid it and whether a register of its branch is open to take a change.
        const Answer listed = client().get(b() + "/expenses?from=" + date + "&to=" + date, token);
        Json row;
        for (const Json& e : listed.json["expenses"])
            if (e["id"] == id)
                row = e;
        // The expense still points to the day that paid it, even when a newer drawer is open.
        QCOMPARE(dumped(row["drawerDay"]), dumped(day["businessDate"]));
        QCOMPARE(row["registerOpen"].get<bool>(), !opening.isEmpty());
        const std::string path = b() + "/expenses/" + std::to_string(id);
        Answer answer;
        // Deleting has no body. The edit sends the full set of fields, so that only the amount or
        // only the description differs from what is stored.
        if (change == "delete")
            answer = client().send("DELETE", path, "", token);
        else
            answer = send("PATCH", path,
                          Json{{"categoryId", category},
                               {"date", date},
                               {"amount", change == "text" ? "120.00" : change.toStdString()},
                               {"description", change == "text" ? "Auto fare to the wholesaler" : which},
                               {"vendor", nullptr}},
                          token);
        QCOMPARE(answer.status, status);
        if (status == 422) {
            QCOMPARE(answer.fieldKeys(), QStringList{"amount"});
            // The limit named is the balance of the drawer open now, not that of the day that
            // first paid the expense.
            QCOMPARE(answer.message(), QString::fromUtf8("The drawer should only have \u20b9500. Take out \u20b9500 or less."));
        }
        if (status == 409)
            QVERIFY(answer.message().contains("Open the cash register"));
        // Checked whatever the answer was, accepted or refused.
        QCOMPARE(closedDay(), dumped(Json("0.00")));
        if (!opening.isEmpty()) {
            const Json open = client().get(till(0), token).at("/register");
            if (change == "delete")  // the day whose drawer took the cash back
                QCOMPARE(dumped(answer.at("/cashBackOn")), dumped(open["businessDate"]));
            QCOMPARE(QString::fromStdString(open["cashInOut"]), inOut);
            QCOMPARE(QString::fromStdString(open["cashExpenses"]), expenses);
            // The new day must add up by itself. For the edit up, with no sales or refunds:
            // 2000.00 - 1080.00 = 920.00.
            QCOMPARE(minor(open["expectedBalance"]), minor(open["openingBalance"]) + minor(open["cashSales"]) -
                                                         minor(open["cashRefunds"]) - minor(open["cashExpenses"]) +
                                                         minor(open["cashInOut"]));
        }
    }

    // Cash paid out for an expense or a purchase is held to what the drawer should have, as a pay-out is;
    // undoing a pay-in never leaves the drawer below nothing without a word. Refusals write nothing.
    void drawerCashIsHeld() {
        const std::string token = owner();
        // Starting a new day with a set float makes the balance 200.00, whatever the demo's
        // figures are.
        QCOMPARE(send("POST", till(0) + "/close", Json{{"countedClosing", "0.00"}}, token).status, 200);
        QCOMPARE(send("POST", till(0) + "/open", Json{{"openingBalance", "200.00"}}, token).status, 201);
        // Run on the spot, so the lock lasts only for the query. An id of 0 stands for nothing
        // found.
        const std::int64_t category = [&] {
            auto lock = m_server->store().lock();
            return lock.db().integer("SELECT id FROM expense_categories WHERE business_id = ? AND name = 'Supplies'",
                                     demo().salonId).value_or(0);
        }();
        const std::int64_t product = [&] {
            auto lock = m_server->store().lock();
            return lock.db().integer("SELECT id FROM products WHERE business_id = ? ORDER BY id LIMIT 1",
                                     demo().salonId).value_or(0);
        }();
        // Taken from the open day, so the expense carries the service's own business date rather
        // than this machine's.
        const std::string today = client().get(till(0), token).at("/register/businessDate");
        // The last argument is 24 letters, chosen by the first digit of the amount: e for "200.01"
        // and f for "150.00", so the two posts do not share a value.
        const auto expense = [&](const char* amount) {
            return client().post(b() + "/expenses",
                                 Json{{"branchId", demo().branchIds[0]}, {"categoryId", category}, {"date", today},
                                      {"amount", amount}, {"description", "Cotton rolls"}, {"paymentMethod", "cash"},
                                      {"fromCashRegister", true}},
                                 token, std::string(24, amount[0] == '2' ? 'e' : 'f'));
        };
        const QString drawer = QString::fromUtf8("The drawer should only have \u20b9200. Take out \u20b9200 or less.");
        // Packs three row counts into one number: 2 expenses, 3 purchases and 4 drawer expenses
        // give 2003004. The parts stay apart while the last two counts are below 1000. It covers
        // the tables that fingerprint() leaves out.
        const auto written = [&] {
            auto lock = m_server->store().lock();
            return lock.db()
                .integer("SELECT (SELECT COUNT(*) FROM expenses) * 1000000 + (SELECT COUNT(*) FROM purchases) * 1000 + "
                         "(SELECT COUNT(*) FROM cash_drawer_expenses)")
                .value_or(0);
        };
        const std::int64_t rows = written();
        const QString before = fingerprint();
        Answer tooMuch = expense("200.01");
        QCOMPARE(tooMuch.status, 422);
        QCOMPARE(tooMuch.message(), drawer);
        QCOMPARE(tooMuch.fieldKeys(), QStringList{"amount"});
        // One unit at 430.00 against 200.00 in the drawer. The whole purchase has to fail, not
        // just the expense recorded with it, which is why purchases are counted too.
        Answer purchase = client().post(
            b() + "/branches/" + std::to_string(demo().branchIds[0]) + "/purchases",
            Json{{"items", Json::array({Json{{"productId", product}, {"quantity", "1"}, {"unitCost", "430.00"}}})},
                 {"recordExpense", true},
                 {"paymentMethod", "cash"},
                 {"fromCashRegister", true}},
            token, std::string(24, 'p'));
        QCOMPARE(purchase.status, 422);
        QCOMPARE(purchase.message(), drawer);
        QCOMPARE(fingerprint(), before);
        QCOMPARE(written(), rows);
        QCOMPARE(dumped(client().get(till(0), token).at("/register/expectedBalance")), dumped(Json("200.00")));
        // The same kind of expense within the limit passes, so the refusal above was about the
        // amount.
        QCOMPARE(expense("150.00").status, 201);

        // 50.00 left: a pay-in of 100.00 then 120.00 out leaves 30.00; undoing the pay-in would leave −70.00.
        Answer in = client().post(till(0) + "/movements", Json{{"type", "pay_in"}, {"amount", "100.00"}, {"note", "Coins"}},
                                  token);
        QCOMPARE(in.status, 201);
        QCOMPARE(client().post(till(0) + "/movements", Json{{"type", "pay_out"}, {"amount", "120.00"}, {"note", "Bank"}},
                               token)
                     .status,
                 201);
        const std::string entry = till(0) + "/movements/" + std::to_string(in.at("/movement/id").get<std::int64_t>());
        const QString held = fingerprint();
        // An undo has no amount to correct, so it is refused as a conflict with 409, while the
        // edit below gets 422 on its amount field.
        Answer undo = send("POST", entry + "/void", Json::object(), token);
        QCOMPARE(undo.status, 409);
        QCOMPARE(undo.message(),
                 QString::fromUtf8("Undoing this entry would leave the drawer short by \u20b970. Correct the later entries first."));
        // 30.00 - 100.00 + 60.00 would be -10.00.
        Answer smaller = send("PATCH", entry, Json{{"type", "pay_in"}, {"amount", "60.00"}, {"note", "Coins"}}, token);
        QCOMPARE(smaller.status, 422);
        QCOMPARE(smaller.fieldKeys(), QStringList{"amount"});
        QCOMPARE(fingerprint(), held);
        QCOMPARE(dumped(client().get(till(0), token).at("/register/expectedBalance")), dumped(Json("30.00")));
        // 30.00 - 100.00 + 70.00 is exactly 0.00: an empty drawer is allowed, one below nothing is
        // not.
        QCOMPARE(send("PATCH", entry, Json{{"type", "pay_in"}, {"amount", "70.00"}, {"note", "Coins"}}, token).status, 200);
        QCOMPARE(dumped(client().get(till(0), token).at("/register/expectedBalance")), dumped(Json("0.00")));
    }

    // The close counts what should be there; the count can be corrected; reopening clears it; a new day
    // starts from the last count.
    void dayCycle() {
        const std::string token = owner();
        const std::int64_t expected = minor(client().get(till(0), token).at("/register/expectedBalance"));
        // A thousands comma is accepted and read as 1000.00, which is the 100000 hundredths used
        // below.
        QCOMPARE(send("POST", till(0) + "/close", Json{{"countedClosing", "1,000"}}, token).status, 200);
        Answer closed = client().get(till(0), token);
        QCOMPARE(dumped(closed.at("/isOpen")), dumped(Json(false)));
        QCOMPARE(minor(closed.at("/register/difference")), 100000 - expected);
        // Text that is no number and a negative count are both refused, and the correction after
        // them still goes through.
        QCOMPARE(send("PATCH", till(0) + "/close", Json{{"countedClosing", "abc"}}, token).status, 422);
        QCOMPARE(send("PATCH", till(0) + "/close", Json{{"countedClosing", "-5.00"}}, token).status, 422);
        QCOMPARE(send("PATCH", till(0) + "/close", Json{{"countedClosing", "1200.00"}}, token).status, 200);
        QCOMPARE(dumped(client().get(till(0), token).at("/suggestedOpening")), dumped(Json("1200.00")));
        QCOMPARE(send("POST", till(0) + "/reopen", Json::object(), token).status, 200);
        Answer reopened = client().get(till(0), token);
        QCOMPARE(dumped(reopened.at("/isOpen")), dumped(Json(true)));
        QVERIFY(reopened.at("/register/countedClosing").is_null());
        // The reopened day is the current register again and is not listed among the past days.
        QCOMPARE(int(reopened.at("/history").size()), 45);
        // Zero is a valid count and a valid opening, not a missing value.
        QCOMPARE(send("POST", till(0) + "/close", Json{{"countedClosing", "0.00"}}, token).status, 200);
        QCOMPARE(send("POST", till(0) + "/open", Json{{"openingBalance", "0.00"}}, token).status, 201);
        Answer next = client().get(till(0), token);
        // Opening a new day moves the closed one into the history, at the front. The new drawer
        // starts without entries, although the last one was closed only a moment ago.
        QCOMPARE(int(next.at("/history").size()), 46);
        QCOMPARE(dumped(next.at("/history/0/countedClosing")), dumped(Json("0.00")));
        QCOMPARE(next.at("/register/movements").size(), size_t(0));
    }

    // A drawer opened two minutes before midnight on the salon's clocks belongs to that local day, not
    // to the UTC one, and keeps it after midnight.
    void businessDayNearMidnight() {
        // Asia/Kolkata is UTC+05:30 all year: find the next 23:58 there.
        const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        // Shifts the UTC seconds by 5.5 hours, so that whole multiples of 86400 fall on local
        // midnights.
        const std::int64_t local = now + 19800;
        // Rounds down to the last local midnight, goes on to the next and steps back 120 seconds.
        // For a local value of 100000 that is 86400 + 86400 - 120 = 172680, so the clock moves on
        // by 72680.
        const std::int64_t target = (local / 86400) * 86400 + 86400 - 120;
        m_server->advanceClock(std::chrono::seconds(target - local));
        const std::string token = owner();
        // Koramangala is used because its drawer starts closed and can be opened without closing
        // anything first.
        QCOMPARE(send("POST", till(1) + "/open", Json{{"openingBalance", "100.00"}}, token).status, 201);
        Answer opened = client().get(till(1), token);
        // The target is already in local seconds, so the division gives the local day counted from
        // 1970-01-01.
        const std::int64_t localDays = target / 86400;
        const QString date = QDate(1970, 1, 1).addDays(localDays).toString(Qt::ISODate);
        QCOMPARE(QString::fromStdString(opened.at("/register/businessDate")), date);
        // Five minutes on it is 00:03 of the next local day; the open drawer must still show the
        // date it was opened on.
        m_server->advanceClock(std::chrono::seconds(300));
        QCOMPARE(QString::fromStdString(client().get(till(1), owner()).at("/register/businessDate")), date);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below is required because a
// Q_OBJECT class is defined in this source file instead of a header.
QTEST_GUILESS_MAIN(TestDevServerCash)
#include "test_devserver_cash.moc"
