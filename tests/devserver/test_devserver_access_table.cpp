// Every route the service registers, walked from the router itself (a family added later is covered without
// touching this file): no token, a stranger's business and records, each demo role against the route's
// permission, ids that are not ids, SQL and LIKE characters in every query text, and bodies with amounts
// and texts the service must refuse without writing anything.

#include "service_client.h"

#include "devserver/route_family.h"
#include "devserver/router.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTest>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <map>
#include <memory>
#include <regex>
#include <set>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

const std::string kPassword = "access-table-1357";
// Text that only the stranger's salon holds: a reply carrying it leaked that salon's data.
const std::string kMarker = "Zqxstranger";

// A route as the router holds it, with the permission the dispatcher checks before its handler.
struct RouteRow {
    std::string method;
    std::string pattern;
    bool signedIn = true;
    bool businessScoped = false;
    bool write = false;
    std::vector<std::string> anyOf;
};

// The routes of every family, read from a router of our own built the way the service builds its own.
std::vector<RouteRow> allRoutes() {
    ds::ServerContext context;
    ds::Router router;
    auto families = ds::makeRouteFamilies(context);
    for (auto& family : families)
        family->addRoutes(router);
    std::vector<RouteRow> rows;
    for (const ds::Route* route : router.routes())
        rows.push_back({route->method, route->pattern, route->options.access == ds::Access::Signed,
                        route->businessScoped, route->isWrite(), route->options.anyOf});
    return rows;
}

std::vector<std::string> paramsOf(const std::string& pattern) {
    std::vector<std::string> names;
    static const std::regex param("\\{([A-Za-z]+)\\}");
    for (auto it = std::sregex_iterator(pattern.begin(), pattern.end(), param); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

std::string fill(std::string pattern, const std::map<std::string, std::string>& values,
                 const std::string& otherwise) {
    for (const std::string& name : paramsOf(pattern)) {
        auto it = values.find(name);
        const std::string value = it != values.end() ? it->second : otherwise;
        pattern.replace(pattern.find("{" + name + "}"), name.size() + 2, value);
    }
    return pattern;
}

// "customerId" → "customers", "categoryId" → "categories", "taxRateId" → "tax_rates", "branchId" → "branches".
std::string tableOf(std::string param) {
    param = param.substr(0, param.size() - 2);
    std::string table;
    for (char c : param) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            table += '_';
            table += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            table += c;
        }
    }
    if (table.ends_with('y'))
        return table.substr(0, table.size() - 1) + "ies";
    if (table.ends_with("ch") || table.ends_with("sh") || table.ends_with('s') || table.ends_with('x'))
        return table + "es";
    return table + "s";
}

bool isEnvelope(const Answer& answer) {
    return answer.json.is_object() && answer.json.contains("error") && !answer.code().isEmpty() &&
           !answer.message().isEmpty();
}

// The size of the longest array anywhere in a reply: what a list answered.
size_t longestList(const Json& json) {
    size_t longest = 0;
    if (json.is_array())
        longest = json.size();
    if (json.is_array() || json.is_object())
        for (const auto& item : json)
            longest = std::max(longest, longestList(item));
    return longest;
}

// Tables a refused or read-only call may change: sign-in state, throttles, idempotency claims.
const std::set<std::string> kBookkeeping = {"sessions", "access_tokens", "refresh_tokens", "auth_codes",
                                            "auth_throttle", "known_sign_ins", "idempotency_keys",
                                            "devserver_meta"};

// A sign-in sent from one loopback address of our choosing (127.0.0.x), as a caller elsewhere would: the
// status and, when refused for too many tries, the seconds to wait.
std::pair<int, int> loginFrom(int port, const char* address, const std::string& login, const std::string& password) {
    const std::string body =
        Json{{"login", login}, {"password", password}, {"app", "manager"}, {"device", "Tavimo manager"}}.dump();
    const std::string request = "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                "application/json\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(sock, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        ::send(sock, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(sock);
        return {0, 0};
    }
    std::string reply;
    char buffer[4096];
    pollfd fd{sock, POLLIN, 0};
    while (::poll(&fd, 1, 10000) == 1) {
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(sock);
    const int status = reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
    const size_t start = reply.find("\r\n\r\n");
    const Json json = start == std::string::npos ? Json() : Json::parse(reply.substr(start + 4), nullptr, false);
    const Json retry = json.is_object() ? json.value(Json::json_pointer("/error/retryAfter"), Json()) : Json();
    return {status, retry.is_number_integer() ? retry.get<int>() : 0};
}

} // namespace

class TestDevServerAccessTable : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    std::vector<RouteRow> m_routes;
    std::map<std::string, std::string> m_tokens; // by role word
    std::string m_strangerToken;                 // the maker of the stranger's salon
    std::int64_t m_strangerSalon = 0;
    std::map<std::string, std::string> m_strangerIds; // path parameter → an id of the stranger's salon
    std::map<std::string, std::string> m_demoIds;     // businessId, branchId of the demo salon

    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }

    std::map<std::string, std::int64_t> rowCounts() {
        std::map<std::string, std::int64_t> counts;
        auto lock = m_server->store().lock();
        std::vector<std::string> tables;
        auto list = lock.db().query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (list.step())
            tables.push_back(list.text(0));
        for (const std::string& table : tables)
            if (!kBookkeeping.count(table))
                counts[table] = lock.db().integer("SELECT count(*) FROM \"" + table + "\"").value_or(-1);
        return counts;
    }
    static QString changedTables(const std::map<std::string, std::int64_t>& before,
                                 const std::map<std::string, std::int64_t>& after) {
        QStringList changed;
        for (const auto& [table, count] : after)
            if (before.count(table) && before.at(table) != count)
                changed << QString::fromStdString(table) + ": " + QString::number(before.at(table)) + " → " +
                               QString::number(count);
        return changed.join(", ");
    }

    std::vector<std::string> permissionsOf(const std::string& token, std::int64_t businessId) {
        Answer answer = client().get("/businesses/" + std::to_string(businessId), token);
        std::vector<std::string> names;
        for (const Json& name : answer.at("/myPermissions"))
            names.push_back(name.get<std::string>());
        return names;
    }

    // An id of the stranger's salon for a path parameter, found in the table the parameter names.
    void collectStrangerIds() {
        auto lock = m_server->store().lock();
        for (const RouteRow& route : m_routes)
            for (const std::string& param : paramsOf(route.pattern)) {
                if (param == "businessId" || !param.ends_with("Id") || m_strangerIds.count(param))
                    continue;
                const std::string table = tableOf(param);
                if (lock.db().integer("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?", table) != 1)
                    continue;
                try {
                    auto id = lock.db().integer("SELECT min(id) FROM \"" + table + "\" WHERE business_id = ?",
                                                m_strangerSalon);
                    if (id)
                        m_strangerIds[param] = std::to_string(*id);
                } catch (const std::exception&) {
                    // a table without business_id: its rows hang off another record; not probed here
                }
            }
    }

    std::string salonPath() const { return "/businesses/" + std::to_string(demo().salonId); }

    // A new team member of the demo salon in a role of just these permissions, limited to `branchIds` (null =
    // every branch), made by the owner: the temporary password.
    std::string newMember(const std::string& username, const std::vector<std::string>& permissions,
                          const Json& branchIds) {
        const std::string owner = m_tokens["owner"];
        Answer role = client().post(salonPath() + "/roles", Json{{"name", "Role of " + username}, {"permissions", permissions}},
                                    owner);
        if (role.status != 201)
            qWarning("role: %s", role.raw.c_str());
        Answer member = client().post(salonPath() + "/team",
                                      Json{{"name", "Member " + username},
                                           {"username", username},
                                           {"email", ""},
                                           {"roleId", role.at("/role/id")},
                                           {"branchIds", branchIds},
                                           {"sendEmail", false}},
                                      owner);
        if (member.status != 201)
            qWarning("member: %s", member.raw.c_str());
        return Answer::text(member.at("/credentials/temporaryPassword")).toStdString();
    }
    // The same member signed in with the temporary password replaced by kPassword: the token.
    std::string memberWith(const std::string& username, const std::vector<std::string>& permissions,
                           const Json& branchIds) {
        const std::string temporary = newMember(username, permissions, branchIds);
        const std::string token = client().token(username, temporary);
        Answer changed =
            client().post("/me/password", Json{{"currentPassword", temporary}, {"newPassword", kPassword}}, token);
        if (changed.status != 200)
            qWarning("password: %s", changed.raw.c_str());
        return token;
    }
    // An account its person made (registered, verified), of no salon: the person's token.
    std::string ownAccount(const std::string& email) {
        const Json device = Json{{"app", "manager"}, {"device", "Tavimo manager"}};
        Json registration{{"name", "Own Account"}, {"email", email}, {"password", kPassword}};
        registration.update(device);
        Answer signUp = client().post("/auth/register", registration);
        Json verify{{"email", email}, {"code", Answer::text(signUp.at("/devCode")).toStdString()}};
        verify.update(device);
        return client().post("/auth/verify", verify).json.value("accessToken", "");
    }
    // The first text each SQL row gives (ids in {b}, {br1}, {br2}, {c}, {kReview}, {iReview} put in first).
    std::vector<std::string> textsOf(const std::string& sql) {
        std::vector<std::string> texts;
        if (sql.empty())
            return texts;
        auto lock = m_server->store().lock();
        auto rows = lock.db().query(sql);
        while (rows.step())
            texts.push_back(rows.text(0));
        return texts;
    }
    std::string withIds(QString text) {
        auto lock = m_server->store().lock();
        ds::Db& db = lock.db();
        const std::int64_t br1 = demo().branchIds[0], br2 = demo().branchIds[1];
        const auto review = [&](std::int64_t branch) {
            return db.integer("SELECT MIN(id) FROM reviews WHERE business_id = ? AND branch_id = ?", demo().salonId, branch)
                .value_or(0);
        };
        // A customer with bills at both branches.
        const std::int64_t customer =
            db.integer("SELECT customer_id FROM invoices WHERE business_id = ? AND customer_id IS NOT NULL "
                       "AND status <> 'cancelled' GROUP BY customer_id HAVING COUNT(DISTINCT branch_id) = 2 "
                       "ORDER BY customer_id LIMIT 1",
                       demo().salonId)
                .value_or(0);
        return text.replace("{b}", QString::number(demo().salonId))
            .replace("{br1}", QString::number(br1))
            .replace("{br2}", QString::number(br2))
            .replace("{c}", QString::number(customer))
            .replace("{kReview}", QString::number(review(br2)))
            .replace("{iReview}", QString::number(review(br1)))
            .toStdString();
    }

  private slots:
    void initTestCase() {
        ds::Options options;
        options.seed = "demo";
        options.dev = true;
        options.demoPassword = kPassword;
        options.passwordIterations = 1000;
        options.autoApprove = true; // the stranger's salon is active, so its routes answer as a real one's
        options.log = [](const std::string&) {};
        m_server = std::make_unique<ds::DevServer>(options);
        m_server->start();
        m_routes = allRoutes();
        QVERIFY(m_routes.size() > 50);

        const std::pair<const char*, std::string> roles[] = {
            {"owner", demo().ownerEmail},          {"manager", demo().managerEmail},
            {"receptionist", demo().receptionistEmail}, {"front desk lead", demo().frontDeskLeadEmail},
            {"accountant", demo().accountantEmail}, {"stylist", demo().staffEmail}};
        for (const auto& [role, email] : roles) {
            m_tokens[role] = client().token(email, kPassword);
            QVERIFY2(!m_tokens[role].empty(), role);
        }
        m_demoIds = {{"businessId", std::to_string(demo().salonId)},
                     {"branchId", std::to_string(demo().branchIds[0])}};

        // The stranger: an account of no demo salon making a salon of its own, with a customer, a service
        // and a supplier that carry the marker.
        const Json device = Json{{"app", "manager"}, {"device", "Tavimo manager"}};
        Json registration{{"name", "Stranger " + kMarker}, {"email", "stranger@example.com"}, {"password", kPassword}};
        registration.update(device);
        Answer signUp = client().post("/auth/register", registration);
        QVERIFY2(signUp.status == 200 || signUp.status == 201, signUp.raw.c_str());
        Json verify{{"email", "stranger@example.com"}, {"code", Answer::text(signUp.at("/devCode")).toStdString()}};
        verify.update(device);
        Answer verified = client().post("/auth/verify", verify);
        QVERIFY2(verified.status == 200, verified.raw.c_str());
        m_strangerToken = verified.json.value("accessToken", "");
        QVERIFY(!m_strangerToken.empty());
        Answer salon = client().post("/businesses",
                                     Json{{"name", "Salon " + kMarker},
                                          {"branch",
                                           {{"name", "Branch " + kMarker},
                                            {"addressLine1", "1 Road"},
                                            {"area", ""},
                                            {"city", "Pune"},
                                            {"postcode", "411001"},
                                            {"homeService", false}}}},
                                     m_strangerToken);
        QVERIFY2(salon.status == 200 || salon.status == 201, salon.raw.c_str());
        m_strangerSalon = salon.at("/business/id").is_number() ? salon.at("/business/id").get<std::int64_t>()
                                                                : salon.at("/id").get<std::int64_t>();
        const std::string b = "/businesses/" + std::to_string(m_strangerSalon);
        Answer customer = client().post(b + "/customers", Json{{"name", "Customer " + kMarker}}, m_strangerToken);
        QVERIFY2(customer.status / 100 == 2, customer.raw.c_str());
        Answer supplier = client().post(b + "/suppliers",
                                        Json{{"name", "Supplier " + kMarker}, {"contactName", ""}, {"phone", nullptr},
                                             {"email", ""}, {"taxId", ""}, {"address", ""}},
                                        m_strangerToken);
        QVERIFY2(supplier.status / 100 == 2, supplier.raw.c_str());
        collectStrangerIds();
        QVERIFY(m_strangerIds.count("branchId"));
        QVERIFY(m_strangerIds.count("customerId"));
        qInfo("%zu routes; stranger ids for %zu parameters", m_routes.size(), m_strangerIds.size());
    }

    // No token, or a token that is not one: 401 with the envelope on every signed route, nothing written.
    void noTokenIsRefused() {
        const auto before = rowCounts();
        int checked = 0;
        for (const RouteRow& route : m_routes) {
            if (!route.signedIn)
                continue;
            const std::string path = fill(route.pattern, m_demoIds, "1");
            for (const std::string& token : {std::string(), std::string("not-a-token")}) {
                Answer answer = client().send(route.method, path, route.method == "GET" ? "" : "{}", token);
                const std::string where = route.method + " " + route.pattern + (token.empty() ? "" : " (bad token)");
                QVERIFY2(answer.status == 401 && isEnvelope(answer), (where + " → " + std::to_string(answer.status)).c_str());
                ++checked;
            }
        }
        QVERIFY(checked > 50);
        QCOMPARE(changedTables(before, rowCounts()), QString());
    }

    // The demo owner on the stranger's salon, and on its own salon with the stranger's record ids: refused,
    // and no reply carries the stranger's data.
    void anotherBusinessStaysClosed() {
        const auto before = rowCounts();
        const std::string owner = m_tokens["owner"];
        QStringList faults;
        for (const RouteRow& route : m_routes) {
            if (!route.businessScoped)
                continue;
            const std::string body = route.method == "GET" ? "" : "{}";
            auto check = [&](const std::string& path, bool wholeSalon) {
                Answer answer = client().send(route.method, path, body, owner);
                const bool refused = wholeSalon ? (answer.status == 404 || answer.status == 403)
                                                : (answer.status >= 400 && answer.status < 500);
                if (!refused || answer.raw.find(kMarker) != std::string::npos)
                    faults << QString::fromStdString(route.method + " " + path + " → " + std::to_string(answer.status) +
                                                     " " + answer.raw.substr(0, 120));
            };
            auto stranger = m_strangerIds;
            stranger["businessId"] = std::to_string(m_strangerSalon);
            check(fill(route.pattern, stranger, "1"), true);
            // The demo salon with the stranger's ids below it: each id that belongs to the stranger.
            bool strangerId = false;
            auto mixed = m_demoIds;
            for (const std::string& param : paramsOf(route.pattern))
                if (param != "businessId" && m_strangerIds.count(param)) {
                    mixed[param] = m_strangerIds.at(param);
                    strangerId = true;
                }
            if (strangerId)
                check(fill(route.pattern, mixed, "1"), false);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        QCOMPARE(changedTables(before, rowCounts()), QString());
    }

    // Every role of the demo on every route with a permission: without it 403, whatever the handler would do.
    // With it the call passes the check; a handler may narrow it further (a billing desk reads only active
    // products), so those refusals are listed, not failed, except for the owner, who holds every permission
    // and is refused nowhere but on a stylist's own routes. Ids below the salon are ones that do not exist,
    // so an allowed write finds nothing to change.
    void rolesMeetThePermission() {
        QStringList faults, narrowed;
        int refusals = 0, passes = 0;
        for (const auto& [role, token] : m_tokens) {
            const bool koramangala = role == "accountant";
            auto ids = m_demoIds;
            ids["branchId"] = std::to_string(demo().branchIds[koramangala ? 1 : 0]);
            const std::vector<std::string> held = permissionsOf(token, demo().salonId);
            QVERIFY2(!held.empty(), role.c_str());
            for (const RouteRow& route : m_routes) {
                if (!route.businessScoped || (route.anyOf.empty() && role != "owner"))
                    continue;
                const bool may = route.anyOf.empty() ||
                                 std::any_of(route.anyOf.begin(), route.anyOf.end(), [&](const std::string& p) {
                                     return std::find(held.begin(), held.end(), p) != held.end();
                                 });
                const std::string path = fill(route.pattern, ids, "987654321");
                Answer answer = client().send(route.method, path, route.method == "GET" ? "" : "{}", token);
                const std::string line = role + ": " + route.method + " " + route.pattern + " → " +
                                         std::to_string(answer.status) + " " + answer.raw.substr(0, 100);
                const bool refused = answer.status == 403;
                const bool ownRoute = route.pattern.rfind("/staff/", 0) == 0; // a stylist's own entries
                if ((!may && !refused) || answer.status >= 500 || (role == "owner" && refused && !ownRoute))
                    faults << QString::fromStdString(line);
                else if (may && refused)
                    narrowed << QString::fromStdString(line);
                (may ? passes : refusals) += 1;
            }
        }
        qInfo("%d refusals and %d passes checked; narrowed by the handler:\n%s", refusals, passes,
              qPrintable(narrowed.join("\n")));
        QVERIFY(refusals > 20 && passes > 50);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    }

    // Path ids that are not positive integers: 404 with the envelope everywhere, nothing written.
    void badIdsAreNotFound() {
        const auto before = rowCounts();
        QStringList faults;
        const char* bad[] = {"abc", "1.5", "-1", "0", "1%27%20OR%201%3D1", "9223372036854775808", "%25", "1e3"};
        for (const RouteRow& route : m_routes) {
            std::vector<std::string> params = paramsOf(route.pattern);
            for (const std::string& param : params) {
                if (!param.ends_with("Id"))
                    continue;
                for (const char* value : bad) {
                    auto ids = m_demoIds;
                    ids[param] = value;
                    const std::string path = fill(route.pattern, ids, "1");
                    const bool ownRoute = route.pattern.rfind("/staff/", 0) == 0; // a stylist's own entries
                    Answer answer = client().send(route.method, path, route.method == "GET" ? "" : "{}",
                                                  !route.signedIn ? "" : m_tokens[ownRoute ? "stylist" : "owner"]);
                    if (!((answer.status == 404 || answer.status == 400) && isEnvelope(answer)))
                        faults << QString::fromStdString(route.method + " " + path + " → " +
                                                         std::to_string(answer.status));
                }
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        QCOMPARE(changedTables(before, rowCounts()), QString());
    }

    // Every GET with SQL and LIKE characters in the texts lists and searches read: never a fault, never a
    // wildcard that matches more than a text nobody has, nothing written.
    void queryTextsAreTakenLiterally() {
        const auto before = rowCounts();
        QStringList faults;
        const std::string nobody = "qqzzxnobody";
        const std::string texts[] = {"%", "_", "%25", "' OR '1'='1", "\"; DROP TABLE customers; --", "\\", "[a-z]*",
                                     std::string(3000, 'x'), "\xff\xfe", "a\0b"};
        // The texts go in every key a list reads at once (one request per text); the wildcards then alone
        // in the search keys, against the same key holding a text no one has.
        const char* keys[] = {"q", "search", "status", "segment", "from", "to", "date", "month", "type", "sort", "limit"};
        auto url = [](std::string text) {
            std::string out;
            const char* hex = "0123456789ABCDEF";
            for (unsigned char c : text) {
                if (std::isalnum(c)) {
                    out += static_cast<char>(c);
                } else {
                    out += '%';
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
            }
            return out;
        };
        int answered = 0;
        for (const RouteRow& route : m_routes) {
            if (route.method != "GET" || !route.signedIn)
                continue;
            const std::string path = fill(route.pattern, m_demoIds, "1");
            for (const std::string& text : texts) {
                std::string query;
                for (const char* key : keys)
                    query.append(query.empty() ? "?" : "&").append(key).append("=").append(url(text));
                Answer answer = client().get(path + query, m_tokens["owner"]);
                ++answered;
                const bool wellFormed = answer.status < 400 || isEnvelope(answer) ||
                                        answer.contentType.rfind("application/json", 0) != 0;
                if (answer.status >= 500 || answer.status == 0 || !wellFormed)
                    faults << QString::fromStdString(route.pattern + "?…=" + url(text).substr(0, 40) + " → " +
                                                     std::to_string(answer.status));
            }
            for (const char* key : {"q", "search"}) {
                Answer plain = client().get(path + "?" + key + "=" + nobody, m_tokens["owner"]);
                for (const char* wildcard : {"%", "_"}) {
                    Answer answer = client().get(path + "?" + key + "=" + url(wildcard), m_tokens["owner"]);
                    answered += 2;
                    if (answer.status == 200 && plain.status == 200 && longestList(answer.json) > longestList(plain.json))
                        faults << QString::fromStdString(route.pattern + "?" + key + "=" + wildcard + " matched " +
                                                         std::to_string(longestList(answer.json)) + " rows");
                }
            }
        }
        qInfo("%d queries", answered);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
        QCOMPARE(changedTables(before, rowCounts()), QString());
    }

    // Creating calls with one field spoiled: amounts with three decimals, a decimal comma or commas where no
    // grouping puts them (grouping itself is read: prices arrive as typed, " 1,250 "), texts far too long,
    // ids that are texts: 400/422 with the envelope naming that field, and nothing written; the same body
    // unspoiled goes through, so the refusal was that field's.
    void badBodiesWriteNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");  // JSON with "@" where the spoiled value goes
        QTest::addColumn<QString>("field"); // the field spoiled (a JSON key in body)
        QTest::addColumn<QString>("good");  // the unspoiled value, JSON
        QTest::addColumn<QString>("bad");   // the spoiled value, JSON
        const QString drawer = "/businesses/{b}/branches/{br}/cash-register/movements";
        const QString movement = R"({"type":"pay_in","amount":@,"note":"Change from the bank"})";
        const QString supplier =
            R"({"name":@,"contactName":"","phone":null,"email":"","taxId":"","address":""})";
        const QString customer = R"({"name":@})";
        // Each row a product of its own name: the same name again at once is taken for a second press.
        const auto product = [](const char* name) {
            return QString(R"({"name":"%1","sku":"","barcode":"","unit":"pcs","sellingPrice":@,)"
                           R"("purchasePrice":"0","categoryId":null,"supplierId":null,"retail":true})")
                .arg(name);
        };
        const QString longText = "\"" + QString(5000, 'n') + "\"";
        struct Row {
            const char* name;
            QString path, body, field, good, bad;
        };
        const Row rows[] = {
            {"cash in: three decimals", drawer, movement, "amount", "\"10.00\"", "\"10.005\""},
            {"cash in: a decimal comma", drawer, movement, "amount", "\"1.50\"", "\"1,5\""},
            {"cash in: grouping in the wrong places", drawer, movement, "amount", "\"1234.00\"", "\"12,34.00\""},
            {"cash in: a comma first", drawer, movement, "amount", "\"15.00\"", "\",100.00\""},
            {"cash in: spaced", drawer, movement, "amount", "\"12.00\"", "\"1 2.00\""},
            {"cash in: exponent", drawer, movement, "amount", "\"13.00\"", "\"1e3\""},
            {"cash in: a number too large", drawer, movement, "amount", "\"14.00\"", "\"99999999999999999999.00\""},
            {"product price: three decimals", "/businesses/{b}/products", product("Table product"), "sellingPrice",
             "\"250.00\"", "\"250.001\""},
            {"product price: a European amount", "/businesses/{b}/products", product("Table product two"), "sellingPrice",
             "\"1250.50\"", "\"1.250,50\""},
            {"supplier name: too long", "/businesses/{b}/suppliers", supplier, "name", "\"Table supplier\"",
             longText},
            {"customer name: too long", "/businesses/{b}/customers", customer, "name", "\"Table customer\"",
             longText},
            {"customer name: a number", "/businesses/{b}/customers", customer, "name", "\"Table customer two\"",
             "42"},
        };
        for (const Row& row : rows)
            QTest::newRow(row.name) << row.path << row.body << row.field << row.good << row.bad;
    }
    void badBodiesWriteNothing() {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, field);
        QFETCH(QString, good);
        QFETCH(QString, bad);
        path.replace("{b}", QString::number(demo().salonId)).replace("{br}", QString::number(demo().branchIds[0]));
        const std::string owner = m_tokens["owner"];

        const auto before = rowCounts();
        Answer refused = client().send("POST", path.toStdString(), QString(body).replace("@", bad).toStdString(), owner);
        QVERIFY2(refused.status == 400 || refused.status == 422, refused.raw.c_str());
        QVERIFY2(isEnvelope(refused), refused.raw.c_str());
        QVERIFY2(refused.status == 400 || refused.fieldKeys().contains(field), refused.raw.substr(0, 300).c_str());
        QCOMPARE(changedTables(before, rowCounts()), QString());

        Answer taken = client().send("POST", path.toStdString(), QString(body).replace("@", good).toStdString(), owner);
        QVERIFY2(taken.status == 200 || taken.status == 201, taken.raw.c_str());
    }

    // A salon that adds a person's own account (made by them, of no salon) as a team member or as an
    // employee's Staff mode sign-in gains no power over its password: a new temporary password is refused,
    // and the person's password and sessions stay theirs.
    void salonsResetOnlyTheSignInsTheyMade_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a team member by e-mail") << "team";
        QTest::newRow("an employee's Staff mode sign-in by e-mail") << "employee";
    }
    void salonsResetOnlyTheSignInsTheyMade() {
        QFETCH(QString, how);
        const std::string email = "own." + how.toStdString() + "@example.com";
        const std::string own = ownAccount(email);
        QVERIFY(!own.empty());
        const std::string s = "/businesses/" + std::to_string(m_strangerSalon);
        const Json branch = std::stoll(m_strangerIds.at("branchId"));
        Json stylist;
        for (const Json& role : client().get(s + "/roles", m_strangerToken).at("/roles"))
            if (role["code"] == "stylist")
                stylist = role["id"];
        Answer added = how == "team"
                           ? client().post(s + "/team",
                                           Json{{"name", "Own Account"}, {"email", email}, {"username", ""},
                                                {"roleId", stylist}, {"branchIds", Json::array({branch})},
                                                {"sendEmail", false}},
                                           m_strangerToken)
                           : client().post(s + "/employees",
                                           Json{{"name", "Own Account"}, {"branchId", branch}, {"loginEmail", email}},
                                           m_strangerToken);
        QVERIFY2(added.status == 201, added.raw.c_str());
        QVERIFY(added.at("/credentials/temporaryPassword").is_null());
        Json memberId;
        for (const Json& member : client().get(s + "/team", m_strangerToken).at("/members"))
            if (member["email"] == email)
                memberId = member["id"];
        QVERIFY(memberId.is_number_integer());

        Answer reset = client().post(s + "/team/" + memberId.dump() + "/password", Json{{"sendEmail", false}},
                                     m_strangerToken);
        QVERIFY2(reset.status == 403, reset.raw.c_str());
        QCOMPARE(client().get("/me", own).status, 200);
        QVERIFY(!client().token(email, kPassword).empty());
    }

    // Whoever hands out a sign-in gives at most what they hold: a role that may hire but sees no bookings
    // cannot make an employee a Staff mode sign-in (a stylist's, which reads the queue and the bookings).
    void signInsGiveNoMoreThanTheCallerHolds() {
        const std::string hiring = memberWith("hiring_desk", {"employees.manage", "employees.view"}, Json());
        QVERIFY(!hiring.empty());
        const std::string b = salonPath();
        const Json branch = demo().branchIds[0];
        const auto before = rowCounts();
        Answer withSignIn = client().post(
            b + "/employees", Json{{"name", "Ravi Hire"}, {"branchId", branch}, {"loginUsername", "ravi_hire"}}, hiring);
        QVERIFY2(withSignIn.status == 403, withSignIn.raw.c_str());
        QCOMPARE(changedTables(before, rowCounts()), QString());

        Answer hired = client().post(b + "/employees", Json{{"name", "Ravi Hire"}, {"branchId", branch}}, hiring);
        QVERIFY2(hired.status == 201, hired.raw.c_str());
        const std::string login = b + "/employees/" + hired.at("/employee/id").dump() + "/login";
        Answer later = client().post(login, Json{{"loginUsername", "ravi_hire"}}, hiring);
        QVERIFY2(later.status == 403, later.raw.c_str());
        // The owner holds all a stylist may do.
        Answer byOwner = client().post(login, Json{{"loginUsername", "ravi_hire"}}, m_tokens["owner"]);
        QVERIFY2(byOwner.status == 200, byOwner.raw.c_str());
    }

    // A temporary password opens the account and nothing else until it is replaced.
    void temporaryPasswordsOpenOnlyTheAccount() {
        const std::string temporary = newMember("first_day", {"customers.view", "bookings.view"}, Json());
        const std::string token = client().token("first_day", temporary);
        QVERIFY(!token.empty());
        const std::string b = salonPath();
        const struct {
            const char* method;
            std::string path;
            int status;
        } calls[] = {{"GET", b, 403},
                     {"GET", b + "/customers", 403},
                     {"GET", b + "/notices", 403},
                     {"POST", "/businesses", 403},
                     {"GET", "/me", 200}};
        for (const auto& call : calls) {
            Answer answer = client().send(call.method, call.path, call.method == std::string("GET") ? "" : "{}", token);
            QVERIFY2(answer.status == call.status, (call.path + " → " + answer.raw).c_str());
            if (call.status == 403)
                QCOMPARE(answer.code(), QString("password_change_required"));
        }
        QCOMPARE(client().post("/me/password", Json{{"currentPassword", temporary}, {"newPassword", kPassword}}, token)
                     .status,
                 200);
        QCOMPARE(client().get(b + "/customers", token).status, 200);
    }

    // Wrong passwords from elsewhere never keep an account's person out where they sign in: guesses at the
    // account from a new address wait longer and longer, the person's own address still signs in; an
    // address that guessed at many accounts waits, except for the accounts signed in from it before.
    void strangersLockNobodyOut() {
        const int port = m_server->port();
        memberWith("asha_desk", {"bookings.view"}, Json());
        QCOMPARE(loginFrom(port, "127.0.0.5", "asha_desk", kPassword).first, 200); // her desk

        // From another address, ten wrong guesses: each later one waits longer (the clock is moved on).
        for (int failures = 0; failures < 10;) {
            const auto [status, retry] = loginFrom(port, "127.0.0.6", "asha_desk", "wrong-guess");
            QVERIFY2(status == 401 || status == 429, std::to_string(status).c_str());
            if (status == 401)
                ++failures;
            else
                m_server->advanceClock(std::chrono::seconds(retry));
        }
        QCOMPARE(loginFrom(port, "127.0.0.6", "asha_desk", kPassword).first, 429); // still waiting there
        QCOMPARE(loginFrom(port, "127.0.0.5", "asha_desk", kPassword).first, 200);

        // Her desk's address guesses at 25 accounts nobody has: it waits for new accounts, not for hers.
        for (int failures = 0; failures < 25;) {
            const auto [status, retry] =
                loginFrom(port, "127.0.0.5", "nobody" + std::to_string(failures) + "@example.com", "wrong-guess");
            QVERIFY2(status == 401 || status == 429, std::to_string(status).c_str());
            if (status == 401)
                ++failures;
            else
                m_server->advanceClock(std::chrono::seconds(retry));
        }
        QCOMPARE(loginFrom(port, "127.0.0.5", demo().ownerEmail, kPassword).first, 429);
        QCOMPARE(loginFrom(port, "127.0.0.5", "asha_desk", kPassword).first, 200);
    }

    // A stranger's wrong guesses at an account hold only the addresses that guessed: while the account waits,
    // its person's right password from an address it never signed in from (a new desk) goes through, a
    // wrong one from there joins the wait, and the guessing address still waits after the person is in.
    void newDeskIsNoTarget_data() {
        QTest::addColumn<QString>("stranger"); // the guessing address
        QTest::addColumn<QString>("steps");    // "<address> <right|wrong> <status>", one per line
        QTest::newRow("a new desk, right password")
            << "127.0.0.20" << "127.0.0.21 right 200\n127.0.0.20 right 429\n127.0.0.20 wrong 429";
        QTest::newRow("a new desk, wrong then right")
            << "127.0.0.22" << "127.0.0.23 wrong 429\n127.0.0.23 right 429\n127.0.0.24 right 200";
    }
    void newDeskIsNoTarget() {
        QFETCH(QString, stranger);
        QFETCH(QString, steps);
        const int port = m_server->port();
        const std::string user = "new_desk_" + stranger.section('.', 3).toStdString();
        memberWith(user, {"bookings.view"}, Json());
        // The stranger's ten wrong guesses from one address (the clock moved on through the waits).
        for (int failures = 0; failures < 10;) {
            const auto [status, retry] = loginFrom(port, qPrintable(stranger), user, "wrong-guess");
            QVERIFY2(status == 401 || status == 429, std::to_string(status).c_str());
            if (status == 401)
                ++failures;
            else
                m_server->advanceClock(std::chrono::seconds(retry));
        }
        QCOMPARE(loginFrom(port, qPrintable(stranger), user, kPassword).first, 429);
        for (const QString& step : steps.split('\n')) {
            const QStringList parts = step.split(' ');
            const int status = loginFrom(port, qPrintable(parts[0]), user,
                                         parts[1] == "right" ? kPassword : std::string("another-guess")).first;
            QVERIFY2(status == parts[2].toInt(), qPrintable(step + " → " + QString::number(status)));
        }
        QCOMPARE(loginFrom(port, qPrintable(stranger), user, kPassword).first, 429);
    }

    // A member limited to some branches reads, answers and reports only those branches' reviews, sees only
    // the business's own notices and those of their branches, and reads in a customer's detail only the
    // bills and bookings of their branches (the customer's figures stay business-wide).
    void branchLimitedMembersSeeTheirBranches_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("absent");  // SQL: texts that must not be in the reply
        QTest::addColumn<QString>("present"); // SQL: texts that must be in it
        const QString reviews = "/businesses/{b}/reviews";
        QTest::newRow("reviews of another branch asked for")
            << "receptionist" << "GET" << reviews + "?branchId={br2}" << "" << 403 << "" << "";
        QTest::newRow("reviews listed")
            << "receptionist" << "GET" << reviews << "" << 200
            << "SELECT body FROM reviews WHERE branch_id = {br2} AND body IS NOT NULL"
            << "SELECT body FROM reviews WHERE branch_id = {br1} AND body IS NOT NULL";
        QTest::newRow("a reply to another branch's review")
            << "responder" << "POST" << reviews + "/{kReview}/reply" << R"({"body":"Thank you!"})" << 403 << "" << "";
        QTest::newRow("a report of another branch's review")
            << "responder" << "POST" << reviews + "/{kReview}/report" << R"({"reason":"Not our customer"})" << 403
            << "" << "";
        QTest::newRow("a reply to one's own branch's review")
            << "responder" << "POST" << reviews + "/{iReview}/reply" << R"({"body":"Thank you!"})" << 200 << "" << "";
        QTest::newRow("notices of the accountant's branch")
            << "accountant" << "GET" << "/businesses/{b}/notices" << "" << 200
            << "SELECT body FROM notices WHERE branch_id = {br1}"
            << "SELECT body FROM notices WHERE business_id = {b} AND (branch_id = {br2} OR branch_id IS NULL)";
        QTest::newRow("notices of the receptionist's branch")
            << "receptionist" << "GET" << "/businesses/{b}/notices" << "" << 200
            << "SELECT body FROM notices WHERE branch_id = {br2}"
            << "SELECT body FROM notices WHERE business_id = {b} AND (branch_id = {br1} OR branch_id IS NULL)";
        // A notice naming a customer and an amount is its branch's: the online payment shows at one branch.
        QTest::newRow("notices naming a customer and an amount")
            << "accountant" << "GET" << "/businesses/{b}/notices" << "" << 200
            << "SELECT body FROM notices WHERE business_id = {b} AND event = 'payment.online'" << "";
        QTest::newRow("a customer's bills and bookings")
            << "receptionist" << "GET" << "/businesses/{b}/customers/{c}" << "" << 200
            << "SELECT number FROM invoices WHERE customer_id = {c} AND branch_id = {br2} UNION ALL "
               "SELECT ref FROM bookings WHERE customer_id = {c} AND branch_id = {br2}"
            << "SELECT number FROM invoices WHERE customer_id = {c} AND branch_id = {br1} AND status <> 'cancelled' "
               "ORDER BY created_at DESC LIMIT 1";
    }
    void branchLimitedMembersSeeTheirBranches() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, absent);
        QFETCH(QString, present);
        if (who == "responder" && !m_tokens.count("responder"))
            m_tokens["responder"] =
                memberWith("review_desk", {"customers.view", "reviews.respond"}, Json::array({demo().branchIds[0]}));
        const std::string where = withIds(path);
        QVERIFY2(where.find("/0") == std::string::npos, where.c_str()); // the demo has each kind of row
        Answer answer = client().send(method.toStdString(), where, body.toStdString(), m_tokens[who.toStdString()]);
        QVERIFY2(answer.status == status, answer.raw.substr(0, 300).c_str());
        int absentCount = 0;
        for (const std::string& text : textsOf(withIds(absent))) {
            QVERIFY2(answer.raw.find(Json(text).dump()) == std::string::npos &&
                         answer.raw.find(" " + text + "\"") == std::string::npos,
                     ("shown: " + text).c_str());
            ++absentCount;
        }
        QVERIFY(absent.isEmpty() || absentCount > 0);
        for (const std::string& text : textsOf(withIds(present)))
            QVERIFY2(answer.raw.find(text) != std::string::npos, ("missing: " + text).c_str());
    }

    // Each reader has their own "read": the owner marking every notice read leaves the manager's unread.
    void noticesAreReadPerReader() {
        const std::string path = salonPath() + "/notices";
        const Json unread = client().get(path, m_tokens["manager"]).at("/unread");
        QVERIFY(unread.get<int>() > 0);
        QCOMPARE(client().post(path + "/read", Json::object(), m_tokens["owner"]).at("/unread").dump(), std::string("0"));
        QCOMPARE(client().get(path, m_tokens["manager"]).at("/unread").dump(), unread.dump());
        QCOMPARE(client().get(path, m_tokens["owner"]).at("/unread").dump(), std::string("0"));
    }

    // One rule for every stored text: no control characters but tab and line breaks, no direction overrides,
    // whatever the field (names of one line refuse line breaks too); nothing is stored.
    void storedTextsKeepOneRule_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("field"); // "" = taken
        const QString profile = "/businesses/{b}";
        QTest::newRow("legal name: a direction override")
            << "PATCH" << profile << R"({"legalName":"Glow \u202egnp Pvt Ltd"})" << "legalName";
        QTest::newRow("legal name: a line break") << "PATCH" << profile << R"({"legalName":"Glow\nGrace"})" << "legalName";
        QTest::newRow("tax id: NUL") << "PATCH" << profile << R"({"taxId":"29AAKCG\u00001234F1Z5"})" << "taxId";
        QTest::newRow("description: a bell") << "PATCH" << profile << R"({"description":"Hair \u0007care"})"
                                             << "description";
        QTest::newRow("description: an isolate") << "PATCH" << profile << R"({"description":"Hair \u2066care"})"
                                                 << "description";
        QTest::newRow("description: lines are fine")
            << "PATCH" << profile << R"({"description":"Hair, skin and nails.\nOpen every day."})" << "";
        QTest::newRow("review reply: a direction override")
            << "POST" << "/businesses/{b}/reviews/{iReview}/reply" << R"({"body":"Thanks \u202eevol"})" << "body";
        QTest::newRow("branch area: a C1 control")
            << "PATCH" << "/businesses/{b}/branches/{br1}" << R"({"area":"Indira\u0085nagar"})" << "area";
    }
    void storedTextsKeepOneRule() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(QString, field);
        const std::string where = withIds(path);
        const std::vector<std::string> before = textsOf(withIds(
            "SELECT legal_name || '|' || tax_id || '|' || description FROM businesses WHERE id = {b} UNION ALL "
            "SELECT IFNULL(reply, '') FROM reviews WHERE id = {iReview} UNION ALL SELECT area FROM branches WHERE id = {br1}"));
        Answer answer = client().send(method.toStdString(), where, body.toStdString(), m_tokens["owner"]);
        if (field.isEmpty()) {
            QVERIFY2(answer.status == 200, answer.raw.c_str());
            return;
        }
        QVERIFY2(answer.status == 422, answer.raw.c_str());
        QCOMPARE(answer.fieldKeys(), QStringList({field}));
        QCOMPARE(textsOf(withIds("SELECT legal_name || '|' || tax_id || '|' || description FROM businesses WHERE id = {b} "
                                 "UNION ALL SELECT IFNULL(reply, '') FROM reviews WHERE id = {iReview} UNION ALL "
                                 "SELECT area FROM branches WHERE id = {br1}")),
                 before);
    }
};

QTEST_GUILESS_MAIN(TestDevServerAccessTable)
#include "test_devserver_access_table.moc"
