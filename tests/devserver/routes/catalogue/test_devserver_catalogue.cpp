// The catalogue family: who may call what, the product list with its search and summary, stock through
// counts, corrections and purchases (one per key, corrections move the expense), prices as typed, and
// packages that walk-ins still name.

#include "devserver/service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTest>

#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// Used twice: the demo server is started with it and the sign-in helpers send it, so both sides
// must keep the same value.
const std::string kPassword = "salon-test-2468";

std::unique_ptr<ds::DevServer> startServer() {
    return startDemoServer(kPassword);
}

// Lets test rows write JSON with single quotes instead of escaped double ones. Each single quote
// is turned into a double one before parsing, so a value in such a row cannot contain an
// apostrophe.
Json parse(const char* text) {
    std::string json(text);
    for (char& c : json)
        if (c == '\'')
            c = '"';
    return Json::parse(json);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. The helpers above that section are ordinary members and are not run by
// themselves. Each test talks to the server over requests and looks into the store directly where
// an answer would not show what was written.
class TestDevServerCatalogue : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    // Dereferences the server's seed, so it and each helper built on it can be used only between
    // init() and cleanup().
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }
    // Each call asks for a token again. Tests that send several requests therefore keep the result
    // in a local.
    std::string owner() { return client().token(demo().ownerEmail, kPassword); }
    std::string desk() { return client().token(demo().receptionistEmail, kPassword); }
    std::string b() const { return "/businesses/" + std::to_string(demo().salonId); }
    // The index counts from 0 in the seed's list, while the placeholders in the route table count
    // from 1: {br1} is branch(0).
    std::string branch(int index) const { return std::to_string(demo().branchIds[static_cast<size_t>(index)]); }
    std::string br(int index) const { return b() + "/branches/" + branch(index); }
    // Reads one integer straight from the store. A value of 0 means that the statement has no
    // parameter, so 0 itself cannot be bound; a query that yields nothing gives -1. The lock is a
    // local and is released on return, before the test sends its next request.
    std::int64_t one(const std::string& sql, std::int64_t value = 0) {
        auto lock = m_server->store().lock();
        return value ? lock.db().integer(sql, value).value_or(-1) : lock.db().integer(sql).value_or(-1);
    }
    // Looks the name up over the whole products table, not within one salon. An unknown name gives
    // -1, which then travels into paths and bodies as an id.
    std::int64_t product(const std::string& name) {
        auto lock = m_server->store().lock();
        return lock.db().integer("SELECT id FROM products WHERE name = ?", name).value_or(-1);
    }
    // Reads the stock as the service reports it, through the movements route and as the owner, not
    // from the table. The result is text with three decimals, such as "12.500", so tests can
    // compare it exactly.
    QString stock(std::int64_t productId, int branchIndex = 0) {
        Answer answer = client().get(br(branchIndex) + "/products/" + std::to_string(productId) + "/movements", owner());
        return answer.str("/product/stock");
    }
    QStringList names(const Answer& answer) {
        QStringList out;
        for (const Json& p : answer.json["products"])
            out << QString::fromStdString(p["name"].get<std::string>());
        return out;
    }

  private slots:
    // Qt Test calls this before each test and before each data row, so every row starts from a
    // newly seeded server. The fixed counts below, such as 40 products or 4 packages, depend on
    // that.
    void init() { m_server = startServer(); }
    void cleanup() { m_server.reset(); }

    // Reads and writes by caller: the receptionist sells products but keeps no stock, a member limited to
    // one branch sees no other, another salon's ids are unknown, a suspended salon takes no writes.
    void routesByCaller_data() {
        // Qt Test builds the rows before init() has run, when there is no server yet. Ids
        // therefore appear as placeholders in braces, which the test fills in once the server is
        // up.
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("owner lists stock") << "owner" << "GET" << "{b}/products?branchId={br1}" << "" << 200;
        // The product list needs a branch even for the owner: leaving it out is a bad request, not
        // a list over all branches.
        QTest::newRow("no branch given") << "owner" << "GET" << "{b}/products" << "" << 400;
        // The same path with status=active in the next row is allowed, so it is the filter that
        // decides whether the receptionist gets an answer.
        QTest::newRow("desk may not read stock") << "desk" << "GET" << "{b}/products?branchId={br1}" << "" << 403;
        QTest::newRow("desk reads what is on sale")
            << "desk" << "GET" << "{b}/products?branchId={br1}&status=active" << "" << 200;
        // A branch of the caller's own salon that they may not see answers 403, whereas a branch
        // of another salon answers 404 below.
        QTest::newRow("desk at another branch")
            << "desk" << "GET" << "{b}/products?branchId={br2}&status=active" << "" << 403;
        QTest::newRow("desk reads services") << "desk" << "GET" << "{b}/services" << "" << 200;
        QTest::newRow("desk reads tax rates") << "desk" << "GET" << "{b}/tax-rates" << "" << 200;
        QTest::newRow("desk adds no service")
            << "desk" << "POST" << "{b}/services"
            << "{'name': 'X', 'categoryId': {cat}, 'price': '100', 'durationMinutes': 30}" << 403;
        QTest::newRow("desk adds no supplier") << "desk" << "POST" << "{b}/suppliers" << "{'name': 'X'}" << 403;
        QTest::newRow("desk adjusts nothing")
            << "desk" << "POST" << "{b1}/stock-adjustments" << "{'productId': {argan}, 'quantity': '1'}" << 403;
        QTest::newRow("desk reads no suppliers") << "desk" << "GET" << "{b}/suppliers" << "" << 403;
        // The product id is real but is asked for under the pending salon, so this checks that the
        // id is matched to the salon in the path. The 404 gives the same answer as an id that does
        // not exist.
        QTest::newRow("another salon's product")
            << "owner" << "PATCH" << "/businesses/{pending}/products/{argan}" << "{'name': 'X'}" << 404;
        QTest::newRow("another salon's branch")
            << "owner" << "GET" << "{b}/products?branchId={pendingBranch}" << "" << 404;
        QTest::newRow("suspended salon takes no supplier")
            << "owner" << "POST" << "/businesses/{suspended}/suppliers" << "{'name': 'X'}" << 403;
        QTest::newRow("suspended salon still reads")
            << "owner" << "GET" << "/businesses/{suspended}/packages" << "" << 200;
    }
    void routesByCaller() {
        QFETCH(QString, caller);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        // Every placeholder's value is worked out on each call, including the store queries,
        // whether or not the text contains it. The closing brace keeps {b}, {b1} and {br1} apart,
        // and no value brings in braces, so the order of the replacements does not matter. {b1}
        // becomes a whole path, /businesses/…/branches/…, and {br1} just the branch id.
        const auto fill = [&](QString text) {
            text.replace("{b1}", QString::fromStdString(br(0)));
            text.replace("{b}", QString::fromStdString(b()));
            text.replace("{br1}", QString::fromStdString(branch(0)));
            text.replace("{br2}", QString::fromStdString(branch(1)));
            text.replace("{pending}", QString::number(demo().pendingSalonId));
            text.replace("{suspended}", QString::number(demo().suspendedSalonId));
            text.replace("{pendingBranch}",
                         QString::number(one("SELECT id FROM branches WHERE business_id = ?", demo().pendingSalonId)));
            text.replace("{argan}", QString::number(product("Argan shampoo 1 L")));
            text.replace("{cat}", QString::number(one("SELECT id FROM categories WHERE business_id = ?", demo().salonId)));
            // Bodies are written with single quotes in the rows and become JSON here. It runs on
            // paths too, which contain none.
            text.replace('\'', '"');
            return text.toStdString();
        };
        // Any caller other than "owner" signs in as the receptionist, so a new kind of caller in
        // the rows needs a branch here.
        const std::string token = caller == "owner" ? owner() : desk();
        Answer answer = client().send(method.toStdString(), fill(path), fill(body), token);
        QCOMPARE(answer.status, status);
    }

    // Search by name, SKU or barcode (a "%" is a character like any other), running low, on sale only,
    // and the summary of what is listed.
    void productList_data() {
        // The query is appended after the branchId parameter, so each row that is not empty starts
        // with "&".
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("low");
        QTest::newRow("all") << "" << 40 << 6;
        QTest::newRow("name, any case") << "&q=ARGAN" << 3 << 1;
        QTest::newRow("sku") << "&q=hc-arg" << 2 << 1;
        // "%25" is an encoded "%". As a pattern wildcard it would match all 40 products; finding 0
        // shows that it is searched for as a plain character. The next row does the same for "_",
        // which would otherwise stand for any one character.
        QTest::newRow("percent is literal") << "&q=%25" << 0 << 0;
        QTest::newRow("underscore is literal") << "&q=_" << 0 << 0;
        // Here the list and its low figure must agree, because everything listed is low.
        QTest::newRow("running low") << "&lowOnly=1" << 6 << 6;
        // Two of the 40 products are not on sale. The low figure stays at 6, so neither of those
        // two is running low.
        QTest::newRow("on sale") << "&status=active" << 38 << 6;
    }
    void productList() {
        QFETCH(QString, query);
        QFETCH(int, count);
        QFETCH(int, low);
        Answer answer = client().get(b() + "/products?branchId=" + branch(0) + query.toStdString(), owner());
        QCOMPARE(answer.status, 200);
        QCOMPARE(int(answer.json["products"].size()), count);
        // The summary describes the filtered list, not the whole branch, so its count must match
        // the number of products returned.
        QCOMPARE(answer.at("/summary/count").get<int>(), count);
        QCOMPARE(answer.at("/summary/low").get<int>(), low);
        // The categories do not shrink with the search: all 6 come back even when no product
        // matches.
        QCOMPARE(answer.json["categories"].size(), size_t(6));
        // Σ stock × cost, at this branch.
        std::int64_t value = 0;
        for (const Json& p : answer.json["products"]) {
            const double stock = std::stod(p["stock"].get<std::string>());
            const double cost = std::stod(p["purchasePrice"].get<std::string>());
            // Each product is rounded to hundredths before it is added, and the service's total
            // has to match that. Stock 0.333 at cost 12.50 gives 416.25 and adds 416. Rounding
            // only the final sum could differ by a few hundredths.
            value += std::llround(stock * cost * 100);
            // A product without an SKU is sent as null and not as an empty string.
            QVERIFY(p["sku"].is_null() || !p["sku"].get<std::string>().empty());
        }
        // Both sides are compared as whole hundredths, which avoids comparing sums of doubles.
        QCOMPARE(std::llround(std::stod(answer.str("/summary/stockValue").toStdString()) * 100), value);
    }

    void productListPerBranch() {
        Answer here = client().get(b() + "/products?branchId=" + branch(0) + "&q=argan%20shampoo%201", owner());
        // A stock of 2 against a minimum of 3 is what makes the low flag true below.
        QCOMPARE(here.str("/products/0/stock"), QString("2.000"));
        QCOMPARE(here.str("/products/0/minimum"), QString("3.000"));
        QCOMPARE(here.at("/products/0/low").get<bool>(), true);
        Answer there = client().get(b() + "/products?branchId=" + branch(1) + "&lowOnly=1", owner());
        // Low stock is judged for each branch: 3 products are low here, against 6 at the first
        // branch.
        QCOMPARE(there.json["products"].size(), size_t(3));
        // A barcode finds its product.
        Answer all = client().get(b() + "/products?branchId=" + branch(0), owner());
        // Position 4 relies on the list's order and on that seeded product having a barcode. The
        // check on the next line ends the test if it has none, before the value is read as a
        // string.
        const Json& coded = all.json["products"][4];
        QVERIFY(coded["barcode"].is_string());
        Answer found =
            client().get(b() + "/products?branchId=" + branch(0) + "&q=" + coded["barcode"].get<std::string>(), owner());
        QCOMPARE(names(found), QStringList{QString::fromStdString(coded["name"].get<std::string>())});
    }

    // A count sets the stock and records the difference; quantities the service cannot read change nothing.
    void adjustments_data() {
        // Rows hold only what differs between requests. "after" is checked for refused rows too,
        // while "movement" is read only when the request is accepted.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("movement");
        // A count gives the new level, and the movement is the difference from the 12.5 set
        // beforehand: 7 - 12.5 = -5.5.
        QTest::newRow("count 7") << "{'countedQuantity': '7'}" << 201 << "7.000" << "-5.500";
        QTest::newRow("count below 0") << "{'countedQuantity': '-1'}" << 422 << "12.500" << "";
        QTest::newRow("use in services") << "{'quantity': '-2', 'type': 'service_use'}" << 201 << "10.500"
                                         << "-2.000";
        // A leading plus sign is accepted, and without a type the quantity is simply added: 12.5 +
        // 5 = 17.5.
        QTest::newRow("found") << "{'quantity': '+5'}" << 201 << "17.500" << "5.000";
        QTest::newRow("dash alone") << "{'quantity': '-', 'type': 'service_use'}" << 422 << "12.500" << "";
        QTest::newRow("letters") << "{'quantity': 'abc'}" << 422 << "12.500" << "";
        // Quantities have at most three decimals. A fourth is refused and not rounded away.
        QTest::newRow("four decimals") << "{'quantity': '1.2345'}" << 422 << "12.500" << "";
        QTest::newRow("empty") << "{'quantity': ''}" << 422 << "12.500" << "";
    }
    void adjustments() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, after);
        QFETCH(QString, movement);
        const std::string token = owner();
        const std::int64_t id = product("Beard oil 30 ml");
        // Counts the stock to 12.5 first, so the expected figures in the rows do not depend on
        // what the seed put on the shelf.
        Answer set = client().post(br(0) + "/stock-adjustments",
                                   Json{{"productId", id}, {"reason", ""}, {"countedQuantity", "12.5"}}, token);
        QCOMPARE(set.status, 201);
        Json sent = parse(body.toStdString().c_str());
        sent["productId"] = id;
        sent["reason"] = "Shelf check";
        Answer answer = client().post(br(0) + "/stock-adjustments", sent, token);
        QCOMPARE(answer.status, status);
        // Checked for both outcomes: a refused request must leave the 12.5 as it was.
        QCOMPARE(stock(id), after);
        Answer history = client().get(br(0) + "/products/" + std::to_string(id) + "/movements", token);
        // Movements come newest first, so index 0 is this request and not the count that set up
        // the test. Only quantity rows are sent a second time below, because counting 7 again
        // would leave no difference to record.
        if (status == 201) {
            QCOMPARE(history.str("/movements/0/quantity"), movement);
            QCOMPARE(history.str("/movements/0/note"), QString("Shelf check"));
            QCOMPARE(history.str("/movements/0/after"), after);
            QCOMPARE(history.str("/movements/0/by"), QString::fromStdString(demo().ownerName));
            // The same correction again is a real second one (a repeated press carries its kept key).
            if (!sent.contains("countedQuantity"))
                QCOMPARE(client().post(br(0) + "/stock-adjustments", sent, token).status, 201);
        } else {
            // All refused rows share one message, whether the text was unreadable, too precise or
            // below zero.
            QCOMPARE(answer.message(), QString("Enter a quantity, for example 2."));
        }
    }

    // One notice when the stock falls to the minimum, none while it stays below.
    void lowStockNoticeOnce() {
        const std::string token = owner();
        const std::int64_t id = product("Lip balm tint");
        // The minimum is sent with blanks around it and is still accepted, so the number is
        // trimmed before it is read.
        QCOMPARE(client().send("PUT", br(0) + "/products/" + std::to_string(id) + "/minimum", "{\"minimum\": \" 28 \"}",
                               token).status,
                 200);
        // Taken as a baseline, so that notices already in the store do not count.
        const std::int64_t before = one("SELECT COUNT(*) FROM notices WHERE event = 'stock.low'");
        for (const char* reason : {"first", "second", "third"})
            QCOMPARE(client().post(br(0) + "/stock-adjustments",
                                   Json{{"productId", id}, {"reason", reason}, {"quantity", "1"}, {"type", "service_use"}},
                                   token).status,
                     422);  // a use in services takes stock away: "1" alone is not one
        // Ending at 27 means the stock began at 30, so the three uses take it to 29, 28 and 27.
        // The minimum of 28 is reached by the second use, and the third goes below it without a
        // further notice.
        for (const char* reason : {"first", "second", "third"})
            QCOMPARE(client().post(br(0) + "/stock-adjustments",
                                   Json{{"productId", id}, {"reason", reason}, {"quantity", "-1"}, {"type", "service_use"}},
                                   token).status,
                     201);
        // Also shows that the three refused requests above moved nothing.
        QCOMPARE(stock(id), QString("27.000"));
        QCOMPARE(one("SELECT COUNT(*) FROM notices WHERE event = 'stock.low'"), before + 1);
        QCOMPARE(client().send("PUT", br(0) + "/products/" + std::to_string(id) + "/minimum", "{\"minimum\": \"-1\"}",
                               token).status,
                 422);
    }

    // One purchase per key: the replay answers the same and adds no stock; the expense follows corrections
    // and goes only when the total is 0.
    void purchases() {
        const std::string token = owner();
        const std::int64_t id = product("Beard oil 30 ml");
        // The stock is compared with this starting level, so the seeded amount does not matter.
        const QString start = stock(id);
        // 4 at 12.50 comes to 50.00, which is stored as 5000 minor units. The later cases are
        // copies of this body with a few fields changed.
        const Json body{{"supplierId", nullptr},
                        {"reference", "B-1"},
                        {"items", Json::array({Json{{"productId", id}, {"quantity", "4"}, {"unitCost", "12.50"}}})},
                        {"recordExpense", true},
                        {"paymentMethod", "upi"},
                        {"fromCashRegister", false}};
        const std::string key(24, 'k');
        Answer first = client().post(br(0) + "/purchases", body, token, key);
        QCOMPARE(first.status, 201);
        Answer again = client().post(br(0) + "/purchases", body, token, key);
        // The raw text is compared, so the replay must repeat the same answer, purchase id
        // included, and not just another success. The stock check below then shows a rise of 4 and
        // not 8.
        QCOMPARE(again.raw, first.raw);
        QCOMPARE(stock(id).toDouble(), start.toDouble() + 4);
        const std::int64_t purchase = first.at("/purchase/id").get<std::int64_t>();
        const std::int64_t expense = one("SELECT expense_id FROM purchases WHERE id = ?", purchase);
        QCOMPARE(one("SELECT amount_minor FROM expenses WHERE id = ?", expense), std::int64_t(5000));

        // A correction without "recordExpense" keeps the expense and sets it to the new total.
        Json corrected = body;
        corrected["recordExpense"] = false;
        // 0.333 at 12.50 is 4.1625, so the new total rounds to 4.16 and the expense to 416.
        corrected["items"][0]["quantity"] = "0.333";
        Answer patched = client().patch(b() + "/purchases/" + std::to_string(purchase), corrected, token);
        QCOMPARE(patched.status, 200);
        // The correction replaces the earlier quantity: the 4 is taken back and 0.333 put in,
        // giving start + 0.333 and not start + 4.333.
        QCOMPARE(stock(id).toDouble(), start.toDouble() + 0.333);
        QCOMPARE(one("SELECT amount_minor FROM expenses WHERE id = ?", expense), std::int64_t(416));
        Answer list = client().get(b() + "/purchases?branchId=" + branch(0), token);
        QCOMPARE(list.str("/purchases/0/total"), QString("4.16"));
        QCOMPARE(list.str("/purchases/0/items/0/quantity"), QString("0.333"));
        // The quantity stays at 0.333. A unit cost of 0 alone brings the total to 0, which removes
        // the expense and clears the purchase's link to it.
        corrected["items"][0]["unitCost"] = "0";
        QCOMPARE(client().patch(b() + "/purchases/" + std::to_string(purchase), corrected, token).status, 200);
        QCOMPARE(one("SELECT COUNT(*) FROM expenses WHERE id = ?", expense), std::int64_t(0));
        QVERIFY(client().get(b() + "/purchases?branchId=" + branch(0), token).at("/purchases/0/expenseId").is_null());

        // Paid from the drawer: Indiranagar's register is open and pays it; Koramangala's is closed and the
        // purchase is refused before anything is written.
        Json drawer = body;
        drawer["paymentMethod"] = "cash";
        drawer["fromCashRegister"] = true;
        // A purchase needs a key of its own here. Reusing the first one would be a replay and
        // would answer with the earlier purchase.
        Answer paid = client().post(br(0) + "/purchases", drawer, token, std::string(24, 'd'));
        QCOMPARE(paid.status, 201);
        const std::int64_t drawerExpense =
            one("SELECT expense_id FROM purchases WHERE id = ?", paid.at("/purchase/id").get<std::int64_t>());
        // The drawer gets its own row tied to the expense, for the full 5000, because this body
        // still has the original quantity of 4.
        QCOMPARE(one("SELECT amount FROM cash_drawer_expenses WHERE expense_id = ?", drawerExpense), std::int64_t(5000));
        const std::int64_t purchasesBefore = one("SELECT COUNT(*) FROM purchases");
        Answer refused = client().post(br(1) + "/purchases", drawer, token, std::string(24, 'c'));
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.message(), QString("Open the cash register first."));
        // The count is unchanged, so the refusal left no purchase behind.
        QCOMPARE(one("SELECT COUNT(*) FROM purchases"), purchasesBefore);
        // Quantities a purchase cannot take.
        const char* const unreadable[] = {"0", "-1", "abc", ""};
        for (int i = 0; i < 4; ++i) {
            Json bad = body;
            bad["items"][0]["quantity"] = unreadable[i];
            // Each attempt gets a different key by changing the last character: 'a' for the first,
            // 'b' for the second and so on. No attempt can then be answered from an earlier one.
            Answer no = client().post(br(0) + "/purchases", bad, token, std::string(23, 'q') + char('a' + i));
            QCOMPARE(no.status, 422);
            // The refusal points at the line as well as the field: "items.0.quantity" is the
            // quantity of the first item.
            QCOMPARE(no.fieldKeys(), QStringList{"items.0.quantity"});
        }
    }

    // Prices arrive as typed: normalised, or refused under their field.
    void servicePrices_data() {
        // An empty "field" marks a row that should be accepted. "stored" is looked at only for
        // those rows.
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("offer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("field");
        // Blanks and the grouping comma are dropped and two decimals are filled in, so " 1,250 "
        // becomes "1250.00".
        QTest::newRow("grouped, blanks") << " 1,250 " << "" << "1250.00" << "";
        QTest::newRow("with an offer") << "500" << "450.5" << "500.00" << "";
        // A third decimal is refused and not rounded to 12.35 or 12.34.
        QTest::newRow("three decimals") << "12.345" << "" << "" << "price";
        QTest::newRow("words") << "five hundred" << "" << "" << "price";
        // An offer equal to the price is refused, and the error falls on the offer and not on the
        // price.
        QTest::newRow("offer not lower") << "500" << "500" << "" << "discountedPrice";
    }
    void servicePrices() {
        QFETCH(QString, price);
        QFETCH(QString, offer);
        QFETCH(QString, stored);
        QFETCH(QString, field);
        const std::string token = owner();
        const std::int64_t category = one("SELECT id FROM categories WHERE business_id = ?", demo().salonId);
        // The name has blanks at both ends, and the list must return it without them. An empty
        // offer in a row is sent as null.
        const Json body{{"name", "  Scalp detox "}, {"categoryId", category}, {"price", price.toStdString()},
                        {"discountedPrice", offer.isEmpty() ? Json() : Json(offer.toStdString())},
                        {"durationMinutes", 40}, {"taxRateId", nullptr}, {"description", ""},
                        {"homeService", false}, {"status", "active"}};
        Answer answer = client().post(b() + "/services", body, token);
        if (field.isEmpty()) {
            QCOMPARE(answer.status, 201);
            Answer list = client().get(b() + "/services", token);
            // The service just made is expected at the end of the list.
            const Json& last = list.json["services"].back();
            QCOMPARE(QString::fromStdString(last["name"].get<std::string>()), QString("Scalp detox"));
            QCOMPARE(QString::fromStdString(last["price"].get<std::string>()), stored);
        } else {
            QCOMPARE(answer.status, 422);
            QCOMPARE(answer.fieldKeys(), QStringList{field});
        }
    }

    // A package a walk-in names is deleted softly: gone from lists, the walk-in keeps it.
    void deletingAPackageAWalkInUsed() {
        const std::string token = owner();
        Answer packages = client().get(b() + "/packages", token);
        QCOMPARE(packages.json["packages"].size(), size_t(4));
        const std::int64_t package = packages.json["packages"][0]["id"].get<std::int64_t>();
        // The service is taken from the package itself, so the walk-in below asks for something
        // the package really holds.
        const std::int64_t service = packages.json["packages"][0]["items"][0]["serviceId"].get<std::int64_t>();
        {
            // Empties the queue directly in the store before the walk-in is added. The surrounding
            // block ends the lock's life before the next request is sent.
            auto lock = m_server->store().lock();
            lock.db().run("DELETE FROM queue_entries");
        }
        Answer walkIn = client().post(br(0) + "/walk-ins",
                                      Json{{"customer", {{"name", "Tara"}, {"phone", "9876500011"}}},
                                           {"serviceIds", {service}},
                                           {"packageId", package}},
                                      token, std::string(24, 'w'));
        QCOMPARE(walkIn.status, 201);
        QCOMPARE(client().send("DELETE", b() + "/packages/" + std::to_string(package), "", token).status, 200);
        QCOMPARE(client().get(b() + "/packages", token).json["packages"].size(), size_t(3));
        // The booking still names the package after the deletion, which is why its row has to stay
        // in the table.
        QCOMPARE(one("SELECT COUNT(*) FROM bookings WHERE package_id = ?", package), std::int64_t(1));
        // Once softly deleted, a package counts as unknown to the route, so a second deletion
        // answers 404 and not another 200.
        QCOMPARE(client().send("DELETE", b() + "/packages/" + std::to_string(package), "", token).status, 404);
        // A package of no service is refused.
        Answer empty = client().post(b() + "/packages",
                                     Json{{"name", "Empty"}, {"price", "0"}, {"description", ""}, {"serviceIds", Json::array()}},
                                     token);
        QCOMPARE(empty.status, 422);
        QCOMPARE(empty.message(), QString("Pick the services in this package."));
    }

    // Checks come before writes; a removed supplier leaves its products and keeps its name on purchases.
    void productsAndSuppliers() {
        const std::string token = owner();
        // Counted before the first attempt, to show that a refused opening stock leaves no product
        // behind.
        const std::int64_t products = one("SELECT COUNT(*) FROM products");
        Json body{{"name", "Test tonic"}, {"sku", ""}, {"barcode", ""}, {"unit", ""}, {"sellingPrice", "100.00"},
                  {"purchasePrice", "0"}, {"categoryId", nullptr}, {"supplierId", nullptr}, {"retail", true},
                  {"openingStock", {{"branchId", demo().branchIds[0]}, {"quantity", "lots"}}}};
        // Everything but the opening quantity is acceptable: the same body passes below once
        // "lots" becomes "3". So the product must not be inserted before its opening stock has
        // been read.
        QCOMPARE(client().post(b() + "/products", body, token).status, 422);
        QCOMPARE(one("SELECT COUNT(*) FROM products"), products);
        body["openingStock"]["quantity"] = "3";
        QCOMPARE(client().post(b() + "/products", body, token).status, 201);
        Answer made = client().get(b() + "/products?branchId=" + branch(0) + "&q=tonic", token);
        QCOMPARE(made.str("/products/0/stock"), QString("3.000"));
        // The empty unit falls back to "pcs", and the empty SKU is kept as null.
        QCOMPARE(made.str("/products/0/unit"), QString("pcs"));
        QVERIFY(made.at("/products/0/sku").is_null());

        Answer suppliers = client().get(b() + "/suppliers", token);
        QCOMPARE(suppliers.json["suppliers"].size(), size_t(5));
        // Refers into the list fetched before the removal, so the supplier's name is still at hand
        // for the comparison with the purchases below.
        const Json& first = suppliers.json["suppliers"][0];
        const std::int64_t supplier = first["id"].get<std::int64_t>();
        // Without any products to begin with, finding none linked after the removal would prove
        // nothing.
        QVERIFY(first["products"].get<int>() > 0);
        // Suppliers are removed by a PATCH with "delete" set, unlike packages, which use the
        // DELETE method.
        QCOMPARE(client().patch(b() + "/suppliers/" + std::to_string(supplier), Json{{"delete", true}}, token).status, 200);
        QCOMPARE(client().get(b() + "/suppliers", token).json["suppliers"].size(), size_t(4));
        QCOMPARE(one("SELECT COUNT(*) FROM products WHERE supplier_id = ?", supplier), std::int64_t(0));
        Answer purchases = client().get(b() + "/purchases?branchId=" + branch(0), token);
        bool named = false;
        // One purchase at this branch that still has both the supplier's id and its name is
        // enough.
        for (const Json& p : purchases.json["purchases"])
            named = named || (p["supplierId"] == supplier && p["supplier"] == first["name"]);
        QVERIFY(named);
        // Removing the supplier does not take purchases away: the first branch lists 12 and the
        // second 5.
        QCOMPARE(purchases.json["purchases"].size(), size_t(12));
        QCOMPARE(client().get(b() + "/purchases?branchId=" + branch(1), token).json["purchases"].size(), size_t(5));
    }
};

// Provides a main() without a GUI, which these tests do not need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDevServerCatalogue)
#include "test_devserver_catalogue.moc"
