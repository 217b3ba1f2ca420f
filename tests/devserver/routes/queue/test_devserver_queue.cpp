// The stand-in service's live queue and bookings over real HTTP: who may call which route (the owner, the
// front desk of one branch, a stylist on their own entries and on others'), the version that makes an
// unchanged queue cheap, the state rules that refuse a second effect, the day's bookings, free times, the
// idempotent appointment, the customer search, and the forecast kept between writes against the full one.

#include "devserver/dev_server.h"
#include "devserver/formats.h"
#include "devserver/routes/bookings/bookings_store.h"
#include "devserver/routes/queue/queue_snapshot.h"
#include "devserver/routes/queue/work_status.h"
#include "devserver/seed.h"
#include "devserver/server_context.h"
#include "devserver/store.h"
#include "devserver/service_client.h"

#include <QTemporaryDir>
#include <QTest>

namespace ds = tavimo::devserver;
using tavimo::test::Answer;
using tavimo::test::Json;
using tavimo::test::ServiceClient;

namespace {

// Both the seeding of the demo server and each sign-in in tokenOf() use this one value. The two
// must agree, or no test gets a token.
const std::string kPassword = "queue-test-password";

std::unique_ptr<ds::DevServer> startServer() {
    return tavimo::test::startDemoServer(kPassword);
}

}  // namespace

// Each test works on a demo server of its own, so it may rewrite rows by SQL, empty the queue or
// change statuses without a trace in the next one. The helpers below read the ids from the seed or
// the database instead of fixing them in the tests.
class TestDevServerQueue : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    // Dereferenced without a check, so it may be used only once m_server has been started with
    // demo data. The reference lives as long as that server does.
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    // Made anew on every call, so it follows m_server when a test puts another server in its
    // place. It carries no signed-in user: the token goes with each request.
    ServiceClient client() const { return ServiceClient(*m_server); }
    // Signs in over HTTP on every call and returns the token. A name other than "owner", "desk" or
    // "lead" falls through to the stylist's account, so a misspelt caller in a data row would
    // quietly run as "staff".
    std::string tokenOf(const std::string& who) {
        const std::string email = who == "owner"  ? demo().ownerEmail
                                  : who == "desk" ? demo().receptionistEmail
                                  : who == "lead" ? demo().frontDeskLeadEmail
                                                  : demo().staffEmail;
        return client().token(email, kPassword);
    }
    // The path prefix of the demo business, without a trailing slash; br() and the tests append to
    // it.
    std::string b() const { return "/businesses/" + std::to_string(demo().salonId); }
    // Index 0 is the branch whose queue the tests work on, and the SQL helpers use branchIds[0] to
    // match. Index 1 serves as the branch the front desk has no access to.
    std::string br(int index = 0) const {
        return b() + "/branches/" + std::to_string(demo().branchIds[static_cast<size_t>(index)]);
    }
    // Reads one integer straight from the store, holding its lock just for this call. A query
    // without a value gives -1, which callers put into paths and SQL as an id that matches
    // nothing, so a missing row shows up as a failed check later on.
    std::int64_t scalar(const std::string& sql) {
        auto lock = m_server->store().lock();
        return lock.db().integer(sql).value_or(-1);
    }
    // Writes behind the routes' backs, to set up a state the demo data does not have. The lock is
    // released on return, so the request that follows can take it.
    void run(const std::string& sql) {
        auto lock = m_server->store().lock();
        lock.db().run(sql);
    }

    // Queue entries refer to the employee's id while the seed gives the user's id, so the one is
    // looked up from the other.
    std::int64_t neha() { return scalar("SELECT id FROM employees WHERE user_id = " + std::to_string(demo().staffUserId)); }
    // Bookings of today's queue at Indiranagar: one Neha serves, one another serves, one waiting for Neha.
    std::int64_t servedBy(bool her) {
        // With "<>" an entry whose serving_employee_id is NULL drops out too, since SQL does not
        // count a comparison with NULL as true. The order by id makes repeated calls pick the same
        // booking as long as the queue stays as it is.
        return scalar("SELECT booking_id FROM queue_entries WHERE state = 'in_service' AND branch_id = " +
                      std::to_string(demo().branchIds[0]) + " AND serving_employee_id " + (her ? "= " : "<> ") +
                      std::to_string(neha()) + " ORDER BY id LIMIT 1");
    }
    // This is not a pure lookup: it pins the entry it picks before returning its booking. For true
    // that is the first waiting entry, pinned to the demo stylist; for false it is the second, so
    // the two calls touch different entries. The pin of the second ends on the lowest-numbered
    // other employee of the branch, which makes it someone else's entry for the stylist's routes.
    std::int64_t waitingFor(bool her) {
        const std::int64_t entry = scalar("SELECT id FROM queue_entries WHERE state = 'waiting' AND branch_id = " +
                                          std::to_string(demo().branchIds[0]) + " ORDER BY position LIMIT 1" +
                                          (her ? "" : " OFFSET 1"));
        run("UPDATE queue_entries SET pinned_employee_id = " + (her ? std::to_string(neha()) : std::string("NULL")) +
            " WHERE id = " + std::to_string(entry));
        if (!her)  // nobody can do it: expected for no one
            run("UPDATE queue_entries SET pinned_employee_id = " +
                std::to_string(scalar("SELECT id FROM employees WHERE branch_id = " + std::to_string(demo().branchIds[0]) +
                                      " AND id <> " + std::to_string(neha()) + " ORDER BY id LIMIT 1")) +
                " WHERE id = " + std::to_string(entry));
        // The start, assign and priority routes take a booking's id, not that of its queue entry,
        // so the entry is translated here.
        return scalar("SELECT booking_id FROM queue_entries WHERE id = " + std::to_string(entry));
    }

private slots:
    // Qt Test calls this before every test function and before every data row, so each row of a
    // table starts from untouched demo data. cleanup() runs after each of them, also when a check
    // has failed.
    void init() { m_server = startServer(); }
    void cleanup() { m_server.reset(); }

    // Each route by each caller: the status it answers.
    void routesByCaller_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        // The middle text is both part of the row's name and the label that routesByCaller()
        // compares to choose its request. A new label needs a branch there as well, or no request
        // is sent. The caller changes only the token, so the same request can stand in several
        // rows with different statuses: "start" answers 200 to the desk and 403 to the stylist.
        const QList<std::tuple<const char*, const char*, int>> rows{
            {"owner", "queue", 200},           {"desk", "queue", 200},
            {"staff", "queue", 200},           {"desk", "queue of another branch", 403},
            {"owner", "recalculate", 200},     {"staff", "recalculate", 403},
            {"desk", "start", 200},            {"staff", "start", 403},
            {"owner", "start another business's booking", 404},
            {"staff", "staff start own", 200}, {"staff", "staff start other's", 403},
            {"staff", "staff complete own", 200}, {"staff", "staff complete other's", 403},
            {"owner", "staff complete own", 403},  // the owner has no staff profile
            {"owner", "status override", 200}, {"staff", "status override", 403},
            {"lead", "status override", 403},  {"staff", "own status", 200},
            {"owner", "priority", 200},        {"staff", "priority", 403},
            {"lead", "bookings of the day", 200}, {"lead", "availability", 403},
            {"staff", "customer search", 403},    {"lead", "customer search", 200},
        };
        for (const auto& [who, route, status] : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(who, route))) << who << route << status;
    }
    void routesByCaller() {
        QFETCH(QString, who);
        QFETCH(QString, route);
        QFETCH(int, status);
        // An empty token would turn every expected 403 into a question of sign-in, so it is ruled
        // out before any route is called.
        const std::string token = tokenOf(who.toStdString());
        QVERIFY(!token.empty());
        const std::string staff = "/staff/" + std::to_string(demo().salonId);
        // Looked up for each row, before the branches below change anything. It is kept as text
        // because the status route needs it in the path; the start request turns it back into a
        // number, so that the JSON carries an integer.
        const std::string available = std::to_string(
            scalar("SELECT id FROM employees WHERE branch_id = " + std::to_string(demo().branchIds[0]) +
                   " AND work_status = 'available' ORDER BY id LIMIT 1"));
        Answer a;
        const std::string r = route.toStdString();
        if (r == "queue")
            a = client().get(br() + "/queue", token);
        else if (r == "queue of another branch")
            a = client().get(br(1) + "/queue", token);
        else if (r == "recalculate")
            a = client().post(br() + "/queue/recalculate", Json::object(), token);
        else if (r == "start")
            a = client().post(b() + "/bookings/" + std::to_string(waitingFor(false)) + "/start",
                              Json{{"employeeId", std::stoll(available)}}, token);
        else if (r == "start another business's booking")
            a = client().post("/businesses/" + std::to_string(demo().salonId + 1000) + "/bookings/1/start",
                              Json{{"employeeId", 1}}, token);
        else if (r == "staff start own") {
            // The demo stylist has a customer in the chair at the start. She is made available and
            // her entries are closed first, so that the answer depends on whose entry she starts
            // and not on her being occupied.
            run("UPDATE employees SET work_status = 'available', status_until = NULL WHERE id = " + std::to_string(neha()));
            run("UPDATE queue_entries SET state = 'done' WHERE serving_employee_id = " + std::to_string(neha()));
            // The arguments are worked out before the request goes out, so waitingFor(true) has
            // already pinned the entry to her when the route looks at it.
            a = client().post(staff + "/bookings/" + std::to_string(waitingFor(true)) + "/start", Json::object(), token);
        } else if (r == "staff start other's")
            a = client().post(staff + "/bookings/" + std::to_string(waitingFor(false)) + "/start", Json::object(), token);
        else if (r == "staff complete own")
            a = client().post(staff + "/bookings/" + std::to_string(servedBy(true)) + "/complete", Json::object(), token);
        else if (r == "staff complete other's")
            a = client().post(staff + "/bookings/" + std::to_string(servedBy(false)) + "/complete", Json::object(), token);
        else if (r == "status override")
            a = client().post(b() + "/employees/" + available + "/status", Json{{"status", "on_break"}, {"untilMinutes", 15}},
                              token);
        else if (r == "own status") {
            // Her service under way is ended before she sets her own status, for the same reason
            // as in "staff start own": the row asks about permission, not about a stylist who is
            // busy.
            run("UPDATE queue_entries SET state = 'done' WHERE serving_employee_id = " + std::to_string(neha()));
            run("UPDATE employees SET work_status = 'available', status_until = NULL WHERE id = " + std::to_string(neha()));
            a = client().post(staff + "/status", Json{{"status", "unavailable"}, {"untilMinutes", 60}}, token);
        } else if (r == "priority")
            a = client().patch(b() + "/bookings/" + std::to_string(waitingFor(false)), Json{{"priority", true}}, token);
        else if (r == "bookings of the day")
            a = client().get(br() + "/bookings?from=2020-01-01&to=2020-01-01", token);
        else if (r == "availability")
            a = client().get(br() + "/availability?date=2030-01-01&serviceIds=" + std::to_string(demo().serviceIds[0]), token);
        else if (r == "customer search")
            a = client().get(b() + "/customers?q=ana", token);
        // Prints the status together with the raw body, so a failing row shows the service's
        // reason and not just two numbers.
        QVERIFY2(a.status == status, qPrintable(QStringLiteral("%1 %2").arg(a.status).arg(QString::fromStdString(a.raw))));
    }

    // An unchanged queue answers "changed" false; any change raises the version.
    void sinceAndVersion() {
        const std::string token = tokenOf("owner");
        // Without "since" the route gives the whole queue. The version in that answer is the base
        // for both later polls.
        const Answer first = client().get(br() + "/queue", token);
        QCOMPARE(first.status, 200);
        // value() with an empty array makes a missing "entries" a failed check of the size, where
        // indexing a const object by an absent key is not allowed.
        QVERIFY(first.json.value("entries", Json::array()).size() >= 10);
        QCOMPARE(first.json["employees"].size(), size_t(5));
        const std::int64_t version = first.json["version"].get<std::int64_t>();
        const Answer same = client().get(br() + "/queue?since=" + std::to_string(version), token);
        // The whole body is compared, not just the flag, so entries or employees sent along would
        // fail here. With version 7, a poll with since=7 has to answer exactly
        // {"changed":false,"version":7}.
        QCOMPARE(tavimo::test::dumped(same.json), QString("{\"changed\":false,\"version\":%1}").arg(version));
        // Recalculating counts as a change even though the test alters no entry itself. The next
        // poll still sends the old version, so with 7 as before it must report a change and a
        // version of at least 8.
        QCOMPARE(client().post(br() + "/queue/recalculate", Json::object(), token).status, 200);
        const Answer after = client().get(br() + "/queue?since=" + std::to_string(version), token);
        QVERIFY(after.json.value("changed", false));
        QVERIFY(after.json["version"].get<std::int64_t>() > version);
    }

    // An unchanged poll only reads, so it answers while a write holds the database (on a file, as the service
    // runs); a break that has run out is still ended by the next poll and comes as a change.
    void pollReadsWhileAWriteRuns() {
        QTemporaryDir folder;
        ds::Options options = tavimo::test::demoOptions(kPassword);
        options.db = folder.filePath("queue.sqlite").toStdString();
        // Replaces the server that init() started. Everything that depends on the seed or on a
        // sign-in, such as tokenOf() and br(), comes after start(), because ids and tokens of the
        // earlier server do not belong to this one.
        m_server = std::make_unique<ds::DevServer>(options);
        m_server->start();
        const std::string token = tokenOf("owner");
        const std::int64_t version = client().get(br() + "/queue", token).json["version"].get<std::int64_t>();
        const std::string since = br() + "/queue?since=" + std::to_string(version);
        {
            // The test itself plays the writer by holding the store's lock during the request. A
            // poll that needed this lock would wait for the thread that is waiting for its answer.
            // The block ends the hold before scalar() and run() take the lock again.
            auto writing = m_server->store().lock();
            const Answer same = client().get(since, token);
            QCOMPARE(same.status, 200);
            QCOMPARE(tavimo::test::dumped(same.json), QString("{\"changed\":false,\"version\":%1}").arg(version));
        }
        const std::string branch = std::to_string(demo().branchIds[0]);
        // The person must not be serving, since a service under way would decide the status
        // instead of the break. "IS NOT NULL" inside the subquery matters: a single NULL in the
        // list makes NOT IN true for no row, and the query would find nobody.
        const std::int64_t resting = scalar("SELECT id FROM employees WHERE branch_id = " + branch +
                                            " AND id NOT IN (SELECT serving_employee_id FROM queue_entries WHERE "
                                            "state = 'in_service' AND serving_employee_id IS NOT NULL) ORDER BY id LIMIT 1");
        QVERIFY(resting > 0);
        // The end time is in milliseconds since 1970, so 1 lies far in the past whatever the clock
        // says. The stored status stays on_break until something ends it, which is the work left
        // to the next poll.
        run("UPDATE employees SET work_status = 'on_break', status_until = 1 WHERE id = " + std::to_string(resting));
        // Sends the same "since" as the poll that answered "unchanged" above, so only the ended
        // break separates the two answers.
        const Answer ended = client().get(since, token);
        QCOMPARE(ended.status, 200);
        QVERIFY(ended.json.value("changed", false));
        QVERIFY(ended.json["version"].get<std::int64_t>() > version);
        QString status;
        // If the employee is missing from the answer, status stays empty and the comparison after
        // the loop fails.
        for (const Json& person : ended.json["employees"])
            if (person["id"].get<std::int64_t>() == resting)
                status = QString::fromStdString(person["workStatus"].get<std::string>());
        QCOMPARE(status, QStringLiteral("available"));
    }

    // A change not allowed now is refused with 409 and has no second effect; bad bodies name their fields.
    void refusals() {
        const std::string token = tokenOf("owner");
        // A booking another stylist is serving, so pausing it is allowed the first time. The same
        // path then serves for the second pause and for the start.
        const std::string served = b() + "/bookings/" + std::to_string(servedBy(false));
        QCOMPARE(client().post(served + "/pause", Json{{"reason", "call"}}, token).status, 200);
        // The same request again, now on a paused service: 409 with the code invalid_state.
        // Starting it is refused as well, since the booking has already left the waiting state.
        const Answer twice = client().post(served + "/pause", Json{{"reason", "call"}}, token);
        QCOMPARE(twice.status, 409);
        QCOMPARE(twice.code(), QStringLiteral("invalid_state"));
        QCOMPARE(client().post(served + "/start", Json{{"employeeId", neha()}}, token).status, 409);

        // Two ids cannot be the full order of a queue this long, so the service treats the list as
        // made from an outdated view and answers with the message the user sees.
        const Answer reorder = client().post(br() + "/queue/reorder", Json{{"entryIds", Json::array({1, 2})}}, token);
        QCOMPARE(reorder.status, 409);
        QCOMPARE(reorder.message(), QStringLiteral("The queue changed. Try again."));

        const std::string status = b() + "/employees/" + std::to_string(neha()) + "/status";
        // A break of 0 minutes is out of range. The 422 has to name untilMinutes, so that a form
        // can mark the right field.
        const Answer range = client().post(status, Json{{"status", "on_break"}, {"untilMinutes", 0}}, token);
        QCOMPARE(range.status, 422);
        QCOMPARE(range.fieldKeys(), QStringList{"untilMinutes"});
        // An end time belongs to a break or an absence. Together with "available" it is refused
        // instead of being ignored.
        const Answer endless = client().post(status, Json{{"status", "available"}, {"untilMinutes", 30}}, token);
        QCOMPARE(endless.status, 422);
        // The unknown employee is named in the body, not in the path, so the answer is a 422 on
        // the field employeeId and not a 404.
        const Answer assign = client().post(b() + "/bookings/" + std::to_string(waitingFor(false)) + "/assign",
                                            Json{{"employeeId", 99999}}, token);
        QCOMPARE(assign.status, 422);
        QCOMPARE(assign.fieldKeys(), QStringList{"employeeId"});
    }

    // The day's bookings; free times; the appointment made once per key; a taken time refused.
    void bookingsAndAppointments() {
        const std::string token = tokenOf("owner");
        // The salon's day (Asia/Kolkata), from the service's own clock.
        const Answer now = client().get(br() + "/queue", token);
        // Shifting the UTC time by 5 h 30 min (19800 s) and taking its date gives the day in
        // India, whatever time zone the test machine has. For example, 20:00 UTC on the 1st
        // becomes 01:30 on the 2nd, and the list must be asked for the 2nd.
        const QDate day = QDateTime::fromString(QString::fromStdString(now.json["serverTime"].get<std::string>()), Qt::ISODate)
                              .toUTC()
                              .addSecs(5 * 3600 + 1800)
                              .date();
        const std::string ymd = day.toString(Qt::ISODate).toStdString();
        // The same date as "from" and "to" asks for one whole day, so the range includes its last
        // day.
        const Answer list = client().get(br() + "/bookings?from=" + ymd + "&to=" + ymd, token);
        QCOMPARE(list.status, 200);
        QVERIFY(list.json["bookings"].size() >= 16);
        // Only the presence of each key is checked, on the first booking; a value may still be
        // null.
        for (const char* key : {"id", "ref", "type", "status", "paymentStatus", "scheduledStartAt", "createdAt",
                                "durationMinutes", "customer", "services", "money"})
            QVERIFY2(list.json["bookings"][0].contains(key), key);
        // Two days ahead, the first slot lies in the future at whatever hour the test runs.
        const QString date = day.addDays(2).toString(Qt::ISODate);
        const Answer times = client().get(br() + "/availability?date=" + date.toStdString() + "&serviceIds=" +
                                              std::to_string(demo().serviceIds[0]),
                                          token);
        QCOMPARE(times.status, 200);
        QVERIFY(!times.json["slots"].empty());
        // The slot's start is sent back unchanged as startAt, so the test does no time arithmetic
        // of its own and books exactly what the service offered.
        const Json slot = times.json["slots"][0];
        QVERIFY(slot.contains("start") && slot.contains("local"));
        const Json body{{"type", "scheduled"},
                        {"serviceIds", Json::array({demo().serviceIds[0]})},
                        {"startAt", slot["start"]},
                        {"customer", {{"name", "Lata Rao"}, {"phone", "9876501234"}}}};
        // The key marks a request as the same one when it is sent again. The second send uses the
        // same key and body and must answer 201 with the first booking's id; a new id would mean a
        // second appointment.
        const std::string key(24, 'q');
        const Answer made = client().send("POST", br() + "/bookings", body.dump(), token, key);
        QCOMPARE(made.status, 201);
        const Answer replay = client().send("POST", br() + "/bookings", body.dump(), token, key);
        QCOMPARE(replay.status, 201);
        QCOMPARE(tavimo::test::dumped(replay.at("/booking/id")), tavimo::test::dumped(made.at("/booking/id")));
        Json again = body;
        // Another phone number makes this another customer, so that a refusal comes from the full
        // time and not from the first booking's own guest.
        again["customer"]["phone"] = "9876501235";
        // The number of active employees bounds how many appointments can share one start. With
        // five of them and one place gone to the first booking, four more fit at most, so the
        // employees + 1 = 6 tries of the loop are enough to meet the refusal.
        const std::int64_t employees = scalar("SELECT COUNT(*) FROM employees WHERE branch_id = " +
                                              std::to_string(demo().branchIds[0]) + " AND status = 'active'");
        for (std::int64_t i = 0; i < employees + 1; ++i) {
            // Each try needs a key of its own: the last character runs "a", "b", "c" and so on.
            // With one key for all, the later sends would be replays of the first and the time
            // would not fill up.
            const Answer taken = client().send("POST", br() + "/bookings", again.dump(), token, std::string(23, 'r') + char('a' + i));
            // The first 409 ends the test as passed. Until then each try must really have made a
            // booking, so any other status is a failure.
            if (taken.status == 409) {
                QCOMPARE(taken.message(), QStringLiteral("That time was just taken. Choose another."));
                return;
            }
            QCOMPARE(taken.status, 201);
        }
        QFAIL("a full time was never refused");
    }

    // The forecast kept between writes answers what the full forecast reads from the rows, for every waiting
    // entry: as the queue route shows it (kept by the service's own walk-ins), and entry by entry through a
    // second kept forecast that takes each walk-in in as the route does and then reads no row of the queue.
    // Steps: "w" a walk-in for the next service; "only:N" / "pref:N" one for employee N of the branch (a
    // service they do); "!" before either makes it a priority one; "start" starts the first waiting entry
    // with an available employee; "off:N" / "break:N" / "away:N" / "back:N" set employee N off shift, on a
    // 20-minute break, unavailable for 45 minutes or available (the demo's first three are serving).
    void keptForecastMatchesTheFullOne_data() {
        QTest::addColumn<QString>("steps");
        // Every list of steps ends with a walk-in, and a new one should too. The other steps leave
        // the second forecast behind until it reads the rows again, and the last check demands
        // that it answers without reading any.
        QTest::newRow("plain walk-ins") << "w w w w w w w w w w";
        QTest::newRow("pinned and preferred") << "w only:0 w pref:1 only:1 pref:3 w only:4 w w pref:0";
        QTest::newRow("priority customers") << "w w !w w !w !only:0 w !pref:2 w w";
        QTest::newRow("services under way") << "w w start w back:4 start w w";
        QTest::newRow("employees away") << "off:3 w w break:4 w w only:3 w pref:4 w";
        QTest::newRow("no one free") << "off:3 off:4 w only:3 w pref:4 w";
        QTest::newRow("all of it") << "!w only:2 w start !pref:1 w break:4 w !only:4 pref:3 w w";
    }
    void keptForecastMatchesTheFullOne() {
        QFETCH(QString, steps);
        const std::string token = tokenOf("owner");
        const std::int64_t branch = demo().branchIds[0];
        // The order by position and id gives the steps their numbering: "only:3" means staff[3].
        // Five employees are required below, so the numbers 0 to 4 are in range.
        std::vector<std::int64_t> staff;
        {
            auto lock = m_server->store().lock();
            auto rows = lock.db().query("SELECT id FROM employees WHERE branch_id = ? AND status = 'active' "
                                        "ORDER BY position, id",
                                        branch);
            while (rows.step())
                staff.push_back(rows.integer(0));
        }
        QCOMPARE(staff.size(), size_t(5));
        // A forecast apart from the one inside the running service, on the same store. It learns
        // of walk-ins only through enqueued() below, which lets the test count its reads by
        // itself.
        ds::ServerContext context;
        context.store = &m_server->store();
        ds::queue::Forecasts kept(context);
        // Gives a service the employee really does, so that a pinned or preferred walk-in is one
        // they can take. It takes the store's lock through scalar(), and is called while the test
        // holds none.
        auto serviceOf = [&](std::int64_t employee) {
            return scalar("SELECT service_id FROM service_employees WHERE employee_id = " + std::to_string(employee) +
                          " ORDER BY service_id LIMIT 1");
        };

        int count = 0;
        for (const QString& step : steps.split(' ')) {
            const QString what = step.section(':', 0, 0);
            // A step without a colon names no employee and leaves 0, which the branches for "w"
            // and "start" do not use.
            const std::int64_t employee = step.contains(':') ? staff[step.section(':', 1).toUInt()] : 0;
            // Compared by ending because a "!" may stand in front. "!only:0" gives "!only" here,
            // then priority true and kind "only" for employee 0; no status step ends in one of
            // these three words.
            if (what.endsWith('w') || what.endsWith("only") || what.endsWith("pref")) {
                const bool priority = what.startsWith('!');
                const QString kind = what.mid(priority ? 1 : 0);
                // The count goes up while the body is built, before it is used to choose the
                // service. The first guest is therefore "Guest 1" and takes the service at index
                // 1, and the remainder wraps round after the last service.
                Json body{{"customer", {{"name", "Guest " + std::to_string(++count)}, {"phone", ""}}},
                          {"priority", priority}};
                if (kind == "w") {
                    body["serviceIds"] = {demo().serviceIds[static_cast<size_t>(count) % demo().serviceIds.size()]};
                } else {
                    body["serviceIds"] = {serviceOf(employee)};
                    body["employeeId"] = employee;
                    body["preference"] = kind == "only" ? "only" : "preferred";
                }
                // The version and the forecast are read under one lock, so no write can fall
                // between them. The version must come from before the walk-in, since enqueued() is
                // told which state of the queue the new entry was added to.
                std::int64_t before = 0;
                {
                    // Current again after the steps that are not walk-ins (they read the rows anew).
                    auto lock = m_server->store().lock();
                    before = ds::bookings::version(lock.db(), branch);
                    kept.estimates(lock.db(), branch, QDateTime::currentMSecsSinceEpoch());
                }
                // Sent after the block has given up the lock, because the service has to write to
                // the same store. The lock is taken again only once the answer is there.
                const Answer walkIn = client().post(br() + "/walk-ins", body, token);
                QVERIFY2(walkIn.status == 201, walkIn.raw.c_str());
                // The new entry is read back from its booking id and handed to the second
                // forecast, with the version noted before the walk-in. It is dereferenced at once:
                // after a 201 the booking must have an entry in the queue.
                auto lock = m_server->store().lock();
                kept.enqueued(lock.db(), branch, before,
                              *ds::bookings::entryOf(lock.db(), walkIn.at("/booking/id").get<std::int64_t>()));
            } else if (what == "start") {
                // "Available" on record is not enough, so employees named by a service under way
                // are left out as well. If nobody is free this gives -1, and the start below fails
                // with the service's answer shown.
                const std::string free = std::to_string(
                    scalar("SELECT id FROM employees WHERE branch_id = " + std::to_string(branch) +
                           " AND status = 'active' AND work_status = 'available' AND id NOT IN (SELECT serving_employee_id "
                           "FROM queue_entries WHERE state = 'in_service' AND serving_employee_id IS NOT NULL) "
                           "ORDER BY id LIMIT 1"));
                const std::string first = std::to_string(
                    scalar("SELECT booking_id FROM queue_entries WHERE state = 'waiting' AND branch_id = " +
                           std::to_string(branch) + " ORDER BY position, id LIMIT 1"));
                const Answer started = client().post(b() + "/bookings/" + first + "/start",
                                                     Json{{"employeeId", std::stoll(free)}}, token);
                QVERIFY2(started.status == 200, started.raw.c_str());
            } else {
                // Any other word ends as "available", which is how "back:N" works. Only a break
                // and an absence get untilMinutes, since the service refuses an end time on
                // "available".
                Json body{{"status", what == "off"     ? "off_shift"
                                     : what == "break" ? "on_break"
                                     : what == "away"  ? "unavailable"
                                                       : "available"}};
                if (what == "break" || what == "away")
                    body["untilMinutes"] = what == "break" ? 20 : 45;
                const Answer set = client().post(b() + "/employees/" + std::to_string(employee) + "/status", body, token);
                QVERIFY2(set.status == 200, set.raw.c_str());
            }
        }

        const Answer shown = client().get(br() + "/queue", token);
        QCOMPARE(shown.status, 200);
        // The full forecast is worked out for the moment the shown queue was made, taken from the
        // answer itself. With the test's own clock the two would differ by the time the request
        // took.
        const std::int64_t now = *ds::parseInstant(shown.json["serverTime"].get<std::string>());
        // Held to the end of the test, so the queue cannot change between the full forecast and
        // the comparisons. No route is called from here on.
        auto lock = m_server->store().lock();
        const auto full = ds::queue::estimates(lock.db(), branch, now);
        // Guards against comparing next to nothing. A "start" takes an entry away, but the demo's
        // own waiting customers more than make up for it.
        QVERIFY(full.size() >= size_t(count));
        int shownWaiting = 0;
        for (const Json& entry : shown.json["entries"]) {
            // The answer lists entries in other states too, while the forecast holds waiting ones
            // only.
            if (entry["state"] != "waiting")
                continue;
            ++shownWaiting;
            const auto it = full.find(entry["id"].get<std::int64_t>());
            QVERIFY(it != full.end());
            QCOMPARE(tavimo::test::dumped(entry["estimate"]),
                     tavimo::test::dumped(ds::queue::estimateJson(it->second)));
        }
        // Every waiting entry shown was found in the full forecast; equal numbers then mean that
        // the full one has no entry the route left out.
        QCOMPARE(size_t(shownWaiting), full.size());
        // The counter is noted before the questions and compared after them. Equal values show
        // that the second forecast answered from what it kept, besides giving the right estimates.
        const std::uint64_t reads = kept.reads();
        for (const auto& [id, estimate] : full) {
            // Asked with the same moment as the full forecast, so the two must agree exactly.
            const auto one = kept.estimateOf(lock.db(), branch, id, now);
            QVERIFY(one);
            QCOMPARE(tavimo::test::dumped(ds::queue::estimateJson(*one)),
                     tavimo::test::dumped(ds::queue::estimateJson(estimate)));
        }
        QCOMPARE(kept.reads(), reads); // the walk-ins kept it current
    }

    // The forecast reads the branch's employees in two queries; each must come out as their own status, services
    // and service under way say, read one employee at a time: serving (paused, paused now), on a break still
    // running or ended, away, off shift, a stored "busy" with no one in the chair, no longer active.
    void staffAsTheForecastBooksThem_data() {
        QTest::addColumn<QString>("change");
        // A subquery for the employee at a given place in the branch, counting from 0. It does not
        // filter on status, so making someone inactive in a script leaves the places of the others
        // as they were. {br} and {now} stay in the text until the test fills them in.
        const QString rank = "(SELECT id FROM employees WHERE branch_id = {br} ORDER BY position, id LIMIT 1 OFFSET %1)";
        QTest::newRow("the demo's day") << "";
        // Every service under way gets 300 s of finished pauses, and the one with the lowest id is
        // also paused since 2 minutes ago. So a pause already added up and one still running are
        // both covered.
        QTest::newRow("services paused, one paused now")
            << "UPDATE queue_entries SET paused_seconds = 300 WHERE state = 'in_service';"
               "UPDATE queue_entries SET paused_at = {now} - 120000 WHERE id = (SELECT MIN(id) FROM queue_entries "
               "WHERE state = 'in_service')";
        // One case for each of the first four employees: a break with 10 minutes left, a break
        // that ended a minute ago, an absence of 30 more minutes, and off shift. All services are
        // closed as well, since otherwise a customer in the chair would hide these statuses.
        QTest::newRow("breaks running and ended, away, off")
            << QString("UPDATE employees SET work_status = 'on_break', status_until = {now} + 600000 WHERE id = %1;"
                       "UPDATE employees SET work_status = 'on_break', status_until = {now} - 60000 WHERE id = %2;"
                       "UPDATE employees SET work_status = 'unavailable', status_until = {now} + 1800000 WHERE id = %3;"
                       "UPDATE employees SET work_status = 'off_shift' WHERE id = %4;"
                       "UPDATE queue_entries SET state = 'done' WHERE state = 'in_service'")
                   .arg(rank.arg(0), rank.arg(1), rank.arg(2), rank.arg(3));
        // The first employee keeps the stored status "busy" though their service is closed, so the
        // forecast must not trust that column alone. The second is made inactive and must be
        // missing from the result.
        QTest::newRow("busy on record, serving no one; one not active")
            << QString("UPDATE queue_entries SET state = 'done' WHERE state = 'in_service' AND serving_employee_id = %1;"
                       "UPDATE employees SET work_status = 'busy' WHERE id = %1;"
                       "UPDATE employees SET status = 'inactive' WHERE id = %2")
                   .arg(rank.arg(0), rank.arg(1));
    }
    void staffAsTheForecastBooksThem() {
        QFETCH(QString, change);
        const std::int64_t branch = demo().branchIds[0];
        // One moment is used for the SQL script, the expected values and staffOf(), so the times
        // can be compared to the millisecond.
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        auto lock = m_server->store().lock();
        ds::Db& db = lock.db();
        if (!change.isEmpty())
            db.script(change.replace("{br}", QString::number(branch)).replace("{now}", QString::number(now)).toStdString());
        // Turns a person into one line of text, so a failed comparison shows who differs and in
        // what. Someone who does services 1 and 3 but cannot be booked reads "7 free never does 1
        // 3" for id 7.
        auto dump = [](const ds::queue::Staff& person) {
            QString out = QString::number(person.id) + " free " +
                          (person.freeAt ? QString::number(*person.freeAt) : QString("never")) + " does";
            for (std::int64_t service : person.services)
                out += " " + QString::number(service);
            return out;
        };
        QStringList expected;
        auto rows = db.query("SELECT id FROM employees WHERE branch_id = ? AND status = 'active' ORDER BY position, id",
                             branch);
        while (rows.step()) {
            ds::queue::Staff person;
            person.id = rows.integer(0);
            auto done = db.query("SELECT service_id FROM service_employees WHERE employee_id = ?", person.id);
            while (done.step())
                person.services.insert(done.integer(0));
            // The status as it holds now, not the stored column, so a break that has run out or a
            // "busy" without a customer is already resolved here.
            const ds::work_status::Status status = ds::work_status::current(db, person.id, now);
            if (status.code == "busy") {
                auto serving = db.query("SELECT q.started_at, q.paused_seconds, q.paused_at, (SELECT SUM(duration_minutes) "
                                        "FROM booking_services WHERE booking_id = q.booking_id) FROM queue_entries q "
                                        "WHERE q.serving_employee_id = ? AND q.state = 'in_service' ORDER BY q.started_at "
                                        "LIMIT 1",
                                        person.id);
                // A status of "busy" must have a service behind it; without this row there would
                // be nothing to work the end out from.
                QVERIFY(serving.step());
                // Pauses push the end back. The stored seconds become milliseconds, and a pause
                // still running adds the time since it began: 300 s and a pause begun 120000 ms
                // ago give 420000 ms.
                const std::int64_t paused =
                    serving.integer(1) * 1000 + (serving.isNull(2) ? 0 : now - serving.integer(2));
                // Start, planned length and pauses give the end. A 45-minute service begun 10
                // minutes ago with 7 minutes of pauses ends in 42 minutes; one that has overrun is
                // taken as ending now and not in the past.
                person.freeAt = std::max(now, serving.optInteger(0).value_or(now) + serving.integer(3) * 60000 + paused);
            } else if (status.code != "off_shift") {
                person.freeAt = status.untilMs ? std::max(now, *status.untilMs) : now;
            }
            expected << dump(person);
        }
        // Two empty lists would also be equal, so a minimum is asked for first; with one of the
        // five inactive there are still four.
        QVERIFY(expected.size() >= 3);
        QStringList read;
        for (const ds::queue::Staff& person : ds::queue::staffOf(db, branch, now))
            read << dump(person);
        // The order counts as well: staffOf() must list people by position and then id, as the
        // query above does.
        QCOMPARE(read, expected);
    }

    // The stylist who serves is the one on the bill and paid its commission: a preferred stylist only steers
    // the estimate, an "only" one holds the lines until someone else is chosen to serve.
    void theServerIsOnTheBill_data() {
        QTest::addColumn<QString>("preference");  // "preferred", "only" or "" (anyone) for the first stylist
        QTest::addColumn<bool>("reassigned");     // the desk re-assigns the waiting entry to the second first
        QTest::addColumn<int>("server");          // who starts it: 0 the first stylist, 1 the second
        QTest::newRow("preferred A, started by B") << "preferred" << false << 1;
        QTest::newRow("only A, re-assigned to B, started by B") << "only" << true << 1;
        QTest::newRow("only A, started by B") << "only" << false << 1;
        QTest::newRow("only A, started by A") << "only" << false << 0;
        QTest::newRow("anyone, started by B") << "" << false << 1;
    }
    // Takes one walk-in all the way through the routes: queue, perhaps a new assignment, start,
    // complete, bill. The bill's lines and the commission report are then checked for whoever
    // started the service, whatever was asked for at the beginning.
    void theServerIsOnTheBill() {
        QFETCH(QString, preference);
        QFETCH(bool, reassigned);
        QFETCH(int, server);
        const std::string branch = std::to_string(demo().branchIds[0]);
        // With the queue empty and everybody available, either stylist can start the new customer
        // at once and no one else is ahead.
        run("DELETE FROM queue_entries");
        // A commission rate for all makes both stylists eligible, so a stylist absent from the
        // report has not been credited.
        run("UPDATE employees SET work_status = 'available', status_until = NULL, commission_percent = '10'");
        // A and B of the data rows are the two active employees with the lowest ids: offset 0 for
        // A and 1 for B.
        const std::string pick = "SELECT id FROM employees WHERE branch_id = " + branch +
                                 " AND status = 'active' ORDER BY id LIMIT 1 OFFSET ";
        const std::int64_t stylists[2] = {scalar(pick + "0"), scalar(pick + "1")};
        // The bill's lines and the commission report identify stylists by name, so the names are
        // read here to compare with.
        QString name[2];
        {
            auto lock = m_server->store().lock();
            for (int i = 0; i < 2; ++i) {
                auto row = lock.db().query("SELECT name FROM employees WHERE id = ?", stylists[i]);
                QVERIFY(row.step());
                name[i] = QString::fromStdString(row.text(0));
            }
        }
        const std::string owner = tokenOf("owner");
        // Two services give the bill two lines, so a server set on the first line alone would be
        // noticed.
        Json walkIn{{"customer", {{"name", "Kiran Rao"}, {"phone", ""}}},
                    {"serviceIds", {demo().serviceIds[0], demo().serviceIds[1]}},
                    {"priority", false}};
        // For "anyone" both fields are left out of the request, not sent empty.
        if (!preference.isEmpty()) {
            walkIn["employeeId"] = stylists[0];
            walkIn["preference"] = preference.toStdString();
        }
        const Answer made = client().post(br() + "/walk-ins", walkIn, owner, std::string(24, 'w'));
        QCOMPARE(made.status, 201);
        const std::string booking = b() + "/bookings/" + std::to_string(made.json["booking"]["id"].get<std::int64_t>());
        // The new assignment has to come before the start, while the entry is still waiting.
        if (reassigned)
            QCOMPARE(client().post(booking + "/assign", Json{{"employeeId", stylists[1]}}, owner).status, 200);
        QCOMPARE(client().post(booking + "/start", Json{{"employeeId", stylists[server]}}, owner).status, 200);
        QCOMPARE(client().post(booking + "/complete", Json::object(), owner).status, 200);
        // Each stylist's commissioned bills today, before and after this one.
        const std::string day =
            client().get(br() + "/cash-register", owner).at("/register/businessDate").get<std::string>();
        // Finds the stylist's row by name and returns its second column, the number of bills. A
        // stylist without commission today has no row, which counts as 0. The day comes from the
        // cash register, so it is the service's business day and not the test machine's date.
        const auto commissioned = [&](const QString& who) {
            const Answer report = client().get(b() + "/reports/commissions?from=" + day + "&to=" + day, owner);
            for (const Json& row : report.json["rows"])
                if (Answer::text(row[0]) == who)
                    return row[1].get<int>();
            return 0;
        };
        // Taken after the service is complete but before the bill is made, so the difference
        // measured below comes from the bill alone and any earlier ones of the day do not matter.
        const int before[2] = {commissioned(name[0]), commissioned(name[1])};
        const Answer bill = client().post(br() + "/invoices", Json{{"bookingId", made.json["booking"]["id"]}}, owner,
                                          std::string(24, 'i'));
        QCOMPARE(bill.status, 201);
        // The report is asked for this one day; a bill dated otherwise would be missing from it,
        // and the counts below would mislead.
        QCOMPARE(bill.json["invoice"]["date"].get<std::string>(), day);
        // The bill's lines (and so its printed staff column) name the server, as read back too.
        const std::int64_t invoice = bill.json["invoice"]["id"].get<std::int64_t>();
        const Answer read = client().get(b() + "/invoices/" + std::to_string(invoice), owner);
        QCOMPARE(read.status, 200);
        // The answer to making the bill and the bill read back later pass the same checks, so the
        // server's name must have been stored and not just echoed.
        for (const Answer* answer : {&bill, &read}) {
            QCOMPARE(answer->json["invoice"]["items"].size(), size_t(2));
            for (const Json& item : answer->json["invoice"]["items"])
                QCOMPARE(Answer::text(item["employeeName"]), name[server]);
        }
        // The bill has two lines but raises the count by 1, as bills are counted and not lines.
        // The other stylist, at index 1 - server, must stay where they were, even when they were
        // the one asked for.
        QCOMPARE(commissioned(name[server]), before[server] + 1);
        QCOMPARE(commissioned(name[1 - server]), before[1 - server]);
    }

    // "%25" reaches the service as "%", which as an SQL wildcard would match every customer. "a_a"
    // would match any name with one letter between two a's, such as "ana". Taken literally neither
    // occurs in the demo's customers, so both lists must be empty.
    void customerSearchTakesWildcardsLiterally() {
        const std::string token = tokenOf("owner");
        const Answer all = client().get(b() + "/customers?q=%25", token);
        QCOMPARE(all.status, 200);
        QVERIFY(all.json["customers"].empty());
        const Answer under = client().get(b() + "/customers?q=a_a", token);
        QCOMPARE(under.status, 200);
        QVERIFY(under.json["customers"].empty());
    }
};

// Supplies main() with an application object. The moc file is included after it because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDevServerQueue)
#include "test_devserver_queue.moc"
