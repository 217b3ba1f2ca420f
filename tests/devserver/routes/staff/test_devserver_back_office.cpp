// Attendance on the stand-in service: the figures of a record (late, left early, breaks, a day off, the
// salon's own day), records added, corrected and deleted with their history, the CSV of the caller's
// branches only, and who may call what.

#include "devserver/service_client.h"

#include "devserver/seed.h"
#include "devserver/store.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace tavimo::test;
namespace ds = tavimo::devserver;

namespace {

// The server is started with this password and every login in the class uses it, so the demo
// accounts the tests sign in with all share the one value.
const std::string kPassword = "salon-test-2468";

std::unique_ptr<ds::DevServer> startServer() {
    return startDemoServer(kPassword);
}

} // namespace

// Drives attendance over the service's HTTP interface, with one server started in initTestCase and
// kept until cleanupTestCase. Records written by one test therefore stay for the later ones, and
// Qt Test runs the slots in the order they are declared. Tests with fixed dates keep to days of
// their own, so the counts per day hold; a new test should pick a free day and leave no open
// record at the first branch, because demoHistory counts those exactly. Where a test needs a state
// it does not set up through a request, it writes to the server's store directly.
class TestDevServerBackOffice : public QObject {
    Q_OBJECT

    std::unique_ptr<ds::DevServer> m_server;
    // Dereferences the server and its seed without a check, so this and the helpers built on it
    // work only between initTestCase and cleanupTestCase.
    const ds::DemoSeed& demo() const { return *m_server->demo(); }
    ServiceClient client() const { return ServiceClient(*m_server); }
    // Signs in anew on each call, so a token reflects the account at that moment; tests that make
    // several requests as one person keep the result in a local.
    std::string tokenOf(const std::string& login) { return client().token(login, kPassword); }
    std::string b() const { return "/businesses/" + std::to_string(demo().salonId); }
    std::string branch(int i) const { return std::to_string(demo().branchIds[static_cast<size_t>(i)]); }
    // Days around the service's today (the demo is dated from it).
    static std::string day(int offset) {
        // Gives yyyy-MM-dd by the clock and time zone of the machine running the test, which need
        // not be on the same date as India. Callers that look for something happening now ask for
        // a day on either side.
        return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString();
    }
    // 300 days back rather than a full year; it serves as the far end of the wide ranges in
    // exportByBranches and demoHistory.
    static std::string lastYear() { return day(-300); }
    static std::string nextWeek() { return day(7); }
    std::int64_t neha() const { return demo().employeeIds[0]; } // own week: Tuesday to Sunday, 10:00–19:00
    // Both ends of the range are the same date, so the range is inclusive and the answer holds one
    // day at the first branch. The list is returned by value because the answer it comes from is a
    // temporary.
    Json recordsOn(const std::string& day, const std::string& token) {
        return client().get(b() + "/attendance?from=" + day + "&to=" + day + "&branchId=" + branch(0), token).json["records"];
    }
    // Adds a record by hand. A null check-out leaves the record open, and without an employee the
    // record is Neha's. The answer is returned unchecked, so the caller decides whether a refusal
    // matters.
    Answer add(const std::string& in, const Json& out, const std::string& token, const Json& employee = Json()) {
        return client().post(b() + "/attendance",
                             Json{{"employeeId", employee.is_null() ? Json(neha()) : employee},
                                  {"clockInAt", in},
                                  {"clockOutAt", out},
                                  {"reason", "Came in before the app was set up"}},
                             token);
    }

  private slots:
    void initTestCase() { m_server = startServer(); }
    void cleanupTestCase() { m_server.reset(); }

    // 13 Oct 2026 is a Tuesday: Neha's shift is 10:00–19:00 IST (04:30–13:30 UTC).
    void figures() {
        const std::string owner = tokenOf(demo().ownerEmail);
        Answer made = add("2026-10-13T04:50:00.000Z", "2026-10-13T12:30:00.000Z", owner);
        QCOMPARE(made.status, 201);
        {
            // The lock lives only within these braces, so it is released before the next request
            // goes to the service.
            auto lock = m_server->store().lock();
            // The break is written straight into the table, with times in milliseconds: 15 * 60000
            // is a quarter of an hour. It is in place before the list is read, since breakMinutes
            // and workedMinutes below depend on it.
            lock.db().run("INSERT INTO attendance_breaks (record_id, starts_at, ends_at) VALUES (?, ?, ?)",
                          made.json["record"]["id"].get<std::int64_t>(), 1791878400000LL, 1791878400000LL + 15 * 60000);
        }
        const Json records = recordsOn("2026-10-13", owner);
        QCOMPARE(records.size(), size_t(1));
        const Json& r = records[0];
        QCOMPARE(r["late"].get<bool>(), true);
        // Check-in at 04:50 against a planned 04:30 gives 20 minutes late; check-out at 12:30
        // against 13:30 gives 60 minutes early.
        QCOMPARE(r["lateMinutes"].get<int>(), 20);
        QCOMPARE(r["leftEarly"].get<bool>(), true);
        QCOMPARE(r["earlyMinutes"].get<int>(), 60);
        QCOMPARE(r["breakMinutes"].get<int>(), 15);
        // From 04:50 to 12:30 is 7 hours 40 minutes, or 460; the break is taken off, leaving 445.
        QCOMPARE(r["workedMinutes"].get<int>(), 460 - 15);
        // A record entered by hand counts as corrected from the start, without any later change to
        // it.
        QCOMPARE(r["corrected"].get<bool>(), true);
        QCOMPARE(r["open"].get<bool>(), false);
        QCOMPARE(QString::fromStdString(r["plannedStart"].get<std::string>()), QString("2026-10-13T04:30:00.000Z"));

        // Monday is Neha's day off; a check-in at 18:45 UTC belongs to the next Indian day.
        QCOMPARE(add("2026-10-12T05:00:00.000Z", "2026-10-12T06:00:00.000Z", owner).status, 201);
        // With no shift planned there is nothing to be late against: plannedStart is null and late
        // stays false.
        QVERIFY(recordsOn("2026-10-12", owner)[0]["plannedStart"].is_null());
        QVERIFY(!recordsOn("2026-10-12", owner)[0]["late"].get<bool>());
        // 18:45 UTC plus 5:30 is 00:15 on the 15th in India, so the record is looked up under the
        // 15th although its UTC date is the 14th.
        QCOMPARE(add("2026-10-14T18:45:00.000Z", "2026-10-14T19:30:00.000Z", owner).status, 201);
        QCOMPARE(recordsOn("2026-10-15", owner).size(), size_t(1));

        Answer summary = client().get(b() + "/attendance/summary?from=2026-10-12&to=2026-10-15&branchId=" + branch(0), owner);
        QCOMPARE(summary.status, 200);
        // The days worked are the 12th, 13th and 15th. Only the 13th is late, as the 12th is a day
        // off and 00:15 on the 15th is before the shift; all three were entered by hand, hence
        // three corrected.
        QCOMPARE(summary.json["employees"][0]["daysWorked"].get<int>(), 3);
        QCOMPARE(summary.json["employees"][0]["late"].get<int>(), 1);
        QCOMPARE(summary.json["employees"][0]["corrected"].get<int>(), 3);
    }

    // Two records on one day (a mistaken check-out, then a check-in again): only the day's first check-in can
    // be late and only its last check-out early; the summary and the staff report count late days.
    void secondCheckInOfADay_data() {
        QTest::addColumn<QString>("date");   // a Tuesday: Neha's shift 04:30–13:30 UTC
        QTest::addColumn<QStringList>("times");  // in, out, in, out (UTC hh:mm)
        QTest::addColumn<QString>("flags");  // per record: L late, E left early, - neither
        QTest::addColumn<int>("late");
        QTest::addColumn<int>("early");
        QTest::newRow("late, out by mistake, back until the end") << "2026-10-20" << QStringList{"04:50", "08:00", "08:10", "13:30"}
                                                               << "L-,--" << 1 << 0;
        // Starts at 04:30 exactly, which is not late. The second check-in at 06:05 is after the
        // shift start and must not be flagged; the last check-out at 13:00 is 30 minutes early.
        QTest::newRow("on time, out by mistake, back, left early") << "2026-10-27" << QStringList{"04:30", "06:00", "06:05", "13:00"}
                                                                << "--,-E" << 0 << 1;
        // Both flags on one day, but on different records: the first check-in is 60 minutes late
        // and the last check-out 90 minutes early. The check-out at 07:00 is not flagged, as
        // another check-in follows it.
        QTest::newRow("late, out by mistake, back, left early") << "2026-09-15" << QStringList{"05:30", "07:00", "09:00", "12:00"}
                                                   << "L-,-E" << 1 << 1;
    }
    void secondCheckInOfADay() {
        QFETCH(QString, date);
        QFETCH(QStringList, times);
        QFETCH(QString, flags);
        QFETCH(int, late);
        QFETCH(int, early);
        const std::string owner = tokenOf(demo().ownerEmail);
        const std::string d = date.toStdString();
        const auto at = [&](int i) { return d + "T" + times[i].toStdString() + ":00.000Z"; };
        QCOMPARE(add(at(2), at(3), owner).status, 201);  // the later one first: the order of writing is not it
        QCOMPARE(add(at(0), at(1), owner).status, 201);
        Json records = recordsOn(d, owner);
        QCOMPARE(records.size(), size_t(2));
        // The times share one fixed-width format in UTC, so comparing them as text puts them in
        // order of time. Without the sort the flags would depend on the order the service lists
        // records in.
        std::sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
            return a["clockInAt"].get<std::string>() < b["clockInAt"].get<std::string>();
        });
        QStringList read;
        for (const Json& r : records)
            read << QString(r["late"].get<bool>() ? "L" : "-") + (r["leftEarly"].get<bool>() ? "E" : "-");
        QCOMPARE(read.join(","), flags);
        // The real delays are 20 and 60 minutes. Measured from the second check-in they would be
        // 220 (08:10) and 270 (09:00), so the limit of 120 tells the two apart.
        if (flags.startsWith("L"))
            QVERIFY(records[0]["lateMinutes"].get<int>() < 120);

        Answer summary = client().get(b() + "/attendance/summary?from=" + d + "&to=" + d + "&branchId=" + branch(0), owner);
        QCOMPARE(summary.status, 200);
        // Two records of one person on one day fold into a single row, with lateness and leaving
        // early counted once for the day.
        QCOMPARE(summary.json["employees"].size(), size_t(1));
        QCOMPARE(summary.json["employees"][0]["late"].get<int>(), late);
        QCOMPARE(summary.json["employees"][0]["leftEarly"].get<int>(), early);
        const Answer report = client().get(b() + "/reports/employees?from=" + d + "&to=" + d, owner);
        QCOMPARE(report.status, 200);
        // Starts at -1 so that a missing row fails the comparison; starting at 0 would pass
        // unnoticed in the case that expects no late days.
        int reported = -1;
        // Report rows are plain arrays read by position: the name is in column 0 and the late days
        // in column 10. A column added before that one shifts the index here.
        for (const Json& row : report.json["rows"])
            if (row[0] == "Neha Kapoor")
                reported = row[10].get<int>();
        QCOMPARE(reported, late);
    }

    // Bodies are kept as raw text so that nulls and wrong types reach the service as written. EMP
    // stands without quotes and becomes a number in checks(). An empty field means that only the
    // status is compared.
    void checks_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        QTest::newRow("no employee") << R"({"employeeId":null,"clockInAt":"2026-09-01T05:00:00Z","clockOutAt":null,"reason":""})"
                                     << 422 << "employeeId";
        QTest::newRow("out before in")
            << R"({"employeeId":EMP,"clockInAt":"2026-09-01T05:00:00Z","clockOutAt":"2026-09-01T04:00:00Z","reason":""})" << 422
            << "clockOutAt";
        QTest::newRow("in the future")
            << R"({"employeeId":EMP,"clockInAt":"2099-09-01T05:00:00Z","clockOutAt":null,"reason":""})" << 422 << "clockInAt";
        QTest::newRow("check-out in the future")
            << R"({"employeeId":EMP,"clockInAt":"2026-09-04T05:00:00Z","clockOutAt":"2099-09-04T05:00:00Z","reason":""})"
            << 422 << "clockOutAt";
        QTest::newRow("time as a number") << R"({"employeeId":EMP,"clockInAt":5,"clockOutAt":null,"reason":""})" << 400 << "";
        // 05:30 to 06:30 shares its first half hour with the 05:00 to 06:00 record that checks()
        // adds beforehand, and the answer is a conflict rather than a field error.
        QTest::newRow("overlaps")
            << R"({"employeeId":EMP,"clockInAt":"2026-09-02T05:30:00Z","clockOutAt":"2026-09-02T06:30:00Z","reason":""})" << 409
            << "";
        QTest::newRow("another salon's employee")
            << R"({"employeeId":999999,"clockInAt":"2026-09-03T05:00:00Z","clockOutAt":null,"reason":""})" << 404 << "";
    }
    void checks() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, field);
        const std::string owner = tokenOf(demo().ownerEmail);
        // This runs again for every data row and meets its own earlier record from the second row
        // on, so its status is deliberately not compared.
        add("2026-09-02T05:00:00.000Z", "2026-09-02T06:00:00.000Z", owner);  // the one the overlap meets
        // The replacement is case-sensitive, so the key employeeId is left alone; rows without EMP
        // pass through unchanged.
        body.replace("EMP", QString::number(neha()));
        Answer answer = client().send("POST", b() + "/attendance", body.toStdString(), owner);
        QCOMPARE(answer.status, status);
        if (!field.isEmpty())
            QCOMPARE(answer.fieldKeys(), QStringList({field}));
    }

    // A record added or corrected by hand moves the employee's work status with it, so the one check-in or
    // check-out the card offers is the one that works.
    void handRecordsMoveTheWorkStatus() {
        const std::string owner = tokenOf(demo().ownerEmail);
        const std::int64_t manoj = demo().employeeIds[8]; // off shift today, not checked in
        const std::string card = b() + "/employees/" + std::to_string(manoj);
        // Reads the status afresh from the employee list of the second branch on each call. If the
        // employee is not found, the start of the raw answer is returned instead, so the failed
        // comparison shows what the service sent.
        auto statusOf = [&] {
            const Answer list = client().get(b() + "/employees?branchId=" + branch(1), owner);
            for (const Json& employee : list.json["employees"])
                if (employee["id"] == manoj)
                    return QString::fromStdString(employee["workStatus"].get<std::string>());
            return QString::fromStdString(list.raw.substr(0, 300));
        };
        QCOMPARE(statusOf(), QString("off_shift"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Times are taken relative to now: in 40 minutes ago, out 10 minutes ago. Both lie in the
        // past, and the later check-in through the card does not overlap the closed record.
        const std::string in = now.addSecs(-40 * 60).toString(Qt::ISODateWithMs).toStdString();
        Answer made = add(in, Json(), owner, Json(manoj));
        QCOMPARE(made.status, 201);
        QCOMPARE(statusOf(), QString("available"));
        // The open record added by hand already counts as a check-in, so a second one from the
        // card is refused.
        QCOMPARE(client().post(card + "/clock-in", Json::object(), owner).status, 409);

        const std::string out = now.addSecs(-10 * 60).toString(Qt::ISODateWithMs).toStdString();
        const std::string path = b() + "/attendance/" + std::to_string(made.json["record"]["id"].get<std::int64_t>());
        // Filling in the check-out closes the record and returns the employee to off shift, after
        // which the card's check-in works again.
        QCOMPARE(client().patch(path, Json{{"clockInAt", in}, {"clockOutAt", out}, {"reason", "Forgot to check out"}}, owner)
                     .status,
                 200);
        QCOMPARE(statusOf(), QString("off_shift"));
        QCOMPARE(client().post(card + "/clock-in", Json::object(), owner).status, 200);
        QCOMPARE(statusOf(), QString("available"));
        // The check-in made by hand is deleted again: not checked in, off shift.
        const Json open = client().get(b() + "/attendance?from=" + day(-1) + "&to=" + day(1) + "&branchId=" + branch(1),
                                       owner).json["records"];
        // The record closed above is in this list too, so the open flag picks out the one made by
        // the card. The range of three days covers a difference between the local and the Indian
        // date.
        for (const Json& record : open)
            if (record["open"].get<bool>() && record["employeeName"] == "Manoj Kumar")
                QCOMPARE(client().post(b() + "/attendance/" + std::to_string(record["id"].get<std::int64_t>()) + "/delete",
                                       Json{{"reason", "Pressed by mistake"}}, owner)
                             .status,
                         200);
        QCOMPARE(statusOf(), QString("off_shift"));
    }

    // Two employees of one name are two rows of the summary.
    void summaryKeepsNamesakesApart() {
        const std::string owner = tokenOf(demo().ownerEmail);
        const std::int64_t meera = demo().employeeIds[1];
        {
            auto lock = m_server->store().lock();
            // The name is changed in the store itself so that both employees read the same and
            // only their ids differ.
            lock.db().run("UPDATE employees SET name = 'Neha Kapoor' WHERE id = ?", meera);
        }
        QCOMPARE(add("2026-07-07T05:00:00.000Z", "2026-07-07T09:00:00.000Z", owner).status, 201);
        QCOMPARE(add("2026-07-07T05:00:00.000Z", "2026-07-07T07:00:00.000Z", owner, Json(meera)).status, 201);
        Answer summary = client().get(b() + "/attendance/summary?from=2026-07-07&to=2026-07-07&branchId=" + branch(0), owner);
        {
            auto lock = m_server->store().lock();
            // The name is put back before the summary is compared, because a failed comparison
            // leaves the test at once and would otherwise leave the changed name to later tests.
            lock.db().run("UPDATE employees SET name = 'Meera Iyer' WHERE id = ?", meera);
        }
        QCOMPARE(summary.status, 200);
        const Json& rows = summary.json["employees"];
        QCOMPARE(rows.size(), size_t(2));
        QList<int> worked;
        for (const Json& row : rows) {
            QCOMPARE(QString::fromStdString(row["name"].get<std::string>()), QString("Neha Kapoor"));
            QCOMPARE(row["daysWorked"].get<int>(), 1);
            worked << row["workedMinutes"].get<int>();
        }
        // The names are equal and cannot order the rows, so the worked minutes are sorted: two
        // hours are Meera's and four are Neha's. Rows merged by name would show as a single one.
        std::sort(worked.begin(), worked.end());
        QCOMPARE(worked, QList<int>({120, 240}));
    }

    // A correction and a deletion are kept with who, when and why; a deleted record leaves the lists only.
    void correctDeleteAndHistory() {
        const std::string owner = tokenOf(demo().ownerEmail);
        Answer made = add("2026-08-04T05:00:00.000Z", "2026-08-04T12:00:00.000Z", owner);
        const std::string path = b() + "/attendance/" + std::to_string(made.json["record"]["id"].get<std::int64_t>());
        // A closed record cannot be reopened by a correction.
        Answer reopen = client().patch(path, Json{{"clockInAt", "2026-08-04T05:00:00Z"}, {"clockOutAt", nullptr}, {"reason", "x"}}, owner);
        QCOMPARE(reopen.fieldKeys(), QStringList({"clockOutAt"}));
        QCOMPARE(client().patch(path, Json{{"clockInAt", "2026-08-04T04:30:00Z"}, {"clockOutAt", "2026-08-04T12:00:00Z"},
                                           {"reason", "Started early"}},
                                owner)
                     .status,
                 200);
        // A reason needs three characters once surrounding spaces are removed: "ab" and blanks are
        // refused, while " abc " passes and is stored as "abc".
        for (const char* reason : {"ab", "   "})
            QCOMPARE(client().post(path + "/delete", Json{{"reason", reason}}, owner).status, 422);
        QCOMPARE(client().post(path + "/delete", Json{{"reason", " abc "}}, owner).status, 200);
        QCOMPARE(recordsOn("2026-08-04", owner).size(), size_t(0));
        // The history is still reachable under the deleted record's path, although the day's list
        // is already empty.
        Answer history = client().get(path + "/history", owner);
        QCOMPARE(history.status, 200);
        QStringList actions;
        for (const Json& change : history.json["history"])
            actions << QString::fromStdString(change["action"].get<std::string>());
        // The refused reopening and the two refused deletions leave no entry. The order is oldest
        // first, which the indexes 1 and 2 below rely on.
        QCOMPARE(actions, QStringList({"created", "corrected", "deleted"}));
        QCOMPARE(history.str("/history/1/by"), QString::fromStdString(demo().ownerName));
        // The old value is the check-in before the correction to 04:30. Times are sent without
        // milliseconds in places but come back with them.
        QCOMPARE(history.str("/history/1/old/clockInAt"), QString("2026-08-04T05:00:00.000Z"));
        QCOMPARE(history.str("/history/2/reason"), QString("abc"));
    }

    // The export covers the caller's branches only, and the demo has records on both.
    void exportByBranches() {
        const std::string owner = tokenOf(demo().ownerEmail);
        // No branch is named, so the service itself has to narrow the export to what the caller
        // may see.
        const std::string range = "?from=" + lastYear() + "&to=" + nextWeek() + "&format=csv";
        Answer all = client().get(b() + "/attendance" + range, owner);
        QCOMPARE(all.status, 200);
        // Only the start is compared, which leaves room for a charset after the type.
        QVERIFY(all.contentType.rfind("text/csv", 0) == 0);
        QVERIFY(all.raw.find("Koramangala") != std::string::npos);
        QVERIFY(all.raw.find("Indiranagar") != std::string::npos);
        {
            auto lock = m_server->store().lock();
            // The front desk lead's role is given the permission needed to list attendance, so the
            // test can tell a limit by branch from a plain refusal. The row stays for the rest of
            // the run.
            lock.db().run("INSERT INTO role_permissions (role_id, permission) SELECT id, 'employees.view' FROM roles "
                          "WHERE business_id = ? AND code = 'front_desk_lead'",
                          demo().salonId);
        }
        Answer limited = client().get(b() + "/attendance" + range, tokenOf(demo().frontDeskLeadEmail));
        QCOMPARE(limited.status, 200);
        QVERIFY(limited.raw.find("Indiranagar") != std::string::npos);
        QVERIFY(limited.raw.find("Koramangala") == std::string::npos);
        // Without a branch the other one is silently left out of the result; naming it outright is
        // refused.
        QCOMPARE(client().get(b() + "/attendance?from=2026-01-01&to=2026-01-31&branchId=" + branch(1),
                              tokenOf(demo().frontDeskLeadEmail))
                     .status,
                 403);
    }

    void byCaller_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("receptionist lists") << "desk" << "GET" << "/attendance?from=2026-12-01&to=2026-12-07" << 403;
        // The body sent is an empty object, yet 403 is expected: the right to add is judged before
        // the content.
        QTest::newRow("receptionist adds") << "desk" << "POST" << "/attendance" << 403;
        QTest::newRow("manager lists") << "manager" << "GET" << "/attendance?from=2026-12-01&to=2026-12-07" << 200;
        QTest::newRow("manager, bad range") << "manager" << "GET" << "/attendance?from=2026-12-07&to=x" << 400;
        QTest::newRow("manager, unknown record") << "manager" << "GET" << "/attendance/999999/history" << 404;
    }
    void byCaller() {
        QFETCH(QString, who);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        const std::string token = tokenOf(who == "desk" ? demo().receptionistEmail : demo().managerEmail);
        // Every method gets the same "{}" body, so the rows differ only in caller, method and
        // path.
        QCOMPARE(client().send(method.toStdString(), b() + path.toStdString(), "{}", token).status, status);
    }

    // The demo has weeks of attendance with late days and corrections.
    void demoHistory() {
        const std::string owner = tokenOf(demo().ownerEmail);
        Answer list = client().get(b() + "/attendance?from=" + lastYear() + "&to=" + nextWeek() + "&branchId=" + branch(0), owner);
        QVERIFY(list.json["records"].size() > 100);
        int late = 0, corrected = 0, open = 0;
        for (const Json& r : list.json["records"]) {
            late += r["late"].get<bool>();
            corrected += r["corrected"].get<bool>();
            open += r["open"].get<bool>();
        }
        QVERIFY(late > 5);
        QVERIFY(corrected >= 1);
        // An exact count, unlike the two above, so it also relies on the earlier tests leaving no
        // open record at this branch; the bodies without a check-out in checks_data are all
        // refused.
        QCOMPARE(open, 5); // all five of Indiranagar are in today (Farhan on a break, still in)
    }
};

// The tests need no window, so the main function made here sets up a core application only. The
// moc output is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_GUILESS_MAIN(TestDevServerBackOffice)
#include "test_devserver_back_office.moc"
