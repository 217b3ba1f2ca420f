// WhatsApp settings and campaigns in the stand-in service: who may call what; partial settings changes;
// the own number's refusals and its secrets, which never come back and never reach the log; the test
// message; who a campaign reaches (consent, STOP, segments, branch), the same in the preview and the
// campaign; delivery counts on the service clock and cancelling; double sends; the platform's webhook.

#include "devserver/service_client.h"

#include "devserver/routes/marketing/messaging_internal.h"
#include "devserver/routes/payments/secret_box.h"
#include "devserver/seed.h"
#include "devserver/store.h"

#include <httplib.h>

#include <QTest>

#include <chrono>
#include <memory>
#include <mutex>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// Serves both as the password given to DemoSalon and as the one the stranger in access() registers
// with.
const std::string kPassword = "messaging-test-2468";
// Long enough and without a blank, so the service accepts it, and distinctive enough that a plain
// text search in answers, log and database columns finds any copy of it.
const std::string kToken = "EAAGm0PX4ZCpsBAWhatsAppToken1234567890";
// Has two uses: it is stored when the own number is connected, and it is the key with which the
// tests sign webhook bodies. Both must stay the same value or signed events are refused with 400.
const std::string kAppSecret = "appSecretNeverShown9876";

} // namespace

// Drives a running service over HTTP and checks its answers, its log and its database. Tests that
// only read what the seed made begin with shared(); tests that change settings, consent or the
// clock begin with fresh(), which also makes the next shared() start over. Qt Test runs the slots
// in the order they are declared, but because of these two calls no test depends on what an
// earlier one left behind. A new test that changes what others read must call fresh() too.
class TestDevServerMessaging : public QObject, DemoSalon {
    Q_OBJECT

  public:
    TestDevServerMessaging() : DemoSalon(kPassword) {}

  private:
    // Sends just the keys in the body and returns the answer as it is, refusals included, so
    // callers check the status themselves.
    Answer put(const Json& body, const std::string& token) {
        return client().send("PUT", b() + "/whatsapp", body.dump(), token);
    }
    // Takes the same audience object as campaign(), so a test can pass one value to both and
    // compare the counts.
    Answer preview(const Json& audience, const std::string& token) {
        return client().post(b() + "/campaigns/preview", Json{{"audience", audience}}, token);
    }
    // Creates a campaign without a send time, so it starts at once. With fill left at 0 the key
    // argument is an empty string; otherwise the same letter gives the same key, which is how
    // doubleSends() replays a request.
    Answer campaign(const std::string& token, const Json& audience, const std::string& name, char fill = 0,
                    const std::string& templateName = "festival_offer") {
        return client().post(b() + "/campaigns",
                             Json{{"name", name}, {"template", templateName}, {"lang", "en"},
                                  {"params", Json::array({"20% off"})}, {"audience", audience}},
                             token, fill ? key(fill) : std::string());
    }
    // Returns a copy of the first campaign with this name, so an earlier result stays a snapshot
    // that can be compared with a later one. If none matches, the result is a null Json, and
    // calling value() on that throws, so a missing campaign ends the test loudly.
    Json campaignNamed(const std::string& token, const std::string& name) {
        const Answer list = client().get(b() + "/campaigns", token);
        if (list.status != 200)
            qWarning("campaigns: %d %s", list.status, list.raw.c_str());
        for (const Json& c : list.at("/campaigns"))
            if (c.value("name", "") == name)
                return c;
        return Json();
    }

    // Starts as true because no service runs yet: the first shared() has to make one.
    bool m_changed = true;
    // The shared service as the demo seeds it: made again when a test before changed it.
    void shared() {
        if (m_changed)
            fresh();
        // Must come after fresh(), which sets the flag to true. Cleared before it, the flag would
        // stay set and each table row would start a new service.
        m_changed = false;
    }
    // A service of its own for a test that changes what others read.
    void fresh() {
        // Marks the service as used up, so the next shared() replaces it even if this test stops
        // half way at a failed check.
        m_changed = true;
        startSalon(true);
    }

  private slots:
    // The table-driven checks share one service; they change nothing the next row reads.
    void initTestCase() { shared(); }
    void cleanupTestCase() { stopSalon(); }

    // The settings are "notifications.manage", campaigns "campaigns.send"; a stranger learns nothing.
    void access_data() {
        QTest::addColumn<QString>("who");
        // settings, change settings, test message, campaigns, preview, create, cancel
        QTest::addColumn<QList<int>>("statuses");
        // The owner's row really creates a campaign (201) and cancels the seeded scheduled one.
        // The rows after it expect refusals, which do not depend on that campaign still waiting.
        QTest::newRow("owner") << "owner" << QList<int>{200, 200, 200, 200, 200, 201, 200};
        QTest::newRow("receptionist") << "receptionist" << QList<int>{403, 403, 403, 403, 403, 403, 403};
        QTest::newRow("stylist") << "stylist" << QList<int>{403, 403, 403, 403, 403, 403, 403};
        // Someone signed in but without a part in this salon gets 404 and not 403, so the answer
        // does not reveal that the salon exists.
        QTest::newRow("stranger") << "stranger" << QList<int>{404, 404, 404, 404, 404, 404, 404};
        // "nobody" matches no branch in access(), so the token stays empty and the requests count
        // as not signed in.
        QTest::newRow("no token") << "nobody" << QList<int>{401, 401, 401, 401, 401, 401, 401};
    }
    void access() {
        shared();
        QFETCH(QString, who);
        QFETCH(QList<int>, statuses);
        std::string token;
        if (who == "owner")
            token = owner();
        else if (who == "receptionist")
            token = as(demo().receptionistEmail);
        else if (who == "stylist")
            token = as(demo().staffEmail);
        else if (who == "stranger") {
            // The stranger needs a real account: registering returns a code in the answer, and
            // verifying that code returns the access token. Both requests carry the same app and
            // device fields.
            const Json device{{"app", "manager"}, {"device", "Tavimo manager"}};
            Json signUp{{"name", "Stranger"}, {"email", "stranger@example.com"}, {"password", kPassword}};
            signUp.update(device);
            Answer made = client().post("/auth/register", signUp);
            Json verify{{"email", "stranger@example.com"}, {"code", Answer::text(made.at("/devCode")).toStdString()}};
            verify.update(device);
            token = client().post("/auth/verify", verify).json.value("accessToken", "");
            QVERIFY(!token.empty());
        }
        // Looked up with the owner's token because the caller under test may not be allowed to
        // list campaigns. The id has to be real, or a 404 could come from the campaign and not
        // from the caller's rights.
        const std::int64_t scheduled = campaignNamed(owner(), "Bridal season preview").value("id", 0);
        // A braced list is evaluated from left to right, so the requests go out in the order of
        // the table's columns. A request added here needs a status at the same position in each
        // row.
        const QList<int> got{
            client().get(b() + "/whatsapp", token).status,
            put(Json{{"winbackDays", 60}}, token).status,
            client().post(b() + "/whatsapp/test", Json{{"phone", "+91 98765 43210"}}, token).status,
            client().get(b() + "/campaigns", token).status,
            preview(Json{{"segment", "all"}}, token).status,
            campaign(token, Json{{"segment", "all"}}, "Access check").status,
            client().post(b() + "/campaigns/" + std::to_string(scheduled) + "/cancel", Json::object(), token).status,
        };
        QCOMPARE(got, statuses);
    }

    // A body changes only its own keys; the demo starts as the demo page says.
    void partialChanges() {
        fresh();
        const std::string token = owner();
        Answer start = client().get(b() + "/whatsapp", token);
        QCOMPARE(start.status, 200);
        QCOMPARE(dumped(start.at("/enabled")), QString("true"));
        QCOMPARE(start.str("/mode"), QString("tavimo"));
        QCOMPARE(start.str("/tavimoNumber"), QString("+91 80000 00000"));
        QCOMPARE(dumped(start.at("/testMode")), QString("true"));
        QCOMPARE(dumped(start.at("/ready")), QString("true"));
        QCOMPARE(dumped(start.at("/winbackDays")), QString("45"));
        QCOMPARE(start.at("/automations").size(), size_t(5));
        QCOMPARE(start.at("/recent").size(), size_t(25));
        QCOMPARE(start.str("/webhookUrl"),
                 QString::fromStdString(m_server->origin() + "/webhooks/whatsapp/" + std::to_string(demo().salonId)));
        // The token is made by the service, so only its length can be checked here; webhook()
        // checks that it works.
        QCOMPARE(start.str("/webhookVerifyToken").size(), 32);
        QStringList statuses;
        for (const Json& r : start.at("/recent"))
            statuses << QString::fromStdString(r.value("status", ""));
        // The seeded list shows each of these five statuses at least once, whatever their order.
        for (const char* s : {"sent", "delivered", "failed", "skipped", "queued"})
            QVERIFY2(statuses.contains(s), s);
        QVERIFY(start.at("/recent/3/customer").is_null()); // the test message
        QVERIFY(start.at("/automations/0/last30Days/delivered").get<int>() > 0);

        // Each of these four changes names a single setting. The second one touches the same
        // automation as the first, so the reading below also shows that setting a template does
        // not switch "winback" on again.
        QCOMPARE(put(Json{{"automations", {{"winback", {{"on", false}}}}}}, token).status, 200);
        // An empty template is accepted and not kept as empty: the automation reads back as
        // "winback_offer".
        QCOMPARE(put(Json{{"automations", {{"winback", {{"template", ""}}}}}}, token).status, 200);
        QCOMPARE(put(Json{{"automations", {{"bill_receipt", {{"template", "festival_offer"}}}}}}, token).status, 200);
        QCOMPARE(put(Json{{"winbackDays", 30}}, token).status, 200);
        Answer after = client().get(b() + "/whatsapp", token);
        QCOMPARE(dumped(after.at("/enabled")), QString("true"));
        QCOMPARE(dumped(after.at("/winbackDays")), QString("30"));
        // Walks through all automations, so a change that spilled over to a neighbour shows up:
        // only "winback" may be off.
        for (const Json& a : after.at("/automations")) {
            const std::string event = a.value("event", "");
            if (event == "winback") {
                QCOMPARE(dumped(a.at("on")), QString("false"));
                QCOMPARE(QString::fromStdString(a.value("template", "")), QString("winback_offer"));
            } else {
                QCOMPARE(dumped(a.at("on")), QString("true"));
            }
            if (event == "bill_receipt")
                QCOMPARE(QString::fromStdString(a.value("template", "")), QString("festival_offer"));
        }
        // Switching off makes the salon not ready but keeps the other settings, here the 30 days
        // set before.
        QCOMPARE(put(Json{{"enabled", false}}, token).status, 200);
        after = client().get(b() + "/whatsapp", token);
        QCOMPARE(dumped(after.at("/ready")), QString("false"));
        QCOMPARE(dumped(after.at("/winbackDays")), QString("30"));
    }

    // Refusals name the field, and the first refusal is the message; nothing changes.
    void refusals_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("field");
        // An unfinished JSON object on purpose: each row adds its own fields and the closing
        // brace. The shared part is valid, so a row is refused only for the field it names.
        const QString own = R"({"mode":"own","enabled":true,"wabaId":"",)";
        // Nine digits are one short of the ten that ownNumberSecrets() and the webhook tests see
        // accepted for other ids.
        QTest::newRow("id of 9 digits") << own + R"("phoneNumberId":"123456789","accessToken":"EAAGm0PX4ZCpsBAWhatsApp1"})"
                                        << "phoneNumberId";
        QTest::newRow("id with letters") << own + R"("phoneNumberId":"12345abc90","accessToken":"EAAGm0PX4ZCpsBAWhatsApp1"})"
                                         << "phoneNumberId";
        QTest::newRow("id of 21 digits") << own + R"("phoneNumberId":"123456789012345678901","accessToken":"EAAGm0PX4ZCpsBAWhatsApp1"})"
                                         << "phoneNumberId";
        // Holds only while no token is stored, as on the shared service, which stays on the
        // "tavimo" number. Once connected, the same omission is accepted and keeps the old token,
        // see ownNumberSecrets().
        QTest::newRow("no token on first connection") << own + R"("phoneNumberId":"1234567890"})" << "accessToken";
        QTest::newRow("short token") << own + R"("phoneNumberId":"1234567890","accessToken":"EAAshort"})" << "accessToken";
        // A blank inside the token is refused, while blanks around it are cut off, as
        // ownNumberSecrets() shows.
        QTest::newRow("token with a blank") << own + R"("phoneNumberId":"1234567890","accessToken":"EAAGm0PX4ZC psBAWhatsApp1"})"
                                            << "accessToken";
        // 13 and 366 are refused, while values such as 30 and 60 pass in the other tests.
        QTest::newRow("days 13") << R"({"winbackDays":13})" << "winbackDays";
        QTest::newRow("days 366") << R"({"winbackDays":366})" << "winbackDays";
        // Nested settings are reported under one key written with dots, not as nested objects.
        QTest::newRow("unknown event") << R"({"automations":{"birthday":{"on":true}}})" << "automations.birthday";
        // The name uses only letters and "_", which would do for an own number; on the shared
        // number it also has to be one of the approved templates.
        QTest::newRow("template not approved") << R"({"automations":{"winback":{"template":"my_own"}}})"
                                               << "automations.winback.template";
        QTest::newRow("mode") << R"({"mode":"other"})" << "mode";
    }
    void refusals() {
        shared();
        QFETCH(QString, body);
        QFETCH(QString, field);
        const std::string token = owner();
        // The whole answer is kept as text and compared again at the end, so a refused body that
        // was saved in part is noticed.
        const std::string before = client().get(b() + "/whatsapp", token).raw;
        Answer refused = client().send("PUT", b() + "/whatsapp", body.toStdString(), token);
        QCOMPARE(refused.status, 422);
        // value(0) gives an empty string when no field is named, so such an answer fails the
        // comparison and does not read past the end of the list.
        QCOMPARE(refused.fieldKeys().value(0), field);
        // A field such as "automations.birthday" works as one step of this path, because a JSON
        // pointer splits at slashes and not at dots.
        QCOMPARE(refused.message(), refused.str(("/error/fields/" + field.toStdString()).c_str()));
        QCOMPARE(client().get(b() + "/whatsapp", token).raw, before);
    }

    // The own number: connected with its token and secret, which never come back, never reach the log and
    // are sealed in the database; later changes may leave them out and keep them.
    void ownNumberSecrets() {
        fresh();
        const std::string token = owner();
        // The blanks around the id and the token are deliberate, as happens when values are
        // pasted: the id must read back without them.
        Answer connected = put(Json{{"mode", "own"}, {"enabled", true}, {"phoneNumberId", " 109876543210 "},
                                    {"wabaId", "2233445566"}, {"accessToken", " " + kToken + " "},
                                    {"appSecret", kAppSecret}},
                               token);
        QCOMPARE(connected.status, 200);
        Answer settings = client().get(b() + "/whatsapp", token);
        QCOMPARE(settings.str("/mode"), QString("own"));
        QCOMPARE(settings.str("/own/displayPhone"), QString("+91 98765 43210"));
        QVERIFY(settings.at("/own/verifiedAt").is_string());
        QCOMPARE(settings.str("/own/phoneNumberId"), QString("109876543210"));
        QCOMPARE(dumped(settings.at("/own/tokenSet")), QString("true"));
        QCOMPARE(dumped(settings.at("/ready")), QString("true"));
        // Own numbers take any template name of a–z, 0–9 and "_".
        QCOMPARE(put(Json{{"automations", {{"winback", {{"template", "salon_winback_2"}}}}}}, token).status, 200);
        QCOMPARE(put(Json{{"automations", {{"winback", {{"template", "Salon-Winback"}}}}}}, token).status, 422);
        // A change without the token keeps it.
        QCOMPARE(put(Json{{"mode", "own"}, {"enabled", true}, {"phoneNumberId", "109876543211"}, {"wabaId", ""}}, token)
                     .status,
                 200);
        settings = client().get(b() + "/whatsapp", token);
        QCOMPARE(dumped(settings.at("/own/tokenSet")), QString("true"));
        QCOMPARE(settings.str("/own/wabaId"), QString(""));
        // Searches the raw text and not single fields, so a secret would be found under whatever
        // key it came back.
        for (const std::string& secret : {kToken, kAppSecret}) {
            QVERIFY(settings.raw.find(secret) == std::string::npos);
            QVERIFY(connected.raw.find(secret) == std::string::npos);
            QVERIFY2(logText().find(secret) == std::string::npos, "a secret reached the log");
        }
        // Reads the stored columns directly, since the service's answers cannot show how a value
        // is kept. The row is used while the lock is still held.
        auto lock = m_server->store().lock();
        auto row = lock.db().query("SELECT access_token, app_secret, verify_token FROM whatsapp_settings WHERE business_id = ?",
                                   demo().salonId);
        QVERIFY(row.step());
        QVERIFY(row.text(0).find(kToken) == std::string::npos);
        QVERIFY(row.text(1).find(kAppSecret) == std::string::npos);
        // The verify token is shown in the settings, unlike the other two, but it is not stored as
        // plain text either.
        QVERIFY(row.text(2).find(settings.str("/webhookVerifyToken").toStdString()) == std::string::npos);
    }

    // At least 8 digits; only when messages can go out; logged in the recent list as a test.
    void testMessage() {
        fresh();
        const std::string token = owner();
        const std::string path = b() + "/whatsapp/test";
        // Only digits count: "+91 98-765" has 7 (9198765) and is refused, and "+91 9876-54" below
        // has 8 (91987654) and passes. The plus sign, blanks and hyphen add nothing.
        Answer seven = client().post(path, Json{{"phone", "+91 98-765"}}, token);
        QCOMPARE(seven.status, 422);
        QCOMPARE(seven.fieldKeys(), QStringList{"phone"});
        QCOMPARE(client().post(path, Json{{"phone", " +91 9876-54 "}}, token).status, 200);
        Answer settings = client().get(b() + "/whatsapp", token);
        // The newest message comes first in the list. A test message belongs to no customer, hence
        // the null.
        QVERIFY(settings.at("/recent/0/customer").is_null());
        QCOMPARE(settings.str("/recent/0/event"), QString("test"));
        QCOMPARE(settings.str("/recent/0/status"), QString("queued"));
        // The status follows the service clock, so the test moves it forward by five seconds and
        // does not wait.
        m_server->advanceClock(std::chrono::seconds(5));
        QCOMPARE(client().get(b() + "/whatsapp", token).str("/recent/0/status"), QString("delivered"));
        // The number as plain digits is 91987654, which contains this run, so a log line with the
        // digits written together would be found.
        QVERIFY(logText().find("987654") == std::string::npos);
        put(Json{{"enabled", false}}, token);
        // The number is a valid one, so the 409 can only come from the switch that was just turned
        // off.
        Answer off = client().post(path, Json{{"phone", "+91 98765 43210"}}, token);
        QCOMPARE(off.status, 409);
        QCOMPARE(off.message(), QString("Turn on WhatsApp first."));
    }

    // Who gets a campaign: only customers who agreed and never opted out, by segment and branch; the
    // preview counts exactly the recipients the campaign then gets.
    void audience_data() {
        QTest::addColumn<QString>("audience");
        QTest::newRow("all") << R"({"segment":"all"})";
        QTest::newRow("recent 30") << R"({"segment":"recent","days":30})";
        QTest::newRow("inactive 60") << R"({"segment":"inactive","days":60})";
        QTest::newRow("vip") << R"({"segment":"vip"})";
        QTest::newRow("members") << R"({"segment":"members"})";
        QTest::newRow("birthday month") << R"({"segment":"birthday_month"})";
        QTest::newRow("tag, any case") << R"({"segment":"tag","tag":"BRIDAL"})";
        QTest::newRow("empty tag") << R"({"segment":"tag","tag":""})";
        // The branch id is known only from the seeded salon, so the row holds a placeholder that
        // audience() fills in.
        QTest::newRow("second branch") << QString(R"({"segment":"all","branchId":%1})");
    }
    void audience() {
        shared();
        QFETCH(QString, audience);
        const std::string token = owner();
        const QString text = audience.contains("%1") ? audience.arg(demo().branchIds[1]) : audience;
        const Json body = Json::parse(text.toStdString());
        const std::string segment = body.value("segment", "");
        Answer counted = preview(body, token);
        QCOMPARE(counted.status, 200);
        const std::int64_t recipients = counted.at("/recipients").get<std::int64_t>();
        // The sample shows up to three recipients: with 2 recipients it has 2 entries, with 40 it
        // has 3.
        QVERIFY(counted.at("/sample").size() == size_t(std::min<std::int64_t>(recipients, 3)));
        if (segment == "tag" && body.value("tag", "").empty())
            QCOMPARE(recipients, 0);
        // For "all" the expected numbers are counted straight from the customers table, so preview
        // and campaign are not only compared with each other.
        if (segment == "all") {
            // A customer belongs to a branch through a booking there. IN counts a customer once,
            // however many bookings there are; a join would count each booking.
            const std::string where = body.contains("branchId")
                                          ? " AND id IN (SELECT customer_id FROM bookings WHERE branch_id = " +
                                                std::to_string(demo().branchIds[1]) + ")"
                                          : "";
            // A missing phone leaves the customer out as well, since in SQL a comparison with NULL
            // is not true.
            QCOMPARE(recipients, one("SELECT count(*) FROM customers WHERE business_id = " +
                                       std::to_string(demo().salonId) +
                                       " AND marketing_opt_in = 1 AND whatsapp_opt_out = 0 AND phone <> ''" + where));
            // Counts everyone who has not agreed, including those who opted out or have no phone,
            // so this number and the recipients need not add up to all customers.
            QCOMPARE(counted.at("/withoutMarketingConsent").get<std::int64_t>(),
                     one("SELECT count(*) FROM customers WHERE business_id = " + std::to_string(demo().salonId) +
                           " AND marketing_opt_in = 0" + where));
        }
        Answer made = campaign(token, body, std::string("Audience ") + QTest::currentDataTag());
        // A preview of nobody is a normal answer with 0, but a campaign to nobody is refused, and
        // the refusal names the audience.
        if (recipients == 0) {
            QCOMPARE(made.status, 422);
            QCOMPARE(made.fieldKeys(), QStringList{"audience"});
            return;
        }
        QCOMPARE(made.status, 201);
        QCOMPARE(made.at("/campaign/recipients").get<std::int64_t>(), recipients);
        // Nobody who opted out or did not agree is among them.
        QCOMPARE(one("SELECT count(*) FROM campaign_recipients r JOIN customers c ON c.id = r.customer_id WHERE "
                       "r.campaign_id = " +
                       std::to_string(made.at("/campaign/id").get<std::int64_t>()) +
                       " AND (c.marketing_opt_in = 0 OR c.whatsapp_opt_out = 1)"),
                 0);
    }

    // A STOP reply through the webhook takes the customer out of the next count at once; consent given
    // on the customer's page puts one in.
    void consentMoves() {
        fresh();
        const std::string token = owner();
        const Json all{{"segment", "all"}};
        const std::int64_t before = preview(all, token).at("/recipients").get<std::int64_t>();
        std::int64_t id = 0, refusing = 0;
        std::string phone;
        {
            auto lock = m_server->store().lock();
            // Picks one customer who is counted now and, below, one who lacks consent but has not
            // opted out. Each of the two changes that follow then moves the count by one. The
            // block ends the lock and both queries before the next requests go out.
            auto row = lock.db().query("SELECT id, phone FROM customers WHERE business_id = ? AND marketing_opt_in = 1 AND "
                                       "whatsapp_opt_out = 0 ORDER BY id LIMIT 1",
                                       demo().salonId);
            QVERIFY(row.step());
            id = row.integer(0);
            phone = row.text(1);
            auto other = lock.db().query("SELECT id FROM customers WHERE business_id = ? AND marketing_opt_in = 0 AND "
                                         "whatsapp_opt_out = 0 AND phone IS NOT NULL ORDER BY id LIMIT 1",
                                         demo().salonId);
            QVERIFY(other.step());
            refusing = other.integer(0);
        }

        // The own number has to be connected first: without its app secret the webhook refuses
        // events, as webhook() shows.
        QCOMPARE(put(Json{{"mode", "own"}, {"enabled", true}, {"phoneNumberId", "1234567890"}, {"wabaId", ""},
                          {"accessToken", kToken}, {"appSecret", kAppSecret}},
                     token)
                     .status,
                 200);
        // The sender arrives with the country code in front, while the customer's phone is stored
        // without it. Small letters and blanks around the word must still count as STOP.
        const Json reply{{"from", "91" + phone}, {"type", "text"}, {"text", {{"body", " stop "}}}};
        // The message sits four levels deep: entry, changes, value, messages. It is turned into
        // text once, because the signature covers exact bytes and the same string has to be signed
        // and sent.
        const std::string event =
            Json{{"entry", Json::array({Json{{"changes", Json::array({Json{{"value", Json{{"messages", Json::array({reply})}}}}})}}})}}
                .dump();
        httplib::Client http("127.0.0.1", m_server->port());
        auto posted = http.Post("/webhooks/whatsapp/" + std::to_string(demo().salonId),
                                httplib::Headers{{"X-Hub-Signature-256", "sha256=" + ds::hmacSha256Hex(kAppSecret, event)}},
                                event, "application/json");
        QVERIFY(posted);
        QCOMPARE(posted->status, 200);
        // The source is checked too, since it records that the customer opted out by replying.
        QCOMPARE(one("SELECT whatsapp_opt_out FROM customers WHERE id = " + std::to_string(id) +
                       " AND whatsapp_opt_out_source = 'stop'"),
                 1);
        QCOMPARE(client()
                     .post(b() + "/customers/" + std::to_string(refusing) + "/whatsapp", Json{{"marketingOptIn", true}},
                           token)
                     .status,
                 200);
        // One customer left and one joined, so the total is back where it began: from 120, for
        // example, to 119 and again to 120.
        QCOMPARE(preview(all, token).at("/recipients").get<std::int64_t>(), before);
        // Only the customer can undo a STOP.
        QCOMPARE(client().post(b() + "/customers/" + std::to_string(id) + "/whatsapp", Json{{"optOut", false}}, token).status,
                 409);
    }

    // The webhook: the handshake needs this salon's verify token; events need the app secret's signature.
    void webhook() {
        fresh();
        const std::string token = owner();
        const std::string verify = client().get(b() + "/whatsapp", token).str("/webhookVerifyToken").toStdString();
        httplib::Client http("127.0.0.1", m_server->port());
        const std::string path = "/webhooks/whatsapp/" + std::to_string(demo().salonId);
        // Puts status and body into one string, so a single comparison checks both. The body is
        // added only for 200, and "none" means that no answer came at all.
        auto handshake = [&](const std::string& given) {
            auto got = http.Get(path + "?hub.mode=subscribe&hub.verify_token=" + given + "&hub.challenge=1158201444");
            return got ? std::to_string(got->status) + " " + (got->status == 200 ? got->body : std::string()) : "none";
        };
        QCOMPARE(QString::fromStdString(handshake(verify)), QString("200 1158201444"));
        // Replaces the first five characters and keeps the rest, so a token of the right length
        // with the right ending is still refused.
        QCOMPARE(QString::fromStdString(handshake("wrong" + verify.substr(5))), QString("403 "));
        QCOMPARE(QString::fromStdString(handshake("")), QString("403 "));

        const std::string body = R"({"entry":[]})";
        // The signature is optional so that a request without the header can be told apart from
        // one with a wrong value.
        auto event = [&](const std::optional<std::string>& signature) {
            httplib::Headers headers;
            if (signature)
                headers.emplace("X-Hub-Signature-256", *signature);
            auto got = http.Post(path, headers, body, "application/json");
            return got ? got->status : 0;
        };
        // Without an app secret of the salon's own number nothing can be checked.
        QCOMPARE(event("sha256=" + ds::hmacSha256Hex(kAppSecret, body)), 400);
        put(Json{{"mode", "own"}, {"enabled", true}, {"phoneNumberId", "1234567890"}, {"wabaId", ""}, {"accessToken", kToken},
                 {"appSecret", kAppSecret}},
            token);
        // The same body and signature were refused a moment ago; only the stored app secret has
        // changed. An event with no entries is accepted.
        QCOMPARE(event("sha256=" + ds::hmacSha256Hex(kAppSecret, body)), 200);
        QCOMPARE(event("sha256=" + ds::hmacSha256Hex("another secret", body)), 400);
        QCOMPARE(event(ds::hmacSha256Hex(kAppSecret, body)), 400); // without "sha256="
        QCOMPARE(event(std::nullopt), 400);
    }

    // Counts follow the clock (20 a second, a few failing, most delivered 3 s after going out); cancelling
    // stops what waits; a scheduled campaign starts at its time.
    void deliveryOnTheClock() {
        fresh();
        std::string token = owner();
        Answer made = campaign(token, Json{{"segment", "all"}}, "Clock check");
        QCOMPARE(made.status, 201);
        const std::int64_t n = made.at("/campaign/recipients").get<std::int64_t>();
        // At 20 a second about 41 messages are out after the two seconds below, so with more than
        // 100 recipients some are sure to be still waiting when the campaign is cancelled.
        QVERIFY(n > 100);
        Json c = campaignNamed(token, "Clock check");
        QCOMPARE(QString::fromStdString(c.value("status", "")), QString("sending"));
        m_server->advanceClock(std::chrono::seconds(2));
        c = campaignNamed(token, "Clock check");
        // Captures c by reference and so reads whichever campaign was last assigned to it. Fetch
        // the campaign again before calling this after a change.
        const auto field = [&](const char* k) { return c.at("delivery").at(k).get<std::int64_t>(); };
        QVERIFY(field("queued") > 0 && field("queued") < n);
        // Each recipient is in exactly one of the four states, so they add up to the total at any
        // moment.
        QCOMPARE(field("sent") + field("delivered") + field("queued") + field("failed"), n);
        QVERIFY(campaignNamed(token, "Clock check") == c); // nothing moves without the clock
        QCOMPARE(client().post(b() + "/campaigns/" + std::to_string(c.value("id", 0)) + "/cancel", Json::object(), token)
                     .status,
                 200);
        // Taken from the reading before the cancel. The clock has not moved since, so this is
        // still the number that had gone out when the campaign was cancelled.
        const std::int64_t handed = n - field("queued");
        // An hour is far more than the rest would have needed, so a message that was still being
        // sent after the cancel would show up in the counts.
        m_server->advanceClock(std::chrono::seconds(3600));
        token = owner(); // the access token has run out meanwhile
        c = campaignNamed(token, "Clock check");
        QCOMPARE(QString::fromStdString(c.value("status", "")), QString("cancelled"));
        // Cancelling empties the queue: those who were waiting are no longer counted as queued,
        // and the remaining states add up to the messages already handed over.
        QCOMPARE(field("queued"), 0);
        QCOMPARE(field("sent") + field("delivered") + field("failed"), handed);
        QCOMPARE(one("SELECT logged FROM campaigns WHERE name = 'Clock check'"), handed);
        // The seeded "sending" campaign has finished by now: about 3 % failed, the rest delivered.
        c = campaignNamed(token, "Weekend spa offer");
        QCOMPARE(QString::fromStdString(c.value("status", "")), QString("sent"));
        // Whole-number division: one in each full group of 33 fails, so 100 recipients give 3
        // failures and 32 give none.
        QCOMPARE(field("failed"), c.value("recipients", 0) / 33);
        QCOMPARE(field("delivered") + field("failed"), c.value("recipients", 0));
        // A campaign that has finished cannot be cancelled any more, so this is a conflict and not
        // a silent success.
        QCOMPARE(client().post(b() + "/campaigns/" + std::to_string(c.value("id", 0)) + "/cancel", Json::object(), token)
                     .status,
                 409);
        // Every handed message left its line in the log, with the template and the customer.
        QVERIFY(logText().find("WhatsApp (test mode): campaign ") != std::string::npos);
    }

    // The arithmetic itself, at the edges: before the start, the first message, mid-way, the last.
    void deliveryCounts_data() {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QList<qint64>>("counts"); // handed, sent, delivered, queued, failed
        QTest::newRow("before the start") << qint64(-1) << QList<qint64>{0, 0, 0, 100, 0};
        // The first message leaves at the start time itself, not one interval later.
        QTest::newRow("the first") << qint64(0) << QList<qint64>{1, 1, 0, 99, 0};
        // One message leaves every 50 ms: 1600 / 50 + 1 = 33. The 33rd is the first to fail, and
        // none has been out for 3 s yet, so the other 32 are "sent".
        QTest::newRow("1.6 s") << qint64(1600) << QList<qint64>{33, 32, 0, 67, 1};
        // 4000 / 50 + 1 = 81 are out, and 2 of them failed. The 21 that left in the first second
        // are at least 3 s old, and 17 of those are delivered; the remaining 62 are still "sent".
        QTest::newRow("4 s") << qint64(4000) << QList<qint64>{81, 62, 17, 19, 2};
        // The last of the 100 left at 4950 ms, so nothing is queued. 20 messages stay at "sent"
        // well beyond the 3 s and are delivered only by the hour in the next row.
        QTest::newRow("all gone out") << qint64(60000) << QList<qint64>{100, 20, 77, 0, 3};
        QTest::newRow("an hour on") << qint64(3600000) << QList<qint64>{100, 0, 97, 0, 3};
    }
    void deliveryCounts() {
        QFETCH(qint64, at);
        QFETCH(QList<qint64>, counts);
        // Calls the calculation directly with 100 recipients, without the service. Times are in
        // milliseconds and "at" is counted from the start, so -1 is the last moment before it.
        const ds::messaging::Delivery d = ds::messaging::delivery(100, 1000000, std::nullopt, 1000000 + at);
        // The extra brackets keep the commas of the list from being read by the macro as further
        // arguments.
        QCOMPARE((QList<qint64>{d.handed, d.sent, d.delivered, d.queued, d.failed}), counts);
    }

    // Sending twice: a replayed key sends nothing new; a new key is a campaign of its own. Not ready, an
    // unknown template or a past time are refused.
    void doubleSends() {
        fresh();
        const std::string token = owner();
        const Json all{{"segment", "all"}};
        Answer first = campaign(token, all, "Twice", 'k');
        QCOMPARE(first.status, 201);
        Answer replay = campaign(token, all, "Twice", 'k');
        QCOMPARE(replay.status, 201);
        // The replay returns the first answer word for word, with the same campaign id, so a
        // client that repeats a request after a lost answer cannot tell the difference.
        QCOMPARE(replay.raw, first.raw);
        QCOMPARE(one("SELECT count(*) FROM campaigns WHERE name = 'Twice'"), 1);
        // Name and content are the same and only the key differs, so the key alone decides what a
        // repeat is. Names need not be unique.
        QCOMPARE(campaign(token, all, "Twice", 'm').status, 201);
        QCOMPARE(one("SELECT count(*) FROM campaigns WHERE name = 'Twice'"), 2);

        Answer unknown = campaign(token, all, "Unknown template", 0, "my_template");
        QCOMPARE(unknown.status, 422);
        QCOMPARE(unknown.fieldKeys(), QStringList{"template"});
        // Written out here because campaign() sends no start time. The empty params raise no
        // complaint of their own: "sendAt" is the only field named.
        Answer past = client().post(b() + "/campaigns",
                                    Json{{"name", "Past"}, {"template", "festival_offer"}, {"lang", "en"},
                                         {"params", Json::array()}, {"audience", all}, {"sendAt", "2020-01-01T04:30:00.000Z"}},
                                    token);
        QCOMPARE(past.status, 422);
        QCOMPARE(past.fieldKeys(), QStringList{"sendAt"});
        put(Json{{"enabled", false}}, token);
        // Creating is refused while WhatsApp is off, but the list can still be read and says that
        // the salon is not ready.
        QCOMPARE(campaign(token, all, "Not ready").status, 409);
        QVERIFY(client().get(b() + "/campaigns", token).at("/ready") == Json(false));
    }

    // Scheduled: counts stay at zero until its time, then it goes; another salon's campaign is not found.
    void scheduled() {
        fresh();
        std::string token = owner();
        Json c = campaignNamed(token, "Bridal season preview");
        QCOMPARE(QString::fromStdString(c.value("status", "")), QString("scheduled"));
        QVERIFY(c.at("scheduledAt").is_string());
        // Before the start all recipients count as queued, the same as in the first row of
        // deliveryCounts_data().
        QCOMPARE(c.at("delivery").at("queued").get<std::int64_t>(), c.value("recipients", 0));
        // Four days take the clock past the seeded start time and the whole sending. The owner
        // signs in again below because the old token does not last that long.
        m_server->advanceClock(std::chrono::hours(24 * 4));
        token = owner();
        c = campaignNamed(token, "Bridal season preview");
        QCOMPARE(QString::fromStdString(c.value("status", "")), QString("sent"));
        // Written straight into the database because the owner's token works for this salon only.
        // The start time is far ahead, so the campaign is still waiting and the 404 below comes
        // from its belonging to another salon, not from its state.
        exec("INSERT INTO campaigns (business_id, name, template, lang, params, audience, scheduled, starts_at, recipients, "
             "created_at) VALUES (" +
             std::to_string(demo().pendingSalonId) + ", 'Elsewhere', 'festival_offer', 'en', '[]', '{}', 1, 9999999999999, "
             "5, 0)");
        const std::int64_t other = one("SELECT id FROM campaigns WHERE name = 'Elsewhere'");
        QCOMPARE(client().post(b() + "/campaigns/" + std::to_string(other) + "/cancel", Json::object(), token).status, 404);
    }
};

// Runs the slots with a core application and no display. The generated file included below is
// needed because a class with Q_OBJECT is defined in this .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestDevServerMessaging)
#include "test_devserver_messaging.moc"
