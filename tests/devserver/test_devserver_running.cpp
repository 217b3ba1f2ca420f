// The service while it runs for long: a sign-in's or a temporary password's hashing holds up no one else, old sign-in records
// are forgotten as it goes, a request log nobody can forge lines into, and a last line when it dies.

#include "service_client.h"

#include "devserver/crash_line.h"
#include "devserver/crypto.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {
const std::string kPassword = "salon-test-2468";
} // namespace

class TestDevServerRunning : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    ds::DemoSeed m_demo;
    ServiceClient client() const { return ServiceClient(*m_server); }
    std::string tokenOf(const std::string& email) { return client().token(email, kPassword); }
    std::string b() const { return "/businesses/" + std::to_string(m_demo.salonId); }
    std::string br(int index) const {
        return b() + "/branches/" + std::to_string(m_demo.branchIds[static_cast<size_t>(index)]);
    }
    Json walkIn(const std::string& name) const {
        return Json{{"customer", {{"name", name}, {"phone", ""}}},
                    {"serviceIds", {m_demo.serviceIds[0]}},
                    {"priority", false}};
    }
    std::int64_t count(const std::string& sql) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql).value_or(-1);
    }

    // Sends `slow` (a POST to `path`, below /api/v1) from another thread and, once it has reached its
    // handler, a logout (a write of its own): the paths of the first two answers in the order they left, and
    // the slow call's answer.
    std::pair<QStringList, Answer> answeredAround(const std::string& path, std::function<Answer()> slow) {
        auto order = std::make_shared<std::vector<std::string>>();
        auto orderMutex = std::make_shared<std::mutex>();
        m_server->setRequestObserver([order, orderMutex](const ds::RequestRecord& record) {
            std::lock_guard guard(*orderMutex);
            order->push_back(record.path);
        });
        auto reached = std::make_shared<std::promise<void>>();
        m_server->setHandlerHook([reached, path](const std::string& method, const std::string& at) {
            if (method == "POST" && at == path)
                reached->set_value();
        });
        std::future<Answer> made = std::async(std::launch::async, std::move(slow));
        if (reached->get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            client().post("/auth/logout", Json{{"refreshToken", "not-a-token"}});
        const Answer answer = made.get();
        std::lock_guard guard(*orderMutex);
        QStringList paths;
        for (size_t i = 0; i < std::min(order->size(), size_t(2)); ++i)
            paths << QString::fromStdString(order->at(i));
        return {paths, answer};
    }

  private slots:
    void cleanup() { m_server.reset(); }

    // A password that takes long to check (a strong hash) keeps no other write waiting: a write sent while
    // the current password of a change is being checked is answered first, and the change is made.
    void signInHashingHoldsUpNoOne() {
        QTemporaryDir dir;
        ds::Options o = demoOptions(kPassword);
        o.db = dir.filePath("hashing.sqlite").toStdString(); // with a file, reads and writes each have their own
        m_server = std::make_unique<ds::DevServer>(o);
        m_server->start();
        m_demo = *m_server->demo();
        const std::string token = tokenOf(m_demo.ownerEmail);
        {
            const std::string slow = ds::crypto::hashPassword(kPassword, 2000000); // about half a second to check
            auto lock = m_server->store().lock();
            lock.db().run("UPDATE users SET password_hash = ? WHERE email = ?", slow, m_demo.ownerEmail);
        }
        const auto [order, changed] = answeredAround("/me/password", [this, token] {
            return client().post("/me/password", Json{{"currentPassword", kPassword}, {"newPassword", "another-pass-1357"}},
                                 token);
        });
        QCOMPARE(changed.status, 200);
        QCOMPARE(order, QStringList({"/api/v1/auth/logout", "/api/v1/me/password"}));
        QCOMPARE(client().login(m_demo.ownerEmail, "another-pass-1357").status, 200);
        QCOMPARE(client().login(m_demo.ownerEmail, kPassword).status, 401);
    }

    // A temporary password that a salon hands out (a new member, a new employee's or an employee's sign-in,
    // a reset) is hashed before the database lock: a write sent while it is hashed is answered first. The
    // demo is made with cheap hashes, then the service runs again on its file with costly ones.
    void staffTemporaryPasswordsHoldUpNoOne_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::newRow("new team member") << "/team" << R"({"name":"Tara Iyer","username":"tara.iyer","roleId":{role},"sendEmail":false})";
        QTest::newRow("member's new password") << "/team/{member}/password" << R"({"sendEmail":false})";
        QTest::newRow("new employee with a sign-in")
            << "/employees" << R"({"name":"Ravi Kumar","branchId":{branch},"loginUsername":"ravi.kumar"})";
        QTest::newRow("employee's sign-in") << "/employees/{employee}/login" << R"({"loginUsername":"ravi.kumar"})";
    }
    void staffTemporaryPasswordsHoldUpNoOne() {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QTemporaryDir dir;
        ds::Options o = demoOptions(kPassword);
        o.db = dir.filePath("staff.sqlite").toStdString();
        m_server = std::make_unique<ds::DevServer>(o);
        m_server->start();
        m_demo = *m_server->demo();
        auto value = [this](const std::string& sql) { return QString::number(count(sql)); };
        const std::string salon = std::to_string(m_demo.salonId);
        body.replace("{role}", value("SELECT id FROM roles WHERE code = 'stylist' AND business_id = " + salon));
        body.replace("{branch}", QString::number(m_demo.branchIds[0]));
        path.replace("{member}", value("SELECT id FROM memberships WHERE business_id = " + salon +
                                       " AND user_id = " + std::to_string(m_demo.staffUserId)));
        path.replace("{employee}", value("SELECT id FROM employees WHERE user_id IS NULL AND status = 'active' AND "
                                         "business_id = " + salon + " ORDER BY id LIMIT 1"));
        m_server.reset();
        o.seed.clear();
        o.passwordIterations = 1000000; // about a quarter of a second to hash
        m_server = std::make_unique<ds::DevServer>(o);
        m_server->start();

        const std::string token = tokenOf(m_demo.ownerEmail);
        const std::string route = b() + path.toStdString();
        const auto [order, answer] = answeredAround(route, [this, token, route, body] {
            return client().send("POST", route, body.toStdString(), token);
        });
        QVERIFY2(answer.status == 200 || answer.status == 201, answer.raw.c_str());
        QCOMPARE(order, QStringList({"/api/v1/auth/logout", q("/api/v1" + route)}));
        // The password answered is the one stored.
        const Answer signedIn = client().login(answer.at("/credentials/login").get<std::string>(),
                                               answer.at("/credentials/temporaryPassword").get<std::string>());
        QCOMPARE(signedIn.status, 200);
    }

    // Spent codes, closed and expired sessions with their tokens, and old request keys are forgotten while
    // the service runs, not only when it starts again.
    void oldRecordsAreForgottenWhileRunning() {
        ds::Options o = demoOptions(kPassword);
        o.pruneEveryMs = 50;
        m_server = std::make_unique<ds::DevServer>(o);
        m_server->start();
        m_demo = *m_server->demo();
        ServiceClient c = client();
        const std::string token = tokenOf(m_demo.receptionistEmail);
        Answer loggedIn = c.login(m_demo.ownerEmail, kPassword);
        QCOMPARE(c.post("/auth/logout", Json{{"refreshToken", loggedIn.json.value("refreshToken", "")}}).status, 200);
        QCOMPARE(c.post("/auth/otp/request", Json{{"email", m_demo.managerEmail}}).status, 200);
        QCOMPARE(client().post(br(0) + "/walk-ins", walkIn("Kept Key"), token, "prunedkey000000000000001").status, 201);
        const char* tables[] = {"auth_codes", "sessions", "access_tokens", "refresh_tokens", "idempotency_keys",
                                "support_codes", "auth_throttle"};
        for (const char* table : {"auth_codes", "sessions", "idempotency_keys"})
            QVERIFY2(count(std::string("SELECT COUNT(*) FROM ") + table) > 0, table);
        QTRY_COMPARE_WITH_TIMEOUT(count("SELECT COUNT(*) FROM sessions WHERE revoked_at IS NOT NULL"), 0, 5000);

        m_server->advanceClock(std::chrono::hours(24 * 31)); // past every lifetime: codes, tokens, keys
        for (const char* table : tables)
            QTRY_COMPARE_WITH_TIMEOUT(count(std::string("SELECT COUNT(*) FROM ") + table), 0, 5000);
        QCOMPARE(count("SELECT COUNT(*) FROM bookings WHERE created_by IS NOT NULL AND type = 'walk_in'") > 0, true);
    }

    // Whatever a caller puts in a path stays on its request's one line, and codes in paths are not logged.
    void requestLogCannotBeForged() {
        ds::Options o = demoOptions(kPassword);
        o.logRequests = true;
        auto mutex = std::make_shared<std::mutex>();
        auto lines = std::make_shared<std::vector<std::string>>();
        o.log = [mutex, lines](const std::string& line) {
            std::lock_guard guard(*mutex);
            lines->push_back(line);
        };
        m_server = std::make_unique<ds::DevServer>(o);
        m_server->start();
        m_demo = *m_server->demo();
        const std::string token = tokenOf(m_demo.receptionistEmail);
        Answer walk = client().post(br(0) + "/walk-ins", walkIn("Log Guest"), token, "logkey000000000000000001");
        QCOMPARE(walk.status, 201);
        const std::string track = walk.json.value("trackUrl", "");
        const std::string code = track.substr(track.rfind('/') + 1);
        QVERIFY(code.size() >= 10);
        QCOMPARE(client().get("/t/" + code).status, 200);
        QCOMPARE(client().get("/api/v1/nothing%0AGET%20/api/v1/me%20200%1B%5B2J").status, 404);

        std::lock_guard guard(*mutex);
        QStringList all;
        for (const std::string& line : *lines) {
            all << q(line);
            for (unsigned char ch : line)
                QVERIFY2(ch >= 0x20 && ch != 0x7F, line.c_str());
            QVERIFY2(line.find(code) == std::string::npos, line.c_str());
            QVERIFY2(line.find(token) == std::string::npos, line.c_str());
        }
        const std::string walkIns = "POST /api/v1/businesses/" + std::to_string(m_demo.salonId) + "/branches/" +
                                    std::to_string(m_demo.branchIds[0]) + "/walk-ins 201";
        QVERIFY2(all.contains(q(walkIns)), qPrintable(all.join(" | ")));
        QVERIFY2(all.contains("GET /t/{code} 200"), qPrintable(all.join(" | ")));
        QVERIFY2(all.contains("GET /api/v1/nothing\\nGET /api/v1/me 200\\x1b[2J 404"), qPrintable(all.join(" | ")));
    }

    // A crash and an uncaught exception each leave one line naming the request under way, and the process
    // still ends the way it would have.
    void aCrashLeavesALine_data() {
        QTest::addColumn<bool>("exception");
        QTest::newRow("invalid memory access") << false;
        QTest::newRow("uncaught exception") << true;
    }
    void aCrashLeavesALine() {
        QFETCH(bool, exception);
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::dup2(pipeFds[1], STDERR_FILENO);
            ::close(pipeFds[0]);
            ds::crash_line::install();
            ds::crash_line::setCurrent("POST /api/v1/businesses/1/walk-ins");
            if (exception)
                std::thread([] { throw std::runtime_error("no room\nforged line"); }).join();
            ::raise(SIGSEGV);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), exception ? SIGABRT : SIGSEGV);
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), 1);
        QVERIFY2(text.rfind("tavimo_devserver: stopped by ", 0) == 0, text.c_str());
        QVERIFY2(text.find(exception ? "uncaught exception: no room\\nforged line" : "SIGSEGV") != std::string::npos,
                 text.c_str());
        // The exception came on a thread that was answering nothing.
        QCOMPARE(text.find("while answering POST /api/v1/businesses/1/walk-ins") != std::string::npos, !exception);
    }

  private:
    static QString q(const std::string& text) { return QString::fromStdString(text); }
};

QTEST_GUILESS_MAIN(TestDevServerRunning)
#include "test_devserver_running.moc"
