// Bills, payments and refunds in the stand-in service: the refusals that must write nothing, the totals of
// a bill to the paisa, the amount format, replays under one Idempotency-Key, who may do what, the search.

#include "devserver/service_client.h"

#include "devserver/crypto.h"
#include "devserver/routes/billing/billing_invoices.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// Given to DemoSalon for the demo accounts and used again for the account made in strangerToken,
// so every sign-in here uses one password.
const std::string kPassword = "salon-test-2468";

// Lets the tests write JSON with single quotes and no escapes: {'a': '1.00'} is read as {"a":
// "1.00"}. All single quotes are swapped, so the texts themselves can't contain an apostrophe. The
// text is taken by value because the swap changes it.
Json parse(QString text) {
    return Json::parse(text.replace('\'', '"').toStdString());
}

// Every amount key of a bill and of its lines, payments, refunds and taxes.
void collectAmounts(const Json& invoice, QStringList& out) {
    // A key that is absent becomes the word "missing", which then fails the amount pattern in the
    // caller and is printed there, instead of being passed over.
    for (const char* key : {"subtotal", "couponDiscount", "discountTotal", "chargesTotal", "total", "paid", "balance"})
        out << QString::fromStdString(invoice.value(key, std::string("missing")));
    for (const Json& item : invoice["items"]) {
        out << QString::fromStdString(item["unitPrice"].get<std::string>())
            << QString::fromStdString(item["lineTotal"].get<std::string>());
        // A line without a discount carries null, which is allowed; a discount that is there has
        // to be an amount like the rest.
        if (!item["discount"].is_null())
            out << QString::fromStdString(item["discount"].get<std::string>());
    }
    for (const char* list : {"payments", "refunds", "taxBreakdown"})
        for (const Json& entry : invoice[list])
            out << QString::fromStdString(entry["amount"].get<std::string>());
}

} // namespace

// Each test, and each row of a data-driven one, gets its own freshly started salon from init and
// cleanup. So key letters, first ids and stock figures can be reused without one test disturbing
// another. Tests mostly write over HTTP with an Idempotency-Key and then look at the reply and,
// through one() or fingerprint(), at the database. QObject has to stay the first base, because moc
// requires it.
class TestDevServerBilling : public QObject, DemoSalon {
    Q_OBJECT

  public:
    TestDevServerBilling() : DemoSalon(kPassword) {}

  private:
    // What a refusal must leave as it was.
    QString fingerprint() {
        // Reads seven figures in one statement, so they belong to the same moment. Voiding and
        // cancelling add no row to payments or invoices, so those states are counted on their own,
        // and the sum of balances catches a payment booked against a bill. The sums are in paisa.
        auto lock = m_server->store().lock();
        auto row = lock.db().query(
            "SELECT (SELECT COUNT(*) FROM invoices), (SELECT COUNT(*) FROM payments), (SELECT COUNT(*) FROM refunds), "
            "(SELECT COUNT(*) FROM payments WHERE status = 'voided'), (SELECT COUNT(*) FROM invoices WHERE status = "
            "'cancelled'), (SELECT COALESCE(SUM(points), 0) FROM loyalty_points), (SELECT SUM(balance) FROM invoices)");
        row.step();
        QStringList parts;
        // The 7 is the number of subqueries above. Adding one there without raising it would leave
        // the new figure out of every comparison.
        for (int i = 0; i < 7; ++i)
            parts << QString::number(row.integer(i));
        return parts.join('/');
    }
    // A quick sale at Indiranagar: the "Groom ready" package (500.00 + 18 % tax) and a charge of 200.00.
    Answer quickSale(const std::string& token, char fill, Json payments = Json::array()) {
        // The caller picks the letter of the key. Two sales in one test need different letters, or
        // the second is answered with the first one's bill. The package is sent at 1.00 on
        // purpose, to show that the service uses its own price: the total is 500.00 + 90.00 +
        // 200.00 = 790.00. No customer is given.
        const auto package = one("SELECT id FROM packages WHERE name = 'Groom ready'");
        return client().post(br(0) + "/invoices",
                             Json{{"items",
                                   {Json{{"type", "charge"}, {"description", "Travel"}, {"unitPrice", "200.00"}},
                                    Json{{"type", "package"}, {"packageId", package}, {"unitPrice", "1.00"}}}},
                                  {"payments", payments}},
                             token, key(fill));
    }
    // A completed, unbilled booking at Indiranagar made of the named services at their own prices, for a
    // customer without a membership and with nothing paid online.
    std::int64_t bookingOf(const QStringList& services) {
        // Reshapes an existing booking instead of going through the booking routes, which keeps
        // the tax tests free of opening hours and staff. Everything is done under one lock,
        // released on return, before the caller sends its request.
        auto lock = m_server->store().lock();
        ds::Db& db = lock.db();
        const std::int64_t booking =
            db.integer("SELECT id FROM bookings WHERE status = 'completed' AND invoice_id IS NULL AND branch_id = ? "
                       "ORDER BY id LIMIT 1",
                       demo().branchIds[0])
                .value_or(0);
        // A membership would take a percentage off the services and change the totals the rows
        // expect, so the customer must have none.
        const std::int64_t customer =
            db.integer("SELECT id FROM customers c WHERE business_id = ? AND NOT EXISTS (SELECT 1 FROM "
                       "customer_memberships m WHERE m.customer_id = c.id) ORDER BY id LIMIT 1",
                       demo().salonId)
                .value_or(0);
        db.run("UPDATE bookings SET customer_id = ?, paid_online_minor = 0 WHERE id = ?", customer, booking);
        // The booking's own services go first, then the named ones are put in with positions 0, 1,
        // 2 in the order of the list, which is the order of the bill's lines. A name the salon
        // doesn't have inserts nothing, and the bill's total would then fall short.
        db.run("DELETE FROM booking_services WHERE booking_id = ?", booking);
        std::int64_t position = 0;
        for (const QString& name : services)
            db.run("INSERT INTO booking_services (booking_id, position, service_id, name, price_minor, "
                   "duration_minutes) SELECT ?, ?, id, name, price_minor, duration_minutes FROM services "
                   "WHERE business_id = ? AND name = ?",
                   booking, position++, demo().salonId, name.toStdString());
        return booking;
    }
    std::string strangerToken() {
        {
            // The block ends the lock before the sign-in that follows, which the service must be
            // able to serve.
            auto lock = m_server->store().lock();
            // Written as already verified, so a plain sign-in is enough. No link to a salon is
            // made, which is what the "stranger" row of accessByRole needs.
            lock.db().run("INSERT INTO users (name, email, email_verified, password_hash, created_at) "
                          "VALUES ('Stranger', 'stranger@example.com', 1, ?, 0)",
                          ds::crypto::hashPassword(kPassword, 1000));
        }
        return client().token("stranger@example.com", kPassword);
    }

  private slots:
    // Qt runs a data function before this, so the rows in this class are made of names and texts
    // and not of ids from the demo data, which aren't there yet at that point.
    void init() { startSalon(); }
    void cleanup() { stopSalon(); }

    // The service works every total out; a quick sale's package is taxed, its charge is not.
    void quickSaleTotals() {
        // A payment of nothing is sent along with the real one to see it dropped instead of
        // refused or stored.
        Answer made = quickSale(owner(), 'a', Json::array({Json{{"method", "cash"}, {"amount", "300.00"}},
                                                           Json{{"method", "upi"}, {"amount", "0.00"}}}));
        QCOMPARE(made.status, 201);
        const Json invoice = made.json["invoice"];
        // The subtotal covers the goods and leaves the charge to chargesTotal. The total is 500.00
        // + 200.00 + 90.00 tax = 790.00, and with 300.00 paid 490.00 is left.
        QCOMPARE(made.str("/invoice/subtotal"), QString("500.00"));
        QCOMPARE(made.str("/invoice/chargesTotal"), QString("200.00"));
        QCOMPARE(dumped(invoice["taxBreakdown"]), dumped(parse("[{'name': 'GST 18%', 'amount': '90.00'}]")));
        QCOMPARE(made.str("/invoice/total"), QString("790.00"));
        QCOMPARE(made.str("/invoice/paid"), QString("300.00"));
        QCOMPARE(made.str("/invoice/balance"), QString("490.00"));
        QCOMPARE(made.str("/invoice/status"), QString("partially_paid"));
        QCOMPARE(invoice["payments"].size(), size_t(1)); // the 0.00 payment is left out
        // Lines keep the order they were sent in: the charge at 0, the package at 1.
        QCOMPARE(made.str("/invoice/items/1/description"), QString("Groom ready"));
        QCOMPARE(made.str("/invoice/items/1/unitPrice"), QString("500.00")); // the service's price, not the sent one
        // No quantity was sent, so one is taken, and quantities are written with three places
        // where amounts have two.
        QCOMPARE(made.str("/invoice/items/0/quantity"), QString("1.000"));
        QVERIFY(invoice["customer"].is_null());
        QVERIFY(QRegularExpression("^INV/B1/\\d\\d-\\d\\d/\\d{4}$").match(made.str("/invoice/number")).hasMatch());

        // Paying the rest makes it paid; the list's filters follow.
        const std::string id = std::to_string(invoice["id"].get<std::int64_t>());
        // Exactly the rest, which turns partially_paid into paid. The reference is sent with
        // blanks to see it trimmed, and the new payment has index 1, which again shows that the
        // 0.00 one was not stored.
        Answer paid = client().post(b() + "/invoices/" + id + "/payments",
                                    Json{{"method", "card"}, {"amount", "490.00"}, {"reference", " 4242 "}}, owner(),
                                    key('b'));
        QCOMPARE(paid.status, 200);
        QCOMPARE(paid.str("/invoice/status"), QString("paid"));
        QCOMPARE(paid.str("/invoice/balance"), QString("0.00"));
        QCOMPARE(paid.str("/invoice/payments/1/reference"), QString("4242"));
        QCOMPARE(paid.str("/invoice/payments/1/methodName"), QString("Card"));
    }

    // A completed booking becomes its bill's service lines with its customer, once; other bookings are refused.
    void billOfACompletedBooking() {
        const std::string branch = std::to_string(demo().branchIds[0]);
        // The ids are looked up and not fixed, because the demo data decides which bookings are
        // done and unbilled. The lowest id makes the choice the same in each run.
        const std::int64_t done = one(("SELECT id FROM bookings WHERE status = 'completed' AND invoice_id IS NULL "
                                       "AND branch_id = " + branch + " ORDER BY id LIMIT 1").c_str());
        QVERIFY(done > 0);
        // May find nothing, depending on the demo data; the 409 check below is then skipped and
        // the rest still runs.
        const std::int64_t open = one(("SELECT id FROM bookings WHERE status NOT IN ('completed', 'cancelled') "
                                       "AND branch_id = " + branch + " ORDER BY id LIMIT 1").c_str());
        const std::int64_t services =
            one(("SELECT COUNT(*) FROM booking_services WHERE booking_id = " + std::to_string(done)).c_str());
        const std::int64_t customer = one(("SELECT customer_id FROM bookings WHERE id = " + std::to_string(done)).c_str());
        QString firstService;
        {
            // The first line of the bill has to be the service with the lowest position, so the
            // name is read in that order and not by id.
            auto lock = m_server->store().lock();
            auto row = lock.db().query("SELECT name FROM booking_services WHERE booking_id = ? ORDER BY position", done);
            if (row.step())
                firstService = QString::fromStdString(row.text(0));
        }

        // Sends nothing but the booking: the lines and the customer must come from it. The index
        // picks the branch whose route is used, which is how a booking can be sent to the wrong
        // one.
        const auto bill = [&](std::int64_t booking, int index, char fill) {
            return client().post(br(index) + "/invoices", Json{{"bookingId", booking}}, owner(), key(fill));
        };
        // The booking is real but belongs to branch 0, so branch 1 answers as if it did not exist.
        // The failed try must also leave it unbilled, or the bill made further down would be
        // refused.
        QCOMPARE(bill(done, 1, 'a').status, 404);  // a booking of the other branch
        if (open > 0)
            QCOMPARE(bill(open, 0, 'b').status, 409);
        const QString before = fingerprint();
        Answer made = bill(done, 0, 'c');
        QCOMPARE(made.status, 201);
        QVERIFY(fingerprint() != before);
        QCOMPARE(made.json["invoice"]["items"].size(), size_t(services));
        QCOMPARE(made.str("/invoice/items/0/description"), firstService);
        QVERIFY(made.json["invoice"]["customer"].is_object());
        QCOMPARE(one(("SELECT customer_id FROM invoices WHERE id = " +
                      std::to_string(made.json["invoice"]["id"].get<std::int64_t>())).c_str()),
                 customer);
        QVERIFY(made.json["invoice"]["taxBreakdown"].size() > 0);  // services carry the salon's tax
        // The booking points to its bill. This link is what makes it count as billed, both in the
        // query at the top of this test and for the second try below.
        QCOMPARE(one(("SELECT invoice_id FROM bookings WHERE id = " + std::to_string(done)).c_str()),
                 made.json["invoice"]["id"].get<std::int64_t>());

        const QString after = fingerprint();
        // With the old key the service would replay the first answer. A new one makes sure that
        // the refusal comes from the booking being billed already.
        Answer again = bill(done, 0, 'd');  // a second bill for the same booking, under a new key
        QCOMPARE(again.status, 409);
        QCOMPARE(fingerprint(), after);
    }

    // Offer price, package, charge, membership, bill discount, points and both kinds of tax, to the paisa.
    void totalsToThePaisa() {
        // Calls the calculation itself instead of the service, since a draft can combine cases
        // that would take much setting up over HTTP. The lock is held throughout, which is fine as
        // no request is sent here.
        auto lock = m_server->store().lock();
        ds::Db& db = lock.db();
        // value() throws if the demo salon has no such rate, so a change in the demo data shows up
        // here and not as a wrong total further down.
        const std::int64_t exclusive =
            db.integer("SELECT id FROM tax_rates WHERE business_id = ? AND inclusive = 0", demo().salonId).value();
        const std::int64_t inclusive =
            db.integer("SELECT id FROM tax_rates WHERE business_id = ? AND inclusive = 1", demo().salonId).value();
        // Amounts in a draft are whole paisa and quantities are thousandths: 2000 of a product at
        // 33333 is two pieces, 66666 in all. Whole numbers keep the sums exact; rounding comes in
        // with shares and taxes alone.
        ds::billing::InvoiceDraft draft;
        draft.businessId = demo().salonId;
        // A colour at 3500.00 offered at 2999.00, with 10 % membership off what is left: 2699.10.
        draft.lines.push_back({"service", 1, "Global hair colour", std::nullopt, std::nullopt, 1000, 350000, 299900,
                               exclusive});
        // A facial on the inclusive rate: 1500.00, less 10 %: 1350.00.
        draft.lines.push_back({"service", 2, "Classic facial", std::nullopt, std::nullopt, 1000, 150000,
                               std::nullopt, inclusive});
        // Two of a product at 333.33: 666.66 (not a service: no membership).
        draft.lines.push_back({"product", 3, "Serum", std::nullopt, std::nullopt, 2000, 33333, std::nullopt, exclusive});
        // A package gets no membership discount either, so its line total stays at 50000.
        draft.lines.push_back({"package", 4, "Groom ready", std::nullopt, std::nullopt, 1000, 50000, std::nullopt,
                               exclusive});
        // No tax rate and no part in the subtotal: the charge is added at the very end, and the
        // bill's deductions are not spread over it.
        draft.lines.push_back({"charge", std::nullopt, "Travel", std::nullopt, std::nullopt, 1000, 15050, std::nullopt,
                               std::nullopt});
        // In hundredths of a percent, so 1000 is the 10 % used in the comments above.
        draft.membershipBasisPoints = 1000;
        // The 100.00 off the bill and the 50.00 of points are the 150.00 that the tax comment
        // below shares out.
        draft.billDiscountMinor = 10000;
        draft.pointsMinor = 5000;
        const ds::billing::Totals totals = ds::billing::compute(db, draft);
        // Line discounts hold what belongs to a single line. The bill discount and the points are
        // missing here and turn up in discountTotal alone.
        QCOMPARE(totals.lineDiscounts, (std::vector<std::int64_t>{80090, 15000, 0, 0, 0}));
        QCOMPARE(totals.lineTotals, (std::vector<std::int64_t>{269910, 135000, 66666, 50000, 15050}));
        QCOMPARE(totals.subtotal, std::int64_t(350000 + 150000 + 66666 + 50000));
        QCOMPARE(totals.discountTotal, std::int64_t(80090 + 15000 + 10000 + 5000));
        QCOMPARE(totals.charges, std::int64_t(15050));
        // 150.00 of bill deductions shared by value over 5215.76 of goods: the exclusive lines (3865.76) carry
        // 111.18, the inclusive one (1350.00) 38.82.
        QCOMPARE(totals.taxes.size(), size_t(2));
        QCOMPARE(totals.taxes[0].amountMinor, std::int64_t(67582)); // 18 % of 3754.58
        QCOMPARE(totals.taxes[1].amountMinor, std::int64_t(20001)); // included in 1311.18
        // Goods less all deductions are 506576; the exclusive tax and the charge bring it to
        // 589208, or 5892.08. The 20001 of included tax isn't added, since the customer already
        // pays it within the price.
        QCOMPARE(totals.total, std::int64_t(616666 - 110090 + 67582 + 15050));
    }

    // Each line is taxed at its own rate: a service keeps the rate it carries (included in its price or added
    // on top), a line without one takes the salon's default (18 % added).
    void linesTaxedAtTheirOwnRate_data() {
        // The rows give services and products by name, with prices from the demo data. A changed
        // price or rate there changes the expected totals here.
        QTest::addColumn<QStringList>("services"); // the booking's, none = a sale without a booking
        QTest::addColumn<QString>("product");      // one of it on the same bill, "" = none
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("taxes");
        // Tax inside a price of 4500.00 at 18 % is 4500.00 × 18 / 118 = 686.44. It is listed on
        // the bill, but the total stays at 4500.00.
        const QString included = "{'name': 'GST 18% (included)', 'amount': '686.44'}";
        QTest::newRow("included rate") << QStringList{"Keratin treatment"} << "" << "4500.00" << "[" + included + "]";
        // The default is added on top: 1800.00 and 324.00 tax make 2124.00.
        QTest::newRow("no rate of its own") << QStringList{"Gel nail extensions"} << "" << "2124.00"
                                            << "[{'name': 'GST 18%', 'amount': '324.00'}]";
        // The manicure is 700.00 plus 126.00 tax, so the total is 4500.00 + 826.00 = 5326.00.
        // Taxing the whole bill at one rate would give a different figure and a single entry.
        QTest::newRow("both on one bill") << QStringList{"Keratin treatment", "Manicure"} << "" << "5326.00"
                                          << "[" + included + ", {'name': 'GST 18%', 'amount': '126.00'}]";
        QTest::newRow("product") << QStringList{} << "Argan shampoo 250 ml" << "637.20"
                                 << "[{'name': 'GST 18%', 'amount': '97.20'}]";
        // Mixes a line from the booking with one sent in the body: 4500.00 with its tax inside,
        // and the shampoo at 540.00 plus 97.20.
        QTest::newRow("service and product") << QStringList{"Keratin treatment"} << "Argan shampoo 250 ml" << "5137.20"
                                             << "[" + included + ", {'name': 'GST 18%', 'amount': '97.20'}]";
    }
    void linesTaxedAtTheirOwnRate() {
        QFETCH(QStringList, services);
        QFETCH(QString, product);
        QFETCH(QString, total);
        QFETCH(QString, taxes);
        // Items and payments are sent even when empty. For a booking the items are what comes on
        // top of its services, so nothing in the list means the services alone.
        Json body{{"items", Json::array()}, {"payments", Json::array()}};
        if (!services.isEmpty())
            body["bookingId"] = bookingOf(services);
        if (!product.isEmpty())
            body["items"].push_back(Json{
                {"type", "product"},
                {"productId", one(("SELECT id FROM products WHERE name = '" + product.toStdString() + "'").c_str())},
                {"quantity", "1"}});
        Answer made = client().post(br(0) + "/invoices", body, owner(), key('t'));
        QCOMPARE(made.status, 201);
        QCOMPARE(made.str("/invoice/total"), total);
        // Compared as a whole, so an extra tax entry fails as much as a wrong amount, and the
        // order of the entries counts.
        QCOMPARE(dumped(made.json["invoice"]["taxBreakdown"]), dumped(parse(taxes)));
    }

    // A refund gives money back and never makes the customer owe it again: the balance counts the payments,
    // `paid` the money kept; only a true balance is outstanding or due.
    void refundKeepsWhatIsOwed_data() {
        QTest::addColumn<QString>("pay");    // of a bill of 826.00
        QTest::addColumn<QString>("refund"); // of that payment
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("status");
        // The kept money falls to 826.00 − 200.00 = 626.00 while the bill stays settled. Working
        // the balance out from the kept money would ask the customer for 200.00 again.
        QTest::newRow("part of a paid bill") << "826.00" << "200.00" << "626.00" << "0.00" << "paid";
        QTest::newRow("all of a paid bill") << "826.00" << "826.00" << "0.00" << "0.00" << "paid";
        // The balance is 826.00 − 500.00 = 326.00 and not 526.00: the 500.00 counts as paid
        // although 200.00 of it went back.
        QTest::newRow("part of a part-paid bill") << "500.00" << "200.00" << "300.00" << "326.00" << "partially_paid";
    }
    void refundKeepsWhatIsOwed() {
        QFETCH(QString, pay);
        QFETCH(QString, refund);
        QFETCH(QString, paid);
        QFETCH(QString, balance);
        QFETCH(QString, status);
        const std::string token = owner();
        const std::int64_t booking = bookingOf({"Manicure"});
        const std::string customer =
            b() + "/customers/" +
            std::to_string(one(("SELECT customer_id FROM bookings WHERE id = " + std::to_string(booking)).c_str()));
        // The customer may owe something from earlier bills, so the due amount and the statement's
        // latest running balance are read before and after, and the differences are compared. Each
        // call asks the service again.
        const auto due = [&] { return client().get(customer, token).str("/customer/balanceDue"); };
        const auto owed = [&] { return client().get(customer, token).str("/customer/ledger/0/balance"); };
        const QString dueBefore = due();
        const QString owedBefore = owed();
        Answer made = client().post(br(0) + "/invoices",
                                    Json{{"bookingId", booking},
                                         {"items", Json::array()},
                                         {"payments", Json::array({Json{{"method", "cash"}, {"amount", pay.toStdString()}}})}},
                                    token, key('a'));
        QCOMPARE(made.status, 201);
        // 700.00 and 126.00 tax. The amounts in the rows are chosen against this total, so it is
        // checked before anything is paid back.
        QCOMPARE(made.str("/invoice/total"), QString("826.00"));
        const std::int64_t id = made.at("/invoice/id").get<std::int64_t>();
        const std::string payment = std::to_string(made.at("/invoice/payments/0/id").get<std::int64_t>());
        Answer back = client().post(b() + "/payments/" + payment + "/refund",
                                    Json{{"amount", refund.toStdString()}, {"reason", "Unhappy with it"}}, token, key('r'));
        QCOMPARE(back.status, 200);
        QCOMPARE(back.str("/invoice/paid"), paid);
        QCOMPARE(back.str("/invoice/balance"), balance);
        QCOMPARE(back.str("/invoice/status"), status);

        // The outstanding filter has to agree with the balance: the bill is in the list when
        // something is still owed and absent when not, whatever was refunded.
        bool listed = false;
        const Answer outstanding =
            client().get(b() + "/invoices?outstanding=1&branchId=" + std::to_string(demo().branchIds[0]), token);
        QCOMPARE(outstanding.status, 200);
        for (const Json& row : outstanding.json["invoices"])
            listed = listed || row["id"].get<std::int64_t>() == id;
        QCOMPARE(listed, balance != "0.00");
        // Rounds to whole paisa before subtracting, because a decimal text turned into a double
        // and multiplied by 100 can end up a hair off the whole number.
        const auto minor = [](const QString& text) { return qRound64(text.toDouble() * 100); };
        QCOMPARE(minor(due()) - minor(dueBefore), minor(balance));
        // The statement agrees: the refund is a credit against the bill and the money paid back, so its
        // running balance moves by what the bill still asks, like the balance due.
        QCOMPARE(minor(owed()) - minor(owedBefore), minor(balance));
        const Answer statement = client().get(customer, token);
        const QString number = made.str("/invoice/number");
        QStringList lines;
        // The statement has the newest entry first, and prepending turns it round, so the expected
        // list reads in the order things happened. Entries of the customer's other bills are left
        // out by the bill number at the end of the description.
        for (const Json& entry : statement.json["customer"]["ledger"]) {
            const QString description = Answer::text(entry["description"]);
            if (description.endsWith(number))
                lines.prepend(description + " " + Answer::text(entry["amount"]));
        }
        // The four amounts add up to the balance. For the part-paid row that is 826.00 − 500.00 −
        // 200.00 + 200.00 = 326.00: the refund and the money paid back cancel out.
        QCOMPARE(lines, (QStringList{"Bill " + number + " 826.00", "Payment · Cash · " + number + " -" + pay,
                                     "Refund · " + number + " -" + refund, "Paid back · Cash · " + number + " " + refund}));
        // Nothing more can be taken than the true balance.
        Answer more = client().post(b() + "/invoices/" + std::to_string(id) + "/payments",
                                    Json{{"method", "cash"}, {"amount", "0.01"}}, token, key('m'));
        QCOMPARE(more.status, balance == "0.00" ? 422 : 200);
    }

    // No write makes a total past ₹99,99,99,999.99: a line, a bill, an expense, a purchase, a drawer's float.
    // Each refusal names its field and writes nothing; what the salon wrote before (cancelled or not) never
    // refuses an ordinary write, and a range whose figures pass what the program reads is refused by name.
    void boundedTotals_data() {
        // The kind of write in the first column selects the branch of the test, and the amounts
        // are read by that branch. The status belongs to the last write; those before it must
        // succeed.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("amounts"); // charge lines of one bill, or expenses one after another
        QTest::addColumn<int>("status");          // of the last write
        QTest::addColumn<QString>("field");
        QTest::newRow("two lines of the largest amount") << "bill" << QStringList{"9999999999.99", "9999999999.99"}
                                                         << 422 << "items";
        // Either line would be accepted alone. Their sum of 1200000000.00 is past the bound, so
        // the error is put on the list and not on one line.
        QTest::newRow("a bill past the bound") << "bill" << QStringList{"600000000.00", "600000000.00"} << 422
                                               << "items";
        // Charges carry no tax, so the bill comes to exactly the bound, which is still allowed.
        QTest::newRow("a bill at the bound after the salon's bills") << "bill" << QStringList{"999999999.99"} << 201
                                                                    << "";
        // "cancel" is not an amount: the test cancels the bill made just before when it meets this
        // word.
        QTest::newRow("a huge bill, cancelled, then a 1.00 bill") << "bills"
                                                                  << QStringList{"999999999.99", "cancel", "1.00"}
                                                                  << 201 << "";
        // The bound holds for one bill and not for the sum of them. Five of these make
        // 2500000000.00, well past it, and an ordinary bill must still go through.
        QTest::newRow("a busy chain's year: five bills of 50 crore") << "bills" << (QStringList(5, "500000000.00") << "1.00")
                                                                     << 201 << "";
        // Eleven times the bound is 10999999999.89, which needs eleven digits. With the 1.00
        // appended this row has twelve amounts, and by that length the test knows that the
        // dashboard can't show its sum.
        QStringList many(11, "999999999.99");
        QTest::newRow("eleven bills at the bound, then a 1.00 bill") << "bills" << (many << "1.00") << 201 << "";
        QTest::newRow("a large bill within it") << "bill" << QStringList{"90000000.00"} << 201 << "";
        QTest::newRow("the largest expense") << "expenses" << QStringList{"9999999999.99"} << 422 << "amount";
        QTest::newRow("two expenses at the bound") << "expenses" << QStringList{"999999999.99", "999999999.99"}
                                                   << 201 << "";
        // One paisa above the bound, so this row tests the very edge from the other side.
        QTest::newRow("a drawer's float") << "opening" << QStringList{"1000000000.00"} << 422 << "openingBalance";
        // A single cost that is too large is named by its place in the list, unlike the next row
        // but one, where the lines are allowed and only the sum is too large.
        QTest::newRow("a purchase line past the bound") << "purchase" << QStringList{"9999999999.99"} << 422
                                                        << "items.0.unitCost";
        QTest::newRow("a purchase past the bound, no expense") << "purchase" << QStringList{"600000000.00", "600000000.00"}
                                                               << 422 << "items";
        QTest::newRow("two purchases at the bound") << "purchases" << QStringList{"999999999.99", "999999999.99"}
                                                    << 201 << "";
        // A walk-in sends service ids and no amounts, so the prices have to be raised in the
        // database first; the error then belongs to the list of services.
        QTest::newRow("a walk-in's services past the bound") << "walk-in" << QStringList{"600000000.00", "600000000.00"}
                                                             << 422 << "serviceIds";
    }
    void boundedTotals() {
        QFETCH(QString, what);
        QFETCH(QStringList, amounts);
        QFETCH(int, status);
        QFETCH(QString, field);
        const std::string token = owner();
        const std::int64_t category = one("SELECT id FROM expense_categories WHERE name = 'Other' LIMIT 1");
        // The date is the branch's current business date as the service tells it, not the date of
        // the machine, so the expense falls on a day the service takes as today.
        const auto expense = [&](const QString& amount, char fill) {
            return client().post(b() + "/expenses",
                                 Json{{"branchId", demo().branchIds[0]}, {"categoryId", category},
                                      {"date", client().get(br(0) + "/cash-register", token).str("/register/businessDate").toStdString()},
                                      {"amount", amount.toStdString()}, {"description", "Renovation"},
                                      {"paymentMethod", "bank_transfer"}, {"fromCashRegister", false}},
                                 token, key(fill));
        };
        // Adds the expenses, the latest drawer's opening balance, the purchases and the bookings
        // to the fingerprint, which covers bills, payments, refunds and points alone. A new kind
        // of write in this test needs its table added here.
        const auto written = [&] {
            return fingerprint() + "/" + QString::number(one("SELECT COUNT(*) FROM expenses")) + "/" +
                   QString::number(one("SELECT opening_balance FROM cash_registers ORDER BY id DESC LIMIT 1")) + "/" +
                   QString::number(one("SELECT COUNT(*) FROM purchases")) + "/" +
                   QString::number(one("SELECT COUNT(*) FROM bookings"));
        };
        Answer last;
        QString before;
        if (what == "bill") {
            Json lines = Json::array();
            for (const QString& amount : amounts)
                lines.push_back(Json{{"type", "charge"}, {"description", "Renovation"}, {"unitPrice", amount.toStdString()}});
            // Taken just before the write under test. The comparison at the end then covers that
            // one write and none of the preparation.
            before = written();
            last = client().post(br(0) + "/invoices", Json{{"items", lines}, {"payments", Json::array()}}, token, key('b'));
        } else if (what == "expenses") {
            // All but the last amount are written with keys 'a', 'b' and so on, and have to be
            // accepted. The last gets a letter of its own, so it can't be answered as a replay.
            for (int i = 0; i < amounts.size() - 1; ++i)
                QCOMPARE(expense(amounts[i], char('a' + i)).status, 201);
            before = written();
            last = expense(amounts.back(), 'z');
        } else if (what == "bills") {
            // One bill of one charge line per amount; "cancel" cancels the bill before it.
            std::int64_t made = 0;
            for (int i = 0; i < amounts.size(); ++i) {
                // Taken anew in each round, so that at the end it holds the state before the last
                // bill.
                before = written();
                if (amounts[i] == "cancel") {
                    // The reply to a cancel is checked here and made is left alone. The loop then
                    // moves on, as no new bill came out of this round.
                    last = client().post(b() + "/invoices/" + std::to_string(made) + "/cancel",
                                         Json{{"reason", "Typed by mistake"}}, token);
                    QCOMPARE(last.status, 200);
                    continue;
                }
                last = client().post(br(0) + "/invoices",
                                     Json{{"items", {{{"type", "charge"}, {"description", "Renovation"},
                                                      {"unitPrice", amounts[i].toStdString()}}}},
                                          {"payments", Json::array()}},
                                     token, key(char('a' + i)));
                // The last bill is left to the common check after the branches, which compares it
                // with the row's own status.
                if (i + 1 < amounts.size())
                    QCOMPARE(last.status, 201);
                made = last.json["invoice"]["id"].get<std::int64_t>();
            }
        } else if (what == "purchase" || what == "purchases") {
            // Skips deleted products, which a purchase couldn't name.
            const std::int64_t product = one("SELECT id FROM products WHERE deleted_at IS NULL AND business_id = " +
                                             std::to_string(demo().salonId) + " ORDER BY id LIMIT 1");
            const auto purchase = [&](const QStringList& costs, char fill) {
                Json lines = Json::array();
                for (const QString& amount : costs)
                    lines.push_back(Json{{"productId", product}, {"quantity", "1"}, {"unitCost", amount.toStdString()}});
                return client().post(br(0) + "/purchases",
                                     Json{{"supplierId", nullptr}, {"items", lines}, {"recordExpense", false},
                                          {"paymentMethod", "cash"}, {"fromCashRegister", false}},
                                     token, key(fill));
            };
            // "purchases" writes one purchase for each amount and leaves the last for the check;
            // "purchase" puts all the amounts into one as its lines. The common call below tells
            // the two apart.
            if (what == "purchases")
                for (int i = 0; i < amounts.size() - 1; ++i)
                    QCOMPARE(purchase({amounts[i]}, char('a' + i)).status, 201);
            before = written();
            last = purchase(what == "purchases" ? QStringList{amounts.back()} : amounts, 'p');
        } else if (what == "walk-in") {
            // Services of the largest prices, for this row only.
            Json ids = Json::array();
            // Collects the statements that put the old prices back. They are written before the
            // prices are changed, while the old values can still be read.
            std::string kept;
            for (int i = 0; i < amounts.size(); ++i) {
                const std::string id = std::to_string(demo().serviceIds[size_t(i)]);
                kept += "UPDATE services SET price_minor = " +
                        std::to_string(one("SELECT price_minor FROM services WHERE id = " + id)) +
                        ", discounted_price_minor = " +
                        (one("SELECT discounted_price_minor IS NULL FROM services WHERE id = " + id) == 1
                             ? std::string("NULL")
                             : std::to_string(one("SELECT discounted_price_minor FROM services WHERE id = " + id))) +
                        " WHERE id = " + id + ";";
                // The offer price is cleared as well; if it stayed, the service could cost the
                // small offer price and the sum would never reach the bound.
                exec("UPDATE services SET price_minor = " + std::to_string(qRound64(amounts[i].toDouble() * 100)) +
                     ", discounted_price_minor = NULL WHERE id = " + id);
                ids.push_back(demo().serviceIds[size_t(i)]);
            }
            before = written();
            last = client().post(br(0) + "/walk-ins",
                                 Json{{"customer", {{"name", "Ravi Kumar"}, {"phone", "9845012399"}}},
                                      {"serviceIds", ids}, {"priority", false}},
                                 token, key('w'));
            exec(kept);
        } else {
            before = written();
            last = client().send("PATCH", br(0) + "/cash-register/opening",
                                 Json{{"openingBalance", amounts[0].toStdString()}}.dump(), token);
        }
        QCOMPARE(last.status, status);
        if (status == 422) {
            // The list must hold that one field and nothing else: a refusal for some second
            // reason, such as a missing description, would show up here.
            QCOMPARE(last.fieldKeys(), QStringList{field});
            QVERIFY(last.str(("/error/fields/" + field.toStdString()).c_str()).contains(QString::fromUtf8("\u20b999,99,99,999.99")));
            QCOMPARE(written(), before);
        }
        // Whatever was taken, every figure stays an amount the program reads, or the range is refused by name:
        // eleven bills at the bound are past what the dashboard's sums can show, the rest are not.
        const bool past = amounts.size() > 10;
        // An optional minus, up to ten digits, a point and two digits. A single bill needs nine
        // digits at most, which leaves one more for sums.
        const QRegularExpression amount("^-?\\d{1,10}\\.\\d{2}$");
        const std::string day = client().get(br(0) + "/cash-register", token).str("/register/businessDate").toStdString();
        // The range is wide enough to hold the demo's bills together with those just made. The
        // sales report is asked for the current business day alone.
        const Answer dashboard = client().get(b() + "/dashboard?from=2025-01-01&to=2027-12-31", token);
        const Answer sales = client().get(b() + "/reports/sales?from=" + day + "&to=" + day, token);
        QCOMPARE(dashboard.status, past ? 422 : 200);
        QCOMPARE(sales.status, 200);  // a row a bill: each within the bound
        if (past) {
            QCOMPARE(dashboard.code(), QString("too_large"));
            // The message must name both the range and the limit, so the user knows what to
            // shorten. This limit is the ten-digit one for sums, not the nine-digit one for a
            // single write.
            QVERIFY2(dashboard.message().contains("from 1 Jan 2025 to 31 Dec 2027") &&
                         dashboard.message().contains(QString::fromUtf8("\u20b99,99,99,99,999.99")),
                     qPrintable(dashboard.message()));
        }
        const Json money = dashboard.at("/money"), rows = sales.at("/rows");
        // Counts and other plain numbers are passed over, as amounts are sent as texts. The key is
        // printed when one fails, to tell which figure it was.
        for (const auto& [key, value] : money.items())
            if (value.is_string())
                QVERIFY2(amount.match(QString::fromStdString(value.get<std::string>())).hasMatch(), key.c_str());
        // Report cells have no names, so a text with a point in it is taken for an amount. A
        // column with such texts of another kind would need to be left out here.
        for (const Json& row : rows)
            for (const Json& cell : row)
                if (cell.is_string() && cell.get<std::string>().find('.') != std::string::npos)
                    QVERIFY2(amount.match(QString::fromStdString(cell.get<std::string>())).hasMatch(), cell.dump().c_str());
    }

    // Every amount of a bill and of the list is a decimal text with exactly two places.
    void amountsAreDecimalTexts() {
        const std::string token = owner();
        Answer list = client().get(b() + "/invoices?branchId=" + std::to_string(demo().branchIds[0]), token);
        QCOMPARE(list.status, 200);
        // The size shows that the list isn't cut to a page, gives the pattern plenty of real bills
        // to be tried on, and makes the look at row 500 below possible.
        QVERIFY(list.json["invoices"].size() > 1000);
        const QRegularExpression amount("^-?\\d{1,10}\\.\\d{2}$");
        QStringList amounts;
        for (const Json& row : list.json["invoices"]) {
            amounts << QString::fromStdString(row["total"].get<std::string>())
                    << QString::fromStdString(row["balance"].get<std::string>());
        }
        // Each bill's details take a request of their own, so the first 40 stand for the rest,
        // while the totals and balances of the list are checked in full.
        for (int i = 0; i < 40; ++i) {
            const Json& row = list.json["invoices"][static_cast<size_t>(i)];
            Answer one = client().get(b() + "/invoices/" + std::to_string(row["id"].get<std::int64_t>()), token);
            QCOMPARE(one.status, 200);
            collectAmounts(one.json["invoice"], amounts);
        }
        for (const QString& text : amounts)
            QVERIFY2(amount.match(text).hasMatch(), qPrintable(text));
        // Newest first.
        QVERIFY(list.json["invoices"][0]["date"].get<std::string>() >=
                list.json["invoices"][500]["date"].get<std::string>());
    }

    // Each refusal answers with the envelope and its field, and writes nothing.
    void refusalsWriteNothing_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        // The name serves twice, as the title of the row and as the text the test compares to pick
        // its request. Renaming a row means changing both places. An empty message means that the
        // wording isn't checked.
        auto row = [](const char* what, int status, const char* field, const char* message = "") {
            QTest::newRow(what) << QString(what) << status << QString(field) << QString(message);
        };
        row("payment above the balance", 422, "amount", "More than the balance due.");
        row("negative payment", 422, "amount");
        row("payment on a cancelled bill", 409, "");
        // The payment was 300.00 and 100.00 of it went back, so 200.00 is left. This row asks for
        // more than the payment itself, the next for more than what is left, and both are told the
        // same figure.
        row("refund above the payment", 422, "amount", "At most \u20b9200.00 can be refunded on this payment.");
        row("refund above what earlier refunds left", 422, "amount",
            "At most \u20b9200.00 can be refunded on this payment.");
        row("refund with a short reason", 422, "reason");
        row("void of an online payment", 409, "", "Online payments can only be refunded.");
        row("void of a voided payment", 409, "");
        row("void of a refunded payment", 409, "");
        row("cancel with a blank reason", 422, "reason");
        row("negative bill discount", 422, "discount");
        // The request sends null for the discount. It has to be refused with a hint on how to
        // write one, and not be taken as no discount.
        row("discount that is not an amount", 422, "discount", "Enter the discount as an amount, for example 100.");
        row("negative payment on a new bill", 422, "payments.0.amount");
        row("payments above the total", 422, "payments");
        row("points without a customer", 422, "redeemPoints");
        row("unknown coupon", 422, "couponCode");
        row("empty bill", 422, "items");
        row("discounts above the bill", 422, "discount");
    }
    void refusalsWriteNothing() {
        QFETCH(QString, what);
        QFETCH(int, status);
        QFETCH(QString, field);
        QFETCH(QString, message);
        const std::string token = owner();
        // A bill paid 300.00 in cash, of which 100.00 went back; and a cancelled one.
        Answer bill = quickSale(token, 'a', Json::array({Json{{"method", "cash"}, {"amount", "300.00"}}}));
        QCOMPARE(bill.status, 201);
        const std::string id = std::to_string(bill.at("/invoice/id").get<std::int64_t>());
        const std::string payment = std::to_string(bill.at("/invoice/payments/0/id").get<std::int64_t>());
        QCOMPARE(client()
                     .post(b() + "/payments/" + payment + "/refund", Json{{"amount", "100.00"}, {"reason", "Spilt"}},
                           token, key('r'))
                     .status,
                 200);
        Answer other = quickSale(token, 'c');
        const std::string cancelled = std::to_string(other.at("/invoice/id").get<std::int64_t>());
        QCOMPARE(client().post(b() + "/invoices/" + cancelled + "/cancel", Json{{"reason", "Wrong bill"}}, token).status,
                 200);
        // Online and voided payments are taken from the demo data.
        const std::string online = std::to_string(one("SELECT id FROM payments WHERE online = 1 LIMIT 1"));
        const std::string voided = std::to_string(one("SELECT id FROM payments WHERE status = 'voided' LIMIT 1"));
        // Voided and online payments are left out, since those can't be voided anyway: the refusal
        // must come from the refund. The payment refunded above also fits, so there is always one
        // to find.
        const std::string withRefund =
            std::to_string(one("SELECT payment_id FROM refunds r JOIN payments p ON p.id = r.payment_id "
                               "WHERE p.status = 'completed' AND p.online = 0 LIMIT 1"));

        // After the bills, the refund and the cancel above, so that what follows is the refused
        // request alone.
        const QString before = fingerprint();
        const std::string pay = b() + "/invoices/" + id + "/payments";
        const std::string refund = b() + "/payments/" + payment + "/refund";
        Answer answer;
        // Takes the body as text, which lets the rows write values of the wrong kind directly. A
        // test run sends one of these, so one key letter is enough for all of them.
        auto newBill = [&](const char* json) {
            return client().send("POST", br(0) + "/invoices", parse(json).dump(), token, key('n'));
        };
        // Untaxed and without a quantity, this line makes a bill of exactly 100.00. That is why a
        // payment of 100.01 is already too much.
        const char* charge = "{'type': 'charge', 'description': 'Oil', 'unitPrice': '100.00'}";
        // The braces are part of the text, and the row's own fields follow after the items, so
        // rest must not start with a comma.
        auto withCharge = [&](const QString& rest) {
            return newBill(qPrintable(QString("{'items': [%1], %2}").arg(charge, rest)));
        };
        if (what == "payment above the balance")
            answer = client().post(pay, Json{{"method", "cash"}, {"amount", "590.01"}}, token, key('p'));
        else if (what == "negative payment")
            answer = client().post(pay, Json{{"method", "cash"}, {"amount", "-5.00"}}, token, key('p'));
        else if (what == "payment on a cancelled bill")
            answer = client().post(b() + "/invoices/" + cancelled + "/payments", Json{{"method", "cash"}, {"amount", "1.00"}},
                                   token, key('p'));
        else if (what == "refund above the payment")
            answer = client().post(refund, Json{{"amount", "300.01"}, {"reason", "Too much"}}, token, key('p'));
        else if (what == "refund above what earlier refunds left")
            answer = client().post(refund, Json{{"amount", "200.01"}, {"reason", "Too much"}}, token, key('p'));
        else if (what == "refund with a short reason")
            answer = client().post(refund, Json{{"amount", "10.00"}, {"reason", " ab "}}, token, key('p'));
        else if (what == "void of an online payment")
            answer = client().post(b() + "/payments/" + online + "/void", Json{{"reason", "Mistake"}}, token);
        else if (what == "void of a voided payment")
            answer = client().post(b() + "/payments/" + voided + "/void", Json{{"reason", "Mistake"}}, token);
        else if (what == "void of a refunded payment")
            answer = client().post(b() + "/payments/" + withRefund + "/void", Json{{"reason", "Mistake"}}, token);
        else if (what == "cancel with a blank reason")
            answer = client().post(b() + "/invoices/" + id + "/cancel", Json{{"reason", "   "}}, token);
        else if (what == "negative bill discount")
            answer = withCharge("'discount': '-10.00', 'payments': []");
        else if (what == "discount that is not an amount")
            answer = withCharge("'discount': null, 'payments': []");
        else if (what == "negative payment on a new bill")
            answer = withCharge("'payments': [{'method': 'cash', 'amount': '-1.00'}]");
        else if (what == "payments above the total")
            answer = withCharge("'payments': [{'method': 'cash', 'amount': '100.01'}]");
        else if (what == "points without a customer")
            answer = withCharge("'redeemPoints': 40, 'payments': []");
        else if (what == "unknown coupon")
            answer = withCharge("'couponCode': ' NOPE ', 'payments': []");
        else if (what == "empty bill")
            answer = newBill("{'items': [], 'payments': []}");
        else if (what == "discounts above the bill")
            answer = newBill("{'items': [{'type': 'package', 'packageId': 1, 'unitPrice': '1'}], 'discount': '9999.00', "
                             "'payments': []}");
        QCOMPARE(answer.status, status);
        QVERIFY(!answer.code().isEmpty());
        QVERIFY(!answer.message().isEmpty());
        if (!field.isEmpty())
            QCOMPARE(answer.fieldKeys(), QStringList{field});
        // A refusal without a field has its reason in the general message; one with a field has it
        // under that field, and that is the text compared.
        if (!message.isEmpty())
            QCOMPARE(field.isEmpty() ? answer.message()
                                     : answer.str(("/error/fields/" + field.toStdString()).c_str()),
                     message);
        QCOMPARE(fingerprint(), before);
    }

    // The same key and body replay the first answer byte for byte and pay once; another body is refused;
    // a repeat while the first still runs is told to wait.
    void replayPaysOnce() {
        const std::string token = owner();
        Answer bill = quickSale(token, 'a');
        const std::string pay = b() + "/invoices/" + std::to_string(bill.at("/invoice/id").get<std::int64_t>()) +
                                "/payments";
        // Kept in one variable because a replay needs the same body as well as the same key; the
        // service compares both.
        const Json body{{"method", "cash"}, {"amount", "100.00"}};
        Answer first = client().post(pay, body, token, key('k'));
        QCOMPARE(first.status, 200);
        Answer again = client().post(pay, body, token, key('k'));
        QCOMPARE(again.status, 200);
        // The raw text and not the parsed JSON, so even another order of keys or a new time in the
        // reply would be noticed.
        QCOMPARE(QString::fromStdString(again.raw), QString::fromStdString(first.raw));
        // Counts over all bills of the salon, so it relies on the demo data having no cash payment
        // of exactly 100.00. The column is in paisa.
        QCOMPARE(one("SELECT COUNT(*) FROM payments WHERE amount = 10000 AND method = 'cash'"), std::int64_t(1));
        // One paisa more under the used key. Replaying the first answer here would tell the caller
        // that an amount was taken which was not.
        Answer changed = client().post(pay, Json{{"method", "cash"}, {"amount", "100.01"}}, token, key('k'));
        QCOMPARE(changed.status, 422);
        QCOMPARE(changed.code(), QString("idempotency_key_reused"));

        // Hold the next payment inside its handler while the same request comes again.
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> holding{true};
        // Called on a thread of the service, for all requests, hence the check of method and path.
        // exchange lets the first payment alone stop here: a second one would wait as well, and
        // setting the promise twice throws.
        m_server->setHandlerHook([&](const std::string& method, const std::string& path) {
            if (method == "POST" && path.find("/payments") != std::string::npos && holding.exchange(false)) {
                entered.set_value();
                released.wait();
            }
        });
        // A new key, as 'k' already has an answer and would be replayed without reaching the
        // handler. The reply isn't looked at; the thread is there to keep the request running.
        std::thread slow([&] { client().post(pay, body, token, key('h')); });
        entered.get_future().wait();
        // Nothing is compared between here and join(). A failed QCOMPARE leaves the function at
        // once, and destroying a thread that was not joined ends the whole program, with the
        // payment still waiting in the hook.
        Answer running = client().post(pay, body, token, key('h'));
        release.set_value();
        slow.join();
        // The hook refers to variables of this function, so it has to be gone before they are. The
        // join above makes sure that no call is still inside it.
        m_server->setHandlerHook({});
        QCOMPARE(running.status, 409);
        QCOMPARE(running.code(), QString("in_progress"));
    }

    // A product line takes its quantity out of its own branch's stock once, under the bill's number, and tells
    // of the stock falling to its minimum once; a cancelled bill puts it back; a replay and a second cancel
    // move nothing.
    void productLinesMoveStock() {
        const std::string token = owner();
        const std::int64_t product = one("SELECT id FROM products WHERE name = 'Argan shampoo 250 ml'");
        const std::string stockSql = "SELECT quantity_milli FROM product_stock WHERE product_id = " +
                                     std::to_string(product) + " AND branch_id = ";
        auto stockAt = [&](int branch) {
            return one((stockSql + std::to_string(demo().branchIds[static_cast<size_t>(branch)])).c_str());
        };
        const std::int64_t other = stockAt(1);
        // Stock is kept in thousandths, so this is 14 pieces. The figures below are worked out
        // from it, and checking it first makes a change in the demo data easy to spot.
        QCOMPARE(stockAt(0), std::int64_t(14000)); // minimum 4
        const std::int64_t notices = one("SELECT COUNT(*) FROM notices WHERE event = 'stock.low'");
        // The same product on two lines, one with a part quantity and one without any, which means
        // one: 10.5 + 1 = 11.5 is taken, and 14 − 11.5 leaves 2.5.
        const Json body{{"items", Json::array({Json{{"type", "product"}, {"productId", product}, {"quantity", "10.5"}},
                                               Json{{"type", "product"}, {"productId", product}}})}};
        Answer made = client().post(br(0) + "/invoices", body, token, key('s'));
        QCOMPARE(made.status, 201);
        QCOMPARE(made.str("/invoice/items/0/quantity"), QString("10.500"));
        QCOMPARE(stockAt(0), std::int64_t(2500));
        QCOMPARE(stockAt(1), other);
        // The first line already takes the stock to 3.5, below the minimum of 4, and the second to
        // 2.5. There is one notice all the same.
        QCOMPARE(one("SELECT COUNT(*) FROM notices WHERE event = 'stock.low'"), notices + 1);
        // Has to be the same body and key as before. The answer is again 201, as the first one is
        // repeated, but the stock stays where it was.
        Answer again = client().post(br(0) + "/invoices", body, token, key('s'));
        QCOMPARE(again.status, 201);
        QCOMPARE(stockAt(0), std::int64_t(2500));

        const QString number = made.str("/invoice/number");
        const std::string path = br(0) + "/products/" + std::to_string(product) + "/movements";
        Answer history = client().get(path, token);
        QCOMPARE(history.status, 200);
        // Newest first: the second line of the bill is at 0 with the stock after both, and the
        // first line is at 1. Sales are written with a minus.
        QCOMPARE(history.str("/movements/0/type"), QString("sale"));
        QCOMPARE(history.str("/movements/0/quantity"), QString("-1.000"));
        QCOMPARE(history.str("/movements/0/after"), QString("2.500"));
        QCOMPARE(history.str("/movements/0/invoiceNo"), number);
        QCOMPARE(history.str("/movements/1/quantity"), QString("-10.500"));
        QVERIFY(!history.str("/movements/0/by").isEmpty());

        const std::string cancel =
            b() + "/invoices/" + std::to_string(made.at("/invoice/id").get<std::int64_t>()) + "/cancel";
        // Sent without a key, so a repeat isn't answered from the first reply. It is refused
        // because the bill is cancelled, and the stock after it shows that the pieces don't come
        // back twice.
        QCOMPARE(client().post(cancel, Json{{"reason", "Wrong customer"}}, token).status, 200);
        QCOMPARE(stockAt(0), std::int64_t(14000));
        QCOMPARE(client().post(cancel, Json{{"reason", "Wrong customer"}}, token).status, 409);
        QCOMPARE(stockAt(0), std::int64_t(14000));
        history = client().get(path, token);
        // The return is a movement of its own under the same bill number; the sale stays in the
        // history. Coming back above the minimum raises no further notice, as the last count
        // shows.
        QCOMPARE(history.str("/movements/0/type"), QString("refund"));
        QCOMPARE(history.str("/movements/0/invoiceNo"), number);
        QCOMPARE(history.str("/movements/0/after"), QString("14.000"));
        QCOMPARE(one("SELECT COUNT(*) FROM notices WHERE event = 'stock.low'"), notices + 1);
    }

    // Who may do what: the receptionist bills and takes payments but neither refunds, voids nor cancels; the
    // stylist has no billing; a stranger learns nothing; another branch is refused.
    void accessByRole_data() {
        // The statuses stand in the order of the calls in the test. The stylist works at the salon
        // and is told 403, while the stranger gets 404 and can't tell whether the salon exists.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QList<int>>("statuses"); // list, get, create, pay, refund, void, cancel
        QTest::newRow("owner") << "owner" << QList<int>{200, 200, 201, 200, 200, 200, 200};
        QTest::newRow("receptionist") << "receptionist" << QList<int>{200, 200, 201, 200, 403, 403, 403};
        QTest::newRow("stylist") << "stylist" << QList<int>{403, 403, 403, 403, 403, 403, 403};
        QTest::newRow("stranger") << "stranger" << QList<int>{404, 404, 404, 404, 404, 404, 404};
    }
    void accessByRole() {
        QFETCH(QString, who);
        QFETCH(QList<int>, statuses);
        const std::string ownerToken = owner();
        // Two payments, because a payment that was partly refunded can't be voided: the refund
        // goes to the first and the void to the second.
        Answer bill = quickSale(ownerToken, 'a', Json::array({Json{{"method", "cash"}, {"amount", "100.00"}},
                                                              Json{{"method", "upi"}, {"amount", "100.00"}}}));
        const std::string id = std::to_string(bill.at("/invoice/id").get<std::int64_t>());
        const std::string first = std::to_string(bill.at("/invoice/payments/0/id").get<std::int64_t>());
        const std::string second = std::to_string(bill.at("/invoice/payments/1/id").get<std::int64_t>());
        std::string token;
        if (who == "owner")
            token = ownerToken;
        else if (who == "receptionist")
            token = as(demo().receptionistEmail);
        else if (who == "stylist")
            token = as(demo().temporaryEmail);
        else
            token = strangerToken();
        QVERIFY(!token.empty());
        const std::string branch = std::to_string(demo().branchIds[0]);
        // A braced list is worked out from left to right, so the calls run in this order.
        // Cancelling has to be last, since a cancelled bill takes no more payments and the owner's
        // other calls would fail.
        const QList<int> got{
            client().get(b() + "/invoices?branchId=" + branch, token).status,
            client().get(b() + "/invoices/" + id, token).status,
            quickSale(token, 'z').status,
            client().post(b() + "/invoices/" + id + "/payments", Json{{"method", "cash"}, {"amount", "1.00"}}, token,
                          key('p'))
                .status,
            client().post(b() + "/payments/" + first + "/refund", Json{{"amount", "1.00"}, {"reason", "Spilt"}}, token,
                          key('q'))
                .status,
            client().post(b() + "/payments/" + second + "/void", Json{{"reason", "Mistake"}}, token).status,
            client().post(b() + "/invoices/" + id + "/cancel", Json{{"reason", "Mistake"}}, token).status,
        };
        QCOMPARE(got, statuses);
        if (who == "receptionist") {
            // Koramangala is not hers: its list and its bills are refused, another salon's bill is unknown.
            const std::string koramangala = std::to_string(demo().branchIds[1]);
            QCOMPARE(client().get(b() + "/invoices?branchId=" + koramangala, token).status, 403);
            const std::string theirs = std::to_string(
                one(("SELECT id FROM invoices WHERE branch_id = " + koramangala + " LIMIT 1").c_str()));
            QCOMPARE(client().get(b() + "/invoices/" + theirs, token).status, 403);
            // The body has no lines, which the branch's own staff would see refused with 422. A
            // 403 shows that the right is checked before the bill is read.
            QCOMPARE(client().post(br(1) + "/invoices", Json{{"items", Json::array()}}, token, key('y')).status, 403);
        }
        // The id is that of a real bill, but the path names another salon. It is answered 404 even
        // with the owner's token, so a bill can't be reached through a salon it does not belong
        // to.
        const std::string elsewhere = "/businesses/" + std::to_string(demo().pendingSalonId) + "/invoices/" + id;
        QCOMPARE(client().get(elsewhere, ownerToken).status, 404);
    }

    // The search is trimmed, bound and takes % and _ literally.
    void search_data() {
        QTest::addColumn<QString>("q");
        QTest::addColumn<QString>("expect"); // "ananya", "phone", "none", "all"
        QTest::newRow("name with blanks") << "  ananya " << "ananya";
        // A part of the phone number is enough to find the customer.
        QTest::newRow("phone digits") << "98800123" << "ananya";
        // In SQL's LIKE this would match everything, and the underscore in the next row any single
        // character. Finding nothing shows that they are searched for as they stand.
        QTest::newRow("percent sign") << "%" << "none";
        QTest::newRow("underscore") << "_" << "none";
        // As part of the statement's text this would end the literal and match all bills. It finds
        // none, as it is handed over as a value.
        QTest::newRow("quote") << "' OR 1=1 --" << "none";
        QTest::newRow("blanks only") << "   " << "all";
    }
    void search() {
        QFETCH(QString, q);
        QFETCH(QString, expect);
        const std::string token = owner();
        const std::string branch = std::to_string(demo().branchIds[0]);
        std::string encoded;
        // Read as unsigned because isalnum isn't defined for negative values, which plain char can
        // have outside ASCII. Letters and digits go as they are and the rest as a percent sign and
        // two hex digits: "%" becomes "%25" and a blank "%20", with room for the closing zero in
        // hex.
        for (unsigned char c : q.toStdString()) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += std::isalnum(c) ? std::string(1, char(c)) : std::string(hex);
        }
        // The unfiltered list, needed for its length: a search for blanks must bring back as many
        // bills.
        Answer all = client().get(b() + "/invoices?branchId=" + branch, token);
        Answer found = client().get(b() + "/invoices?branchId=" + branch + "&q=" + encoded, token);
        QCOMPARE(found.status, 200);
        const Json& rows = found.json["invoices"];
        if (expect == "none") {
            QCOMPARE(rows.size(), size_t(0));
        } else if (expect == "all") {
            QCOMPARE(rows.size(), all.json["invoices"].size());
        } else {
            // Without this an empty result would pass, as the loop below would have nothing to
            // compare.
            QVERIFY(rows.size() > 0);
            for (const Json& row : rows)
                QCOMPARE(QString::fromStdString(row["customerName"].get<std::string>()), QString("Ananya Reddy"));
        }
        // The filters narrow the same list.
        Answer outstanding = client().get(b() + "/invoices?branchId=" + branch + "&outstanding=1", token);
        for (const Json& row : outstanding.json["invoices"])
            QVERIFY(row["balance"].get<std::string>() != "0.00" && row["status"].get<std::string>() != "cancelled");
        Answer paid = client().get(b() + "/invoices?branchId=" + branch + "&status=paid", token);
        // The same guard for the status filter: a list with no bills would fit any filter.
        QVERIFY(paid.json["invoices"].size() > 0);
        for (const Json& row : paid.json["invoices"])
            QCOMPARE(QString::fromStdString(row["status"].get<std::string>()), QString("paid"));
    }

    // Ananya Reddy: 640 points, a Gold member at 10 %.
    void loyaltyOfACustomer() {
        // The first of the demo's customers; the points and the membership below are what the demo
        // data gives her.
        const std::string ananya = std::to_string(demo().customerIds[0]);
        Answer loyalty = client().get(b() + "/customers/" + ananya + "/loyalty", owner());
        QCOMPARE(loyalty.status, 200);
        QCOMPARE(loyalty.at("/points").get<int>(), 640);
        // One point is worth one rupee here, so 640 points come to 640.00. The count is sent as a
        // number and the worth as an amount in text.
        QCOMPARE(loyalty.str("/pointsWorth"), QString("640.00"));
        // The percent is a text without decimals, unlike the amounts, so "10.00" would fail.
        QCOMPARE(dumped(loyalty.at("/membershipDiscount")), dumped(parse("{'name': 'Gold', 'percent': '10'}")));
        QCOMPARE(client().get(b() + "/customers/" + ananya + "/loyalty",
                              as(demo().receptionistEmail))
                     .status,
                 200);
        // The stylist has no billing and is refused for a customer who exists; the owner asking
        // for an id nobody has gets 404 in the check after this.
        QCOMPARE(client().get(b() + "/customers/" + ananya + "/loyalty", as(demo().temporaryEmail))
                     .status,
                 403);
        QCOMPARE(client().get(b() + "/customers/999999/loyalty", owner()).status, 404);
    }
};

// No display is needed, since the tests talk to the service over HTTP and to its store. The moc
// output follows because the class is defined in this source file.
QTEST_GUILESS_MAIN(TestDevServerBilling)
#include "test_devserver_billing.moc"
