// Seeded mutation fuzzing of the service's request bodies and query strings: real creating calls of the front
// desk and the back office mutated (wrong types, cut JSON, huge and deeply nested values, odd amounts), bodies
// thrown at every write route, and query strings at every list. The service answers every one, never with a
// fault of its own (5xx), refusals carry the error envelope, and the database stays whole.
//
// More inputs: TAVIMO_FUZZ_RUNS=50000 TAVIMO_FUZZ_SECONDS=300 ./test_fuzz_service

#include "devserver/route_family.h"
#include "devserver/router.h"
#include "devserver/seed.h"
#include "devserver/store.h"
#include "support/mutator.h"
#include "devserver/service_client.h"

#include <QTest>

#include <regex>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// Used both to start the demo server and for the owner's sign-ins, the first one and those after a
// 401, so the two uses have to stay the same string.
const std::string kPassword = "fuzz-service-2468";

// A call template. Both path and body may hold placeholders, and the body becomes valid JSON only
// once fillIds has run: "[{s}]" does not parse, "[3]" does.
struct Sample {
    std::string method;
    std::string path; // {b}, {br}, {c}, {s} filled from the demo
    std::string body;
};

// Placeholders for ids stand unquoted in the bodies, so they turn into JSON numbers. The list is
// returned by value, which lets requests() rewrite its own copy in place.
std::vector<Sample> samples() {
    return {
        {"POST", "{br}/walk-ins",
         R"({"customer":{"name":"Asha Rao","phone":"98450 12345"},"serviceIds":[{s}],"priority":false})"},
        {"POST", "{br}/walk-ins", R"({"customerId":{c},"serviceIds":[{s}],"employeeId":1,"preference":"only","priority":true})"},
        {"POST", "{b}/customers", R"({"name":"Nila","phone":"9845011111","email":"n@example.com","marketingOptIn":true})"},
        {"POST", "{b}/suppliers",
         R"({"name":"Fuzz supplies","contactName":"","phone":null,"email":"","taxId":"","address":""})"},
        {"POST", "{br}/cash-register/movements", R"({"type":"pay_out","amount":"40.00","note":"Tea and milk"})"},
        {"POST", "{b}/expenses",
         R"({"branchId":{brId},"categoryId":1,"date":"2026-03-01","amount":"120.50","description":"Milk",)"
         R"("paymentMethod":"cash","fromCashRegister":false})"},
        {"POST", "{b}/products",
         R"({"name":"Fuzz oil","sku":"","barcode":"","unit":"pcs","sellingPrice":"250.00","purchasePrice":"0",)"
         R"("categoryId":null,"supplierId":null,"retail":true,"openingStock":{"branchId":{brId},"quantity":"3"}})"},
        {"POST", "{br}/invoices",
         R"({"items":[{"type":"charge","description":"Hair cut","unitPrice":"300.00"}],"discount":"10.00",)"
         R"("payments":[{"method":"cash","amount":"290.00"}]})"},
        {"POST", "{br}/bookings",
         R"({"type":"scheduled","serviceIds":[{s}],"startAt":"2026-03-02T05:30:00Z","customer":{"name":"Ravi","phone":"9845022222"}})"},
        {"PATCH", "{b}/customers/{c}", R"({"isVip":true})"},
        {"POST", "{b}/customers/{c}/loyalty/adjust", R"({"points":10,"note":"Birthday"})"},
        {"POST", "/auth/login", R"({"login":"nobody@example.com","password":"x","app":"manager","device":"Tavimo manager"})"},
    };
}

// A write the fuzzer must not send at random: it would end the fuzzer's own sign-in.
bool endsTheSignIn(const std::string& pattern) {
    // Matches anywhere in the route pattern and is asked only about non-GET routes. The
    // "/auth/login" sample does not pass through here, so that call is still sent.
    return pattern.find("/auth/") != std::string::npos || pattern.find("password") != std::string::npos ||
           pattern.find("logout") != std::string::npos;
}

// Replaces the known placeholders first, then turns each one left over into "1", so
// "{b}/customers/{c}" might become "/businesses/4/customers/9" and an unknown "{invoiceId}"
// becomes "1". The search resumes after the inserted value, so a value that contained its own key
// could not loop forever. JSON braces in a body survive because the pattern wants nothing but
// letters between the braces.
std::string fillIds(std::string path, const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values)
        for (size_t at = path.find(key); at != std::string::npos; at = path.find(key, at + value.size()))
            path.replace(at, key.size(), value);
    static const std::regex param("\\{[A-Za-z]+\\}");
    return std::regex_replace(path, param, "1");
}

// Leaves '=' and '&' as they are, so the query keeps its split into names and values while other
// special bytes are escaped.
std::string urlEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned on purpose: a negative char would be undefined for isalnum and would index hex out
    // of range below.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '=' || c == '&' || c == '-' || c == '.') {
            out += char(c);
        } else {
            // High half first, then low: a space (0x20) gives "%20", and a '%' (0x25) gives "%25".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

class TestFuzzService : public QObject {
    Q_OBJECT

    FuzzBounds bounds = FuzzBounds::fromEnvironment(1500);

  private slots:
    // Builds the pools of calls, sends mutated picks from them while collecting faults, then
    // judges the faults and finally the database.
    void requests() {
        auto server = startDemoServer(kPassword);
        const ds::DemoSeed& demo = *server->demo();
        ServiceClient client(*server);
        std::string token = client.token(demo.ownerEmail, kPassword);
        QVERIFY(!token.empty());

        const std::string b = "/businesses/" + std::to_string(demo.salonId);
        // Keys include both braces, so "{b}" cannot match inside "{br}" or "{brId}". The short
        // names serve the samples, the long ones the route patterns.
        const std::map<std::string, std::string> ids = {
            {"{br}", b + "/branches/" + std::to_string(demo.branchIds[0])},
            {"{b}", b},
            {"{brId}", std::to_string(demo.branchIds[0])},
            {"{c}", std::to_string(demo.customerIds[0])},
            {"{s}", std::to_string(demo.serviceIds[0])},
            {"{businessId}", std::to_string(demo.salonId)},
            {"{branchId}", std::to_string(demo.branchIds[0])},
            {"{customerId}", std::to_string(demo.customerIds[0])},
            {"{serviceId}", std::to_string(demo.serviceIds[0])},
        };
        std::vector<Sample> corpus = samples();
        std::vector<std::string> bodies;
        // Has to come before the loop, which parses sample.body with the throwing form of parse.
        for (Sample& sample : corpus) {
            sample.path = fillIds(sample.path, ids);
            sample.body = fillIds(sample.body, ids);
            bodies.push_back(sample.body);
        }
        // Every route of every family, from a router built the way the service builds its own.
        std::vector<std::pair<std::string, std::string>> reads, writes;
        {
            // This router is only read for its patterns; the requests go to the running server.
            // Methods and paths are copied out as strings, so nothing refers to the router after
            // this block.
            ds::ServerContext context;
            ds::Router router;
            auto families = ds::makeRouteFamilies(context);
            for (auto& family : families)
                family->addRoutes(router);
            for (const ds::Route* route : router.routes()) {
                const std::string path = fillIds(route->pattern, ids);
                if (route->method == "GET")
                    reads.emplace_back(route->method, path);
                else if (!endsTheSignIn(route->pattern))
                    writes.emplace_back(route->method, path);
            }
        }
        const std::vector<std::string> queries = {"q=Asha&segment=vip", "from=2026-01-01&to=2026-01-31",
                                                  "date=2026-03-01", "branchId=1", "page=2&limit=50",
                                                  "status=waiting", "q=98450", "month=2026-02", "since=0"};

        // The random choices below all draw from this one mutator, so adding or reordering a draw
        // changes the inputs that a given seed leads to.
        Mutator mutator(bounds.seed);
        FuzzRun fuzz(bounds);
        QStringList faults;
        std::map<int, int> statuses;
        while (fuzz.next()) {
            std::string method, path, body;
            // Two of the four values lead to the mutated real calls, one to the write routes and
            // one to the queries.
            const int kind = mutator.below(4);
            if (kind <= 1) { // a real creating call, mutated
                const Sample& sample = mutator.pick(corpus);
                method = sample.method;
                path = sample.path;
                if (mutator.chance(60)) {
                    // A tree mutation still yields well-formed JSON, unlike the byte mutation
                    // below. The replace handler matters because dump otherwise throws on strings
                    // that are not valid UTF-8.
                    body = mutator.tree(nlohmann::json::parse(sample.body))
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                } else {
                    body = mutator.bytes(sample.body, bodies);
                }
            } else if (kind == 2) { // any write route, any mutated body
                std::tie(method, path) = mutator.pick(writes);
                // Either a mutated body that usually belongs to another route, or a generated
                // value unrelated to any sample.
                body = mutator.chance(50) ? mutator.bytes(mutator.pick(bodies), bodies)
                                          : mutator.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            } else { // any list, a mutated query
                std::tie(method, path) = mutator.pick(reads);
                const std::string query = mutator.bytes(mutator.pick(queries));
                // The "?" is added after the mutation, so the path itself stays intact. Some
                // queries go out unescaped to exercise raw bytes as well.
                path += "?" + (mutator.chance(70) ? urlEncoded(query) : query);
            }
            // Just 26 different keys are possible, so by the 27th keyed request one has been
            // repeated, often with a different call or body.
            const std::string key = mutator.chance(30) ? std::string(24, char('a' + mutator.below(26))) : std::string();
            Answer answer = client.send(method, path, body, token, key);
            // Paths under "/auth/" are left out because there a 401 can be the real answer, as for
            // the unknown login in the samples. The retry happens once, and its answer replaces
            // the first in the counts and checks.
            if (answer.status == 401 && path.rfind("/auth/", 0) != 0) { // the sign-in ran out: sign in again
                token = client.token(demo.ownerEmail, kPassword);
                answer = client.send(method, path, body, token, key);
            }
            ++statuses[answer.status];
            const bool envelope = answer.json.is_object() && answer.json.contains("error");
            const bool raw = answer.contentType.rfind("application/json", 0) != 0;
            // A JSON refusal needs an "error" member, while one of another content type is
            // excused: a 404 in text/plain passes, a 404 with the JSON body "[]" is a fault.
            // Status 0 and 5xx are faults whatever the body.
            if (answer.status == 0 || answer.status >= 500 || (answer.status >= 400 && !envelope && !raw))
                faults << QString::fromStdString(method + " " + path.substr(0, 160) + " → " +
                                                 std::to_string(answer.status) + " " + answer.raw.substr(0, 160)) +
                              "\n    body: " + printable(body, 240);
        }
        QString summary;
        // The map is sorted by status, so the summary reads in ascending order, such as " 200×900
        // 400×600".
        for (const auto& [status, count] : statuses)
            summary += QStringLiteral(" %1×%2").arg(status).arg(count);
        qInfo("%d requests:%s", fuzz.done(), qPrintable(summary));
        faults.removeDuplicates();
        // Faults are judged only here so that one run can report many of them. A failure returns
        // from the method, so the database check below runs only when there were none.
        QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " faults:\n" + faults.mid(0, 25).join("\n")));

        // Declared before the query so that it is destroyed after it, keeping the store locked for
        // as long as the statement lives.
        auto lock = server->store().lock();
        auto check = lock.db().query("PRAGMA integrity_check");
        // The row has to be fetched before its text is read. SQLite answers with the single row
        // "ok" when it finds no damage.
        QVERIFY(check.step());
        QCOMPARE(QString::fromStdString(check.text(0)), QStringLiteral("ok"));
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFuzzService)
#include "test_fuzz_service.moc"
