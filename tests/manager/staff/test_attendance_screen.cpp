// The attendance page and its record dialog against the stand-in service: the range it starts with, what a
// record's row says, the summary's figures, the export, and the dialog's bodies and refusals.

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/attendance_record_dialog.h"
#include "manager/staff/attendance_records.h"
#include "manager/staff/attendance_screen.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "manager/widgets/row_buttons.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/segmented_choice.h"

#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

using namespace tavimo;
using tavimo::test::run;

namespace {

// Text that is not valid JSON gives an empty object here instead of an error, so a typing slip in
// a row shows up as wrong texts in the comparison.
QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// What a dialog opened without waiting leaves behind. The answer is written before done is set, so
// a test that has waited for done may read it; an unset answer on its own does not tell an open
// dialog from a closed one.
struct Opened {
    bool done = false;
    std::optional<bool> answer;
};

// Tests call this without awaiting it: a QCoro task starts at once and runs to its first
// suspension, so the dialog can be looked up right after the call. The coroutine later writes
// through the pointer, so a test must see done before its Opened goes out of scope. The record is
// taken by value and lives in the coroutine's own frame.
QCoro::Task<void> openRecord(QWidget* context, std::optional<QJsonObject> record, Opened* out) {
    out->answer = co_await AttendanceRecordDialog::open(context, std::move(record));
    out->done = true;
}

}  // namespace

class TestAttendanceScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // One server for all the cases: rows that one case writes to its store are still there for the
    // cases after it.
    std::unique_ptr<test::TestServer> server;

    // Adding the page to the scope's layout gives it a parent, which owns it; callers hold a plain
    // pointer and must not delete it.
    AttendanceScreen* showPage(test::SignedIn& app, bool dark = false) {
        app.window(dark, QSize(1180, 860));
        auto* page = new AttendanceScreen(app.scope());
        app.scope()->layout()->addWidget(page);
        return page;
    }

private slots:
    void initTestCase() {
        // Times read as the salon's own clock reads them.
        qputenv("TZ", "Asia/Kolkata");
        // Makes the C library take in the zone just set. Kolkata is UTC+5:30 all year, so the
        // expected texts below hold on a machine in any zone: 03:35 UTC reads 9:05.
        tzset();
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }

    void recordTexts_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("worked");
        QTest::addColumn<QString>("line");
        // The open flag wins over the minutes: 125 would otherwise read as 2h 5m. A null planned
        // start gives "day off", and a narrow no-break space (U+202F) stands before AM and PM.
        QTest::newRow("open: on shift, no check-out")
            << R"({"open":true,"workedMinutes":125,"clockInAt":"2026-12-14T03:35:00Z","clockOutAt":null,"plannedStart":null})"
            << "On shift" << "In 9:05\u202fAM · Out — · day off";
        // The last value below the hour, still written with "0h". 9:00 to 10:14 is 74 minutes,
        // less 15 of breaks leaves the 59 given; the shift from 04:30 to 13:30 UTC reads 10:00 to
        // 7:00.
        QTest::newRow("59 minutes, breaks")
            << R"({"open":false,"workedMinutes":59,"breakMinutes":15,"clockInAt":"2026-12-14T03:30:00Z","clockOutAt":"2026-12-14T04:44:00Z","plannedStart":"2026-12-14T04:30:00Z","plannedEnd":"2026-12-14T13:30:00Z"})"
            << "0h 59m" << "In 9:00\u202fAM · Out 10:14\u202fAM · shift 10:00\u202fAM–7:00\u202fPM · breaks 15 min";
        // At exactly 60 the hour turns over and the minutes stay as "0m". Breaks of 0 leave their
        // part out of the line altogether.
        QTest::newRow("60 minutes, no breaks")
            << R"({"open":false,"workedMinutes":60,"breakMinutes":0,"clockInAt":"2026-12-14T03:30:00Z","clockOutAt":"2026-12-14T04:30:00Z","plannedStart":null})"
            << "1h 0m" << "In 9:00\u202fAM · Out 10:00\u202fAM · day off";
    }
    void recordTexts() {
        QFETCH(QString, record);
        QFETCH(QString, worked);
        QFETCH(QString, line);
        const QJsonObject r = json(record);
        QCOMPARE(AttendanceRecordModel::workedText(r), worked);
        QCOMPARE(AttendanceRecordModel::line(r), line);
    }

    // Seven calendar days ending today; the records, then the summary with hours to one decimal.
    void pageRecordsSummaryAndExport() {
        test::SignedIn owner(*server);
        for (bool dark : {false, true}) {
            AttendanceScreen* page = showPage(owner, dark);
            // Both ends count, so seven days reach back six: a range ending on the 14th starts on
            // the 8th.
            QCOMPARE(page->from(), Clock::now().date().addDays(-6));
            QCOMPARE(page->exportName(), QStringLiteral("tavimo-attendance-%1-%2.csv")
                                             .arg(page->from().toString(Qt::ISODate), page->to().toString(Qt::ISODate)));
            // The list appears once the service has answered, so it is waited for, not expected at
            // once.
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QListView*>(QStringLiteral("records")), 5000);
            QVERIFY(page->findChild<QListView*>(QStringLiteral("records"))->model()->rowCount() > 5);
            QVERIFY(page->findChild<QPushButton*>(QStringLiteral("addRecord")));
            // Lets the event loop run, so that pending layout and painting are done before the
            // picture is taken.
            QTest::qWait(50);
            test::saveShot(page->window(), dark ? QStringLiteral("attendance-dark") : QStringLiteral("attendance"));
            page->setSummary(true);
            // Checked with no wait in between: the key has to change with the switch itself, while
            // the table may come later.
            QCOMPARE(page->bodyKey(), QStringLiteral("s0"));
            QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QTableView*>(QStringLiteral("summary")), 5000);
            QAbstractItemModel* model = page->findChild<QTableView*>(QStringLiteral("summary"))->model();
            QVERIFY(model->rowCount() >= 5);
            const QString hours = model->index(0, 2).data().toString();
            // Everything after the first point must be a single character: "7.5" passes, "7.50"
            // and "8" fail.
            QVERIFY2(hours.contains(QLatin1Char('.')) && hours.section(QLatin1Char('.'), 1).size() == 1, qPrintable(hours));
            QTest::qWait(50);
            test::saveShot(page->window(), dark ? QStringLiteral("attendance-summary-dark") : QStringLiteral("attendance-summary"));
        }

        AttendanceScreen* page = showPage(owner);
        QTemporaryDir dir;
        // The fake file plugin answers with this path in place of a person choosing one, and keeps
        // the name it was offered for the check below.
        plugins.files.answer = dir.filePath(QStringLiteral("out.csv"));
        // run returns when the export has finished, so the file can be opened straight away.
        run(page->exportCsv());
        QCOMPARE(plugins.files.suggestedNames.last(), page->exportName());
        QFile saved(dir.filePath(QStringLiteral("out.csv")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("date,employee,branch"));
        // A failed export saves nothing.
        QFile::remove(dir.filePath(QStringLiteral("out.csv")));
        // The range ends before it starts. The first export's file had to be removed beforehand,
        // or it would still be found below and look like the result of this one.
        page->setRange(QDate(2026, 12, 10), QDate(2024, 1, 1));  // the service refuses it
        run(page->exportCsv());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
    }

    // A new record saved unchanged: today 09:00 local as UTC, no check-out, no employee: the service's words show.
    void addRecordDialog() {
        test::SignedIn owner(*server);
        owner.window(false, QSize(1180, 860));
        Opened opened;
        openRecord(owner.scope(), std::nullopt, &opened);
        auto* dialog = owner.scope()->window()->findChild<AttendanceRecordDialog*>();
        QVERIFY(dialog);
        const QJsonObject body = dialog->requestBody();
        // 9:00 in Kolkata is 03:30 UTC, so on 14 December the body must carry
        // "2026-12-14T03:30:00.000Z", milliseconds included.
        QCOMPARE(body.value(QStringLiteral("clockInAt")).toString(),
                 QDateTime(Clock::now().date(), QTime(9, 0)).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
        // A missing key reads as undefined, which is not null, so these two checks require the
        // keys to be sent with an explicit null.
        QVERIFY(body.value(QStringLiteral("clockOutAt")).isNull());
        QVERIFY(body.value(QStringLiteral("employeeId")).isNull());
        QCOMPARE(body.value(QStringLiteral("reason")).toString(), QString());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("clockOut"))->text(), QStringLiteral("Still on shift"));
        QTest::qWait(50);
        test::saveShot(owner.scope()->window(), QStringLiteral("attendance-record-dialog"));
        run(dialog->save());
        // Every problem of the form shows at once; after the salon's midnight 9:00 also lies in the future.
        QVERIFY2(dialog->error().startsWith(QStringLiteral("Choose the employee.")), qPrintable(dialog->error()));
        // A refused save keeps the dialog open and its coroutine suspended.
        QVERIFY(!opened.done);
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
    }

    // The reason is measured without its outer blanks: five blanks count as none, and "  abc "
    // counts as three. Refused rows leave their record in the shared store, so the rows use
    // different days and their records do not overlap.
    void deleteReasons_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("day");
        QTest::newRow("two letters") << "ab" << false << "2025-03-04";
        QTest::newRow("blanks") << "     " << false << "2025-03-05";
        QTest::newRow("three letters in blanks") << "  abc " << true << "2025-03-06";
    }
    void deleteReasons() {
        QFETCH(QString, reason);
        QFETCH(bool, deleted);
        QFETCH(QString, day);
        test::SignedIn owner(*server);
        owner.window();
        // The record is really created first, so that the delete has an existing id to act on.
        const QJsonObject made = run(owner.api().post(owner.state().b() + QStringLiteral("/attendance"),
                                                      QJsonObject{{"employeeId", 1},
                                                                  {"clockInAt", day + "T04:30:00Z"},
                                                                  {"clockOutAt", day + "T12:30:00Z"},
                                                                  {"reason", ""}}));
        QJsonObject record{{"id", made.value("record").toObject().value("id")},
                           {"employeeName", "Neha Kapoor"},
                           {"clockInAt", day + "T04:30:00Z"},
                           {"clockOutAt", day + "T12:30:00Z"}};
        Opened opened;
        openRecord(owner.scope(), record, &opened);
        auto* dialog = owner.scope()->window()->findChild<AttendanceRecordDialog*>();
        QVERIFY(dialog);
        // The search gives no name, so it relies on the reason being the first line edit found in
        // the dialog.
        dialog->findChild<QLineEdit*>()->setText(reason);
        run(dialog->remove());
        if (deleted) {
            QTRY_VERIFY(opened.done);
            QCOMPARE(opened.answer, std::optional<bool>(true));
        } else {
            QCOMPARE(dialog->error(), QStringLiteral("Give a reason first."));
            // The refusal leaves the dialog open; it is closed here so that the coroutine finishes
            // while opened still exists.
            DialogHost::dismiss(dialog);
            QTRY_VERIFY(opened.done);
        }
    }

    // The row's "History" and "Correct" from the keyboard: the list takes the focus, Right rings "History"
    // (painted), Right again "Correct", Enter opens the record's correction.
    void keyboardReachesTheButtons() {
        test::SignedIn owner(*server);
        AttendanceScreen* page = showPage(owner);
        QListView* view = nullptr;
        // The assignment is part of the condition, so view is looked up again at every try until
        // the list exists.
        QTRY_VERIFY_WITH_TIMEOUT((view = page->findChild<QListView*>(QStringLiteral("records"))), 5000);
        QTRY_VERIFY(view->isVisible() && view->model()->rowCount() > 0);
        view->window()->activateWindow();
        // A widget has keyboard focus only in an active window; without this wait the focus check
        // below could fail.
        QVERIFY(QTest::qWaitForWindowActive(view->window()));
        view->setFocus(Qt::TabFocusReason);
        QVERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_Down);
        const QModelIndex current = view->currentIndex();
        QVERIFY(current.isValid());
        auto* delegate = static_cast<AttendanceRecordDelegate*>(view->itemDelegate());
        // Three pixels more on all sides, so that a ring drawn just outside the button falls
        // within the compared picture.
        const QRect history = delegate->historyRect(view->visualRect(current)).adjusted(-3, -3, 3, 3);
        const QImage before = view->viewport()->grab(history).toImage();
        QTest::keyClick(view, Qt::Key_Right);
        // The delegate counts buttons from 0: "History" is 0 and "Correct" is 1. The ring's state
        // changes with the key press, but its painting follows later, hence the repeated grab on
        // the next line.
        QCOMPARE(delegate->buttons()->ringed(current), 0);
        QTRY_VERIFY(view->viewport()->grab(history).toImage() != before);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(delegate->buttons()->ringed(current), 1);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(DialogHost::of(page)->topContent());
        QWidget* content = DialogHost::of(page)->topContent();
        // The host's top content may be the record dialog itself or a frame around it; both are
        // accepted.
        QVERIFY(content->objectName() == QLatin1String("attendanceRecordDialog") ||
                content->findChild<QWidget*>(QStringLiteral("attendanceRecordDialog")));
    }

    // Without attendance.manage: no "Add record"; History and Export CSV stay.
    void withoutManage() {
        {
            // The lock lives only in this block: the service needs the store to answer, so it must
            // be free before the sign-in below. The insert gives the role the right to view
            // employees and does nothing if it already has it.
            auto lock = server->server().store().lock();
            lock.db().run("INSERT OR IGNORE INTO role_permissions (role_id, permission) SELECT id, 'employees.view' FROM roles "
                          "WHERE code = 'front_desk_lead'");
        }
        test::SignedIn lead(*server, {.login = QStringLiteral("farah@glowgrace.example")});
        AttendanceScreen* page = showPage(lead);
        QVERIFY(!page->findChild<QPushButton*>(QStringLiteral("addRecord")));
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("exportCsv")));
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QListView*>(QStringLiteral("records")), 5000);
    }
};

QTEST_MAIN(TestAttendanceScreen)
#include "test_attendance_screen.moc"
