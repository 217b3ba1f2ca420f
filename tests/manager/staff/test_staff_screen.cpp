// The Staff page and the employee dialog against the stand-in service: what a card says, what the user may
// do, check-in from the card, and the dialog's calls in their order with what they send — including a save
// that fails half-way and one whose dialog was closed before its sign-in arrived.

#include "api/api_client.h"
#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/employee_dialog.h"
#include "manager/staff/staff_card.h"
#include "manager/staff/staff_screen.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "platform/reduce_motion.h"
#include "support/screen_fixture.h"
#include "support/fake_plugins.h"
#include "support/seen.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tavimo;
using tavimo::test::run;

namespace {

// A literal that does not parse gives an empty object, not an error, so a typo in a data row shows
// up as a card built from a record with no keys.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

using tavimo::test::click;
using tavimo::test::shown;

// What openInto writes back. done is needed beside answer because an empty answer is both the
// starting value and what a dismissed dialog gives. It lives in the test's own frame while the
// coroutine holds a raw pointer to it, so a test waits for done before it returns.
struct Opened {
    bool done = false;
    std::optional<bool> answer;
};

// Lets a plain test slot follow an awaited dialog by polling. A QCoro task starts running as soon
// as it is called and goes on when the returned Task is dropped, so the caller need not keep it.
// The employee and the callback are taken by value because the coroutine outlives the call. answer
// is written before done, so whoever sees done may read answer.
QCoro::Task<void> openInto(QWidget* context, std::optional<QJsonObject> employee, Opened* out,
                           std::function<void()> late = {}) {
    out->answer = co_await EmployeeDialog::open(context, std::move(employee), std::move(late));
    out->done = true;
}

}  // namespace

class TestStaffScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    std::unique_ptr<test::TestServer> server;
    std::unique_ptr<test::SignedIn> app;

    // Reads one integer straight from the service's store, so a check is made on what was saved
    // and not on what the page shows. A query that yields no integer gives -1, which no COUNT can
    // equal. The lock is held only for the call, leaving the service free to answer the next
    // request.
    std::int64_t count(const QString& sql) {
        auto lock = server->server().store().lock();
        return lock.db().integer(sql.toStdString()).value_or(-1);
    }
    // Lists the writes the service received, in order, as method, rest of the path and status.
    // With "/employees", a POST to the list itself reads "POST  201", with two blanks because
    // nothing follows the path part, and a write to employee 9's shifts reads "PUT /9/shifts 200".
    // GETs are left out so that loading lists does not disturb the expected order. Requests count
    // from the last clearRequests.
    QStringList callsSince(const QString& pathPart) {
        QStringList calls;
        for (const auto& r : server->requests())
            if (r.path.contains(pathPart) && r.method != QStringLiteral("GET"))
                calls << r.method + QLatin1Char(' ') + r.path.section(pathPart, 1) + QLatin1Char(' ') + QString::number(r.status);
        return calls;
    }
    // Puts a new page into the scope's layout and gives its first load up to five seconds. The
    // outcome of the wait is not checked here, so callers still poll for the cards they need. The
    // window has to be made first, as the callers do.
    StaffScreen* showPage(QWidget* top) {
        auto* page = new StaffScreen(app->scope());
        app->scope()->layout()->addWidget(page);
        Loader* loader = page->loader();
        // Waits only while the spinner is up: a loader that had already settled would not signal
        // again, and the spy would sit out its full five seconds.
        if (loader->view() == Loader::View::Spinner) {
            QSignalSpy settled(loader, &Loader::settled);
            settled.wait(5000);
        }
        (void)top;
        return page;
    }
    // Starts the dialog and hands it back once its first service chip is visible, which means its
    // services have arrived and the form can be filled in. The dialog is looked up right after
    // openInto returns, so this relies on the coroutine having created it before its first
    // suspension. Null means no dialog came up; if only the chips are late, the dialog is still
    // returned and the test's own checks decide.
    EmployeeDialog* openDialog(QWidget* context, std::optional<QJsonObject> employee, Opened* opened,
                               std::function<void()> late = {}) {
        openInto(context, std::move(employee), opened, std::move(late));
        auto* dialog = context->window()->findChild<EmployeeDialog*>();
        if (dialog)
            (void)QTest::qWaitFor(
                [dialog] {
                    const auto chips = dialog->findChildren<QPushButton*>(QStringLiteral("serviceChip"));
                    return !chips.isEmpty() && chips.first()->isVisible();
                },
                5000);
        return dialog;
    }
    // Visibility is tested because a credentials dialog that was closed can stay in the widget
    // tree until it is deleted. Null when none is in view, so tests use it both to wait for the
    // dialog and to wait for it to go.
    QWidget* credentialsShown(QWidget* top) {
        QWidget* found = nullptr;
        for (QWidget* w : top->findChildren<QWidget*>(QStringLiteral("credentialsDialog")))
            if (w->isVisible())
                found = w;
        return found;
    }

private slots:
    // One service serves the whole class and its store is not reset between tests, so what a test
    // adds is there for those after it. Slots run in the order they are declared: pageAndCheckIn
    // expects exactly five cards, so tests that add employees have to stay below it, and those
    // compare counts with one taken beforehand.
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }
    // A new sign-in for each test, on the shared service. cleanup has to drop the old one:
    // assigning here builds the new object before the old is destroyed, so without the reset two
    // signed-in apps would exist side by side.
    void init() { app = std::make_unique<test::SignedIn>(*server, test::SignedIn::Options{.answerTimeout = 5000}); }
    void cleanup() { app.reset(); }

    // Check-in is offered for "off_shift" and not for "available" or for a status the page has no
    // name for. The percentage is shown as it was sent, so "12.50" keeps its last zero and "10"
    // gains no decimals. The shifts are merely counted: three empty objects read as "3 shifts a
    // week", and an empty list as opening hours.
    void cardTexts_data() {
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<bool>("checkIn");
        QTest::newRow("no designation, no shifts")
            << R"({"designation":null,"shifts":[],"commissionPercent":"10","workStatus":"off_shift"})" << "Stylist"
            << "Works opening hours · 10% commission" << true;
        // An empty designation is not the same as a null one. Null falls back to "Stylist", while
        // "" is kept as it is, so the second line begins with the separator: " · Staff mode".
        QTest::newRow("empty designation with a sign-in, home visits")
            << R"({"designation":"","hasLogin":true,"shifts":[{},{},{}],"commissionPercent":"12.50","homeService":true,"workStatus":"available"})"
            << " · Staff mode" << "3 shifts a week · 12.50% commission · home visits" << false;
        QTest::newRow("a status the page does not name")
            << R"({"designation":"Barber","shifts":[],"commissionPercent":"0","workStatus":"lunch"})" << "Barber"
            << "Works opening hours · 0% commission" << false;
    }
    void cardTexts() {
        QFETCH(QString, employee);
        QFETCH(QString, second);
        QFETCH(QString, footer);
        QFETCH(bool, checkIn);
        const QJsonObject record = json(employee.toUtf8().constData());
        QCOMPARE(StaffCard::secondLine(record), second);
        QCOMPARE(StaffCard::footer(record), footer);
        QCOMPARE(StaffCard::offersCheckIn(record), checkIn);
    }

    // A service the list does not know reads "?"; the chips keep the employee's order.
    void serviceChips() {
        const QJsonObject record = json(R"({"name":"Asha","services":[{"serviceId":2},{"serviceId":77},{"serviceId":1}]})");
        // The record asks for 2, 77, 1 and the list holds 1 and 2. Chips sorted by id would start
        // with Haircut, and chips that skipped the unknown service would be two instead of three,
        // so the comparison below catches both. With the last argument left empty the card is
        // expected to have no menu button.
        StaffCard card(record, {{1, QStringLiteral("Haircut")}, {2, QStringLiteral("Beard trim")}}, {});
        QStringList chips;
        for (QPushButton* chip : card.findChildren<QPushButton*>(QStringLiteral("serviceChip")))
            chips << chip->text();
        QCOMPARE(chips, QStringList({QStringLiteral("Beard trim"), QStringLiteral("?"), QStringLiteral("Haircut")}));
        QVERIFY(!card.menuButton());
    }

    // The owner sees the branch's people; a service the list does not know reads "?"; check-in from the menu.
    void pageAndCheckIn() {
        // The two themes are gone through for the saved pictures and the card count. The menu
        // steps below use a window and page made anew, so they do not depend on which theme came
        // last.
        for (bool dark : {false, true}) {
            QWidget* top = app->window(dark, QSize(1180, 860));
            StaffScreen* page = showPage(top);
            QTRY_COMPARE_WITH_TIMEOUT(page->findChildren<StaffCard*>().size(), qsizetype(5), 5000);
            QVERIFY(shown(page, QStringLiteral("addEmployee")));
            QTest::qWait(50);
            test::saveShot(top, dark ? QStringLiteral("staff-page-dark") : QStringLiteral("staff-page"));
        }
        QWidget* top = app->window(false, QSize(1180, 860));
        StaffScreen* page = showPage(top);
        StaffCard* farhan = nullptr;
        StaffCard* lakshmi = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChildren<StaffCard*>().isEmpty(), 5000);
        // The cards are picked by accessible name, so the test does not depend on the order in
        // which the page lists people.
        for (StaffCard* card : page->findChildren<StaffCard*>()) {
            if (card->accessibleName() == QStringLiteral("Farhan Ali"))
                farhan = card;
            if (card->accessibleName() == QStringLiteral("Lakshmi Pillai"))
                lakshmi = card;
        }
        QVERIFY(farhan && lakshmi);
        QCOMPARE(farhan->findChild<QLabel*>(QStringLiteral("secondLine"))->text(), QStringLiteral("Stylist"));

        // Lakshmi is on shift: the one entry checks her out, the page says so and the list comes again.
        QMenu* menu = lakshmi->menu();
        QCOMPARE(menu->actions().size(), qsizetype(1));
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Check out now"));
        // The page changes its loader key when it wants the list again, so a changed key is the
        // sign that the check-out was accepted. The key must be read before the trigger, or the
        // change could be missed. Only after it does the query below look for an attendance row
        // that is still open.
        const QString key = page->loaderKey();
        menu->actions().first()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(page->loaderKey() != key, 5000);
        QCOMPARE(count("SELECT COUNT(*) FROM attendance_records a JOIN employees e ON e.id = a.employee_id "
                       "WHERE e.name = 'Lakshmi Pillai' AND a.clock_out_at IS NULL"),
                 0);
        // Twice is refused by the service: the note says so and the list stays.
        QTRY_VERIFY_WITH_TIMEOUT(page->loader()->view() == Loader::View::Page, 5000);
        // Read once the reload has finished, so that the first check-out's own reload cannot be
        // mistaken for one caused by the second.
        const QString again = page->loaderKey();
        // The page is asked directly for the same check-out a second time, without going through a
        // card's menu. run returns when the request is over, so an unchanged key afterwards shows
        // that the refusal caused no reload, and no further waiting is needed.
        run(page->clock(lakshmi ? QJsonObject{{"id", int(count("SELECT id FROM employees WHERE name = 'Lakshmi Pillai'"))},
                                              {"name", "Lakshmi Pillai"}}
                                : QJsonObject(),
                        false));
        QCOMPARE(page->loaderKey(), again);
    }

    // Without employees.manage nothing opens or adds; without attendance.manage no menu.
    void withoutPermissions() {
        test::SignedIn lead(*server, {.login = QStringLiteral("farah@glowgrace.example")});
        // Guards the test itself: if this role held employees.manage, the missing Add button and
        // menu below would be wrong expectations.
        QVERIFY(!lead.state().can(QStringLiteral("employees.manage")));
        {
            // Front desk lead sees the staff but may change nothing there.
            auto lock = server->server().store().lock();
            lock.db().run("INSERT INTO role_permissions (role_id, permission) SELECT id, 'employees.view' FROM roles "
                          "WHERE code = 'front_desk_lead'");
        }
        // The app goes by the permissions it fetched at sign-in, so the row just inserted has no
        // effect until the business is loaded again.
        run(lead.state().reloadBusiness());
        QWidget* top = lead.window();
        auto* page = new StaffScreen(lead.scope());
        lead.scope()->layout()->addWidget(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChildren<StaffCard*>().isEmpty(), 5000);
        QVERIFY(!shown(page, QStringLiteral("addEmployee")));
        StaffCard* card = page->findChildren<StaffCard*>().first();
        QVERIFY(!card->menuButton());
        // The click lands inside the card, near its corner. The short wait gives a dialog time to
        // appear; checking at once could pass simply because it had not opened yet.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::qWait(50);
        QVERIFY(!top->findChild<EmployeeDialog*>());
        // The added permission is taken out again because later tests share this store.
        auto lock = server->server().store().lock();
        lock.db().run("DELETE FROM role_permissions WHERE permission = 'employees.view' AND role_id IN "
                      "(SELECT id FROM roles WHERE code = 'front_desk_lead')");
    }

    // The salary as sent; one that does not read as an amount is refused under its input and nothing is
    // sent (it would clear the stored salary).
    void salaryBody_data() {
        // Commas and blanks are dropped and the amount is written with two decimals, so " 1 200.5
        // " is sent as "1200.50". An empty input and an unreadable one both give null in the body;
        // the refused column is what tells "no salary" from "not an amount". Twelve thousand
        // million, at eleven digits, is already too long, and a third decimal is refused instead
        // of rounded.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");  // "null" for none
        QTest::addColumn<bool>("refused");
        QTest::newRow("grouped") << "15,000" << "15000.00" << false;
        QTest::newRow("blanks") << " 1 200.5 " << "1200.50" << false;
        QTest::newRow("empty") << "" << "null" << false;
        QTest::newRow("blanks only") << "   " << "null" << false;
        QTest::newRow("eleven digits") << "12345678901" << "null" << true;
        QTest::newRow("three decimals") << "1.234" << "null" << true;
        QTest::newRow("letters") << "abc" << "null" << true;
        QTest::newRow("a written amount") << "25000/-" << "null" << true;
    }
    void salaryBody() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(bool, refused);
        app->window();
        Opened opened;
        EmployeeDialog* dialog = openDialog(app->scope(), std::nullopt, &opened);
        QVERIFY(dialog);
        shown<QLineEdit>(dialog, QStringLiteral("Fixed salary (₹, optional)"))->setText(typed);
        const QJsonObject body = dialog->commonBody();
        const QJsonValue salary = body.value(QStringLiteral("salaryAmount"));
        // toString on a null value gives an empty string, so null is spelled out; otherwise a
        // salary sent as "" would pass for none.
        QCOMPARE(salary.isNull() ? QStringLiteral("null") : salary.toString(), sent);
        // What an otherwise untouched form sends: a commission of "0" and a monthly period, but no
        // phone key at all, not even an empty one.
        QCOMPARE(body.value(QStringLiteral("commissionPercent")).toString(), QStringLiteral("0"));
        QCOMPARE(body.value(QStringLiteral("salaryPeriod")).toString(), QStringLiteral("monthly"));
        QVERIFY(!body.contains(QStringLiteral("phone")));
        QCOMPARE(EmployeeDialog::salaryRefusal(typed, QStringLiteral("INR")).has_value(), refused);
        if (refused) {
            // The name is filled in so that the salary is the only thing left to refuse. The
            // requests are cleared next, so that a write found afterwards can only come from this
            // press of Save.
            shown<QLineEdit>(dialog, QStringLiteral("Name"))->setText(QStringLiteral("Ritu Joshi"));
            server->clearRequests();
            QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("confirm"))));
            FormField* field = nullptr;
            for (FormField* f : dialog->findChildren<FormField*>())
                if (f->label() == QStringLiteral("Fixed salary (₹, optional)"))
                    field = f;
            QVERIFY(field);
            QCOMPARE(field->error(), EmployeeDialog::salaryNotAnAmount);
            QVERIFY(shown<QPushButton>(dialog, QStringLiteral("confirm"))->isEnabled());
            // Gives a request sent by mistake time to reach the service; an empty list checked at
            // once would prove little. done is still false, so the dialog has stayed open for the
            // amount to be corrected.
            QTest::qWait(50);
            QCOMPARE(callsSince(QStringLiteral("/employees")), QStringList());
            QVERIFY(!opened.done);
        }
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
    }

    // A new employee with an e-mail sign-in and the default schedule: POST then PUT shifts; the credentials
    // show once the dialog has closed.
    void newEmployeeWithSignIn() {
        QWidget* top = app->window(false, QSize(1180, 900));
        Opened opened;
        EmployeeDialog* dialog = openDialog(app->scope(), std::nullopt, &opened);
        QVERIFY(dialog);
        shown<QLineEdit>(dialog, QStringLiteral("Name"))->setText(QStringLiteral("Ritu Joshi"));
        shown<QLineEdit>(dialog, QStringLiteral("Phone"))->setText(QStringLiteral("9845077711"));
        // The default commission is removed, leaving the input blank. The store is expected to
        // hold 0 for this employee in the end, so a blank commission counts as none and is not
        // refused.
        shown<QLineEdit>(dialog, QStringLiteral("Commission %"))->clear();
        // Blanks are typed around the address on purpose. The user row and the credentials dialog
        // are both checked for the address without them, so it has to be trimmed before it is
        // stored.
        shown<QLineEdit>(dialog, QStringLiteral("Staff mode sign-in: username or email (optional)"))
            ->setText(QStringLiteral("  ritu@glowgrace.example "));
        QVERIFY(click(dialog->findChildren<QPushButton*>(QStringLiteral("serviceChip")).first()));
        shown<QCheckBox>(dialog, QStringLiteral("customShifts"))->click();
        QVERIFY(dialog->customShifts());
        // Turning the schedule on fills in six days. Ticking Sunday adds weekday 7 at the end, and
        // the store must then hold 6 + 1 = 7 shift rows.
        QCOMPARE(dialog->shiftsBody().size(), 6);  // Monday to Saturday
        QTRY_VERIFY(shown<QCheckBox>(dialog, QStringLiteral("Sun")));
        shown<QCheckBox>(dialog, QStringLiteral("Sun"))->click();
        QCOMPARE(dialog->shifts().last().weekday, 7);
        QTest::qWait(30);
        test::saveShot(top, QStringLiteral("employee-dialog-new"));

        server->clearRequests();
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("confirm"))));
        QTRY_VERIFY_WITH_TIMEOUT(opened.done, 8000);
        QCOMPARE(opened.answer, std::optional<bool>(true));
        // Exactly two writes are expected although a service chip was ticked too: for a new
        // employee there is no separate PUT for services. The new employee has the highest id, so
        // MAX(id) gives the one in the path of the second call.
        QCOMPARE(callsSince(QStringLiteral("/employees")),
                 QStringList({QStringLiteral("POST  201"), QStringLiteral("PUT /%1/shifts 200")
                                                              .arg(count("SELECT MAX(id) FROM employees"))}));
        QCOMPARE(count("SELECT COUNT(*) FROM employee_shifts WHERE employee_id = (SELECT MAX(id) FROM employees)"), 7);
        QCOMPARE(count("SELECT COUNT(*) FROM users WHERE email = 'ritu@glowgrace.example'"), 1);
        QCOMPARE(count("SELECT commission_percent FROM employees WHERE name = 'Ritu Joshi'"), 0);

        // Waited for separately, because the dialog's answer arrives first and the credentials are
        // shown after it has closed.
        QTRY_VERIFY_WITH_TIMEOUT(credentialsShown(top), 5000);
        QWidget* credentials = credentialsShown(top);
        QCOMPARE(credentials->findChild<QLabel*>(QStringLiteral("login"))->text(), QStringLiteral("ritu@glowgrace.example"));
        QVERIFY(credentials->findChild<QLabel*>(QStringLiteral("temporaryPassword"))->text().size() >= 12);
        test::saveShot(top, QStringLiteral("credentials"));
        QVERIFY(click(credentials->findChild<QPushButton*>(QStringLiteral("done"))));
        QTRY_VERIFY(!credentialsShown(top));
    }

    // A save that fails at its last step keeps the new employee: the next Save edits it (no second
    // employee, no second sign-in) and the sign-in already made is shown at once, never lost. The schedule
    // has no input of its own, so the service's text about it is said in the note.
    void failedStepThenRetry() {
        QWidget* top = app->window(false, QSize(1180, 900));
        // Counts the calls of the callback handed to the dialog. It is how the opener hears of a
        // change while the dialog has not yet given an answer.
        int late = 0;
        Opened opened;
        EmployeeDialog* dialog = openDialog(app->scope(), std::nullopt, &opened, [&late] { ++late; });
        shown<QLineEdit>(dialog, QStringLiteral("Name"))->setText(QStringLiteral("Kavya Rao"));
        shown<QLineEdit>(dialog, QStringLiteral("Staff mode sign-in: username or email (optional)"))
            ->setText(QStringLiteral("kavya.r"));
        dialog->setCustomShifts(true);
        // Only the schedule is wrong. The employee and the sign-in are accepted by the POST, and
        // the PUT of the shifts that follows is the step that fails.
        dialog->setTime(2, false, QStringLiteral("09:00"));  // Tuesday ends before it starts
        const std::int64_t before = count("SELECT COUNT(*) FROM employees");
        server->clearRequests();
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("confirm"))));
        QTRY_VERIFY_WITH_TIMEOUT(credentialsShown(top), 8000);
        QVERIFY(!opened.done);
        // The callback has run once while done is still false: the employee exists from now on,
        // although the dialog remains open for another try.
        QCOMPARE(late, 1);
        QCOMPARE(NoteHost::of(top)->currentText(), QStringLiteral("Tuesday: the shift must end after it starts."));
        QVERIFY(dialog->employeeId().has_value());
        // Read now: once the retry succeeds the dialog closes and is gone.
        const QString id = QString::number(*dialog->employeeId());
        // The sign-in was made by the first Save, so its input is locked and the retry cannot ask
        // for a second one.
        QVERIFY(!shown<QLineEdit>(dialog, QStringLiteral("Staff mode sign-in: username or email (optional)"))->isEnabled());
        QVERIFY(click(credentialsShown(top)->findChild<QPushButton*>(QStringLiteral("done"))));
        QTRY_VERIFY(!credentialsShown(top));

        dialog->setTime(2, false, QStringLiteral("19:00"));
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("confirm"))));
        QTRY_VERIFY_WITH_TIMEOUT(opened.done, 8000);
        // The requests were not cleared between the two presses, so both saves are in the list.
        // The first is the POST and the shifts refused with 422. The second finds an employee id
        // and therefore sends a PATCH, the services and the shifts, all to that same id. One
        // employee more than before confirms that nothing was added twice.
        QCOMPARE(callsSince(QStringLiteral("/employees")),
                 QStringList({QStringLiteral("POST  201"), QStringLiteral("PUT /%1/shifts 422").arg(id),
                              QStringLiteral("PATCH /%1 200").arg(id), QStringLiteral("PUT /%1/services 200").arg(id),
                              QStringLiteral("PUT /%1/shifts 200").arg(id)}));
        QCOMPARE(count("SELECT COUNT(*) FROM employees"), before + 1);
        QVERIFY(!credentialsShown(top));
    }

    // In the smallest window, Save pressed from the keyboard on a week the service refuses: its text stands
    // under the week, in sight; the dialog does not jump to the top to select the Name.
    void refusedWeekShownUnderIt() {
        QWidget* top = app->window(false, QSize(1100, 680));
        top->activateWindow();
        // A widget has keyboard focus only in an active window, so without this wait the focus
        // checks below could fail for reasons unrelated to the dialog.
        QVERIFY(QTest::qWaitForWindowActive(top));
        Opened opened;
        EmployeeDialog* dialog = openDialog(app->scope(), std::nullopt, &opened);
        QVERIFY(dialog);
        shown<QLineEdit>(dialog, QStringLiteral("Name"))->setText(QStringLiteral("Kiran Shetty"));
        dialog->setCustomShifts(true);
        dialog->setTime(2, false, QStringLiteral("09:00"));  // Tuesday ends before it starts
        auto* save = shown<QPushButton>(dialog, QStringLiteral("confirm"));
        save->setFocus(Qt::TabFocusReason);
        QVERIFY(save->hasFocus());
        // Space presses the focused button without the mouse, so focus starts on Save. That gives
        // the later check its meaning: Name must not have taken the focus when the refusal came
        // in.
        QTest::keyClick(save, Qt::Key_Space);
        QLabel* week = nullptr;
        // The lookup is repeated until the label is visible, and the assignment keeps the one
        // found. The inner parentheses mark it as an intended assignment, not a comparison.
        QTRY_VERIFY_WITH_TIMEOUT((week = shown<QLabel>(dialog, QStringLiteral("scheduleError"))), 8000);
        QCOMPARE(week->text(), QStringLiteral("Tuesday: the shift must end after it starts."));
        // isVisible is also true for a label scrolled out of sight, so shown is not enough here.
        // This check asks whether the user can really see it, and repeats while the dialog is
        // still scrolling.
        QTRY_VERIFY2(test::seenByUser(week), qPrintable(test::unseen(week)));
        QVERIFY(!shown<QLineEdit>(dialog, QStringLiteral("Name"))->hasFocus());
        test::saveShot(top, QStringLiteral("employee-dialog-refused-week"));
        QVERIFY(!opened.done);
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
    }

    // A refused designation shows the service's text under its input, and nothing is added.
    void refusedDesignation() {
        QWidget* top = app->window(false, QSize(1180, 900));
        Opened opened;
        EmployeeDialog* dialog = openDialog(app->scope(), std::nullopt, &opened);
        QVERIFY(dialog);
        shown<QLineEdit>(dialog, QStringLiteral("Name"))->setText(QStringLiteral("Deepa Iyer"));
        // One character over the limit of 80 named in the refusal.
        shown<QLineEdit>(dialog, QStringLiteral("Designation"))->setText(QString(81, QLatin1Char('x')));
        const std::int64_t before = count("SELECT COUNT(*) FROM employees");
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("confirm"))));
        // The error belongs to the FormField around the input, not to the input, so the test goes
        // up to the parent. The cast gives null if the input is ever nested differently, and the
        // next check stops there.
        auto* designation = qobject_cast<FormField*>(shown<QLineEdit>(dialog, QStringLiteral("Designation"))->parentWidget());
        QVERIFY(designation);
        QTRY_COMPARE(designation->error(), QStringLiteral("At most 80 characters."));
        QCOMPARE(NoteHost::of(top)->currentText(), QStringLiteral("At most 80 characters."));
        QVERIFY(!opened.done);
        QCOMPARE(count("SELECT COUNT(*) FROM employees"), before);
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
    }

    // Closed while its save runs: the save goes on, and the sign-in it made is still shown (it exists nowhere
    // else) and the page hears of it.
    void closedWhileSaving() {
        QWidget* top = app->window(false, QSize(1180, 900));
        int late = 0;
        Opened opened;
        EmployeeDialog* dialog = openDialog(app->scope(), std::nullopt, &opened, [&late] { ++late; });
        shown<QLineEdit>(dialog, QStringLiteral("Name"))->setText(QStringLiteral("Irfan Sheikh"));
        shown<QLineEdit>(dialog, QStringLiteral("Staff mode sign-in: username or email (optional)"))
            ->setText(QStringLiteral("irfan.s"));
        QVERIFY(click(shown<QPushButton>(dialog, QStringLiteral("confirm"))));
        // Dismissed straight after the press, with no wait between, so that the dialog closes
        // before the service's answer has been dealt with.
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
        // An empty answer tells the opener nothing about the new employee. The callback is the
        // only way it learns of the save, so it must have run exactly once by the time the
        // credentials are up.
        QCOMPARE(opened.answer, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(credentialsShown(top), 8000);
        QCOMPARE(late, 1);
        QCOMPARE(credentialsShown(top)->findChild<QLabel*>(QStringLiteral("login"))->text(), QStringLiteral("irfan.s"));
        QVERIFY(click(credentialsShown(top)->findChild<QPushButton*>(QStringLiteral("done"))));
        QTRY_VERIFY(!credentialsShown(top));
    }

    // Editing someone with a schedule: the rows show their days; no sign-in input for one who has a sign-in.
    void editWithSchedule() {
        QWidget* top = app->window(false, QSize(1180, 900));
        // The record comes from the service, as the page would get it, so its shifts and sign-in
        // flag are real ones. The checks below rest on the first employee in the list having six
        // shifts and a sign-in. A branch has to be selected, since branchId is dereferenced.
        const QJsonObject employees = run(app->api().get(app->state().b() + QStringLiteral("/employees"),
                                                         {{QStringLiteral("branchId"), QString::number(*app->state().branchId())}}));
        const QJsonObject neha = employees.value(QStringLiteral("employees")).toArray().first().toObject();
        Opened opened;
        EmployeeDialog* dialog = openDialog(app->scope(), neha, &opened);
        QVERIFY(dialog->customShifts());
        QCOMPARE(dialog->shifts().size(), qsizetype(6));
        QVERIFY(!shown(dialog, QStringLiteral("login")));
        QTRY_VERIFY(shown<QPushButton>(dialog, QStringLiteral("Tue starts")));
        QTest::qWait(30);
        test::saveShot(top, QStringLiteral("employee-dialog-edit"));
        // With the tick removed, the body carries no days although this employee has six. The
        // dialog is then dismissed without saving, so the stored schedule stays as it was.
        shown<QCheckBox>(dialog, QStringLiteral("customShifts"))->click();
        QCOMPARE(dialog->shiftsBody().size(), 0);
        DialogHost::dismiss(dialog);
        QTRY_VERIFY(opened.done);
        QCOMPARE(opened.answer, std::nullopt);
    }
};

// Supplies main with the application object that widgets need. The moc include has to follow the
// class, because a Q_OBJECT class defined in a source file gets its generated code from there.
QTEST_MAIN(TestStaffScreen)
#include "test_staff_screen.moc"
