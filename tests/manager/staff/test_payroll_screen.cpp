// The payroll page against the stand-in service: the month it asks for, the notice line, the row's day
// counts and buttons by status, the edit form's checks and body, the four ways to pay, the payslip handed
// to the print dialog, and working out a month.

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/payroll_list.h"
#include "manager/widgets/list_table.h"
#include "manager/staff/payroll_screen.h"
#include "manager/staff/payroll_text.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "theme/tavimo_theme.h"
#include "widgets/assets.h"
#include "widgets/dialog_host.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QScrollBar>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <ctime>

using namespace tavimo;
using tavimo::test::run;

namespace {

// Text that isn't a JSON object gives an empty object, not a failure, so a typo in a data row
// shows up as missing fields.
QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The names of the buttons a record of `status` shows, in order: a text button's word, an icon's tip.
QStringList buttonsOf(const QString& status) {
    // Only the status decides the names, so callers can check the buttons of a status without a
    // list or a page.
    QStringList names;
    for (const PayrollButton& b : payrollButtons(status))
        names << b.name();
    return names;
}

// The row of the first record whose `key` is `value`, or -1.
int rowWhere(PayrollList* list, const char* key, const QString& value) {
    // The null check sits in the loop's condition, so a list that isn't there yet gives -1 like a
    // value not found. Fields are read with toString(), which gives an empty string for a JSON
    // number, so this finds text fields only. The first match wins.
    for (int i = 0; list && i < list->count(); ++i)
        if (list->model()->row(i).record.value(QLatin1String(key)).toString() == value)
            return i;
    return -1;
}

// Presses a row's painted button with the mouse, as a user would: scrolled into view, moved over, clicked.
bool clickButton(PayrollList* list, int row, PayrollAction action) {
    // Every obstacle is answered with false instead of a failed check: no list, the -1 of
    // rowWhere, a status without this button, or a button out of view. longPayroll relies on that
    // to show that a paid record has no "Remove".
    if (!list || row < 0)
        return false;
    const QString status = list->model()->row(row).status;
    const QList<PayrollButton> buttons = payrollButtons(status);
    // The position found here is used again below as the index into buttonRects, so payrollButtons
    // and the delegate must keep the same order for a status.
    qsizetype at = -1;
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons.at(i).action == action)
            at = i;
    if (at < 0)
        return false;
    QListView* view = list->view();
    const QModelIndex index = list->model()->index(row);
    // Scrolling comes before visualRect, because that rectangle is in viewport coordinates and
    // moves with the scroll position. Measured first, the click would land on another row.
    view->scrollTo(index);
    const QRect rect = list->delegate()->buttonRects(view->visualRect(index), status).at(at);
    // The whole button must be inside the viewport, not just its centre, so a button cut off at
    // the edge counts as not clickable.
    if (!view->viewport()->rect().contains(rect))
        return false;
    // The buttons are painted, not widgets, so the events go to the viewport, where an item view
    // receives its mouse input.
    QTest::mouseMove(view->viewport(), rect.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    return true;
}

// Stands in for the reload that PayrollScreen::build takes. It finishes at once; the co_return is
// what makes it a coroutine with a task to await.
QCoro::Task<void> noReload() { co_return; }

}  // namespace

// Qt Test runs the private slots in the order they are declared, once per row where a matching
// _data slot exists. They share one server and one set of fake plugins, so counts of requests or
// print jobs are compared with a value taken just before the action, not with a fixed number.
class TestPayrollScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Filled in initTestCase, after the time zone and the test environment are set, so it must not
    // be used before that.
    std::unique_ptr<test::TestServer> server;

    // The page opens on the current month, so a test that wants last month calls previousMonth()
    // itself. The layout gives the page a parent, which then owns it; tests must not delete it.
    PayrollScreen* showPage(test::SignedIn& app, bool dark = false) {
        app.window(dark, QSize(1280, 860));
        auto* page = new PayrollScreen(app.scope());
        app.scope()->layout()->addWidget(page);
        return page;
    }
    // The list lives inside the loader's current page and is null while there is none. A reload
    // can put another list in its place, so look it up again after each action that fetches the
    // month.
    static PayrollList* listOf(PayrollScreen* page) {
        auto* loader = page->findChild<Loader*>();
        return loader && loader->page() ? loader->page()->findChild<PayrollList*>() : nullptr;
    }
    // A missing list counts as 0 rows, which lets QTRY_COMPARE keep polling during a load instead
    // of reading through a null pointer.
    static int countOf(PayrollScreen* page) {
        PayrollList* list = listOf(page);
        return list ? list->count() : 0;
    }

private slots:
    void initTestCase() {
        // Set before anything here builds a local time. tzset() makes the C library read the
        // changed variable; without a fixed zone, the dates could depend on the machine running
        // the tests.
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        server = std::make_unique<test::TestServer>();
    }
    // Runs after every test and every data row. Only months() sets the clock, and without this
    // reset the later tests would stay in its last month.
    void cleanup() { Clock::reset(); }

    // The step is the number of months to move from the month of `today`: -1, 0 or 1. The rows
    // cover both ways over a year's end and the leap day.
    void months_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("December 2026") << QDate(2026, 12, 14) << 0 << "2026-12-01" << "2026-12-31";
        QTest::newRow("February of a leap year") << QDate(2028, 2, 10) << 0 << "2028-02-01" << "2028-02-29";
        // Starts on the 31st, the day that goes wrong if a month is stepped by a fixed number of
        // days: the result must still be the whole of December, 1 to 31, in the year before.
        QTest::newRow("back from January 2027") << QDate(2027, 1, 31) << -1 << "2026-12-01" << "2026-12-31";
        QTest::newRow("on from December 2026") << QDate(2026, 12, 1) << 1 << "2027-01-01" << "2027-01-31";
    }
    void months() {
        QFETCH(QDate, today);
        QFETCH(int, step);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // The clock must be set before the page is made, because the page takes its starting month
        // from it. Ten in the morning is local time, well away from midnight on either side.
        Clock::setNow(QDateTime(today, QTime(10, 0)));
        test::SignedIn owner(*server);
        PayrollScreen* page = showPage(owner);
        if (step < 0)
            page->previousMonth();
        if (step > 0)
            page->nextMonth();
        QCOMPARE(page->from().toString(Qt::ISODate), from);
        QCOMPARE(page->to().toString(Qt::ISODate), to);
        // The key is the month's first day and a counter, as in "payroll-2026-12-01-0". Stepping
        // between months leaves the counter at 0; workOutThisMonth shows it rising to 1.
        QCOMPARE(page->bodyKey(), QStringLiteral("payroll-") + from + QStringLiteral("-0"));
        const QString path = QStringLiteral("/api/v1/businesses/%1/payroll").arg(server->salonId());
        // Declared outside the lambda, which QTRY_VERIFY calls again until it returns true, so
        // that the query found is still there for the check of its end date.
        QString query;
        QTRY_VERIFY([&] {
            // Another month's load may finish later: look for this one among them.
            for (const auto& r : server->requests())
                if (r.method == QLatin1String("GET") && r.path == path && r.query.contains(QStringLiteral("from=") + from))
                    query = r.query;
            return !query.isEmpty();
        }());
        QVERIFY2(query.contains(QStringLiteral("to=") + to), qPrintable(query));
    }

    void texts_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("line");
        QTest::newRow("whole days, no leave") << R"({"daysWorked":22,"leaveDays":0})" << "22 days worked";
        // Day counts may come as numbers or as text, and both must read the same. Half days keep
        // their decimal.
        QTest::newRow("half days as text") << R"({"daysWorked":"21.5","leaveDays":"1.5"})" << "21.5 days worked · 1.5 days leave";
        // Leave of zero is dropped from the line even when it is written as text, so testing the
        // text for emptiness would not be enough.
        QTest::newRow("leave written \"0\"") << R"({"daysWorked":3,"leaveDays":"0"})" << "3 days worked";
        // A missing count of days worked reads as 0 and is still shown, while leave that can't be
        // read counts as none and is left out.
        QTest::newRow("missing and unreadable") << R"({"leaveDays":"x"})" << "0 days worked";
    }
    void texts() {
        QFETCH(QString, record);
        QFETCH(QString, line);
        QCOMPARE(payroll_text::daysLine(json(record)), line);
    }

    void notice() {
        // One employee changes both the noun and the verb: "1 employee has" against "3 employees
        // have". lastMonth looks for the start of the same sentence on the page.
        QCOMPARE(payroll_text::withoutRecordNotice(1),
                 QStringLiteral("1 employee has no record for this month yet. Press \"Work out payroll\" to add them."));
        QCOMPARE(payroll_text::withoutRecordNotice(3),
                 QStringLiteral("3 employees have no record for this month yet. Press \"Work out payroll\" to add them."));
    }

    // Each row expects either a body or an error, with the other left empty: input that gets a
    // message must give nothing to send.
    void editForm_data() {
        QTest::addColumn<QString>("salary");
        QTest::addColumn<QString>("incentives");
        QTest::addColumn<QString>("deductions");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("body");
        // Spaces alone count as blank. Amounts go out as text with two decimals, and an empty note
        // goes as null, not as an empty string. The keys are in alphabetical order because
        // QJsonObject keeps them sorted.
        QTest::newRow("blanks are 0, a blank note is null")
            << "15000.00" << " " << "" << "   " << ""
            << R"({"baseSalary":"15000.00","deductions":"0.00","incentives":"0.00","note":null})";
        // Grouping commas and outer spaces are removed and the decimals filled up: " 1,500 "
        // becomes "1500.00" and "250.5" becomes "250.50".
        QTest::newRow("grouped and trimmed") << " 1,500 " << "250.5" << "1,000" << "  Advance  " << ""
                                             << R"({"baseSalary":"1500.00","deductions":"1000.00","incentives":"250.50","note":"Advance"})";
        // Salary and incentives are both wrong here, and the salary's message is the one shown, so
        // the fields are checked in the form's order.
        QTest::newRow("salary unreadable") << "abc" << "-5" << "" << "" << "Salary: enter an amount, for example 15000." << "";
        QTest::newRow("negative incentives") << "100" << "-5" << "" << "" << "Incentives: enter an amount or leave it empty." << "";
        // Three decimals are refused, not rounded to 1.23.
        QTest::newRow("deductions unreadable") << "100" << "" << "1.234" << "" << "Deductions: enter an amount or leave it empty." << "";
    }
    void editForm() {
        QFETCH(QString, salary);
        QFETCH(QString, incentives);
        QFETCH(QString, deductions);
        QFETCH(QString, note);
        QFETCH(QString, error);
        QFETCH(QString, body);
        const auto shown = payroll_text::editError(salary, incentives, deductions, QStringLiteral("INR"));
        QCOMPARE(shown.value_or(QString()), error);
        const auto sent = payroll_text::editBody(salary, incentives, deductions, note, QStringLiteral("INR"));
        // No body becomes an empty string, so one comparison covers the rows with a body and those
        // with an error. The compact form makes it exact.
        QCOMPARE(sent ? QString::fromUtf8(QJsonDocument(*sent).toJson(QJsonDocument::Compact)) : QString(), body);
    }

    void payChoices_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("drawer");
        QTest::newRow("bank") << "bank_transfer" << "bank_transfer" << false;
        QTest::newRow("upi") << "upi" << "upi" << false;
        QTest::newRow("cash") << "cash" << "cash" << false;
        // The drawer is no payment method of its own: it is sent as "cash" with the register flag
        // set. The other three choices go out under their own names.
        QTest::newRow("from the drawer") << "cash_drawer" << "cash" << true;
    }
    void payChoices() {
        QFETCH(QString, choice);
        QFETCH(QString, method);
        QFETCH(bool, drawer);
        const QJsonObject body = PayrollActions::payBody(choice);
        QCOMPARE(body.value(QStringLiteral("paymentMethod")).toString(), method);
        // toBool() also gives false for a missing key, so the plain choices pass whether the flag
        // is sent as false or left out.
        QCOMPARE(body.value(QStringLiteral("fromCashRegister")).toBool(), drawer);
    }

    // In the page's part of the smallest window, with a draft's four buttons in the list, every employee
    // shows a first name and an initial at least; the amounts stay whole.
    void namesReadInTheSmallestWindow() {
        test::SignedIn owner(*server);
        // Opens its own window instead of using showPage, which fixes the size at 1280 × 860.
        owner.window(false, QSize(860, 680));
        auto* page = new PayrollScreen(owner.scope());
        owner.scope()->layout()->addWidget(page);
        page->previousMonth();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(page), 8, 5000);
        PayrollList* list = listOf(page);
        // A draft shows the most buttons, four, and so leaves the least room for names. Without
        // one in the list the check would prove little.
        QVERIFY(rowWhere(list, "status", QStringLiteral("draft")) >= 0);
        // Has to be the font the delegate paints names in, or the widths measured below say
        // nothing about the screen.
        QFont nameFont = ThemeData::font(TextRole::BodyMedium);
        nameFont.setBold(true);
        const QFontMetrics metrics(nameFont);
        const QRect rect(0, 0, list->view()->viewport()->width(), PayrollDelegate::rowHeight);
        const QList<QRect> cells = list->model()->columns().textCells(rect);
        for (int i = 0; i < list->count(); ++i) {
            const QString name = list->model()->row(i).name;
            // Shortens the name to its cell's width. A result passes if it is the whole name or
            // starts with the floor text, whose own ellipsis (U+2026) is removed first. With a
            // floor of "Asha R…", "Asha Ra…" would pass and "Ash…" would fail.
            const QString shown = metrics.elidedText(name, Qt::ElideRight, cells.at(0).width());
            QVERIFY2(shown == name || shown.startsWith(nameFloorText(name).remove(QChar(0x2026))),
                     qPrintable(QStringLiteral("%1 shows as \"%2\"").arg(name, shown)));
        }
        for (int c = 1; c <= 5; ++c)  // the amounts, the net pay with the status folded under it or not
            QVERIFY(cells.at(c).width() >= list->model()->columns().leastAt(c, rect.width()));
    }

    // Last month of the demo: eight rows with the notice; buttons by status; the payslip goes to the print
    // dialog under its job name; paying an approved one (from the keyboard) and the draft's edit form (from
    // the mouse) reload the month.
    void lastMonth() {
        test::SignedIn owner(*server);
        // One round for each theme, both in the same session. Each waits for the eight rows, since
        // a picture taken earlier would show the page still loading.
        for (bool dark : {false, true}) {
            PayrollScreen* page = showPage(owner, dark);
            page->previousMonth();
            QTRY_COMPARE_WITH_TIMEOUT(countOf(page), 8, 5000);
            auto* notice = page->findChild<QLabel*>(QStringLiteral("notice"));
            QVERIFY(notice && notice->text().startsWith(QStringLiteral("1 employee has no record")));
            QTest::qWait(50);
            test::saveShot(page->window(), dark ? QStringLiteral("payroll-dark") : QStringLiteral("payroll"));
        }
        QCOMPARE(buttonsOf("paid"), QStringList{"Payslip (print or save as PDF)"});
        // The list is in parentheses because QCOMPARE is a macro: the preprocessor would take the
        // commas inside bare braces as separators between its arguments.
        QCOMPARE(buttonsOf("approved"), (QStringList{"Pay", "Payslip (print or save as PDF)", "Remove"}));
        QCOMPARE(buttonsOf("draft"),
                 (QStringList{"Incentives, deductions, note", "Approve", "Payslip (print or save as PDF)", "Remove"}));

        PayrollScreen* page = showPage(owner);
        page->previousMonth();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(page), 8, 5000);
        PayrollList* list = listOf(page);
        // Mouse and keyboard input below needs a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));

        // The payslip, pressed with the mouse.
        const int paid = rowWhere(list, "status", QStringLiteral("paid"));
        const QJsonObject paidRecord = list->model()->row(paid).record;
        // The fake print dialog is shared by the whole class, so the number of jobs is noted first
        // and must grow by exactly one.
        const int jobs = int(plugins.print.jobNames.size());
        // Emptied first, so that a PDF left from an earlier print can't satisfy the wait. "%PDF"
        // is how every PDF file begins.
        plugins.print.lastPdf.clear();
        QVERIFY(clickButton(list, paid, PayrollAction::Payslip));
        QTRY_VERIFY_WITH_TIMEOUT(plugins.print.lastPdf.startsWith("%PDF"), 5000);
        QCOMPARE(int(plugins.print.jobNames.size()), jobs + 1);
        QCOMPARE(plugins.print.jobNames.last(),
                 QStringLiteral("Payslip ") + paidRecord.value("employee").toString() + QLatin1Char(' ') +
                     paidRecord.value("periodStart").toString());

        // Pay from the keyboard: the approved row, Right to its "Pay", Enter; then "UPI" in the choice dialog.
        const int approved = rowWhere(list, "status", QStringLiteral("approved"));
        // The employee's name identifies the record from here on, because the row number may
        // change when the month is loaded again.
        const QString name = list->model()->row(approved).name;
        list->view()->setFocus();
        list->view()->setCurrentIndex(list->model()->index(approved));
        // Right moves to the row's first button, which for an approved record is "Pay". If the
        // order in payrollButtons changes, these keys press something else.
        QTest::keyClick(list->view(), Qt::Key_Right);
        QTest::keyClick(list->view(), Qt::Key_Return);
        DialogHost* host = DialogHost::of(page);
        QTRY_VERIFY(host->topContent() && host->topContent()->objectName() == QStringLiteral("payChoice"));
        QTest::qWait(50);
        test::saveShot(page->window(), QStringLiteral("payroll-pay"));
        QVERIFY(test::click(host->topContent()->findChild<QPushButton*>(QStringLiteral("upi"))));
        // Finds the list and the row afresh at each call, since paying and approving replace them.
        // While the list or the employee is missing it gives an empty string, and the waits below
        // simply try again.
        const auto statusOf = [&](const QString& employee) {
            PayrollList* shown = listOf(page);
            const int at = rowWhere(shown, "employee", employee);
            return at < 0 ? QString() : shown->model()->row(at).status;
        };
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(name), QStringLiteral("paid"), 5000);

        // The draft's edit form, opened with the mouse and cancelled: the month is fetched again all the same.
        list = listOf(page);
        const int draft = rowWhere(list, "status", QStringLiteral("draft"));
        QVERIFY(draft >= 0);
        // Noted before the form opens. The check after Cancel asks for more than this number, not
        // exactly one more, so an extra fetch does no harm.
        const int fetches = server->count(QStringLiteral("GET"), QStringLiteral("/businesses/%1/payroll").arg(server->salonId()));
        QVERIFY(clickButton(list, draft, PayrollAction::Edit));
        QTRY_VERIFY(host->topContent());
        // Takes the first field found in the dialog as the base salary, so the form must keep that
        // one first.
        auto* salary = host->topContent()->findChild<FormField*>();
        QVERIFY(salary);
        QVERIFY(salary->text().endsWith(QStringLiteral(".00")));
        QTest::qWait(50);
        test::saveShot(page->window(), QStringLiteral("payroll-edit"));
        QVERIFY(test::click(test::button(host->topContent(), QStringLiteral("Cancel"))));
        QTRY_VERIFY(server->count(QStringLiteral("GET"), QStringLiteral("/businesses/%1/payroll").arg(server->salonId())) > fetches);

        // "Approve" on the draft, with the mouse: the month comes again with the record approved.
        QTRY_VERIFY(listOf(page) && rowWhere(listOf(page), "status", QStringLiteral("draft")) >= 0);
        // Taken only after the wait above: the fetch that follows Cancel can replace the list, and
        // the pointer from before would then be stale.
        list = listOf(page);
        const QString drafted = list->model()->row(rowWhere(list, "status", QStringLiteral("draft"))).name;
        // No dialog is answered here: the click alone must approve the record.
        QVERIFY(clickButton(list, rowWhere(list, "status", QStringLiteral("draft")), PayrollAction::Approve));
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(drafted), QStringLiteral("approved"), 5000);
    }

    // A chain's month: one painted row per record, every one reachable by scrolling, its buttons where a
    // click finds them. In the room the page has at the smallest window (1100 × 680 beside the side bar)
    // every amount, the chip and the buttons stay whole (the status folds under the net pay); wider, the
    // days' line is whole too.
    void longPayroll_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("folded");
        // Both sizes are the full window less 264 px of width and 52 px of height: 1100 − 836 and
        // 1440 − 1176 are 264, 680 − 628 and 900 − 848 are 52.
        QTest::newRow("the page at the smallest window") << QSize(836, 628) << true;
        QTest::newRow("the page at 1440 × 900") << QSize(1176, 848) << false;
    }
    void longPayroll() {
        QFETCH(QSize, window);
        QFETCH(bool, folded);
        test::SignedIn app(*server);
        QWidget* top = app.window(false, window);
        QJsonArray records;
        // The status repeats every three records: draft, approved, paid. Row 497 is paid (497 = 3
        // × 165 + 2) and row 499 approved (3 × 166 + 1), which the clicks at the end depend on.
        // The amounts add up: 1250000.00 + 48103.40 + 1000.00 − 40729.45 = 1258373.95.
        for (int i = 0; i < 500; ++i)
            records.append(QJsonObject{{"id", i + 1}, {"employee", QStringLiteral("Employee %1").arg(i + 1)},
                                       {"status", i % 3 == 2 ? "paid" : (i % 3 == 1 ? "approved" : "draft")},
                                       {"baseSalary", "1250000.00"}, {"commission", "48103.40"}, {"incentives", "1000.00"},
                                       {"deductions", "40729.45"}, {"netPay", "1258373.95"}, {"daysWorked", 27},
                                       {"leaveDays", 2.5}});
        // Builds the page's content straight from a body, without a fetch, so these records exist
        // only here and not on the server.
        QWidget* page = PayrollScreen::build(app.scope(), QJsonObject{{"records", records}}, &noReload);
        app.scope()->layout()->addWidget(page);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        auto* list = page->findChild<PayrollList*>();
        QVERIFY(list);
        QCOMPARE(list->count(), 500);
        // The buttons are painted by the delegate. A real push button in the rows would mean
        // hundreds of widgets for a month this long.
        QVERIFY(!page->findChild<QPushButton*>(QStringLiteral("Pay")));
        QTest::qWait(50);
        test::saveShot(top, QStringLiteral("payroll-500-") + QString::number(window.width()));

        QListView* view = list->view();
        const QRect row = view->visualRect(list->model()->index(0));
        const ColumnWeights& columns = list->model()->columns();
        // Folding is decided by the row's width, not the window's, so it is asked with the width
        // the view really gives.
        QCOMPARE(columns.folds(row.width()), folded);
        const QList<QRect> cells = columns.textCells(row);
        const QFontMetrics body(ThemeData::font(TextRole::BodyMedium));
        // Cell 0 holds the name, so the amount for column c is amounts[c - 1]. The extra pixel
        // allows for rounding when the width is shared out.
        for (int c = 1; c <= 5; ++c)
            QVERIFY2(cells[c].width() + 1 >= body.horizontalAdvance(list->model()->row(0).amounts[c - 1]),
                     qPrintable(QStringLiteral("column %1: %2 px").arg(c).arg(cells[c].width())));
        for (const QString status : {"draft", "approved", "paid"})
            for (const QRect& button : list->delegate()->buttonRects(row, status))
                QVERIFY(cells.last().contains(button));
        // The line of days sits in the name's cell in a smaller font. It has to fit whole only in
        // the wide layout; when folded it may be cut.
        if (!folded)
            QVERIFY(cells[0].width() >= QFontMetrics(ThemeData::font(TextRole::BodySmall)).horizontalAdvance(list->model()->row(0).days));

        // The last row: scrolled to, in view, its "Remove" answers a click.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        const QRect last = view->visualRect(list->model()->index(499));
        QVERIFY2(view->viewport()->rect().contains(last), qPrintable(QStringLiteral("%1").arg(last.top())));
        QCOMPARE(list->model()->row(499).name, QStringLiteral("Employee 500"));
        // Returns before any scrolling, because the button is missing from the status, so the list
        // is still at its end for the next click.
        QVERIFY(!clickButton(list, 497, PayrollAction::Remove));  // a paid record has no "Remove"
        QVERIFY(clickButton(list, 499, PayrollAction::Remove));
        DialogHost* host = DialogHost::of(page);
        QTRY_VERIFY(host->topContent());
        QVERIFY(test::shownTexts(host->topContent()).contains(QStringLiteral("Remove this payroll record?")));
        // Cancelled, because the record is made up and there is nothing on the server to remove.
        QVERIFY(test::click(test::button(host->topContent(), QStringLiteral("Cancel"))));
        QTRY_VERIFY(!host->topContent());
    }

    // This month has nothing yet: the empty state; "Work out payroll" adds everyone and shows them.
    void workOutThisMonth() {
        test::SignedIn owner(*server);
        PayrollScreen* page = showPage(owner);
        QTRY_VERIFY_WITH_TIMEOUT(test::shownTexts(page).contains(QStringLiteral("No payroll for this month yet")), 5000);
        // The notice belongs to a month that has some records. With none at all, only the empty
        // state speaks.
        QVERIFY(!page->findChild<QLabel*>(QStringLiteral("notice")));
        QTest::qWait(50);
        test::saveShot(page->window(), QStringLiteral("payroll-empty"));
        // Waits for the whole task to end, so the busy flag must already be cleared on the next
        // line.
        run(page->workOut());
        QVERIFY(!page->busy());
        // The month is the same but the counter has gone from 0 to 1, so the key differs from the
        // one the empty state was shown under.
        QCOMPARE(page->bodyKey(), QStringLiteral("payroll-") + page->from().toString(Qt::ISODate) + QStringLiteral("-1"));
        // Nine is everyone: the eight with a record last month and the one its notice counted as
        // without.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(page), 9, 5000);
    }
};

// Provides main() with the application object the widgets need. The .moc file is included after it
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestPayrollScreen)
#include "test_payroll_screen.moc"
