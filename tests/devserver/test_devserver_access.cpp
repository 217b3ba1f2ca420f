// Membership, permissions, suspension, salon creation and idempotent replay, against the service over real
// HTTP; also HTTPS, the one-write replies and the in-process TestServer.

#include "service_client.h"
#include "support/test_server.h"

#include "devserver/permissions.h"
#include "devserver/route_family.h"
#include "devserver/seed.h"
#include "devserver/start_banner.h"
#include "devserver/store.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// The demo accounts are seeded with this password and createSalon registers its new account with
// it, so one constant signs in everybody on the servers made by startServer.
const std::string kPassword = "salon-test-2468";

std::string std_(const QString& text) {
    return text.toStdString();
}
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Routes that exist only in this test, to see the rules every family relies on.
class ProbeRoutes : public ds::RouteFamily {
  public:
    void addRoutes(ds::Router& router) override {
        // Makes a handler that answers with its own label, so a test can tell which route was
        // matched. The lambda keeps the bare pointer, not a copy of the text, so the name has to
        // outlive the server; string literals do.
        auto kind = [](const char* name) {
            return [name](ds::Call& call) {
                ds::Reply reply;
                reply.body["kind"] = name;
                // The comparison goes through std::string because comparing two char pointers
                // would compare addresses. The id is read only for this label, since the other
                // patterns that share the handler have no thingId segment.
                if (name == std::string("thing"))
                    reply.body["id"] = call.id("thingId");
                return reply;
            };
        };
        router.post("/businesses/{businessId}/probe/services", kind("services"),
                    {ds::Access::Signed, {"services.manage"}, std::nullopt});
        // The path .../things/summary fits this pattern and the {thingId} one below. The different
        // labels let the "literal segment wins over an id" row see which of the two answered.
        router.get("/businesses/{businessId}/probe/things/summary", kind("summary"));
        router.get("/businesses/{businessId}/probe/things/{thingId}", kind("thing"));
        // Raw replies: a file below /api/v1 (its failures keep the envelope), bytes at the root, and a
        // webhook that gets the body as sent.
        router.get("/businesses/{businessId}/probe/export",
                   [](ds::Call&) { return ds::rawReply("text/csv; charset=utf-8", "name,amount\r\nA,1.00\r\n"); },
                   {ds::Access::Signed, {"reports.view"}, std::nullopt});
        router.root("GET", "/probe/logo.png", [](ds::Call&) {
            // The length is given because the bytes end in two NULs: built from the pointer alone,
            // the string would stop at the first one and hold 8 bytes instead of 10.
            ds::Reply reply = ds::rawReply("image/png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
            reply.headers.emplace_back("Cache-Control", "max-age=60");
            return reply;
        });
        router.root(
            "POST", "/probe/hooks/{name}",
            [](ds::Call& call) {
                // Echoes the three things a webhook depends on: the path segment, the unparsed
                // body and a request header. The caller can then compare the body character by
                // character with what it sent.
                ds::Reply reply;
                reply.body["name"] = call.param("name");
                reply.body["bytes"] = call.rawBody();
                reply.body["signature"] = call.header("X-Signature");
                return reply;
            },
            {ds::Access::Public, {}, false, true});
        router.post("/businesses/{businessId}/branches/{branchId}/probe", [](ds::Call& call) {
            // The result is not looked at, so a refusal has to leave the handler as an exception;
            // the lines below run only for a branch the caller may use. The call has to stay ahead
            // of the reply.
            ds::requireBranch(call.db, call.business(), call.id("branchId"));
            ds::Reply reply;
            reply.body["kind"] = "branch";
            return reply;
        });
    }
};

// Starts a server on the demo seed and hands it to the caller, whose pointer owns it. Families are
// added before start() so that their routes exist when the first request arrives. No port is
// chosen here, so callers ask the running server for it with port().
std::unique_ptr<ds::DevServer> startServer(bool autoApprove = false, bool tls = false) {
    ds::Options options;
    options.seed = "demo";
    options.dev = true;
    options.demoPassword = kPassword;
    options.autoApprove = autoApprove;
    options.tlsSelfSigned = tls;
    options.passwordIterations = 1000;
    options.log = [](const std::string&) {};
    auto server = std::make_unique<ds::DevServer>(options);
    server->addFamily(std::make_unique<ProbeRoutes>());
    server->start();
    return server;
}

// A valid creation body with details that createSalon checks afterwards: the address has spaces
// around it and the area is blank, to be stored as "12 MG Road" and null. The walk-in, online
// booking and opening hours keys are left out so that the defaults apply. The branch takes the
// salon's name.
Json salonBody(const std::string& name) {
    return Json{{"name", name},
                {"branch",
                 {{"name", name},
                  {"addressLine1", " 12 MG Road "},
                  {"area", ""},
                  {"city", "Pune"},
                  {"postcode", "411001"},
                  {"homeService", false}}}};
}

} // namespace

// The slots run in the order they are declared and most share one server, so what one of them
// writes is there for the next. A new slot that marks notices read or adds employees can upset the
// exact counts of later ones; put such work on a server of its own, as
// autoApproveMakesSalonsActive does.
class TestDevServerAccess : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    // Valid once initTestCase has run. The data functions may use it too, because Qt Test calls
    // them after that.
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }
    std::string tokenOf(const std::string& login) { return client().token(login, kPassword); }
    // Runs a one-value query with one bound parameter. The store lock lasts until the return, so
    // it is not held during the next HTTP call. A query without a value gives -1, which no row
    // count can equal, so it does not pass for an expected 0.
    std::int64_t count(const char* sql, const std::string& value) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql, value).value_or(-1);
    }
    // Fills {salon}, {pending}, {suspended}, {branch1}, {branch2}, {otherBranch} with the demo ids.
    std::string expand(QString path) const {
        path.replace("{salon}", QString::number(demo().salonId));
        path.replace("{pending}", QString::number(demo().pendingSalonId));
        path.replace("{suspended}", QString::number(demo().suspendedSalonId));
        path.replace("{branch1}", QString::number(demo().branchIds[0]));
        path.replace("{branch2}", QString::number(demo().branchIds[1]));
        // Relies on the seed numbering branches in one run across salons: if the second branch has
        // id 2, the pending salon's is 3. Seeding another branch in between would break the
        // "branch of another salon" row.
        path.replace("{otherBranch}", QString::number(demo().branchIds[1] + 1)); // the pending salon's
        return std_(path);
    }

  private slots:
    void initTestCase() { m_server = startServer(); }

    void membershipAndPermissions_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("kind"); // reply.kind of the probe routes
        const QString owner = q(demo().ownerEmail), desk = q(demo().receptionistEmail);
        const QString stylist = q(demo().staffEmail);
        // An empty code means that no error code is expected, and an empty kind means that the
        // reply's kind is not checked, as for routes that are not probes.
        QTest::newRow("owner opens the salon") << owner << "GET"
                                               << "/businesses/{salon}" << 200 << ""
                                               << "";
        QTest::newRow("front desk opens the salon") << desk << "GET"
                                                    << "/businesses/{salon}" << 200 << ""
                                                    << "";
        // The salon exists, but a non-member gets the same 404 as for an unknown id, so the reply
        // does not tell the two cases apart. A member who merely lacks a permission gets 403, as a
        // later row shows.
        QTest::newRow("front desk: a salon it does not belong to")
            << desk << "GET"
            << "/businesses/{pending}" << 404 << "not_found"
            << "";
        QTest::newRow("stylist: notices of another salon")
            << stylist << "GET"
            << "/businesses/{suspended}/notices" << 404 << "not_found"
            << "";
        QTest::newRow("unknown salon") << owner << "GET"
                                       << "/businesses/99999" << 404 << "not_found"
                                       << "";
        QTest::newRow("id zero") << owner << "GET"
                                 << "/businesses/0" << 404 << "not_found"
                                 << "";
        // With salon id 1 the path ends in 01. Read as a number it would match the salon, so this
        // row holds the rule that an id has one accepted spelling.
        QTest::newRow("id with a leading zero") << owner << "GET"
                                                << "/businesses/0{salon}" << 404 << "not_found"
                                                << "";
        QTest::newRow("id not a number") << owner << "GET"
                                         << "/businesses/abc" << 404 << "not_found"
                                         << "";
        QTest::newRow("front desk lacks the permission")
            << desk << "POST"
            << "/businesses/{salon}/probe/services" << 403 << "forbidden"
            << "";
        QTest::newRow("owner holds the permission") << owner << "POST"
                                                    << "/businesses/{salon}/probe/services" << 200 << ""
                                                    << "services";
        // The same person and route as the row above, only the salon differs. The 403 therefore
        // comes from the salon's status and not from a missing permission, and it has a code of
        // its own.
        QTest::newRow("suspended salon refuses writes")
            << owner << "POST"
            << "/businesses/{suspended}/probe/services" << 403 << "business_suspended"
            << "";
        QTest::newRow("suspended salon still marks its notices read (no change to its records)")
            << owner << "POST"
            << "/businesses/{suspended}/notices/read" << 200 << ""
            << "";
        QTest::newRow("suspended salon still reads") << owner << "GET"
                                                     << "/businesses/{suspended}/notices" << 200 << ""
                                                     << "";
        QTest::newRow("pending salon takes writes") << owner << "POST"
                                                    << "/businesses/{pending}/probe/services" << 200 << ""
                                                    << "services";
        QTest::newRow("literal segment wins over an id")
            << owner << "GET"
            << "/businesses/{salon}/probe/things/summary" << 200 << ""
            << "summary";
        QTest::newRow("id segment") << owner << "GET"
                                    << "/businesses/{salon}/probe/things/7" << 200 << ""
                                    << "thing";
        QTest::newRow("front desk in its own branch")
            << desk << "POST"
            << "/businesses/{salon}/branches/{branch1}/probe" << 200 << ""
            << "branch";
        // The front desk belongs to this salon, so the refusal is 403: its membership is limited
        // to the first branch. Compare the next row, where the branch is not part of the salon in
        // the path and even the owner gets 404.
        QTest::newRow("front desk in the other branch")
            << desk << "POST"
            << "/businesses/{salon}/branches/{branch2}/probe" << 403 << "forbidden"
            << "";
        QTest::newRow("branch of another salon")
            << owner << "POST"
            << "/businesses/{salon}/branches/{otherBranch}/probe" << 404 << "not_found"
            << "";
        QTest::newRow("unknown path") << owner << "GET"
                                      << "/nothing/here" << 404 << "not_found"
                                      << "";
        // The path is known for GET, so the answer is 405 and not the 404 of the row above.
        QTest::newRow("known path, other method") << owner << "DELETE"
                                                  << "/me" << 405 << "method_not_allowed"
                                                  << "";
    }
    void membershipAndPermissions() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, kind);
        const std::string token = tokenOf(std_(who));
        // Without this check a failed sign-in would show up further down as a wrong status and
        // look like a fault in the membership rules.
        QVERIFY(!token.empty());
        Answer answer = client().send(std_(method), expand(path), "{}", token);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.code(), code);
        QVERIFY(answer.json.is_object());
        // Refusals have to be JSON objects as well, so this is checked for every row before any
        // single key is read.
        if (!kind.isEmpty())
            QCOMPARE(answer.str("/kind"), kind);
        if (code == "business_suspended")
            QCOMPARE(answer.message(), "This salon is suspended. Contact Pendrix Labs.");
    }

    void businessContext_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<int>("branches");
        // The expected lists are compared in order, so they have to be written in the order the
        // service replies in. The short ones below are alphabetical.
        QStringList all;
        for (const auto& name : ds::allPermissions())
            all << q(name);
        QTest::newRow("owner") << q(demo().ownerEmail) << "owner" << all << 2;
        QTest::newRow("front desk, limited to one branch")
            << q(demo().receptionistEmail) << "receptionist"
            << QStringList{"billing.create", "bookings.manage", "bookings.view", "cash.manage", "customers.manage",
                           "customers.view", "queue.manage"}
            << 1;
        // Every permission except the three below. Because it is derived from the full list, a
        // permission added to the service is expected of the manager too, unless it is named here.
        QStringList manager = all;
        for (const char* name : {"business.manage", "payroll.manage", "roles.manage"})
            manager.removeAll(name);
        QTest::newRow("manager of every branch") << q(demo().managerEmail) << "manager" << manager << 2;
        QTest::newRow("custom role at the first branch")
            << q(demo().frontDeskLeadEmail) << "front_desk_lead"
            << QStringList{"bookings.view", "customers.view", "queue.manage", "reports.view"} << 1;
        // A count of -1 stands for one branch that is the second and not the first; see how
        // businessContext reads it.
        QTest::newRow("custom role at the second branch")
            << q(demo().accountantEmail) << "branch_accountant"
            << QStringList{"billing.create", "cash.manage", "expenses.manage", "reports.financial",
                           "reports.view"}
            << -1;
        QTest::newRow("stylist in Staff mode")
            << q(demo().staffEmail) << "stylist" << QStringList{"bookings.view", "staff.self"} << 1;
    }
    void businessContext() {
        QFETCH(QString, who);
        QFETCH(QString, role);
        QFETCH(QStringList, permissions);
        QFETCH(int, branches);
        Answer context = client().get("/businesses/" + std::to_string(demo().salonId), tokenOf(std_(who)));
        QCOMPARE(context.status, 200);
        QCOMPARE(context.str("/myRole"), role);
        QStringList held;
        for (const auto& name : context.at("/myPermissions"))
            held << q(name.get<std::string>());
        // QStringList equality includes order and length, so an extra, missing or moved permission
        // fails the row.
        QCOMPARE(held, permissions);
        // -1: only the second branch.
        const std::int64_t firstBranch = demo().branchIds[branches < 0 ? 1 : 0];
        // Has to come after the branch was picked, since the sign is lost here: -1 selects
        // branchIds[1] above and then becomes the expected count of 1, while 2 selects
        // branchIds[0] and stays 2.
        branches = std::abs(branches);
        QCOMPARE(int(context.at("/branches").size()), branches);
        // Each branch the member can see has one link, and both lists start with the same branch,
        // as the two comparisons below check.
        QCOMPARE(int(context.at("/links").size()), branches);
        QCOMPARE(dumped(context.at("/branches/0/id")), dumped(Json(firstBranch)));
        QCOMPARE(dumped(context.at("/links/0/branchId")), dumped(Json(firstBranch)));
        QVERIFY(context.str("/links/0/url").startsWith(q(m_server->origin()) + "/"));
        QCOMPARE(context.str("/business/status"), "active");
        QCOMPARE(context.str("/business/currency"), "INR");
    }

    // The demo team: the owner and seven more members, one of them disabled, three custom
    // roles (one without members) and nine employees, two with a sign-in of their own.
    void demoTeam() {
        // The lock is held to the end of the slot because db is a reference obtained through it.
        // The slot makes no HTTP request in the meantime.
        auto lock = m_server->store().lock();
        ds::Db& db = lock.db();
        const std::int64_t salon = demo().salonId;
        QCOMPARE(db.integer("SELECT COUNT(*) FROM memberships WHERE business_id = ?", salon).value_or(0), 8);
        QCOMPARE(db.integer("SELECT COUNT(*) FROM memberships WHERE business_id = ? AND status = 'disabled'",
                            salon)
                     .value_or(0),
                 1);
        QCOMPARE(db.integer("SELECT COUNT(*) FROM roles WHERE business_id = ? AND system = 0", salon).value_or(0),
                 3);
        // Counts the role only if no membership points to it, so the result falls to 0 if the role
        // is missing or if somebody is given it.
        QCOMPARE(db.integer("SELECT COUNT(*) FROM roles r WHERE business_id = ? AND code = 'senior_stylist' AND "
                            "NOT EXISTS (SELECT 1 FROM memberships m WHERE m.role_id = r.id)",
                            salon)
                     .value_or(0),
                 1);
        QCOMPARE(demo().employeeIds.size(), size_t(9));
        // Five employees in the first branch and four in the second add up to the nine ids above.
        for (std::int64_t branch : demo().branchIds)
            QCOMPARE(db.integer("SELECT COUNT(*) FROM employees WHERE branch_id = ?", branch).value_or(0),
                     branch == demo().branchIds[0] ? 5 : 4);
        // From here on the queries have no business filter and count over the whole store, so an
        // employee added to any salon by an earlier slot would change them.
        QCOMPARE(db.integer("SELECT COUNT(*) FROM employees WHERE user_id IS NOT NULL").value_or(0), 2);
        QCOMPARE(db.integer("SELECT COUNT(*) FROM employees WHERE salary_minor IS NULL").value_or(0), 2);
        QCOMPARE(db.integer("SELECT COUNT(*) FROM employees WHERE home_service = 1").value_or(0), 2);
        // An employee can have several shift rows; DISTINCT counts the people and not the rows.
        QCOMPARE(db.integer("SELECT COUNT(DISTINCT employee_id) FROM employee_shifts").value_or(0), 3);
        QCOMPARE(db.integer("SELECT COUNT(*) FROM employees WHERE designation IS NULL").value_or(0), 1);
        // The inner query gives one count per employee who has a service. Somebody without any has
        // no row in it, so the minimum of 2 says nothing about such a person.
        QCOMPARE(db.integer("SELECT MIN(n) FROM (SELECT COUNT(*) AS n FROM service_employees GROUP BY "
                            "employee_id)")
                     .value_or(0),
                 2);
        QCOMPARE(db.integer("SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM service_employees GROUP BY "
                            "employee_id)")
                     .value_or(0),
                 5);
    }

    void disabledMemberCannotOpenTheSalon() {
        const std::string token = tokenOf(demo().disabledEmail);
        // The account can still sign in; it is the membership that is disabled. The salon then
        // answers 404, as it does to a stranger.
        QVERIFY(!token.empty());
        QCOMPARE(client().get("/businesses/" + std::to_string(demo().salonId), token).status, 404);
    }

    // Bytes with their own type, below /api/v1 and at the root; failures of API routes keep the envelope.
    void rawRepliesAndRootRoutes() {
        ServiceClient c = client();
        const std::string salon = "/businesses/" + std::to_string(demo().salonId);
        Answer csv = c.get(salon + "/probe/export", tokenOf(demo().ownerEmail));
        QCOMPARE(csv.status, 200);
        QCOMPARE(q(csv.raw), q("name,amount\r\nA,1.00\r\n"));
        QCOMPARE(q(csv.contentType), "text/csv; charset=utf-8");
        // The stylist holds bookings.view and staff.self but not the reports.view this route asks
        // for. The refusal is read as JSON although the route itself replies with CSV.
        Answer refused = c.get(salon + "/probe/export", tokenOf(demo().staffEmail));
        QCOMPARE(refused.status, 403);
        QCOMPARE(refused.code(), "forbidden");

        Answer logo = c.get("/probe/logo.png");
        QCOMPARE(logo.status, 200);
        QCOMPARE(q(logo.contentType), "image/png");
        // All ten bytes arrive, including the two NULs at the end, so the body is sent by its
        // length and not as a C string.
        QCOMPARE(logo.raw.size(), size_t(10));
        QCOMPARE(logo.raw.substr(0, 4), std::string("\x89PNG"));
        QCOMPARE(q(logo.cacheControl), "max-age=60");

        // The body is form data and not JSON, so it gets through only if the route skips JSON
        // parsing; the echo below has to equal it exactly.
        Answer hook = c.send("POST", "/probe/hooks/gateway", "event=paid&id=7", {}, {}, "X-Signature: abc",
                             "application/x-www-form-urlencoded");
        QCOMPARE(hook.status, 200);
        QCOMPARE(hook.str("/name"), "gateway");
        QCOMPARE(hook.str("/bytes"), "event=paid&id=7");
        QCOMPARE(hook.str("/signature"), "abc");

        // A path at the root that matches no route still gets the JSON envelope with its code, and
        // a known path with another method gets 405, just as for API routes.
        Answer unknown = c.get("/probe/nothing-here");
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.code(), "not_found");
        QCOMPARE(c.send("DELETE", "/probe/logo.png", {}).status, 405);
    }

    // One port, one service: a second one fails at once and says why, before it touches its database file
    // (one of another version would be set aside) or makes a secrets key beside it; a restarted one takes it back at once (while the first
    // one's connections still linger).
    void portIsBoundExclusively() {
        auto first = startServer();
        const int port = first->port();
        QCOMPARE(ServiceClient(*first).get("/").status, 200);
        QTemporaryDir folder;
        const QString file = folder.filePath("other-version.sqlite");
        {
            // The inner block closes this store and its lock before the second server starts. It
            // leaves a real file on disk with a table from elsewhere, so the checks below can tell
            // whether a failed start touched it.
            ds::Store other(std_(file));
            auto lock = other.lock();
            lock.db().script("CREATE TABLE made_elsewhere (x)");
        }
        ds::Options options;
        options.port = port;
        options.db = std_(file);
        options.log = [](const std::string&) {};
        ds::DevServer second(options);
        QString message;
        // If start() succeeds, the message stays empty and the check below fails, so a port shared
        // by two servers cannot go unnoticed.
        try {
            second.start();
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        QVERIFY2(message.contains("already in use"), qPrintable(message));
        QVERIFY(QFile::exists(file));
        // A file set aside would turn up under this name. Together with the line above it shows
        // that the database is still where it was.
        QVERIFY(!QFile::exists(file + ".old"));
        QVERIFY(!QFile::exists(file + ".secrets-key")); // no key beside a database it never served
        options.db = ":memory:";
        // Has to come before the next start: the port is taken until the first server is
        // destroyed. The options still carry that port number, so start() must return the same
        // one.
        first.reset();
        ds::DevServer again(options);
        QCOMPARE(again.start(), port);
    }

    // The start-up lines name the support code, which opens the salon as its owner, only in development mode.
    void bannerShowsTheSupportCodeOnlyInDevelopment() {
        QVERIFY(q(ds::startBanner(*m_server, "--owner-password")).contains(q(demo().supportCode)));
        // A copy of the running server's options keeps the demo seed, so the second server has an
        // owner and a support code of its own to look for. Port 0 asks the system for a free port,
        // since m_server is still using its own.
        ds::Options options = m_server->options();
        options.dev = false;
        options.port = 0;
        ds::DevServer quiet(options);
        quiet.start();
        const QString banner = q(ds::startBanner(quiet, "--owner-password"));
        // The owner's address must still be printed. Otherwise an empty banner would pass the next
        // check.
        QVERIFY2(banner.contains(q(quiet.demo()->ownerEmail)), qPrintable(banner));
        // Looks for the label as well as the code, so a line that announces a support code without
        // its value fails too.
        QVERIFY2(!banner.contains(q(quiet.demo()->supportCode)) && !banner.contains("support code"), qPrintable(banner));
    }

    void noticesNewestFirstAndMarkedRead() {
        ServiceClient c = client();
        const std::string token = tokenOf(demo().ownerEmail);
        const std::string path = "/businesses/" + std::to_string(demo().salonId) + "/notices";
        Answer list = c.get(path, token);
        QCOMPARE(list.status, 200);
        // Needs the demo salon's notices untouched so far. The earlier row that marks notices read
        // does so in the suspended salon.
        QCOMPARE(dumped(list.at("/unread")), "2");
        QCOMPARE(list.str("/notices/0/event"), "stock.low");
        const Json notices = list.at("/notices");
        QVERIFY(notices.size() >= 4);
        // The times are compared as text, which gives their order in time as long as they share
        // one fixed-width format. Equal times are allowed.
        for (size_t i = 1; i < notices.size(); ++i)
            QVERIFY(notices[i - 1]["at"].get<std::string>() >= notices[i]["at"].get<std::string>());

        Answer read = c.post(path + "/read", Json::object(), token);
        QCOMPARE(read.status, 200);
        QCOMPARE(dumped(read.at("/unread")), "0");
        for (const auto& notice : read.at("/notices"))
            QCOMPARE(dumped(notice["read"]), "true");
        // The reply to the POST could show the change without keeping it; a fresh GET proves that
        // it was stored.
        QCOMPARE(dumped(c.get(path, token).at("/unread")), "0");
    }

    void createSalonRefusesBadInput_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("fields");
        // Three faults in one body, because the service has to report them together and not stop
        // at the first. The latitude of 123 is outside the range of -90 to 90.
        Json badPlaces = salonBody("Lotus Lounge");
        badPlaces["phone"] = "12";
        badPlaces["branch"]["postcode"] = "4#";
        badPlaces["branch"]["latitude"] = 123.0;
        // Text where a boolean belongs is a malformed body: it gets 400 without field names, while
        // a value of the right kind that is not acceptable gets 422 with them.
        Json wrongKind = salonBody("Lotus Lounge");
        wrongKind["branch"]["homeService"] = "no";
        // The branch gets the same blank name from salonBody, yet only the salon's own field is
        // expected in the reply.
        QTest::newRow("blank name") << q(salonBody("   ").dump()) << 422 << QStringList{"name"};
        QTest::newRow("phone, postcode and latitude, in form order")
            << q(badPlaces.dump()) << 422 << QStringList{"phone", "branch.postcode", "branch.latitude"};
        QTest::newRow("a key of the wrong kind") << q(wrongKind.dump()) << 400 << QStringList{};
        QTest::newRow("body not an object") << "[1, 2]" << 400 << QStringList{};
        QTest::newRow("body not JSON") << "{name:" << 400 << QStringList{};
    }
    void createSalonRefusesBadInput() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QStringList, fields);
        // Sent by the receptionist: creating a salon needs a signed-in account, not a permission
        // in an existing salon, so the refusals here come from the body alone.
        Answer answer = client().send("POST", "/businesses", std_(body), tokenOf(demo().receptionistEmail));
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.fieldKeys(), fields);
        QVERIFY(!answer.message().isEmpty());
    }

    void createSalon() {
        ServiceClient c = client();
        const std::string email = "lotus.owner@example.com";
        Answer registered = c.post("/auth/register",
                                   Json{{"name", "Lotus Owner"}, {"email", email}, {"password", kPassword}});
        // The code for the second step is read from the reply to the first. If either reply lacks
        // its key, value() gives an empty string and the token check below stops the test.
        Answer signedIn =
            c.post("/auth/verify", Json{{"email", email}, {"code", registered.json.value("devCode", "")}});
        const std::string token = signedIn.json.value("accessToken", "");
        QVERIFY(!token.empty());

        Answer created = c.post("/businesses", salonBody("  Lotus Beauty Lounge "), token);
        QCOMPARE(created.status, 201);
        QCOMPARE(created.str("/business/name"), "Lotus Beauty Lounge");
        // New salons wait for approval on this server; autoApproveMakesSalonsActive covers the
        // other setting.
        QCOMPARE(created.str("/business/status"), "pending");
        QCOMPARE(created.str("/business/currency"), "INR");
        QCOMPARE(created.str("/myRole"), "owner");
        QCOMPARE(created.at("/myPermissions").size(), ds::allPermissions().size());
        QCOMPARE(created.str("/branches/0/addressLine1"), "12 MG Road");
        QCOMPARE(dumped(created.at("/branches/0/area")), "null");
        // Neither switch was sent, so these are defaults. An omitted key means true here.
        QCOMPARE(dumped(created.at("/branches/0/walkInQueue")), "true");
        QCOMPARE(dumped(created.at("/branches/0/onlineBooking")), "true");
        // The hours a branch gets when none are sent: 09:00 to 20:00 from Monday to Saturday and
        // 10:00 to 18:00 on Sunday, which is weekday 7.
        Json week = Json::array();
        for (int day = 1; day <= 7; ++day)
            week.push_back(Json{{"weekday", day},
                                {"opens", day == 7 ? "10:00" : "09:00"},
                                {"closes", day == 7 ? "18:00" : "20:00"}});
        QCOMPARE(dumped(created.at("/branches/0/hours")), dumped(week));
        QCOMPARE(created.at("/links").size(), size_t(1));
        const Json id = created.at("/business/id");

        Answer me = c.get("/me", token);
        QCOMPARE(dumped(me.at("/user/businesses")),
                 dumped(Json::array({{{"id", id}, {"name", "Lotus Beauty Lounge"}}})));
        // The starting categories and the tax rate are found by salon name, so these counts are
        // taken before the second salon of that name is created below.
        QCOMPARE(count("SELECT COUNT(*) FROM categories c JOIN businesses b ON b.id = c.business_id WHERE "
                       "b.name = ?",
                       "Lotus Beauty Lounge"),
                 5);
        QCOMPARE(
            count(
                "SELECT COUNT(*) FROM tax_rates t JOIN businesses b ON b.id = t.business_id WHERE b.name = ? "
                "AND t.is_default = 1 AND t.inclusive = 0",
                "Lotus Beauty Lounge"),
            1);

        // A second salon of the same name under a new key is a salon of its own (a repeated press carries its
        // kept key).
        QCOMPARE(c.post("/businesses", salonBody("lotus beauty lounge"), token).status, 201);
    }

    void autoApproveMakesSalonsActive() {
        // A server of its own, because approval is an option fixed at the start and the shared
        // server has to keep making pending salons.
        auto approving = startServer(true);
        ServiceClient c(*approving);
        Answer created = c.post("/businesses", salonBody("Instant Salon"),
                                c.token(approving->demo()->ownerEmail, kPassword));
        QCOMPARE(created.status, 201);
        QCOMPARE(created.str("/business/status"), "active");
    }

    void idempotentReplay() {
        ServiceClient c = client();
        const std::string owner = tokenOf(demo().ownerEmail);
        const std::string key = "k3y0000000000000000000a1";
        const char* countSql = "SELECT COUNT(*) FROM businesses WHERE name = ?";

        Answer first = c.post("/businesses", salonBody("Glow Annex"), owner, key);
        QCOMPARE(first.status, 201);
        Answer replay = c.post("/businesses", salonBody("Glow Annex"), owner, key);
        QCOMPARE(replay.status, 201);
        QCOMPARE(q(replay.raw), q(first.raw)); // byte for byte
        // The repeated request gave back the stored reply without running the creation again, so
        // there is still one salon.
        QCOMPARE(count(countSql, "Glow Annex"), 1);
        // The store keeps neither the key nor the reply as sent (a reply may hold a temporary password).
        QCOMPARE(count("SELECT COUNT(*) FROM idempotency_keys WHERE key = ?", key), 0);
        // instr() would find the salon's name if the reply were stored as readable text. No match
        // means that the stored form does not show it.
        QCOMPARE(count("SELECT COUNT(*) FROM idempotency_keys WHERE instr(reply, ?) > 0", "Glow Annex"), 0);

        // A key is bound to the request it was first used with. Another body under the same key is
        // refused and not replayed, and the count below shows that nothing was created.
        Answer otherBody = c.post("/businesses", salonBody("Glow Annex 2"), owner, key);
        QCOMPARE(otherBody.status, 422);
        QCOMPARE(otherBody.code(), "idempotency_key_reused");
        // The body and key are those of the first request and only the path differs, so the path
        // is part of what the key is bound to.
        Answer otherPath = c.post("/businesses/" + std::to_string(demo().salonId) + "/notices/read",
                                  salonBody("Glow Annex"), owner, key);
        QCOMPARE(otherPath.code(), "idempotency_key_reused");
        QCOMPARE(count(countSql, "Glow Annex 2"), 0);

        // Keys belong to their user.
        Answer otherUser =
            c.post("/businesses", salonBody("Glow Annex"), tokenOf(demo().receptionistEmail), key);
        QCOMPARE(otherUser.status, 201);
        QCOMPARE(count(countSql, "Glow Annex"), 2);

        // In turn: too short, the accepted key in capitals, the accepted key with one more
        // character, and a key with a hyphen. Each is refused before a salon is made, as the count
        // after the loop shows.
        for (const std::string bad :
             {"short", "K3Y0000000000000000000A1", "k3y0000000000000000000a1x", "k3y-000000000000000000a1"}) {
            Answer refused = c.post("/businesses", salonBody("Glow Annex 3"), owner, bad);
            QCOMPARE(refused.status, 400);
        }
        QCOMPARE(count(countSql, "Glow Annex 3"), 0);
    }

    void idempotencyKeyInProgress() {
        const std::string owner = tokenOf(demo().ownerEmail);
        const std::string key = "inprogress00000000000001";
        // Two signals hold the timing in place: entered tells the test that the first request has
        // reached the hook, and release lets that request go on. Without them the second request
        // might arrive before or after the first and not during it.
        std::promise<void> entered, release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> holdNext{true};
        // The hook runs on a server thread and refers to local variables of this slot, so it has
        // to be removed before they go away. exchange(false) holds just one request: a second one
        // would wait too and would call set_value() again, which throws.
        m_server->setHandlerHook([&](const std::string& method, const std::string& path) {
            if (method == "POST" && path == "/businesses" && holdNext.exchange(false)) {
                entered.set_value();
                released.wait();
            }
        });
        Answer first;
        std::thread slow([&] {
            first = ServiceClient(*m_server).post("/businesses", salonBody("Glow Late"), owner, key);
        });
        // Waits until the first request is inside its handler and its key is taken; only then is
        // the same request sent again.
        entered.get_future().wait();
        Answer meanwhile = client().post("/businesses", salonBody("Glow Late"), owner, key);
        release.set_value();
        // join() has to come before first is read, since the other thread writes it. All the
        // comparisons stand after it as well: a failed QCOMPARE returns at once, and destroying a
        // thread that is not joined ends the whole program.
        slow.join();
        m_server->setHandlerHook(nullptr);

        QCOMPARE(meanwhile.status, 409);
        QCOMPARE(meanwhile.code(), "in_progress");
        QCOMPARE(meanwhile.message(), "This request is still being processed. Try again in a moment.");
        QCOMPARE(first.status, 201);
        // Once the first request is done, the same key gives its stored reply, so a client told to
        // try again ends up with the original result.
        Answer after = client().post("/businesses", salonBody("Glow Late"), owner, key);
        QCOMPARE(q(after.raw), q(first.raw));
    }

    // A body over the limit is refused from its head with the envelope; a client that sends it all the same
    // still reads the refusal once its sending fails.
    void oversizedBodyGetsTheEnvelope() {
        // The filler alone is 16 MiB, 16,777,216 bytes, and the JSON around it adds 11 more.
        const std::string body = "{\"name\":\"" + std::string(16 * 1024 * 1024, 'a') + "\"}";
        // A plain socket keeps the sending under the test's control: it goes on with the body
        // without looking for an early answer, as a simple client would.
        int sock = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_server->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = "POST /api/v1/businesses HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                    tokenOf(demo().ownerEmail) + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        // send() may take only part of the data, so the loop goes on from the count it returns.
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test program.
        for (size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(sock, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break; // refused and closed while the body was on its way
            sent += static_cast<size_t>(n);
        }
        std::string reply;
        char buffer[65536];
        pollfd fd{sock, POLLIN, 0};
        // Reads until the server closes the connection, an error occurs, or nothing arrives for 5
        // seconds, so a missing reply fails the check below instead of hanging the test.
        while (::poll(&fd, 1, 5000) == 1) {
            const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<size_t>(n));
        }
        ::close(sock);
        // rfind() with position 0 can match only at the start, which makes it a prefix test.
        QVERIFY2(reply.rfind("HTTP/1.1 413", 0) == 0, reply.substr(0, 200).c_str());
        const size_t end = reply.find("\r\n\r\n");
        QVERIFY(end != std::string::npos);
        // Skips the 4 bytes of the blank line and compares the whole body, so anything extra after
        // the envelope fails too.
        QCOMPARE(q(reply.substr(end + 4)), q(ds::ApiError(413, "too_large", "The request is too large.").envelope().dump()));
    }

    // Headers and body leave together: one read on the client gets the whole reply.
    void replyLeavesInOneWrite() {
        int sock = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(sock >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_server->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // No Authorization header, so the answer is a short 401 whose exact body is known.
        const std::string request = "GET /api/v1/me HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        QCOMPARE(::send(sock, request.data(), request.size(), 0), ssize_t(request.size()));
        pollfd fd{sock, POLLIN, 0};
        QCOMPARE(::poll(&fd, 1, 5000), 1);
        char buffer[65536];
        // Called once on purpose, with no loop. The buffer of 65,536 bytes is far larger than the
        // reply, so a missing body means that it was sent separately from the headers.
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        ::close(sock);
        QVERIFY(n > 0);
        const std::string reply(buffer, static_cast<size_t>(n));
        QVERIFY(reply.rfind("HTTP/1.1 401", 0) == 0);
        const size_t end = reply.find("\r\n\r\n");
        QVERIFY(end != std::string::npos);
        QCOMPARE(q(reply.substr(end + 4)), q(ds::ApiError::unauthorized().envelope().dump()));
    }

    void servesHttpsWithAThrowAwayCertificate() {
        auto secure = startServer(false, true);
        QVERIFY(secure->baseUrl().rfind("https://127.0.0.1:", 0) == 0);
        const std::string pem = secure->certificatePem();
        // The BIO reads straight from pem's memory without copying it, so pem has to stay alive
        // and unchanged until BIO_free.
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        QVERIFY(cert);
        X509_STORE* trusted = X509_STORE_new();
        // The store takes a reference of its own to the certificate, which is why it can be
        // released on the next line.
        X509_STORE_add_cert(trusted, cert);
        X509_free(cert);

        httplib::SSLClient c("127.0.0.1", secure->port());
        c.set_ca_cert_store(trusted); // taken over by the client
        // With verification on, the connection succeeds only if the certificate is in the store
        // given above and is valid for 127.0.0.1.
        c.enable_server_certificate_verification(true);
        // The result is empty when the connection or the handshake fails, so it is checked before
        // the status is read through it.
        auto health = c.Get("/");
        QVERIFY(health);
        QCOMPARE(health->status, 200);
        Json body{{"login", secure->demo()->ownerEmail}, {"password", kPassword}};
        auto login = c.Post("/api/v1/auth/login", body.dump(), "application/json");
        QVERIFY(login);
        QCOMPARE(login->status, 200);
        // A second call on the same connection.
        auto me = c.Get("/api/v1/me");
        QVERIFY(me);
        // No token is sent, so 401 is the right answer; what counts is that a complete reply comes
        // back for another request.
        QCOMPARE(me->status, 401);
    }

    void testServerLogsRequestsWithoutSecrets() {
        // Starts a server of its own, so its request log begins empty and the revoked tokens do
        // not affect the other slots.
        TestServer server;
        QCOMPARE(server.baseUrl(), QString("http://127.0.0.1:%1/api/v1").arg(server.port()));
        ServiceClient c(server.server());
        Answer login = c.login(std_(server.logins().ownerUsername), std_(TestServer::password()));
        QCOMPARE(login.status, 200);
        const std::string refreshToken = login.json.value("refreshToken", "");
        // The refresh gives a new access token, which the calls below use, and a new refresh token
        // for the attempt after the revocation.
        Answer refreshed = c.post("/auth/refresh", Json{{"refreshToken", refreshToken}});
        QCOMPARE(refreshed.status, 200);
        const std::string access = refreshed.json.value("accessToken", "");
        QCOMPARE(c.get("/me?x=1", access).status, 200);
        QCOMPARE(c.post("/businesses", salonBody("Logged Salon"), access, "logkey000000000000000001").status,
                 201);

        // Refresh and access tokens are ended separately, each followed by the request that has to
        // fail with 401.
        server.revokeRefreshTokens();
        QCOMPARE(
            c.post("/auth/refresh", Json{{"refreshToken", refreshed.json.value("refreshToken", "")}}).status,
            401);
        server.expireAccessTokens();
        QCOMPARE(c.get("/me", access).status, 401);

        // Refused requests are counted too: one refresh succeeded and one got 401. Paths may be
        // given with or without /api/v1, as these two lines show.
        QCOMPARE(server.count("POST", "/auth/refresh"), 2);
        QCOMPARE(server.count("GET", "/api/v1/me"), 2);
        const auto requests = server.requests();
        // In order: login, refresh, /me with a query, the new salon, the refused refresh and the
        // refused /me. The indexes below follow this list, so a request added above shifts them.
        QCOMPARE(requests.size(), 6);
        QCOMPARE(requests[0].hasAuthorization, false);
        // The query is kept apart from the path, which is why /me?x=1 was counted as /me above.
        QCOMPARE(requests[2].query, "x=1");
        QCOMPARE(requests[2].hasAuthorization, true);
        QCOMPARE(requests[3].idempotencyKey, "logkey000000000000000001");
        QCOMPARE(requests[3].status, 201);
        QCOMPARE(requests[4].status, 401);

        const QString logins[] = {server.logins().owner, server.logins().receptionist,
                                  server.logins().temporary, server.logins().unverified};
        for (const QString& address : logins)
            QVERIFY(address.contains('@'));
        QCOMPARE(server.logins().supportCode.size(), 11);
        QCOMPARE(server.branchIds().size(), 2);
        server.clearRequests();
        QCOMPARE(server.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDevServerAccess)
#include "test_devserver_access.moc"
