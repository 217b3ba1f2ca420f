// The service under attack and load: replays that survive a crash, bounded requests, guessed codes and
// passwords, refresh-token reuse and a branch-limited member's lists.

#include "service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

const std::string kPassword = "salon-test-2468";

ds::Options options(const std::string& db = ":memory:") {
    ds::Options o;
    o.seed = "demo";
    o.dev = true;
    o.db = db;
    o.demoPassword = kPassword;
    o.passwordIterations = 1000;
    o.log = [](const std::string&) {};
    return o;
}

std::unique_ptr<ds::DevServer> startServer(const std::string& db = ":memory:") {
    auto server = std::make_unique<ds::DevServer>(options(db));
    server->start();
    return server;
}

} // namespace

class TestDevServerHardening : public QObject {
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

  private slots:
    void init() {
        m_server = startServer();
        m_demo = *m_server->demo();
    }
    void cleanup() { m_server.reset(); }

    // A request stopped right after its rows were committed (the reply never left) or before they were:
    // after a restart on the same file its retry with the key gives one walk-in, never two or none.
    void replaySurvivesACrash_data() {
        QTest::addColumn<bool>("afterCommit");
        QTest::newRow("stopped after the commit") << true;
        QTest::newRow("stopped before the handler") << false;
    }
    void replaySurvivesACrash() {
        QFETCH(bool, afterCommit);
        QTemporaryDir dir;
        const std::string file = dir.filePath("crash.sqlite").toStdString();
        m_server = startServer(file);
        m_demo = *m_server->demo();
        const std::string token = tokenOf(m_demo.receptionistEmail);
        const std::string key = "crashreplay0000000000001";
        const std::string sql = "SELECT COUNT(*) FROM bookings WHERE type = 'walk_in' AND created_by IS NOT NULL";
        const std::int64_t before = count(sql);

        auto stop = [](const std::string& method, const std::string& path) {
            if (method == "POST" && path.find("/walk-ins") != std::string::npos)
                throw ds::CommitHookStop{};
        };
        if (afterCommit)
            m_server->setCommittedHook(stop);
        else
            m_server->setHandlerHook(stop);
        Answer lost = client().post(br(0) + "/walk-ins", walkIn("Crash Guest"), token, key);
        QVERIFY(lost.status == 0 || lost.status >= 500);
        QCOMPARE(count(sql), before + (afterCommit ? 1 : 0));

        m_server.reset();
        m_server = startServer(file);
        Answer retried = client().post(br(0) + "/walk-ins", walkIn("Crash Guest"), token, key);
        QCOMPARE(retried.status, 201);
        QCOMPARE(count(sql), before + 1);
        Answer again = client().post(br(0) + "/walk-ins", walkIn("Crash Guest"), token, key);
        QCOMPARE(q(again.raw), q(retried.raw));
        QCOMPARE(count(sql), before + 1);
    }

  private:
    static QString q(const std::string& text) { return QString::fromStdString(text); }
};

QTEST_GUILESS_MAIN(TestDevServerHardening)
#include "test_devserver_hardening.moc"
