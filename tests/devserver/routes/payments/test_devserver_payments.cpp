// Card machines, their charges and the gateway account in the stand-in service: who may do what, the
// secrets that never come back, a charge's life on the service clock (the simulator, the gateway's own
// machine answering or timing out, a busy machine, a replayed key, a bill paid meanwhile) and the
// gateway's signed webhook.

#include "devserver/service_client.h"

#include "devserver/crypto.h"
#include "devserver/routes/payments/secret_box.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

const std::string kPassword = "salon-test-2468";
// These values are long and unusual, so finding one in a reply, the log or the database can only
// mean that it leaked. The webhook secret also signs the events in webhook().
const std::string kKeySecret = "kS3cret-Value-Never-Shown";
const std::string kWebhookSecret = "whS3cret-Value-Never-Shown";
const std::string kAppKey = "appK3y-Value-Never-Shown";

} // namespace

// Unlike a fixture with one shared service, every test here starts its own and cleanup() stops it,
// data rows included. Tests therefore do not see each other's bills or machines, and the
// one-letter request keys can be used again from test to test. Within a test, two different bills
// or two different charges need different letters, because a repeated key means a replay.
class TestDevServerPayments : public QObject, DemoSalon {
    Q_OBJECT

  public:
    TestDevServerPayments() : DemoSalon(kPassword) {}

  private:
    // Called by the tests and not from an init slot, because timedOutcomes has to set its
    // environment variable before the service starts.
    void start() { startSalon(true); }
    // Needs the branch as well as the name, as both branches have a machine called Front desk. An
    // unknown machine gives -1, an id that no machine has, so the request that uses it is what
    // fails.
    std::int64_t terminal(const std::string& name, int branch = 0) {
        // Released when the function returns, so the id can be looked up inside the argument list
        // of a charge: the lock is gone before the request is sent.
        auto lock = m_server->store().lock();
        return lock.db()
            .integer("SELECT id FROM terminals WHERE name = ? AND branch_id = ?", name,
                     demo().branchIds[static_cast<size_t>(branch)])
            .value_or(-1);
    }
    // A new bill of `amount` at the branch, nothing paid.
    std::int64_t bill(const std::string& token, const std::string& amount, char fill, int branch = 0) {
        // The bill has a single charge line, so its balance is exactly the amount given. The fill
        // letter makes the request key.
        Answer made = client().post(
            br(size_t(branch)) + "/invoices",
            Json{{"items", Json::array({Json{{"type", "charge"}, {"description", "Styling"}, {"unitPrice", amount}}})},
                 {"payments", Json::array()}},
            token, key(fill));
        // A refused bill gives -1 here and shows up as a failed status in the request that uses
        // it.
        return made.status == 201 ? made.at("/invoice/id").get<std::int64_t>() : -1;
    }
    // Returns the whole answer, because many tests are about the refusal. The same letter with the
    // same values replays the earlier charge; a new letter asks for a new one.
    Answer charge(const std::string& token, std::int64_t invoice, std::int64_t machine, const std::string& amount,
                  char fill) {
        return client().post(b() + "/invoices/" + std::to_string(invoice) + "/terminal-charges",
                             Json{{"terminalId", machine}, {"amount", amount}, {"mode", "any"}}, token, key(fill));
    }
    // Needs the answer to a charge that was made, since a refusal has no /charge/id.
    std::string chargePath(const Answer& answer) {
        return b() + "/terminal-charges/" + std::to_string(answer.at("/charge/id").get<std::int64_t>());
    }

  private slots:
    // Qt Test calls this after every test and every data row, also when a check has failed and the
    // test has returned early. A setting from timedOutcomes therefore cannot reach the next
    // service.
    void cleanup() {
        m_server.reset();
        ::unsetenv("TAVIMO_TERMINAL_SETTLE");
        ::unsetenv("TAVIMO_TERMINAL_TIMEOUT");
    }

    // The machines and the account are the owner's to set up; the receptionist only charges bills on her
    // own branch's machines.
    void access_data() {
        QTest::addColumn<QString>("who");
        // account, all machines, her branch's machines, the other branch's, charge a bill, add a machine
        QTest::addColumn<QList<int>>("statuses");
        QTest::newRow("owner") << "owner" << QList<int>{200, 200, 200, 200, 201, 201};
        // She is held to her own branch: its machines are listed for her, while the other branch's
        // list and the list of all machines are refused.
        QTest::newRow("receptionist") << "receptionist" << QList<int>{403, 403, 200, 403, 201, 403};
        QTest::newRow("stylist") << "stylist" << QList<int>{403, 403, 403, 403, 403, 403};
        QTest::newRow("no token") << "nobody" << QList<int>{401, 401, 401, 401, 401, 401};
    }
    void access() {
        QFETCH(QString, who);
        QFETCH(QList<int>, statuses);
        start();
        const std::string ownerToken = owner();
        // The owner makes the bill whoever the row is about, so the charge below is decided by the
        // caller's rights alone.
        const std::int64_t invoice = bill(ownerToken, "800.00", 'a');
        // Stays empty for nobody, which is how a request without a sign-in is sent.
        std::string token;
        if (who == "owner")
            token = ownerToken;
        else if (who == "receptionist")
            token = as(demo().receptionistEmail);
        else if (who == "stylist")
            token = as(demo().staffEmail);
        const std::string one = std::to_string(demo().branchIds[0]), two = std::to_string(demo().branchIds[1]);
        // A braced list is evaluated from left to right, so the requests go out in the order of
        // the row's columns. All of them are sent before the comparison, which then names the
        // first position that differs.
        const QList<int> got{
            client().get(b() + "/payment-account", token).status,
            client().get(b() + "/terminals", token).status,
            client().get(b() + "/terminals?branchId=" + one, token).status,
            client().get(b() + "/terminals?branchId=" + two, token).status,
            charge(token, invoice, terminal("Counter simulator"), "100.00", 'c').status,
            client().post(b() + "/terminals", Json{{"name", "Desk 2"}, {"branchId", demo().branchIds[0]},
                                                   {"provider", "dev"}}, token).status,
        };
        QCOMPARE(got, statuses);
        // Another salon's ids are unknown, whoever asks.
        const std::string elsewhere = "/businesses/" + std::to_string(demo().pendingSalonId);
        QCOMPARE(client().get(elsewhere + "/terminal-charges/1", ownerToken).status, 404);
    }

    // Secrets go in and never come out: not in a reply, not in the log, not as plain text in the database.
    void secretsStaySealed() {
        start();
        const std::string token = owner();
        // The blanks around the key id are expected to be trimmed.
        Answer put = client().send("PUT", b() + "/payment-account",
                                   Json{{"keyId", " rzp_live_AbC123 "}, {"keySecret", kKeySecret},
                                        {"webhookSecret", kWebhookSecret}}
                                       .dump(),
                                   token);
        QCOMPARE(put.status, 200);
        Answer account = client().get(b() + "/payment-account", token);
        QCOMPARE(account.str("/account/keyId"), QString("rzp_live_AbC123"));
        // The mode is not sent, so the service has to work it out; this key id starts with
        // rzp_live_.
        QCOMPARE(account.str("/account/mode"), QString("live"));
        // The reply says that a secret is set and leaves the secret itself out.
        QCOMPARE(dumped(account.at("/account/webhookSecretSet")), QString("true"));
        // Saving keys does not count as having verified them.
        QVERIFY(account.at("/account/verifiedAt").is_null());
        // The address ends in the salon's id, which tells the service whose secret to check an
        // event with; webhook() posts to the same path.
        QCOMPARE(account.str("/account/webhookUrl"),
                 QString::fromStdString(m_server->origin() + "/webhooks/razorpay/" + std::to_string(demo().salonId)));
        const std::int64_t machine = terminal("Spa room");
        // This machine has no keys in the demo, as refusedCharges shows, so it counts as
        // configured only because of this request.
        QCOMPARE(client()
                     .patch(b() + "/terminals/" + std::to_string(machine),
                            Json{{"name", "Spa room"}, {"branchId", demo().branchIds[0]}, {"deviceId", "EZ1"},
                                 {"appKey", kAppKey}, {"username", "spa.desk"}, {"status", "active"}},
                            token)
                     .status,
                 200);
        Answer list = client().get(b() + "/terminals", token);
        // Stays false when the machine is not in the list at all, so that case fails too.
        bool configured = false;
        for (const Json& t : list.at("/terminals"))
            if (t["id"] == machine)
                configured = t["configured"].get<bool>();
        QVERIFY(configured);
        // Searches the raw text of the replies and not single fields, so a secret in an unexpected
        // place is found as well. The machine's user name is held to the same rule.
        for (const std::string& secret : {kKeySecret, kWebhookSecret, kAppKey, std::string("spa.desk")}) {
            QVERIFY(account.raw.find(secret) == std::string::npos);
            QVERIFY(list.raw.find(secret) == std::string::npos);
            QVERIFY(logText().find(secret) == std::string::npos);
        }
        // Taken after the last request, as the service works on the same store.
        auto lock = m_server->store().lock();
        // In SQL, joining a text with NULL gives NULL, so an empty optional column would hide the
        // one beside it; IFNULL prevents that. UNION ALL brings the secrets of accounts and
        // machines into one column, and the loop checks every row.
        auto rows = lock.db().query("SELECT key_secret || IFNULL(webhook_secret, '') FROM payment_accounts UNION ALL "
                                    "SELECT IFNULL(app_key, '') || IFNULL(username, '') FROM terminals");
        while (rows.step())
            for (const std::string& secret : {kKeySecret, kWebhookSecret, kAppKey, std::string("spa.desk")})
                QVERIFY(rows.text(0).find(secret) == std::string::npos);
    }

    // A refused PUT names its fields in the body's order and keeps the account as it was; an empty
    // webhook secret keeps the stored one.
    void accountChecks() {
        start();
        const std::string token = owner();
        // Both fields are wrong, a key id without the gateway's prefix and a secret of blanks, and
        // both have to be named in one answer.
        Answer bad = client().send("PUT", b() + "/payment-account",
                                   R"({"keyId": "key_123", "keySecret": "  "})", token);
        QCOMPARE(bad.status, 422);
        QCOMPARE(bad.fieldKeys(), (QStringList{"keyId", "keySecret"}));
        // Still the key id of the seed, so nothing of the refused request was stored.
        QCOMPARE(client().get(b() + "/payment-account", token).str("/account/keyId"),
                 QString("rzp_test_GlowGrace2q7Xk"));
        // Stores a webhook secret first, so that the next request has one to keep.
        QCOMPARE(client().send("PUT", b() + "/payment-account",
                               Json{{"keyId", "rzp_test_X1"}, {"keySecret", "s"}, {"webhookSecret", "w"}}.dump(), token)
                     .status,
                 200);
        // Replaces the key id and secret but sends a blank webhook secret. A form that cannot show
        // the stored secret can thus be saved without wiping it.
        QCOMPARE(client().send("PUT", b() + "/payment-account",
                               Json{{"keyId", "rzp_test_X2"}, {"keySecret", "s2"}, {"webhookSecret", " "}}.dump(), token)
                     .status,
                 200);
        QCOMPARE(dumped(client().get(b() + "/payment-account", token).at("/account/webhookSecretSet")), QString("true"));
        QCOMPARE(client().send("DELETE", b() + "/payment-account", "", token).status, 200);
        // A removed account reads as null, and asking for it is not an error.
        QVERIFY(client().get(b() + "/payment-account", token).at("/account").is_null());
    }

    // The simulator: a tap pays the bill once; the same key replays the same charge; a second charge on a
    // busy machine names the running one; only the simulator can be played.
    void simulatorCharge() {
        start();
        const std::string token = owner();
        const std::int64_t invoice = bill(token, "1250.50", 'a');
        const std::int64_t sim = terminal("Counter simulator");
        Answer made = charge(token, invoice, sim, "1250.50", 'c');
        QCOMPARE(made.status, 201);
        // The simulator's charge waits until an outcome is posted, so the replay and the busy case
        // below meet it while it is still running.
        QCOMPARE(made.str("/charge/status"), QString("pending"));
        QCOMPARE(made.str("/charge/terminal/provider"), QString("dev"));
        // Same letter and same values, so no second charge is started, although the machine is
        // busy.
        Answer replay = charge(token, invoice, sim, "1250.50", 'c');
        QCOMPARE(dumped(replay.at("/charge/id")), dumped(made.at("/charge/id")));
        // A new letter makes this a new charge. Its refusal carries the id of the running charge,
        // so the caller can go and look at that one.
        Answer busy = charge(token, invoice, sim, "100.00", 'd');
        QCOMPARE(busy.status, 409);
        QCOMPARE(busy.code(), QString("terminal_busy"));
        QCOMPARE(dumped(busy.at("/error/chargeId")), dumped(made.at("/charge/id")));

        Answer paid = client().post(chargePath(made) + "/simulate", Json{{"outcome", "approved"}}, token);
        QCOMPARE(paid.status, 200);
        QCOMPARE(paid.str("/charge/status"), QString("completed"));
        QCOMPARE(paid.str("/charge/cardLast4"), QString("4242"));
        QCOMPARE(paid.str("/charge/invoice/status"), QString("paid"));
        QCOMPARE(paid.str("/charge/invoice/payments/0/methodName"), QString("Card machine"));
        // A finished charge takes no further outcome, by this path or by the /dev one after it.
        QCOMPARE(client().post(chargePath(made) + "/simulate", Json{{"outcome", "approved"}}, token).status, 409);
        QCOMPARE(client().post(b() + "/dev/terminal-charges/" + std::to_string(made.at("/charge/id").get<int>()) +
                                   "/outcome",
                               Json{{"outcome", "approved"}}, token)
                     .status,
                 409);
        // Neither the replay nor the repeated outcomes added a second payment.
        QCOMPARE(one("SELECT COUNT(*) FROM payments WHERE invoice_id = " + std::to_string(invoice)), 1);

        // The gateway's own machine cannot be played from here.
        const std::int64_t second = bill(token, "300.00", 'b');
        Answer pos = charge(token, second, terminal("Front desk"), "300.00", 'e');
        QCOMPARE(pos.status, 201);
        // Refused with 403, and the next line checks that the charge is still waiting. Otherwise a
        // bill could be marked as paid without a card.
        QCOMPARE(client().post(chargePath(pos) + "/simulate", Json{{"outcome", "approved"}}, token).status, 403);
        QCOMPARE(client().get(chargePath(pos), token).str("/charge/status"), QString("pending"));
        QCOMPARE(client().post(chargePath(pos) + "/cancel", Json::object(), token).str("/charge/status"),
                 QString("cancelled"));
        // A cancelled charge is finished, so it cannot be cancelled again.
        QCOMPARE(client().post(chargePath(pos) + "/cancel", Json::object(), token).status, 409);
    }

    // Refusals write nothing: more than the balance, a machine switched off, without keys, or of the
    // other branch.
    void refusedCharges_data() {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<int>("branch");
        // The branch the bill is made at, apart from the machine's, so that a row can make the two
        // disagree.
        QTest::addColumn<int>("billBranch");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("status");
        // The bill is 500.00, so this is too much by the smallest possible amount.
        QTest::newRow("more than the balance") << "Counter simulator" << 0 << 0 << "500.01" << 422;
        QTest::newRow("zero") << "Counter simulator" << 0 << 0 << "0.00" << 422;
        QTest::newRow("keys missing") << "Spa room" << 0 << 0 << "100.00" << 409;
        // This machine stands in the second branch, so the bill is made there too. Otherwise the
        // wrong branch could be the reason for the refusal.
        QTest::newRow("switched off") << "Back office" << 1 << 1 << "100.00" << 409;
        // A machine that does not fit the bill is a wrong entry, 422, while a machine that is not
        // ready is a conflict, 409.
        QTest::newRow("other branch") << "Front desk" << 1 << 0 << "100.00" << 422;
    }
    void refusedCharges() {
        QFETCH(QString, machine);
        QFETCH(int, branch);
        QFETCH(int, billBranch);
        QFETCH(QString, amount);
        QFETCH(int, status);
        start();
        const std::string token = owner();
        const std::int64_t invoice = bill(token, "500.00", 'a', billBranch);
        // Counted after the bill is made and compared later, so charges that come with the demo do
        // not matter.
        const std::int64_t before = one("SELECT COUNT(*) FROM terminal_charges");
        QCOMPARE(charge(token, invoice, terminal(machine.toStdString(), branch), amount.toStdString(), 'c').status,
                 status);
        QCOMPARE(one("SELECT COUNT(*) FROM terminal_charges"), before);
    }

    // The gateway's machine answers after the settle time; one that never answers fails after the time
    // limit and frees the machine.
    void timedOutcomes() {
        ::setenv("TAVIMO_TERMINAL_SETTLE", "8", 1);
        // Starts after the settle time is set, so this service runs with 8 seconds.
        start();
        std::string token = owner();
        const std::int64_t invoice = bill(token, "600.00", 'a');
        Answer made = charge(token, invoice, terminal("Front desk"), "600.00", 'c');
        // One second past the settle time. Moving the service's clock takes the place of a real
        // wait.
        m_server->advanceClock(std::chrono::seconds(9));
        // Nobody posts an outcome here; reading the charge after the settle time is enough to see
        // it completed.
        Answer settled = client().get(chargePath(made), token);
        QCOMPARE(settled.str("/charge/status"), QString("completed"));
        QCOMPARE(settled.str("/charge/invoice/balance"), QString("0.00"));
        // Stops the first service, so that the next one starts with the new settle time. Tokens
        // and ids from before are not used again.
        m_server.reset();

        ::setenv("TAVIMO_TERMINAL_SETTLE", "0", 1);
        // With a settle time of 0 the machine gives no answer at all, so the charge can end only
        // by the time limit.
        start();
        token = owner();
        const std::int64_t other = bill(token, "600.00", 'a');
        Answer waiting = charge(token, other, terminal("Front desk"), "600.00", 'c');
        // Far enough to pass the time limit, which this test leaves at its default.
        m_server->advanceClock(std::chrono::seconds(121));
        token = owner();
        Answer failed = client().get(chargePath(waiting), token);
        QCOMPARE(failed.str("/charge/status"), QString("failed"));
        QCOMPARE(failed.str("/charge/message"), QString("The machine did not answer in time. Nothing was charged."));
        // Needs a new letter, since the old one would replay the failed charge. A 201 and not
        // terminal_busy shows that the machine is free again.
        QCOMPARE(charge(token, other, terminal("Front desk"), "600.00", 'd').status, 201);
    }

    // Paid in cash while the customer was tapping: the card payment is still recorded, and the charge
    // says how much to give back.
    void billPaidMeanwhile() {
        start();
        const std::string token = owner();
        const std::int64_t invoice = bill(token, "400.00", 'a');
        // The charge starts while the whole 400.00 is still open, so its amount is allowed at this
        // point.
        Answer made = charge(token, invoice, terminal("Counter simulator"), "400.00", 'c');
        // A running charge does not block other payments. This one leaves a balance of 100.00.
        QCOMPARE(client()
                     .post(b() + "/invoices/" + std::to_string(invoice) + "/payments",
                           Json{{"method", "cash"}, {"amount", "300.00"}}, token, key('p'))
                     .status,
                 200);
        Answer done = client().post(chargePath(made) + "/simulate", Json{{"outcome", "approved"}}, token);
        // The card takes 400.00 with only 100.00 still open, so 300.00 is too much. The money has
        // been taken, so the charge is neither failed nor simply completed.
        QCOMPARE(done.str("/charge/status"), QString("needs_attention"));
        QVERIFY(done.str("/charge/message").contains(QString::fromUtf8("Refund \u20b9300")));
        // The cash and the card payment are both on record, although together they exceed the
        // bill.
        QCOMPARE(one("SELECT COUNT(*) FROM payments WHERE invoice_id = " + std::to_string(invoice)), 2);
        // The bill lists the charge too, so the open matter can be seen from there.
        QCOMPARE(done.str("/charge/invoice/terminalCharges/0/status"), QString("needs_attention"));
    }

    // The webhook takes only events signed with the salon's secret, and an event once.
    void webhook() {
        start();
        const std::string token = owner();
        // Stores a secret that the test knows, so that it can sign events itself.
        QCOMPARE(client().send("PUT", b() + "/payment-account",
                               Json{{"keyId", "rzp_test_X1"}, {"keySecret", "s"}, {"webhookSecret", kWebhookSecret}}
                                   .dump(),
                               token)
                     .status,
                 200);
        // A plain HTTP client, because the event is proved by its signature headers and not by a
        // signed-in user.
        httplib::Client http("127.0.0.1", m_server->port());
        const std::string path = "/webhooks/razorpay/" + std::to_string(demo().salonId);
        const std::string body = R"({"event":"payment.captured","payload":{}})";
        // The signature is made over the exact bytes of the body, so the same string has to be
        // signed and sent. Writing the JSON anew with other spacing would break it.
        const std::string good = ds::hmacSha256Hex(kWebhookSecret, body);
        // Gives the reply's own status word, or the HTTP status as text when the reply has no such
        // field, so a refusal reads as "400". It gives "none" when no reply came.
        auto post = [&](const std::string& signature, const std::string& event) {
            httplib::Headers headers{{"X-Razorpay-Signature", signature}, {"X-Razorpay-Event-Id", event}};
            auto result = http.Post(path, headers, body, "application/json");
            return result ? Json::parse(result->body, nullptr, false).value("status", std::to_string(result->status))
                          : std::string("none");
        };
        QCOMPARE(QString::fromStdString(post(good, "evt_1")), QString("ok"));
        // The event is recognised by its id, as a gateway may deliver the same one again. It is
        // answered calmly, with no error that would cause yet another delivery.
        QCOMPARE(QString::fromStdString(post(good, "evt_1")), QString("duplicate"));
        // This signature has the right length, 64 hex digits, but does not belong to the body.
        QCOMPARE(QString::fromStdString(post(std::string(64, '0'), "evt_2")), QString("400"));
        QCOMPARE(QString::fromStdString(post("", "evt_3")), QString("400"));
        // One row for three event ids and four requests: the duplicate and the refused events are
        // not stored.
        QCOMPARE(one("SELECT COUNT(*) FROM payment_webhook_events"), 1);
    }
};

QTEST_GUILESS_MAIN(TestDevServerPayments)
#include "test_devserver_payments.moc"
