// Reviews and offers in the stand-in service: who may read and write them, the demo salon's share, the
// salon's reply and reports, every refusal of an offer with its one message, an offer's life from new to
// ended, its state as the days pass, and codes used on bills.

#include "devserver/service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QDate>
#include <QLocale>
#include <QTest>

#include <chrono>
#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// The fixture hands this to DemoSalon once, in its constructor, so no test has to pass a password
// when it signs somebody in.
const std::string kPassword = "salon-test-2468";

// Turns the single quotes of the test tables into JSON's double quotes, so {'value':'0'} is read
// as {"value":"0"}. Every apostrophe is replaced, so a text value in a row must not contain one.
// The text is taken by value because replace() changes it in place. Text that is not JSON throws,
// and that includes an empty string.
Json parse(QString text) {
    return Json::parse(text.replace('\'', '"').toStdString());
}

// QCOMPARE wants the same type on both sides and prints QStrings readably when they differ. The
// conversion reads UTF-8, so a rupee sign in a message survives it.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// All the tests share one running service, and Qt Test runs the slots in the order they are
// declared, so what one test writes is still there for the next. demoReviews has to run before
// replyAndReport adds a report, and demoOffers reads the seeded offers before lifecycle and
// couponLimits add their own. stateByClock moves the clock and cannot be undone, so a new test
// belongs above it. QObject has to stay the first base for moc.
class TestDevServerOffers : public QObject, DemoSalon {
    Q_OBJECT

  public:
    TestDevServerOffers() : DemoSalon(kPassword) {}

  private:
    // Number of the last bill key used. It runs on across tests and data rows, because Qt Test
    // uses one object for them all.
    int m_keys = 0;

    // Puts four counts into one string, in the order offers/active offers/answered
    // reviews/reports, so a test can compare the state before and after a request in one step. A
    // new offer moves the first number and a pause lowers the second. A changed name or amount
    // moves none of them, so a test of edits has to read the offer itself.
    QString counts() {
        return QStringLiteral("%1/%2/%3/%4")
            .arg(one("SELECT COUNT(*) FROM offers"))
            .arg(one("SELECT COUNT(*) FROM offers WHERE status = 'active'"))
            .arg(one("SELECT COUNT(*) FROM reviews WHERE reply IS NOT NULL"))
            .arg(one("SELECT COUNT(*) FROM review_reports"));
    }
    // Asks the service afresh on every call, so the result shows the state after the latest
    // request. The list is returned by value because the answer it comes from is gone when the
    // function returns.
    Json offers(const std::string& token) { return client().get(b() + "/offers", token).json["offers"]; }
    // Finds the first listed offer with exactly this code, in upper case as the service keeps it.
    // A code can belong to several offers once an ended one's code is used again, so lifecycle
    // looks its own offer up by id instead.
    Json offerNamed(const std::string& token, const std::string& code) {
        // The loop keeps the list returned by offers() alive until it ends, and the match is
        // copied out.
        for (const Json& offer : offers(token))
            if (offer["code"] == code)
                return offer;
        // Null stands for "not listed". Reading a string or number from a field of it throws, but
        // asking whether such a field is null succeeds, so a test that expects a null field must
        // first know that the offer is there.
        return Json();
    }
    // The business day, read off the demo's Diwali offer (it started 60 days ago).
    QDate today(const std::string& token) {
        // A start of 2025-01-01 gives 2025-03-02 as today. The day comes from the service and not
        // from the computer's calendar, because the offers are judged by the service's clock. The
        // sum holds only until that clock is moved, so stateByClock calls this first.
        return QDate::fromString(q(offerNamed(token, "DIWALI20")["startsOn"].get<std::string>()), Qt::ISODate)
            .addDays(60);
    }
    // A complete offer that the service accepts as it stands, 10 percent off everything for
    // everybody; tests change the fields they are about. Null means no cap or no limit, and an
    // empty weekday list sets no days. The dates have to enclose the service's business day,
    // because the tests expect these offers to be live at once.
    static Json newOffer(const std::string& code) {
        return Json{{"name", "Test " + code}, {"code", code}, {"type", "percent"}, {"value", "10"},
                    {"maxDiscount", nullptr}, {"minAmount", "0"}, {"startsOn", "2024-01-01"},
                    {"endsOn", "2030-12-31"}, {"weekdays", Json::array()}, {"audience", "all"},
                    {"appliesTo", "all"}, {"perCustomerLimit", nullptr}, {"usageLimit", nullptr},
                    {"showInMarketplace", true}};
    }
    std::string offerId(const std::string& token, const std::string& code) {
        return std::to_string(offerNamed(token, code)["id"].get<std::int64_t>());
    }
    // A quick sale at the first branch: the "Groom ready" package (500.00) and a charge, with a code.
    Answer bill(const std::string& token, const std::string& code) {
        // Looked up by name, so the test does not depend on the ids the seed hands out.
        const auto package = one("SELECT id FROM packages WHERE name = 'Groom ready'");
        // Makes a 24-character key, "offerbill" and 15 digits padded with zeros, ending in 1 for
        // the first bill and 2 for the second. Every bill needs a new one, since a repeated key
        // could bring back the earlier bill's answer instead of trying the code again.
        const std::string fresh = QStringLiteral("offerbill%1").arg(++m_keys, 15, 10, QLatin1Char('0')).toStdString();
        // The package is sent at 1.00 on purpose: the discounts the tests expect are worked out on
        // 500.00, so the service has to use its own price. The bill names no customer and has no
        // payments. FIRSTVISIT is refused because of the former.
        return client().post(br() + "/invoices",
                             Json{{"items",
                                   {Json{{"type", "charge"}, {"description", "Travel"}, {"unitPrice", "200.00"}},
                                    Json{{"type", "package"}, {"packageId", package}, {"unitPrice", "1.00"}}}},
                                  {"couponCode", code},
                                  {"payments", Json::array()}},
                             token, fresh);
    }

  private slots:
    void initTestCase() { startSalon(); }
    void cleanupTestCase() { stopSalon(); }

    // The receptionist reads the reviews but answers none and has no offers; a stylist has neither; nobody
    // reaches another salon's review or offer; a refusal changes nothing.
    void permissions_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("method");
        // Paths are relative to a salon. {r} and {o} stand for a real review and offer id, filled
        // in when the row runs, and a leading /other sends the row to the owner's second salon.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        const QString reply = "/reviews/{r}/reply", report = "/reviews/{r}/report", offer = "/offers/{o}";
        // These bodies are well formed, so a 403 or 404 in their rows comes from who is asking or
        // what is addressed and not from the body.
        const QString pause = "{'status':'paused'}", answer = "{'body':'Thanks!'}", why = "{'reason':'fake review'}";
        QTest::newRow("receptionist reads reviews") << "receptionist" << "GET" << "/reviews" << "" << 200;
        QTest::newRow("receptionist replies to none") << "receptionist" << "POST" << reply << answer << 403;
        QTest::newRow("receptionist reports none") << "receptionist" << "POST" << report << why << 403;
        QTest::newRow("receptionist has no offers") << "receptionist" << "GET" << "/offers" << "" << 403;
        // An empty offer would fail the field checks too, so 403 here shows that the right to make
        // offers is checked before the body.
        QTest::newRow("receptionist makes none") << "receptionist" << "POST" << "/offers" << "{}" << 403;
        QTest::newRow("receptionist pauses none") << "receptionist" << "PATCH" << offer << pause << 403;
        QTest::newRow("receptionist ends none") << "receptionist" << "DELETE" << offer << "" << 403;
        QTest::newRow("stylist reads no reviews") << "stylist" << "GET" << "/reviews" << "" << 403;
        QTest::newRow("stylist has no offers") << "stylist" << "GET" << "/offers" << "" << 403;
        QTest::newRow("manager keeps offers") << "manager" << "GET" << "/offers" << "" << 200;
        // The empty reason is deliberate: 422 instead of 403 shows that the manager may report,
        // and the row still writes nothing that later tests would count.
        QTest::newRow("manager reports") << "manager" << "POST" << report << "{'reason':''}" << 422;
        // The receptionist of the demo salon asks at a salon she does not belong to. The answer is
        // 404 and not 403, so it does not tell her that the salon exists.
        QTest::newRow("stranger to the salon") << "stranger" << "GET" << "/reviews" << "" << 404;
        // The owner may enter both salons, so this refusal comes from the review belonging to the
        // other one and not from a missing right.
        QTest::newRow("another salon's review") << "owner" << "POST" << "/other" + reply << answer << 404;
        QTest::newRow("another salon's offer") << "owner" << "PATCH" << "/other" + offer << pause << 404;
        QTest::newRow("no such offer") << "owner" << "DELETE" << "/offers/999999" << "" << 404;
        QTest::newRow("no token") << "nobody" << "GET" << "/offers" << "" << 401;
    }
    void permissions() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        // A stranger falls through to the owner's token here and is given the receptionist's
        // further down, in token2. Nobody gets an empty string, which the service answers with
        // 401.
        const std::string token = who == "receptionist" ? as(demo().receptionistEmail)
                                  : who == "stylist"    ? as(demo().staffEmail)
                                  : who == "manager"    ? as(demo().managerEmail)
                                  : who == "nobody"     ? std::string()
                                                        : owner();
        std::string where = path.toStdString();
        std::string prefix = b();
        // The owner also owns the salon waiting for approval: its paths name records of the demo salon.
        if (where.rfind("/other", 0) == 0) {
            // Cutting 6 characters takes off "/other", so "/other/offers/{o}" becomes
            // "/offers/{o}" under the second salon's prefix.
            prefix = "/businesses/" + std::to_string(demo().pendingSalonId);
            where = where.substr(6);
        }
        // The stranger's row has no /other in its path, so its prefix is switched here.
        if (who == "stranger")
            prefix = "/businesses/" + std::to_string(demo().pendingSalonId);
        // Real ids are needed: with an invented one, a 404 would only show that the record does
        // not exist.
        const std::string review = std::to_string(one("SELECT MIN(id) FROM reviews"));
        const std::string offer = std::to_string(one("SELECT id FROM offers WHERE code = 'DIWALI20'"));
        // Replaces the 3 characters of the placeholder. One replacement is enough, as no row uses
        // a placeholder twice.
        if (const auto at = where.find("{r}"); at != std::string::npos)
            where.replace(at, 3, review);
        if (const auto at = where.find("{o}"); at != std::string::npos)
            where.replace(at, 3, offer);
        // A row without a body must skip parse(), which throws on an empty text.
        const std::string sent = body.isEmpty() ? std::string() : parse(body).dump();
        const std::string token2 = who == "stranger" ? as(demo().receptionistEmail) : token;
        // Taken right before the request, so a difference afterwards can come only from the
        // request itself.
        const QString before = counts();
        const Answer answer = client().send(method.toStdString(), prefix + where, sent, token2);
        QCOMPARE(answer.status, status);
        // The rows that succeed are all reads, so the comparison matters for the refusals, which
        // must leave no trace.
        if (status >= 400)
            QCOMPARE(counts(), before);
    }

    // The demo's reviews: 24, newest first, 4.3 on average, 21 of four or five stars, four answered, one
    // hidden and one reported.
    void demoReviews() {
        // The counts below are those of the untouched seed, so this has to run before
        // replyAndReport.
        const Answer list = client().get(b() + "/reviews", owner());
        QCOMPARE(list.status, 200);
        const Json& reviews = list.json["reviews"];
        QCOMPARE(int(reviews.size()), 24);
        // With whole stars, 24 reviews cannot average exactly 4.3, as that would take a sum of
        // 103.2. The service therefore sends the figure rounded to one decimal: a sum of 103 gives
        // 4.29 and is shown as 4.3. QCOMPARE forgives only a tiny floating-point difference, so an
        // unrounded average would fail.
        QCOMPARE(list.json["average"].get<double>(), 4.3);
        // The hidden review is in the salon's own list and is counted here as well.
        QCOMPARE(list.json["count"].get<int>(), 24);
        QCOMPARE(list.json["positive"].get<int>(), 21);
        int replied = 0, hidden = 0, reported = 0;
        // Sorts after any present-day timestamp, so the first review passes the order check.
        std::string previous = "9999";
        for (const Json& review : reviews) {
            // Each condition adds 0 or 1 to its counter.
            replied += !review["reply"].is_null();
            hidden += review["status"] == "hidden";
            reported += review["reports"].get<int>() > 0;
            const std::string at = review["createdAt"].get<std::string>();
            // Timestamps written year first sort as text in the order of time. The comparison is
            // strict, so two reviews with the same time fail as well, and the message shows the
            // time at fault.
            QVERIFY2(at < previous, at.c_str());
            previous = at;
        }
        QCOMPARE(replied, 4);
        QCOMPARE(hidden, 1);
        QCOMPARE(reported, 1);
        QCOMPARE(q(reviews[0]["customerName"].get<std::string>()), QStringLiteral("Ananya Reddy"));
    }

    // A reply is written, changed and removed by null or an empty text; a report needs a reason and counts.
    void replyAndReport() {
        const std::string token = owner();
        // Takes a review without an answer, so the seeded replies stay as they are. The test
        // leaves it unanswered again, but its report stays.
        const std::string id = std::to_string(one("SELECT MIN(id) FROM reviews WHERE reply IS NULL"));
        const std::string path = b() + "/reviews/" + id;
        // Fetches the whole review again on each call, not just its reply, since the reports are
        // read through it too.
        auto replyOf = [&] {
            // The answer has a name so that it outlives the loop. Looping straight over a field of
            // a temporary answer could leave the loop reading freed memory.
            const Answer list = client().get(b() + "/reviews", token);
            for (const Json& review : list.json["reviews"])
                if (std::to_string(review["id"].get<std::int64_t>()) == id)
                    return review;
            return Json();
        };
        // The blanks around the text are sent on purpose; the next line expects them to be gone.
        QCOMPARE(client().post(path + "/reply", Json{{"body", "  Thank you, Ananya!  "}}, token).status, 200);
        QCOMPARE(q(replyOf()["reply"].get<std::string>()), QStringLiteral("Thank you, Ananya!"));
        QCOMPARE(client().post(path + "/reply", Json{{"body", nullptr}}, token).status, 200);
        QVERIFY(replyOf()["reply"].is_null());
        // Puts a reply back first. Without it the blank text would have nothing to remove, and the
        // check after it would prove nothing.
        QCOMPARE(client().post(path + "/reply", Json{{"body", "Again"}}, token).status, 200);
        QCOMPARE(client().post(path + "/reply", Json{{"body", "   "}}, token).status, 200);
        QVERIFY(replyOf()["reply"].is_null());
        // A text of 1001 characters is refused as a whole and not cut to fit.
        const Answer tooLong = client().post(path + "/reply", Json{{"body", std::string(1001, 'a')}}, token);
        QCOMPARE(tooLong.status, 422);
        QCOMPARE(tooLong.fieldKeys(), QStringList{"body"});
        // A missing body key is a malformed request, answered with 400, while a null is an order
        // to remove the reply. A client that forgets the key therefore cannot wipe a reply by
        // accident.
        QCOMPARE(client().post(path + "/reply", Json::object(), token).status, 400);

        // The text is 4 characters long but only 2 without its blanks, so the length is measured
        // after trimming.
        const Answer shortReason = client().post(path + "/report", Json{{"reason", " ab "}}, token);
        QCOMPARE(shortReason.status, 422);
        QCOMPARE(shortReason.str("/error/fields/reason"), QStringLiteral("Give a short reason (at least 3 letters)."));
        QCOMPARE(client().post(path + "/report", Json{{"reason", "  not our customer "}}, token).status, 200);
        // Exactly 1 also shows that the refused reason above was not counted.
        QCOMPARE(replyOf()["reports"].get<int>(), 1);
        // The lock is held until the test ends, so no request may follow it: the service works on
        // the same store. It is declared before the query so that the query is closed first.
        auto lock = m_server->store().lock();
        // The highest id is the report just made; the stored reason has lost its outer blanks.
        auto row = lock.db().query("SELECT reason FROM review_reports ORDER BY id DESC LIMIT 1");
        QVERIFY(row.step());
        QCOMPARE(q(row.text(0)), QStringLiteral("not our customer"));
    }

    // The demo's offers, one of each state.
    void demoOffers() {
        const std::string token = owner();
        // Each entry is a code and the state expected for it. The state is what the service works
        // out for today, unlike the stored status, which knows nothing of upcoming or expired.
        const QStringList expected = {"DIWALI20:live",   "FIRSTVISIT:live",  "WEEKDAY15:live",
                                      "MONSOON:paused",  "NEWYEAR25:upcoming", "SUMMER10:ended"};
        for (const QString& entry : expected) {
            // Splitting at the colon is unambiguous, since a code has only letters, digits, - and
            // _.
            const QStringList parts = entry.split(':');
            const Json offer = offerNamed(token, parts[0].toStdString());
            // Checked before any field is read, so a missing offer fails with its name and not
            // with an exception from the JSON library.
            QVERIFY2(!offer.is_null(), qPrintable(entry));
            QCOMPARE(q(offer["state"].get<std::string>()), parts[1]);
        }
        const Json diwali = offerNamed(token, "DIWALI20");
        // Values come back with two decimals, even when they are a percent.
        QCOMPARE(q(diwali["value"].get<std::string>()), QStringLiteral("20.00"));
        QCOMPARE(q(diwali["maxDiscount"].get<std::string>()), QStringLiteral("500.00"));
        // Compared with the bills themselves and not with a fixed number, so the seed may change
        // its bills. Cancelled bills do not count as uses.
        QCOMPARE(diwali["usedCount"].get<std::int64_t>(),
                 one("SELECT COUNT(*) FROM invoices WHERE coupon_code = 'DIWALI20' AND status <> 'cancelled'"));
        const Json first = offerNamed(token, "FIRSTVISIT");
        QCOMPARE(q(first["value"].get<std::string>()), QStringLiteral("200.00"));
        QCOMPARE(q(first["minAmount"].get<std::string>()), QStringLiteral("1000.00"));
        QCOMPARE(q(first["audience"].get<std::string>()), QStringLiteral("first_visit"));
        QVERIFY(first["maxDiscount"].is_null());
        const Json weekday = offerNamed(token, "WEEKDAY15");
        // Days are numbered from 1 for Monday, so this is Monday to Thursday. Comparing the dumped
        // text checks the order as well.
        QCOMPARE(q(weekday["weekdays"].dump()), QStringLiteral("[1,2,3,4]"));
        QCOMPARE(q(weekday["appliesTo"].get<std::string>()), QStringLiteral("services"));
        QVERIFY(!weekday["targetIds"].empty());
        // A paused offer has no link to share. A missing offer would read as null here too, so
        // this check leans on the loop above having found MONSOON.
        QVERIFY(offerNamed(token, "MONSOON")["salonLink"].is_null());
        QVERIFY(q(diwali["salonLink"].get<std::string>()).startsWith("http"));
    }

    // Each rule of an offer answers with its own message under its own key, and nothing is stored.
    void refusals_data() {
        QTest::addColumn<QString>("change");  // JSON merged over a good new offer
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        // A name of blanks counts as no name.
        QTest::newRow("no name") << "{'name':'  '}" << "name" << "Give the offer a name.";
        QTest::newRow("no code") << "{'code':''}" << "code" << "Give the offer a code, for example DIWALI20.";
        QTest::newRow("a blank in the code") << "{'code':'DI WALI'}" << "code"
                                             << "A code has only letters, digits, - and _, for example DIWALI20.";
        // Codes are compared without regard to case, and the message quotes the code in the form
        // the service keeps.
        QTest::newRow("a live offer's code in another case") << "{'code':'diwali20'}" << "code"
                                                             << "Another offer already uses the code DIWALI20.";
        // Pausing does not free a code. Ending does, as lifecycle shows with SUMMER10.
        QTest::newRow("a paused offer's code") << "{'code':'Monsoon'}" << "code"
                                               << "Another offer already uses the code MONSOON.";
        QTest::newRow("no type") << "{'type':'gift'}" << "type" << "Choose % off or \u20b9 off.";
        // This row and the next sit just outside the allowed range of 1 to 100.
        QTest::newRow("0 percent") << "{'value':'0'}" << "value" << "Enter the percent as a number from 1 to 100.";
        QTest::newRow("101 percent") << "{'value':'101'}" << "value" << "Enter the percent as a number from 1 to 100.";
        QTest::newRow("a word for the percent") << "{'value':'lots'}" << "value"
                                                << "Enter the percent as a number from 1 to 100.";
        // The type has to change along with the value, because the base offer is a percent and
        // would answer with the percent's message.
        QTest::newRow("fixed 0") << "{'type':'fixed','value':'0.00'}" << "value" << "Enter the amount off, for example 200.";
        QTest::newRow("fixed as typed, not an amount") << "{'type':'fixed','value':'2 hundred'}" << "value"
                                                       << "Enter the amount off, for example 200.";
        QTest::newRow("negative cap") << "{'maxDiscount':'-5.00'}" << "maxDiscount" << "The max discount cannot be below 0.";
        QTest::newRow("minimum not an amount") << "{'minAmount':'abc'}" << "minAmount"
                                               << "Enter the minimum bill as an amount, for example 1000.";
        // One day apart, the smallest gap that is the wrong way round.
        QTest::newRow("ends before it starts") << "{'startsOn':'2025-02-10','endsOn':'2025-02-09'}" << "endsOn"
                                               << "The offer cannot end before it starts.";
        // The date has the right form but is not in the calendar, so checking the pattern alone
        // would let it through.
        QTest::newRow("no such day") << "{'startsOn':'2025-02-30'}" << "startsOn" << "Choose the first day of the offer.";
        // One bad day refuses the whole list; the valid 1 is not kept.
        QTest::newRow("day 8") << "{'weekdays':[1,8]}" << "weekdays" << "Days are 1 (Monday) to 7 (Sunday).";
        QTest::newRow("audience") << "{'audience':'everyone'}" << "audience" << "Choose who can use the offer.";
        QTest::newRow("services without any") << "{'appliesTo':'services','targetIds':[]}" << "targetIds"
                                              << "Choose at least one service.";
        QTest::newRow("a service of no salon") << "{'appliesTo':'services','targetIds':[999999]}" << "targetIds"
                                               << "Choose services of this salon.";
        // Zero does not mean unlimited; leaving the limit out is done with null.
        QTest::newRow("limit 0") << "{'perCustomerLimit':0}" << "perCustomerLimit"
                                 << "Times per customer: enter a whole number above 0, or leave it empty.";
        // A fraction is refused and not cut down to 2.
        QTest::newRow("limit 2.5") << "{'usageLimit':2.5}" << "usageLimit"
                                   << "Total uses: enter a whole number above 0, or leave it empty.";
    }
    void refusals() {
        QFETCH(QString, change);
        QFETCH(QString, field);
        QFETCH(QString, message);
        // No offer has this code, so the code rules can fail only in rows that change the code.
        Json body = newOffer("FRESH1");
        // A merge patch replaces the keys it names and leaves the rest alone, so {'value':'0'}
        // still goes out with a good name, code and dates. An array is replaced whole. A null in a
        // row would remove the key instead of sending null, so these rows cannot test one.
        body.merge_patch(parse(change));
        const QString before = counts();
        const Answer answer = client().post(b() + "/offers", body, owner());
        QCOMPARE(answer.status, 422);
        QCOMPARE(answer.message(), message);
        // Exactly one key is expected, so a row must break one rule at a time.
        QCOMPARE(answer.fieldKeys(), QStringList{field});
        QCOMPARE(counts(), before);
    }

    // New (code kept in upper case; an ended offer's code is free again), paused, resumed, edited by its
    // keys alone, ended and still listed; an ended offer is not changed again.
    void lifecycle() {
        const std::string token = owner();
        // The demo's SUMMER10 has ended, which is why its code can be taken again. It is sent in
        // lower case to show that the service stores it in upper case.
        Json body = newOffer("summer10");
        body["type"] = "fixed";
        body["value"] = "1500.00";
        // Sent although the type is fixed: the service accepts the offer and drops the cap.
        body["maxDiscount"] = "300.00";
        // Sent out of order; they come back sorted as [1,7].
        body["weekdays"] = Json::array({7, 1});
        QCOMPARE(client().post(b() + "/offers", body, token).status, 201);
        Json made;
        // Two offers now have this code, so the status tells the new one from the demo's ended
        // one.
        for (const Json& offer : offers(token))
            if (offer["code"] == "SUMMER10" && offer["status"] != "ended")
                made = offer;
        QVERIFY(!made.is_null());
        QCOMPARE(q(made["value"].get<std::string>()), QStringLiteral("1500.00"));
        QVERIFY(made["maxDiscount"].is_null()); // a fixed amount has no cap
        QCOMPARE(q(made["weekdays"].dump()), QStringLiteral("[1,7]"));
        QCOMPARE(q(made["state"].get<std::string>()), QStringLiteral("live"));
        const std::string path = b() + "/offers/" + std::to_string(made["id"].get<std::int64_t>());
        // Looks the offer up by id, because its code no longer points to one offer. Each call asks
        // the service again.
        auto now = [&] {
            for (const Json& offer : offers(token))
                if (offer["id"] == made["id"])
                    return offer;
            return Json();
        };

        QCOMPARE(client().patch(path, Json{{"status", "paused"}}, token).status, 200);
        QCOMPARE(q(now()["state"].get<std::string>()), QStringLiteral("paused"));
        // Pausing and resuming go through the status, but ending does not: that takes a DELETE.
        QCOMPARE(client().patch(path, Json{{"status", "ended"}}, token).status, 422);
        QCOMPARE(client().patch(path, Json{{"status", "active"}}, token).status, 200);
        QCOMPARE(q(now()["state"].get<std::string>()), QStringLiteral("live"));
        // The type is sent along with the name to show that it is ignored without an error. The
        // name changes, while the type stays fixed and the value 1500.00.
        QCOMPARE(client().patch(path, Json{{"name", "Summer again"}, {"type", "percent"}}, token).status, 200);
        const Json edited = now();
        QCOMPARE(q(edited["name"].get<std::string>()), QStringLiteral("Summer again"));
        QCOMPARE(q(edited["type"].get<std::string>()), QStringLiteral("fixed"));
        QCOMPARE(q(edited["value"].get<std::string>()), QStringLiteral("1500.00"));

        // DELETE ends the offer and does not remove it, so now() still finds it afterwards.
        QCOMPARE(client().send("DELETE", path, {}, token).status, 200);
        QCOMPARE(q(now()["state"].get<std::string>()), QStringLiteral("ended"));
        // Ending is final: resuming is refused with 409, and so is a plain change of name.
        const Answer late = client().patch(path, Json{{"status", "active"}}, token);
        QCOMPARE(late.status, 409);
        QCOMPARE(late.code(), QStringLiteral("invalid_state"));
        QCOMPARE(client().patch(path, Json{{"name", "Too late"}}, token).status, 409);
        // Ending twice is harmless and succeeds both times, so a client may repeat the request.
        QCOMPARE(client().send("DELETE", path, {}, token).status, 200);
        QCOMPARE(q(now()["name"].get<std::string>()), QStringLiteral("Summer again"));
    }

    // A code on a bill: any case, the discount worked out by the service, the use counted (not once the
    // bill is cancelled); a code that cannot be used says why and makes no bill.
    void couponsOnBills_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        // The blanks and lower case are tidied away by the service. The discount is 20 % of the
        // 500.00 package, 100.00; counting the 200.00 charge as well would give 140.00. The
        // offer's cap of 500.00 is not reached.
        QTest::newRow("live, any case, 20 % of 500") << " diwali20 " << "";
        QTest::newRow("unknown") << "NOPE" << "No offer has the code NOPE.";
        // An ended code gets the same answer as an unknown one. The offer that lifecycle made with
        // this code has ended by now too, so neither of the two can match.
        QTest::newRow("ended") << "SUMMER10" << "No offer has the code SUMMER10.";
        QTest::newRow("paused") << "monsoon" << "The code MONSOON is paused.";
        // The message goes on with a date that depends on the day of the run, so the row gives
        // only its beginning.
        QTest::newRow("upcoming") << "NEWYEAR25" << "The code NEWYEAR25 starts on";
        QTest::newRow("first visit without a customer") << "FIRSTVISIT"
                                                        << "The code FIRSTVISIT is for a customer's bill: add the customer first.";
        // This offer is also limited to Monday to Thursday, so the reason given may depend on the
        // day of the run. The row holds the service to no more than the start of the message.
        QTest::newRow("services that are not on the bill") << "WEEKDAY15" << "The code WEEKDAY15 ";
    }
    void couponsOnBills() {
        QFETCH(QString, code);
        QFETCH(QString, refusal);
        const std::string token = owner();
        const std::int64_t billsBefore = one("SELECT COUNT(*) FROM invoices");
        // The demo's own bills already use this code, so the test compares with the count from
        // before and not with 1.
        const Json before = offerNamed(token, "DIWALI20");
        const Answer made = bill(token, code.toStdString());
        if (refusal.isEmpty()) {
            QCOMPARE(made.status, 201);
            QCOMPARE(made.str("/invoice/couponDiscount"), QStringLiteral("100.00"));
            const Json after = offerNamed(token, "DIWALI20");
            QCOMPARE(after["usedCount"].get<int>(), before["usedCount"].get<int>() + 1);
            const std::string id = std::to_string(made.at("/invoice/id").get<std::int64_t>());
            // Cancelling gives the use back, which also leaves the count as it was found.
            QCOMPARE(client().post(b() + "/invoices/" + id + "/cancel", Json{{"reason", "Wrong bill"}}, token).status, 200);
            QCOMPARE(offerNamed(token, "DIWALI20")["usedCount"].get<int>(), before["usedCount"].get<int>());
            // The checks below are for refused codes only.
            return;
        }
        QCOMPARE(made.status, 422);
        QCOMPARE(made.fieldKeys(), QStringList{"couponCode"});
        // A prefix match serves the full messages and the shortened ones alike, and the whole text
        // is printed when it fails.
        QVERIFY2(made.str("/error/fields/couponCode").startsWith(refusal), qPrintable(made.str("/error/fields/couponCode")));
        QCOMPARE(one("SELECT COUNT(*) FROM invoices"), billsBefore);
    }

    // Limits and the minimum bill, on offers of the test's own.
    void couponLimits() {
        const std::string token = owner();
        // One use in total, whoever the customer is; the limit per customer stays null.
        Json once = newOffer("ONCE");
        once["usageLimit"] = 1;
        QCOMPARE(client().post(b() + "/offers", once, token).status, 201);
        // The bill comes to 700.00 at most, well below this minimum.
        Json big = newOffer("BIGBILL");
        big["minAmount"] = "5000";
        QCOMPARE(client().post(b() + "/offers", big, token).status, 201);
        // More than the package and even more than the whole bill, so the discount has to be held
        // back.
        Json flat = newOffer("FLAT900");
        flat["type"] = "fixed";
        flat["value"] = "900";
        QCOMPARE(client().post(b() + "/offers", flat, token).status, 201);

        const Answer first = bill(token, "ONCE");
        QCOMPARE(first.status, 201);
        // 10 % of the package's 500.00; the charge is left out.
        QCOMPARE(first.str("/invoice/couponDiscount"), QStringLiteral("50.00"));
        // The first bill still stands, so its use counts and the limit of 1 is reached.
        QCOMPARE(bill(token, "ONCE").str("/error/fields/couponCode"), QStringLiteral("The code ONCE has been used up."));
        // The minimum was sent as 5000 and is quoted with two decimals.
        QCOMPARE(bill(token, "BIGBILL").str("/error/fields/couponCode"),
                 QStringLiteral("The code BIGBILL needs a bill of at least \u20b95000.00."));
        // A fixed amount takes off at most what it applies to (the package, not the charge).
        QCOMPARE(bill(token, "FLAT900").str("/invoice/couponDiscount"), QStringLiteral("500.00"));
        // Adds up what bills really got, 500.00, and not the 900 the offer promises.
        QCOMPARE(q(offerNamed(token, "FLAT900")["discountGiven"].get<std::string>()), QStringLiteral("500.00"));
    }

    // The state follows the business day: upcoming until the first day, live to the last, then expired.
    // (Last: it moves the service's clock on.)
    void stateByClock() {
        const std::string token = owner();
        // Read before the clock moves, since today() is right only until then.
        const QDate day = today(token);
        Json body = newOffer("SOON");
        // With today as 10 March, the offer runs on 11 and 12 March. The first jump of 24 hours
        // lands on the 11th, inside it, and the next of 48 hours on the 13th, a day past the end.
        // Jumps of whole days keep the time of day, so the result does not depend on when the test
        // is run.
        body["startsOn"] = day.addDays(1).toString(Qt::ISODate).toStdString();
        body["endsOn"] = day.addDays(2).toString(Qt::ISODate).toStdString();
        QCOMPARE(client().post(b() + "/offers", body, token).status, 201);
        QCOMPARE(q(offerNamed(token, "SOON")["state"].get<std::string>()), QStringLiteral("upcoming"));
        m_server->advanceClock(std::chrono::hours(24));
        // Signs in again after each jump and does not rely on a token taken before it, as the jump
        // may have outlived that token.
        QCOMPARE(q(offerNamed(owner(), "SOON")["state"].get<std::string>()), QStringLiteral("live"));
        m_server->advanceClock(std::chrono::hours(48));
        QCOMPARE(q(offerNamed(owner(), "SOON")["state"].get<std::string>()), QStringLiteral("expired"));
        // The expected date is put together by hand: no leading zero on the day and an English
        // short month whatever the computer's language, as in "12 Mar 2025."
        QCOMPARE(bill(owner(), "SOON").str("/error/fields/couponCode"),
                 QStringLiteral("The code SOON ended on ") + QString::number(day.addDays(2).day()) + " " +
                     QLocale(QLocale::English).monthName(day.addDays(2).month(), QLocale::ShortFormat) + " " +
                     QString::number(day.addDays(2).year()) + ".");
    }
};

// Runs without a GUI, so no display is needed. The moc file has to be included after the class
// because the class is declared in this source file.
QTEST_GUILESS_MAIN(TestDevServerOffers)
#include "test_devserver_offers.moc"
