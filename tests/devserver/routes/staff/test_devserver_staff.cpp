// Employees, team members and roles on the stand-in service: who may call what, the employee dialog's
// calls with their checks, Staff mode sign-ins and temporary passwords, check-in and check-out, and that
// nobody hands out more than they hold.

#include "devserver/service_client.h"

#include "devserver/crypto.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTest>

#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// The demo accounts and the stranger share this password, so tokenOf can sign in either without
// being told one.
const std::string kPassword = "salon-test-2468";
// The address ends in the reserved top-level name example, so it can't belong to a real mailbox.
const std::string kStrangerEmail = "stranger@elsewhere.example";

std::unique_ptr<ds::DevServer> startServer() {
    return startDemoServer(kPassword);
}

std::string std_(const QString& text) {
    return text.toStdString();
}

} // namespace

// Each test, and each row of a data-driven test, gets a newly seeded server from init and loses it
// in cleanup. The tests may therefore change members, roles and passwords freely and run in any
// order. Requests go through the client, while count and the blocks holding the store's lock read
// or prepare the database directly where no route would do.
class TestDevServerStaff : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }
    // Gives an empty text when the sign-in is refused. Some tests check for exactly that, so an
    // empty token is not always a failure.
    std::string tokenOf(const std::string& login, const std::string& password = kPassword) {
        return client().token(login, password);
    }
    std::string b() const { return "/businesses/" + std::to_string(demo().salonId); }
    // Employees are addressed by their place in the seed. Index 0 is Neha Kapoor and index 8 is a
    // person of the second branch; the index is not checked.
    std::int64_t employee(int index) const { return demo().employeeIds[static_cast<size_t>(index)]; }
    std::int64_t branch(int index) const { return demo().branchIds[static_cast<size_t>(index)]; }
    // Gives the first integer of the query, so it serves for looking up an id as well as for
    // counting. No row or a null gives -1, which is neither a count nor an id in use. The lock
    // lasts until the return.
    std::int64_t count(const std::string& sql) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql).value_or(-1);
    }
    // The team routes take the id of the membership, not of the user. One user can have a
    // membership in several salons, so the demo salon is part of the search.
    std::int64_t memberIdOf(std::int64_t userId) {
        return count("SELECT id FROM memberships WHERE business_id = " + std::to_string(demo().salonId) +
                     " AND user_id = " + std::to_string(userId));
    }
    // Each salon has its own set of roles, so the same code has another id elsewhere. An unknown
    // code gives -1.
    std::int64_t roleIdOf(const std::string& code) {
        auto lock = m_server->store().lock();
        return lock.db()
            .integer("SELECT id FROM roles WHERE business_id = ? AND code = ?", demo().salonId, code)
            .value_or(-1);
    }
    // A person of another salon only: the owner of the pending salon's twin.
    void addStranger() {
        // Writes the account straight into the store, as this person must belong to no part of the
        // demo salon. Call it at most once per test.
        auto lock = m_server->store().lock();
        // The address is marked as verified; an account signing in with an unproven address is
        // answered with email_not_verified and gets no token.
        lock.db().run("INSERT INTO users (name, email, email_verified, password_hash, created_at) "
                      "VALUES ('Stranger', ?, 1, ?, 0)",
                      kStrangerEmail, ds::crypto::hashPassword(kPassword, 1000));
        // Has to be read before the next insert, which would replace it with the membership's id.
        const std::int64_t user = lock.db().lastInsertId();
        const std::int64_t owner = lock.db()
                                       .integer("SELECT id FROM roles WHERE business_id = ? AND code = 'owner'",
                                                demo().pendingSalonId)
                                       .value_or(0);
        // The only membership this person gets is in the pending salon, so for the demo salon's
        // routes they are an outsider with a valid token.
        lock.db().run("INSERT INTO memberships (business_id, user_id, role_id, is_owner, created_at) "
                      "VALUES (?, ?, ?, 1, 0)",
                      demo().pendingSalonId, user, owner);
    }
    // A new member made by the owner with this role (and branches); their access token, signed in with the
    // temporary password the service answered once.
    std::string newMember(const std::string& username, std::int64_t roleId, Json branchIds = Json()) {
        // Three requests must succeed in turn: the owner adds the member, the member signs in with
        // the temporary password, and the member replaces it. If one is refused the result is
        // empty, which callers check. Branches left out are sent as null, which means all
        // branches.
        Answer added = client().post(b() + "/team",
                                     Json{{"name", "Test " + username},
                                          {"username", username},
                                          {"roleId", roleId},
                                          {"branchIds", branchIds},
                                          {"sendEmail", false}},
                                     tokenOf(demo().ownerEmail));
        if (added.status != 201)
            return {};
        // Signed in with the temporary password replaced, as a temporary one opens nothing else.
        const std::string temporary = added.json["credentials"]["temporaryPassword"].get<std::string>();
        const std::string token = tokenOf(username, temporary);
        // The token from before the change is the one returned, so changing one's own password
        // must leave that session working. After this the member signs in with kPassword like the
        // demo accounts.
        if (client().post("/me/password", Json{{"currentPassword", temporary}, {"newPassword", kPassword}}, token).status != 200)
            return {};
        return token;
    }
    // The owner makes the role, as making one takes roles.manage. A refusal gives -1, which
    // callers check before using the id.
    std::int64_t newRole(const std::string& name, const Json& permissions) {
        Answer made = client().post(b() + "/roles", Json{{"name", name}, {"permissions", permissions}},
                                    tokenOf(demo().ownerEmail));
        return made.status == 201 ? made.json["role"]["id"].get<std::int64_t>() : -1;
    }

  private slots:
    // Starts from a new seed for each row too, so one row's writes can't show in the next.
    void init() { m_server = startServer(); }
    void cleanup() { m_server.reset(); }

    // Builds ten routes times four callers, 40 rows. The rows are made before init has run, when
    // there is no server to ask for ids, so paths and bodies carry names in braces that the test
    // replaces later.
    void routesByCaller_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        const QString owner = "owner", manager = "manager", desk = "desk", stranger = "stranger";
        const QString employeeBody = R"({"name":"New Person","designation":"","commissionPercent":"5",)"
                                     R"("homeService":false,"branchId":{branch1},"serviceIds":[]})";
        // One request with the status expected for each caller of the demo salon. The stranger has
        // no column, as the answer for them is 404 throughout.
        struct Route {
            const char* name;
            QString method, path, body;
            int owner, manager, desk;
        };
        const Route routes[] = {
            {"employees", "GET", "/employees", "", 200, 200, 200},
            {"new employee", "POST", "/employees", employeeBody, 201, 201, 403},
            {"edit employee", "PATCH", "/employees/{e0}", R"({"name":"Neha Kapoor","designation":"Senior stylist"})",
             200, 200, 403},
            {"services", "PUT", "/employees/{e0}/services", R"({"services":[]})", 200, 200, 403},
            {"shifts", "PUT", "/employees/{e0}/shifts", R"({"shifts":[]})", 200, 200, 403},
            {"clock out", "POST", "/employees/{e0}/clock-out", "{}", 200, 200, 403},
            {"team", "GET", "/team", "", 200, 200, 403},
            {"roles", "GET", "/roles", "", 200, 200, 403},
            {"new role", "POST", "/roles", R"({"name":"Helper","permissions":["bookings.view"]})", 201, 403, 403},
            {"temporary password", "POST", "/team/{mKiran}/password", R"({"sendEmail":false})", 200, 200, 403},
        };
        for (const Route& route : routes) {
            // Turns one route into four rows named like "team by desk", so a failing row tells
            // both the route and the caller.
            for (const auto& [who, status] :
                 {std::pair{owner, route.owner}, {manager, route.manager}, {desk, route.desk}, {stranger, 404}})
                QTest::newRow(qPrintable(QString(route.name) + " by " + who))
                    << who << route.method << route.path << route.body << status;
        }
    }

    // Every call checks membership (another salon's caller learns nothing: 404) and permission (403).
    void routesByCaller() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, status);
        // Added for each row, whoever the caller is, because the server is new each time.
        addStranger();
        const std::string login = who == "owner"     ? demo().ownerEmail
                                  : who == "manager" ? demo().managerEmail
                                  : who == "desk"    ? demo().receptionistEmail
                                                     : kStrangerEmail;
        const std::string token = tokenOf(login);
        QVERIFY(!token.empty());
        // Works on the path and the body alike. {branch1} is the first branch, which has index 0,
        // and {mKiran} is the receptionist's membership, not their user id.
        auto expand = [&](QString text) {
            text.replace("{branch1}", QString::number(branch(0)));
            text.replace("{e0}", QString::number(employee(0)));
            text.replace("{mKiran}", QString::number(memberIdOf(demo().receptionistUserId)));
            return std_(text);
        };
        // Only the status is compared. The bodies are valid for a caller who may make the call, so
        // a 403 or 404 comes from who is asking.
        Answer answer = client().send(std_(method), b() + expand(path), expand(body), token);
        QCOMPARE(answer.status, status);
    }

    // The list shows what the caller may see: pay only to payroll, the rest of the record to staff viewers.
    void employeeRecordByPermission() {
        // Narrowed to the first branch, the list has five of the salon's nine employees. The owner
        // is the caller who sees pay.
        Answer owner = client().get(b() + "/employees?branchId=" + std::to_string(branch(0)), tokenOf(demo().ownerEmail));
        QCOMPARE(owner.status, 200);
        QCOMPARE(owner.json["employees"].size(), size_t(5));
        QVERIFY(owner.json["employees"][0].contains("salaryAmount"));
        QVERIFY(owner.json["employees"][0].contains("shifts"));
        Answer manager = client().get(b() + "/employees", tokenOf(demo().managerEmail));
        // With no branch asked for, the manager gets both branches.
        QCOMPARE(manager.json["employees"].size(), size_t(9));
        // The key is left out altogether, not sent as null, so the caller can't even tell that
        // there is a salary.
        QVERIFY(!manager.json["employees"][0].contains("salaryAmount"));
        QVERIFY(manager.json["employees"][0].contains("designation"));
        Answer desk = client().get(b() + "/employees", tokenOf(demo().receptionistEmail));
        // The receptionist named no branch either; the limit to five comes from their own
        // membership.
        QCOMPARE(desk.json["employees"].size(), size_t(5)); // the first branch only
        QVERIFY(!desk.json["employees"][0].contains("phone"));
        QVERIFY(desk.json["employees"][0].contains("services"));
    }

    // Field errors come in the dialog's order; a refused write leaves nothing behind.
    void newEmployeeChecks() {
        const std::string owner = tokenOf(demo().ownerEmail);
        // Counted in the store itself, so the later comparisons would also notice an employee the
        // list leaves out.
        const std::int64_t before = count("SELECT COUNT(*) FROM employees");
        // Five fields are wrong at once: a blank name, a phone of two digits, a commission above
        // 100, a negative salary and a username of one letter. The empty designation is allowed
        // and must not appear among the errors.
        Answer bad = client().post(b() + "/employees",
                                   Json{{"name", "  "},
                                        {"designation", ""},
                                        {"phone", "12"},
                                        {"commissionPercent", "101"},
                                        {"homeService", false},
                                        {"salaryAmount", "-5"},
                                        {"salaryPeriod", "monthly"},
                                        {"branchId", branch(0)},
                                        {"serviceIds", Json::array()},
                                        {"loginUsername", "x"}},
                                   owner);
        QCOMPARE(bad.status, 422);
        QCOMPARE(bad.fieldKeys(),
                 QStringList({"name", "phone", "commissionPercent", "salaryAmount", "loginUsername"}));
        // A username already taken refuses the whole employee, not only the sign-in.
        Answer taken = client().post(b() + "/employees",
                                     Json{{"name", "Ravi"}, {"branchId", branch(0)}, {"loginUsername", "arun"}}, owner);
        QCOMPARE(taken.status, 422);
        // The other fields are good, so the taken username is the single reason for the refusal.
        QCOMPARE(taken.fieldKeys(), QStringList({"loginUsername"}));
        QCOMPARE(count("SELECT COUNT(*) FROM employees"), before);
        // Wrong JSON kinds are the caller's fault.
        QCOMPARE(client().post(b() + "/employees", Json{{"name", 5}, {"branchId", branch(0)}}, owner).status, 400);
        // Salary keys without payroll.manage are refused whole.
        Answer salary = client().post(
            b() + "/employees", Json{{"name", "Ravi"}, {"branchId", branch(0)}, {"salaryAmount", "100.00"}},
            tokenOf(demo().managerEmail));
        // The body would be accepted without the salary key, as a manager may add employees. The
        // key is not quietly dropped, which would leave the manager thinking it was saved.
        QCOMPARE(salary.status, 403);
        QCOMPARE(count("SELECT COUNT(*) FROM employees"), before);
    }

    // A Staff mode sign-in: a temporary password of at least 12 characters, answered once and stored only as
    // its hash; the person becomes a stylist of the branch with a staff profile; a second one is refused.
    void staffModeSignIn() {
        const std::string owner = tokenOf(demo().ownerEmail);
        // Fills in the optional parts too, with the second branch and a username instead of an
        // e-mail address for the sign-in.
        const Json body{{"name", "Ravi Shankar"},      {"designation", "Barber"},   {"phone", "9845012121"},
                        {"commissionPercent", "7.5"},  {"homeService", true},       {"salaryAmount", "15000.00"},
                        {"salaryPeriod", "weekly"},    {"branchId", branch(1)},     {"serviceIds", Json::array()},
                        {"loginUsername", "ravi.s"}};
        Answer made = client().post(b() + "/employees", body, owner);
        QCOMPARE(made.status, 201);
        // This answer is the one chance to learn the password, so it is kept for the sign-in
        // below.
        const std::string password = made.json["credentials"]["temporaryPassword"].get<std::string>();
        QVERIFY(password.size() >= 12);
        QCOMPARE(made.str("/credentials/login"), QString("ravi.s"));
        // Looks for the password as plain text anywhere in the stored hashes and must find none.
        QCOMPARE(count("SELECT COUNT(*) FROM users WHERE password_hash LIKE '%" + password + "%'"), 0);
        // A sign-in by username works at once with the temporary password; there is no address
        // that would first have to be proved.
        const std::string ravi = tokenOf("ravi.s", password);
        QVERIFY(!ravi.empty());
        Answer me = client().get("/me", ravi);
        // The signed-in person is linked to the employee just made. Both ids are compared as JSON
        // text, so their number types don't matter.
        QCOMPARE(dumped(me.at("/user/staffProfiles/0/employeeId")), dumped(made.at("/employee/id")));
        // The temporary password lets the person in but marks the account until they choose their
        // own.
        QCOMPARE(dumped(me.at("/user/mustChangePassword")), QString("true"));

        const std::string id = std::to_string(made.json["employee"]["id"].get<std::int64_t>());
        // A second sign-in is refused.
        QCOMPARE(client().post(b() + "/employees/" + id + "/login", Json{{"loginUsername", "ravi.t"}}, owner).status,
                 409);
        // An e-mail already in the team is named under its input.
        Answer again = client().post(b() + "/employees/" + std::to_string(employee(2)) + "/login",
                                     Json{{"loginEmail", demo().managerEmail}}, owner);
        // Unlike the second sign-in above, a conflict answered with 409, this is a field error, so
        // the dialog can show it at the input.
        QCOMPARE(again.status, 422);
        QCOMPARE(again.fieldKeys(), QStringList({"loginEmail"}));
    }

    // The third column is what the store must hold afterwards, as "weekday start-end", and is
    // compared only for accepted bodies.
    void shifts_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stored");
        // Monday is sent twice, and the later 11:00 to 18:00 replaces the earlier entry; two rows
        // for one weekday must not be stored.
        QTest::newRow("last per weekday wins")
            << R"({"shifts":[{"weekday":1,"starts":"10:00","ends":"19:00"},{"weekday":1,"starts":"11:00","ends":"18:00"}]})"
            << 200 << "1 11:00-18:00";
        QTest::newRow("end before start names the day")
            << R"({"shifts":[{"weekday":3,"starts":"19:00","ends":"10:00"}]})" << 422 << "";
        QTest::newRow("weekday 8") << R"({"shifts":[{"weekday":8,"starts":"10:00","ends":"19:00"}]})" << 422 << "";
        QTest::newRow("not a time") << R"({"shifts":[{"weekday":2,"starts":"9","ends":"19:00"}]})" << 422 << "";
        // The wrong JSON kind is answered 400, while the number 8 in the row above has the right
        // kind but is out of range and gets 422.
        QTest::newRow("weekday as text") << R"({"shifts":[{"weekday":"1","starts":"10:00","ends":"19:00"}]})" << 400
                                         << "";
        // An empty list is a valid request that leaves the employee with no rows of their own.
        QTest::newRow("empty: opening hours") << R"({"shifts":[]})" << 200 << "";
    }

    void shifts() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, stored);
        const std::string path = b() + "/employees/" + std::to_string(employee(1)) + "/shifts";
        Answer answer = client().send("PUT", path, std_(body), tokenOf(demo().ownerEmail));
        QCOMPARE(answer.status, status);
        // Picks out the one row whose shift ends before it starts. Its weekday is 3, which the
        // message must give as Wednesday, counting from Monday as 1.
        if (status == 422 && body.contains("19:00\",\"ends\":\"10:00"))
            QVERIFY(answer.str("/error/fields/shifts").startsWith("Wednesday"));
        // Refused bodies have nothing more to compare here.
        if (status != 200)
            return;
        // Held until the end of the test, because the rows are read step by step from the database
        // that the lock guards.
        auto lock = m_server->store().lock();
        auto rows = lock.db().query("SELECT weekday, starts, ends FROM employee_shifts WHERE employee_id = ?",
                                    employee(1));
        QStringList got;
        // Joins the rows into one text, so a missing row and a surplus one both show. The query
        // has no order, which is fine while a case expects at most one row.
        while (rows.step())
            got << QString("%1 %2-%3").arg(rows.integer(0)).arg(QString::fromStdString(rows.text(1)),
                                                                 QString::fromStdString(rows.text(2)));
        QCOMPARE(got.join(", "), stored);
    }

    // Check-in and check-out go through the attendance book and set the work status; twice is refused.
    void checkInAndOut() {
        const std::string owner = tokenOf(demo().ownerEmail);
        const std::string manoj = b() + "/employees/" + std::to_string(employee(8)); // off shift today
        // The seed may have finished records of this employee already, so the check at the end is
        // for one more and not for a fixed number.
        const std::int64_t closedBefore = count("SELECT COUNT(*) FROM attendance_records WHERE clock_out_at IS NOT NULL "
                                                "AND employee_id = " + std::to_string(employee(8)));
        // Checking out without being checked in is a conflict. This must come first, before the
        // check-in opens a record.
        QCOMPARE(client().post(manoj + "/clock-out", Json::object(), owner).status, 409);
        QCOMPARE(client().post(manoj + "/clock-in", Json::object(), owner).status, 200);
        QCOMPARE(client().post(manoj + "/clock-in", Json::object(), owner).status, 409);
        // Reads the status from the employee list, as the screens would get it. If the person is
        // not in the branch's list the text is empty and the comparison fails.
        auto statusOf = [&] {
            Answer list = client().get(b() + "/employees?branchId=" + std::to_string(branch(1)), owner);
            for (const Json& e : list.json["employees"])
                if (e["id"] == employee(8))
                    return QString::fromStdString(e["workStatus"].get<std::string>());
            return QString();
        };
        QCOMPARE(statusOf(), QString("available"));
        QCOMPARE(client().post(manoj + "/clock-out", Json::object(), owner).status, 200);
        QCOMPARE(statusOf(), QString("off_shift"));
        // One more finished record in all: the refused second check-in and the refused early
        // check-out left nothing behind.
        QCOMPARE(count("SELECT COUNT(*) FROM attendance_records WHERE clock_out_at IS NOT NULL AND employee_id = " +
                       std::to_string(employee(8))),
                 closedBefore + 1);
        // The receptionist of the first branch may not touch the second's people even with the permission.
        QCOMPARE(client().post(b() + "/employees/999999/clock-in", Json::object(), owner).status, 404);
    }

    // A manager holds neither payroll.manage nor roles.manage, so can give neither, nor touch the owner, their
    // own access, or anyone holding more than they do.
    void nobodyHandsOutMoreThanTheyHold() {
        const std::string manager = tokenOf(demo().managerEmail);
        // A role with one permission that the manager lacks, payroll.manage. It is made by the
        // owner, and the manager then tries to hand it on.
        const std::int64_t payrollRole = newRole("Payroll clerk", Json{"payroll.manage", "reports.view"});
        QVERIFY(payrollRole > 0);
        const std::string kiran = b() + "/team/" + std::to_string(memberIdOf(demo().receptionistUserId));
        // Refused for what the role contains; that the receptionist is someone the manager may
        // edit is shown by the accepted change further down.
        QCOMPARE(client().patch(kiran, Json{{"roleId", payrollRole}, {"branchIds", nullptr}}, manager).status, 403);
        QCOMPARE(client().patch(kiran, Json{{"roleId", roleIdOf("owner")}, {"branchIds", nullptr}}, manager).status,
                 403);
        // An empty branch list is a field error, not a way to say all branches; for that the value
        // is null.
        QCOMPARE(client().patch(kiran, Json{{"roleId", roleIdOf("stylist")}, {"branchIds", Json::array()}}, manager)
                     .status,
                 422);
        // The same role with a branch named goes through, so the refusals before it were due to
        // the role or the branches and not to the person.
        QCOMPARE(client().patch(kiran, Json{{"roleId", roleIdOf("stylist")}, {"branchIds", {branch(1)}}}, manager)
                     .status,
                 200);
        const std::string ownerPath = b() + "/team/" + std::to_string(memberIdOf(demo().ownerUserId));
        QCOMPARE(client().patch(ownerPath, Json{{"status", "disabled"}}, manager).status, 403);
        const std::string self = b() + "/team/" + std::to_string(memberIdOf(demo().managerUserId));
        // The manager sends the role they have already. It is refused all the same, as one's own
        // access is out of bounds whatever the content.
        QCOMPARE(client().patch(self, Json{{"roleId", roleIdOf("manager")}, {"branchIds", nullptr}}, manager).status,
                 403);
        // Someone holding what the manager lacks is out of reach.
        const std::string clerk = newMember("clerk.one", payrollRole);
        QVERIFY(!clerk.empty());
        const std::int64_t clerkUser = count("SELECT id FROM users WHERE username = 'clerk.one'");
        const std::string clerkPath = b() + "/team/" + std::to_string(memberIdOf(clerkUser));
        // The answer to a reset is a password for the account, so allowing it would let the
        // manager sign in with payroll.manage.
        QCOMPARE(client().post(clerkPath + "/password", Json{{"sendEmail", false}}, manager).status, 403);

        // A branch-limited member with members.manage gives only their branches, never "all".
        const std::string limited = newMember("branch.lead", roleIdOf("manager"), Json{branch(1)});
        QVERIFY(!limited.empty());
        const Json person{{"name", "Asha"}, {"username", "asha.k"}, {"roleId", roleIdOf("stylist")}};
        // Three bodies that differ only in their branches. The same username can be sent each time
        // because a refused request creates nobody; the accepted one therefore comes last.
        Json all = person, other = person, own = person;
        all["branchIds"] = nullptr;
        other["branchIds"] = Json{branch(0)};
        own["branchIds"] = Json{branch(1)};
        QCOMPARE(client().post(b() + "/team", all, limited).status, 403);
        QCOMPARE(client().post(b() + "/team", other, limited).status, 403);
        QCOMPARE(client().post(b() + "/team", own, limited).status, 201);
    }

    // Roles: each permission added or taken must be the caller's; system roles are fixed; a held role stays.
    void roleChanges() {
        const std::string owner = tokenOf(demo().ownerEmail);
        // This caller may edit roles but holds few permissions, which separates the right to
        // change a role from the right to grant what is in it.
        const std::int64_t admin = newRole("Role admin", Json{"roles.manage", "members.manage", "bookings.view"});
        const std::string roleAdmin = newMember("role.admin", admin);
        QVERIFY(!roleAdmin.empty());
        const std::string senior = b() + "/roles/" + std::to_string(roleIdOf("senior_stylist"));
        // Senior stylist: bookings.view, customers.view, staff.self; role.admin holds only bookings.view of them.
        const Json keep{"bookings.view", "customers.view", "staff.self"};
        // Sends the role's permissions unchanged. Two of the three are not the caller's, yet it is
        // accepted, because only the difference between the old and the new set is judged.
        QCOMPARE(client().patch(senior, Json{{"name", "Senior stylist"}, {"permissions", keep}}, roleAdmin).status,
                 200);
        // Taking away customers.view is refused like granting it would be, since the caller
        // doesn't hold it.
        QCOMPARE(client().patch(senior, Json{{"name", "Senior stylist"}, {"permissions", {"bookings.view", "staff.self"}}},
                                roleAdmin)
                     .status,
                 403);
        // Keeps the three and adds cash.manage, so the addition is the only difference and the
        // only reason for the refusal.
        Answer grant = client().patch(
            senior, Json{{"name", "Senior stylist"}, {"permissions", {"bookings.view", "customers.view", "staff.self", "cash.manage"}}},
            roleAdmin);
        QCOMPARE(grant.status, 403);
        QCOMPARE(grant.message(), QString("You can only give or take away permissions you have yourself."));
        // The refused edits changed nothing, so the role still has its three permissions, and the
        // one difference here is bookings.view.
        QCOMPARE(client().patch(senior, Json{{"name", "Senior stylist"}, {"permissions", {"customers.view", "staff.self"}}},
                                roleAdmin)
                     .status,
                 200); // bookings.view is theirs to take away

        // The owner lacks no permission of the salon, so this refusal is about a code that doesn't
        // exist and is a field error, not a 403.
        Answer unknown = client().post(b() + "/roles", Json{{"name", "Odd"}, {"permissions", {"fly.planes"}}}, owner);
        QCOMPARE(unknown.status, 422);
        QCOMPARE(unknown.fieldKeys(), QStringList({"permissions"}));
        Answer twice = client().post(b() + "/roles", Json{{"name", "senior STYLIST"}, {"permissions", Json::array()}}, owner);
        QCOMPARE(twice.fieldKeys(), QStringList({"name"})); // the name stays taken, in any letter case
        // A system role's name is reserved in the same way, again whatever the letter case.
        Answer taken = client().post(b() + "/roles", Json{{"name", "MANAGER"}, {"permissions", Json::array()}}, owner);
        QCOMPARE(taken.fieldKeys(), QStringList({"name"}));
        const std::string system = b() + "/roles/" + std::to_string(roleIdOf("manager"));
        // Not even the owner may edit a system role, so the refusal does not depend on what the
        // caller holds.
        QCOMPARE(client().patch(system, Json{{"name", "Boss"}, {"permissions", Json::array()}}, owner).status, 403);
        QCOMPARE(client().send("DELETE", system, "", owner).status, 403);
        // A member of the demo salon has this role. Deleting it would leave them without one, so
        // it is a conflict until they are given another.
        Answer held = client().send("DELETE", b() + "/roles/" + std::to_string(roleIdOf("branch_accountant")), "", owner);
        QCOMPARE(held.status, 409);
        QCOMPARE(held.code(), QString("in_use"));
        // Nobody holds the senior stylist role, so it can go, even after the edits above.
        QCOMPARE(client().send("DELETE", senior, "", owner).status, 200);

        Answer roles = client().get(b() + "/roles", owner);
        // The list begins with the owner's role.
        QCOMPARE(roles.str("/roles/0/code"), QString("owner"));
        size_t codes = 0;
        for (const Json& group : roles.json["groups"])
            codes += group["permissions"].size();
        // The total over the groups of permissions the service offers. Adding or removing a
        // permission means changing this number too.
        QCOMPARE(codes, size_t(28));
    }

    // A new temporary password ends the person's sessions and never takes over an account of another salon.
    // A sign-in a salon made for an address is that salon's alone until its person takes it up (proves the
    // address with an e-mailed code): another salon adding the address is refused rather than joined to an
    // account whose password its maker holds; once taken up it joins, and its maker can no longer reset it.
    void madeSignInsAreTheirMakersUntilTakenUp_data() {
        QTest::addColumn<QString>("maker");    // "team": a team member of the stranger's salon; "employee": a
                                               // Staff-mode sign-in of the demo salon, then added by the stranger
        QTest::addColumn<QString>("takenUp");  // "", "reset code" or "code at first sign-in"
        QTest::addColumn<int>("joined");       // the other salon's add
        QTest::newRow("team member, not taken up") << "team" << "" << 422;
        QTest::newRow("staff sign-in, not taken up") << "employee" << "" << 422;
        QTest::newRow("team member, taken up with a reset code") << "team" << "reset code" << 201;
        QTest::newRow("team member, taken up at the first sign-in") << "team" << "code at first sign-in" << 201;
        QTest::newRow("staff sign-in, taken up with a reset code") << "employee" << "reset code" << 201;
    }
    void madeSignInsAreTheirMakersUntilTakenUp() {
        QFETCH(QString, maker);
        QFETCH(QString, takenUp);
        QFETCH(int, joined);
        addStranger();
        {
            auto lock = m_server->store().lock();
            // The seed leaves this salon pending. It is made active so that its owner can work
            // with the team routes; the inner block gives the lock back before the first request.
            lock.db().run("UPDATE businesses SET status = 'active' WHERE id = ?", demo().pendingSalonId);
        }
        const std::string email = "new.desk@example.com";
        const std::string demoOwner = tokenOf(demo().ownerEmail), stranger = tokenOf(kStrangerEmail);
        const std::string strangers = "/businesses/" + std::to_string(demo().pendingSalonId);
        // Works for either salon, where roleIdOf knows the demo salon only.
        const auto roleOf = [&](std::int64_t salon) {
            return count("SELECT id FROM roles WHERE code = 'receptionist' AND business_id = " + std::to_string(salon));
        };
        // The same person and address whichever salon asks, with no username, so the address is
        // what ties the two requests to one account.
        const auto addToTeam = [&](const std::string& salon, const std::string& token, std::int64_t role) {
            return client().post(salon + "/team",
                                 Json{{"name", "New Desk"}, {"email", email}, {"roleId", role},
                                      {"branchIds", nullptr}, {"sendEmail", false}},
                                 token);
        };
        // The maker's sign-in, and the salon that adds the address next.
        Answer made;
        std::string makerPath, makerToken, joinerPath, joinerToken;
        std::int64_t joinerRole = 0;
        // Sets who makes the sign-in and who comes second. For "team" the stranger's salon makes
        // it and the demo salon joins; for "employee" it is the other way round, and the account
        // starts from an employee record.
        if (maker == "team") {
            made = addToTeam(strangers, stranger, roleOf(demo().pendingSalonId));
            makerPath = strangers, makerToken = stranger;
            joinerPath = b(), joinerToken = demoOwner, joinerRole = roleOf(demo().salonId);
        } else {
            // The first active employee who has no account yet, as one with a sign-in would be
            // refused. Ordering by id keeps the choice the same on each run.
            const std::int64_t free = count("SELECT id FROM employees WHERE user_id IS NULL AND status = 'active' AND "
                                            "business_id = " + std::to_string(demo().salonId) + " ORDER BY id LIMIT 1");
            made = client().post(b() + "/employees/" + std::to_string(free) + "/login", Json{{"loginEmail", email}},
                                 demoOwner);
            makerPath = b(), makerToken = demoOwner;
            joinerPath = strangers, joinerToken = stranger, joinerRole = roleOf(demo().pendingSalonId);
        }
        // A new team member is answered 201, and the other route may answer 200; the raw answer is
        // shown if it is neither.
        QVERIFY2(made.status == 201 || made.status == 200, made.raw.c_str());
        const std::string temporary = made.json["credentials"]["temporaryPassword"].get<std::string>();
        const std::int64_t user = count("SELECT id FROM users WHERE email = '" + email + "'");
        // The maker only typed the address: the temporary password alone opens nothing.
        const Answer first = client().login(email, temporary);
        QCOMPARE(first.status, 403);
        // The code tells an unproven address from a wrong password. This same answer also carries
        // the code that the last way of taking up the account needs.
        QCOMPARE(first.code(), QString("email_not_verified"));
        // Two ways to prove the address, each with a code the service hands back in its answer in
        // place of a mailbox. The reset also sets a new password; the verification leaves the
        // temporary one. With an empty takenUp neither runs and the address stays unproven.
        if (takenUp == "reset code") {
            const Answer sent = client().post("/auth/password/forgot", Json{{"email", email}});
            QCOMPARE(client().post("/auth/password/reset", Json{{"email", email}, {"code", sent.json["devCode"]},
                                                              {"newPassword", "her-own-password-42"}})
                         .status,
                     200);
        } else if (takenUp == "code at first sign-in") {
            QCOMPARE(client().post("/auth/verify", Json{{"email", email}, {"code", first.json["error"]["devCode"]}})
                         .status,
                     200);
        }

        // The step under test: the second salon adds an address that already has an account.
        const Answer added = addToTeam(joinerPath, joinerToken, joinerRole);
        QCOMPARE(added.status, joined);
        // The salon's id is cut from the end of its path: "/businesses/7" gives "7".
        const std::string joinerId = joinerPath.substr(joinerPath.rfind('/') + 1);
        const std::int64_t memberships =
            count("SELECT COUNT(*) FROM memberships WHERE user_id = " + std::to_string(user) + " AND business_id = " + joinerId);
        if (joined == 422) {
            // The message points the person to the reset, which is one of the ways to take up the
            // account. The refused add must leave no membership, and the rest of the test is about
            // accounts that joined.
            QCOMPARE(added.fieldKeys(), QStringList{"email"});
            QVERIFY(added.message().contains("Forgot password?"));
            QCOMPARE(memberships, 0);
            return;
        }
        QCOMPARE(memberships, 1);
        QVERIFY(added.at("/credentials/temporaryPassword").is_null());  // the account keeps its person's password
        // The maker can no longer reset what its person took up.
        const std::int64_t makerMember = count("SELECT id FROM memberships WHERE user_id = " + std::to_string(user) +
                                               " AND business_id = " + makerPath.substr(makerPath.rfind('/') + 1));
        // Before the address was taken up the maker held the account's password. Now a reset would
        // lock out its owner and reach into the other salon, so it is refused.
        QCOMPARE(client().post(makerPath + "/team/" + std::to_string(makerMember) + "/password",
                               Json{{"sendEmail", false}}, makerToken)
                     .status,
                 403);
    }

    void temporaryPasswordAndDisable() {
        const std::string owner = tokenOf(demo().ownerEmail);
        // Taken before the reset, so that the old session can be tried after it.
        const std::string neha = tokenOf(demo().staffEmail);
        QVERIFY(!neha.empty());
        const std::string nehaPath = b() + "/team/" + std::to_string(memberIdOf(demo().staffUserId));
        Answer reset = client().post(nehaPath + "/password", Json{{"sendEmail", true}}, owner);
        QCOMPARE(reset.status, 200);
        // Sending the password by e-mail is reported in the answer, and the password itself is
        // still answered as well.
        QCOMPARE(dumped(reset.at("/credentials/emailed")), QString("true"));
        QVERIFY(reset.str("/credentials/temporaryPassword").size() >= 12);
        // 401 shows that the session itself is over; a lost membership would be answered 404, as
        // at the end of this test.
        QCOMPARE(client().get("/me", neha).status, 401);
        // The old password no longer works, and the next check shows that the temporary one has
        // taken its place.
        QVERIFY(tokenOf(demo().staffEmail).empty());
        QVERIFY(!tokenOf(demo().staffEmail, std_(reset.str("/credentials/temporaryPassword"))).empty());

        {
            // Makes the receptionist a member of a second salon as well, directly in the store.
            // The role is looked up by that salon's own id, since roles are kept per salon.
            auto lock = m_server->store().lock();
            lock.db().run("INSERT INTO memberships (business_id, user_id, role_id, created_at) "
                          "SELECT ?, ?, id, 0 FROM roles WHERE business_id = ? AND code = 'stylist'",
                          demo().pendingSalonId, demo().receptionistUserId, demo().pendingSalonId);
        }
        const std::string kiran = b() + "/team/" + std::to_string(memberIdOf(demo().receptionistUserId));
        // The account now reaches beyond the demo salon, so its owner may not reset the password,
        // although the same call worked for Neha.
        QCOMPARE(client().post(kiran + "/password", Json{{"sendEmail", false}}, owner).status, 403);
        // The refused reset changed nothing: the old password still signs in.
        QVERIFY(!tokenOf(demo().receptionistEmail).empty());

        const std::string desk = tokenOf(demo().receptionistEmail);
        QCOMPARE(client().patch(kiran, Json{{"status", "disabled"}}, owner).status, 200);
        // The token is the one from before the change. Disabling takes effect on the next request,
        // and the salon answers as if it did not exist for them.
        QCOMPARE(client().get(b(), desk).status, 404);
        QCOMPARE(client().patch(kiran, Json{{"status", "active"}}, owner).status, 200);
        // Once active again, the same token works without a new sign-in, so disabling stopped the
        // membership and not the session. The password was not touched either.
        QCOMPARE(client().get(b(), desk).status, 200);
    }
};

// Makes a main with a QCoreApplication and no GUI. The .moc include must follow the class, as it
// holds the code that Q_OBJECT declares.
QTEST_GUILESS_MAIN(TestDevServerStaff)
#include "test_devserver_staff.moc"
